// The user-visible texts of the main window's own notices, in one place.
#pragma once

#include "base/texts.h"

namespace AppStrings {
inline constexpr const char* kContext = "App";
// The notice over the preview for a picture that was refused: %1 the file name, %2 the reason.
inline constexpr const char* kCannotLoad = QT_TRANSLATE_NOOP("App", "読み込めません: %1（%2）");
inline constexpr const char* kReasonOpen = QT_TRANSLATE_NOOP("App", "読み取れません");
inline constexpr const char* kReasonFormat = QT_TRANSLATE_NOOP("App", "形式が不明");
inline constexpr const char* kReasonTooLarge = QT_TRANSLATE_NOOP("App", "大きすぎます");
inline constexpr const char* kReasonTooSmall = QT_TRANSLATE_NOOP("App", "小さすぎます");
inline constexpr const char* kReasonDamaged = QT_TRANSLATE_NOOP("App", "壊れています");
}  // namespace AppStrings
