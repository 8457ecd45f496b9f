// The overlay subsystem's own texts.
#pragma once

#include "base/texts.h"

inline constexpr const char kOverlayContext[] = "Overlay";

inline constexpr const char kFontDescriptionFormat[] = "%s  %s%s %s  %d pt";
inline constexpr const char kFontStyleRegular[] = QT_TRANSLATE_NOOP("Overlay", "標準");
inline constexpr const char kFontStyleBold[] = QT_TRANSLATE_NOOP("Overlay", "太字");
inline constexpr const char kFontStyleItalic[] = QT_TRANSLATE_NOOP("Overlay", "斜字");
// The one-line hint of the text and memo dialogs: the placeholders filled in per picture.
inline constexpr const char kCaptionHint[] = QT_TRANSLATE_NOOP("Overlay", "{date} 撮影日  {datetime} 撮影日時  {year} 年  {name} ファイル名  {folder} フォルダ名");
// Under it: the longest text the dialogs take (kMaxOverlayText).
inline constexpr const char kTextLimitHint[] = QT_TRANSLATE_NOOP("Overlay", "4000 文字まで（差し込みの後も）");
