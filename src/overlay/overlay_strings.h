// The overlay subsystem's own texts.
#pragma once

inline constexpr const char kFontDescriptionFormat[] = "%s  %s%s %s  %d pt";
inline constexpr const char kFontStyleRegular[] = "標準";
inline constexpr const char kFontStyleBold[] = "太字";
inline constexpr const char kFontStyleItalic[] = "斜字";
