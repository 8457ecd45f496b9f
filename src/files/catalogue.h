// The codec catalogue: filter texts of the open and save dialogs and the readable and savable
// extensions, built from the codec service's decoders.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct CodecCatalogue {
  std::string OpenFilter;                 // "desc|patterns|...||"
  std::string SaveFilter;
  std::vector<std::string> ReadableExts;  // with dot, in the service's letter case
  std::vector<std::string> SaveExts;      // with dot, small letters, one per save entry
};

// Builds the catalogue. When the codec service cannot start or list its decoders, messageBox is
// called once with "グラフィックの初期化ができません。" and the lists not yet built stay empty.
void BuildCatalogue(CodecCatalogue& catalogue, const std::function<void(const std::string&)>& messageBox);

// Splits a filter text into its (description, patterns) entries.
std::vector<std::pair<std::string, std::string>> SplitFilter(const std::string& filter);
