// The overlay subsystem's own texts.
#pragma once

inline constexpr const char kFontDescriptionFormat[] = "%s  %s%s %s  %d pt";
inline constexpr const char kFontStyleRegular[] = "標準";
inline constexpr const char kFontStyleBold[] = "太字";
inline constexpr const char kFontStyleItalic[] = "斜字";
// The one-line hint of the text and memo dialogs: the placeholders filled in per picture.
inline constexpr const char kCaptionHint[] = "{date} 撮影日  {datetime} 撮影日時  {year} 年  {name} ファイル名  {folder} フォルダ名";
