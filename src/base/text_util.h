// Case-insensitive comparison of paths and extensions, and splitting of paths.
#pragma once

#include <string>
#include <string_view>

// Maps A-Z to a-z and leaves every other byte alone (no locale, no other folding).
inline char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Byte-wise comparison after FoldAscii: negative, zero or positive.
int CompareNoCase(std::string_view a, std::string_view b);
inline bool EqualsNoCase(std::string_view a, std::string_view b) { return CompareNoCase(a, b) == 0; }
std::string ToLowerAscii(std::string_view s);

// The extension of a path: the text of its last component from the last dot on, dot included;
// empty when the last component has no dot.
std::string ExtensionOf(std::string_view path);
// The last component of a path (after the last '/').
std::string FileNameOf(std::string_view path);
// The folder of a path including its trailing '/', empty when there is none.
std::string FolderOf(std::string_view path);
// name inside folder: one '/' between them whether or not folder ends in one; name alone when
// folder is empty.
std::string JoinPath(std::string_view folder, std::string_view name);
// The file name without folder and extension.
std::string BaseNameOf(std::string_view path);

// Cuts UTF-8 text after its first limit characters (code points; a malformed byte counts as
// one); true when something was cut.
bool TruncateCharacters(std::string& text, size_t limit);
