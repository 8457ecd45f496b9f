// The user-visible texts of the main window's own notices, in one place.
#pragma once

namespace AppStrings {
// The notice over the preview for a picture that was refused: file name, then the reason.
inline constexpr const char* kCannotLoad = "読み込めません: ";
inline constexpr const char* kReasonOpen = "読み取れません";
inline constexpr const char* kReasonFormat = "形式が不明";
inline constexpr const char* kReasonTooLarge = "大きすぎます";
inline constexpr const char* kReasonTooSmall = "小さすぎます";
inline constexpr const char* kReasonDamaged = "壊れています";
}  // namespace AppStrings
