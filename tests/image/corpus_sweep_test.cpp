// Every bundled test picture loads as its manifest says or is refused cleanly, quickly.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "image/image_ex.h"

namespace {

enum class Outcome { Loads, Refused, Either };

struct ManifestRow {
  std::string file, format, size, storedBits, colourType, expected;
  int width = 0, height = 0;
};

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

std::vector<ManifestRow> ReadManifest() {
  std::vector<ManifestRow> rows;
  std::ifstream in(std::string(VELLORA_CORPUS) + "/MANIFEST.tsv");
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    const std::vector<std::string> f = SplitTabs(line);
    if (f.size() < 9) continue;
    ManifestRow row{f[0], f[3], f[4], f[5], f[6], f[8]};
    std::sscanf(row.size.c_str(), "%dx%d", &row.width, &row.height);
    rows.push_back(row);
  }
  return rows;
}

// Every picture in the folder is listed, so that none comes without its source and licence.
TEST(CorpusSweep, ManifestListsEveryBundledPictureWithItsSize) {
  std::ifstream in(std::string(VELLORA_CORPUS) + "/MANIFEST.tsv");
  std::string line;
  std::getline(in, line);
  std::map<std::string, std::uintmax_t> listed;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = SplitTabs(line);
    ASSERT_EQ(f.size(), 13u) << line;
    listed[f[0]] = std::stoull(f[12]);
  }
  ASSERT_FALSE(listed.empty());
  const std::filesystem::path root(VELLORA_CORPUS);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).generic_string();
    // The golden pictures are the program's own renderings (golden/README.md), no bundled files.
    if (!entry.is_regular_file() || name == "MANIFEST.tsv" || name == "README.md" || name.starts_with("LICENSES/") ||
        name.starts_with("golden/"))
      continue;
    const auto it = listed.find(name);
    ASSERT_NE(it, listed.end()) << name << " is not in MANIFEST.tsv";
    EXPECT_EQ(entry.file_size(), it->second) << name;
    listed.erase(it);
  }
  for (const auto& [name, bytes] : listed) ADD_FAILURE() << name << " is listed but missing";
}

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

Outcome OutcomeOf(const ManifestRow& row) {
  const std::string& e = row.expected;
  if (Has(e, "decoder-dependent") || Has(e, "refuses or") || Has(e, "or loads") || Has(e, "loads or") ||
      Has(e, "(1x1)"))
    return Outcome::Either;
  // Pictures below 32 x 32 decode; the refusal is the effects engine's.
  if (Has(e, "smaller than 32") || Has(e, "narrower than 32")) return Outcome::Loads;
  if (e.rfind("loads", 0) == 0) return Outcome::Loads;
  if (e.rfind("refuses", 0) == 0) return Outcome::Refused;
  return Outcome::Either;
}

// The raster depth a stored layout must give: indexed stays indexed (2-bit in a 4-bit raster,
// GIF always 8), 5-5-5 and 24-bit RGB stay, everything else becomes 32. 0 = not checked.
int ExpectedBits(const ManifestRow& row, bool alpha) {
  const int stored = std::atoi(row.storedBits.c_str());
  const std::string& c = row.colourType;
  if (Has(row.format, "ICO") || Has(row.format, "WebP")) return 0;
  if (Has(row.format, "GIF")) return 8;
  if (Has(c, "CMYK") || Has(c, "YCCK") || Has(c, "CIELab")) return Has(c, "CIELab") ? 0 : 32;
  if (Has(c, "palette") || ((Has(c, "grey") || Has(c, "min-is")) && stored <= 8 && !Has(c, "alpha"))) {
    return stored == 2 ? 4 : stored;
  }
  if (alpha) return 32;
  if (stored == 24 && !Has(c, "tRNS")) return 24;
  if (stored == 16 && Has(c, "5-5-5")) return 16;
  return 32;
}

// Alpha is allowed only for layouts that can carry it, and required where the manifest says so.
bool AlphaAllowed(const ManifestRow& row) {
  const std::string& c = row.colourType;
  return Has(c, "alpha") || Has(c, "RGBA") || Has(c, "tRNS") || Has(c, "transparent") || Has(c, "entries") ||
         Has(row.format, "WebP") || Has(row.expected, "alpha");
}

// Upright sizes of pictures stored turned.
struct Turned {
  const char* file;
  int width, height;
};
constexpr Turned kTurned[] = {{"photo/Landscape_6.jpg", 1800, 1200}, {"jxl/oriented_exif_xmp.jxl", 149, 227}};

#if defined(__SANITIZE_ADDRESS__)
constexpr double kSecondsPerFile = 10.0;  // the sanitizer slows decoding several times over
#else
constexpr double kSecondsPerFile = 2.0;
#endif

TEST(CorpusSweep, EveryFileLoadsAsTheManifestSaysOrIsRefused) {
  const std::vector<ManifestRow> rows = ReadManifest();
  ASSERT_FALSE(rows.empty()) << "manifest not found under " << VELLORA_CORPUS;
  for (const ManifestRow& row : rows) {
    SCOPED_TRACE(row.file + " (" + row.expected + ")");
    const std::string path = std::string(VELLORA_CORPUS) + "/" + row.file;
    // A file listed but missing would otherwise pass as a refusal.
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
    CImageEx image;
    LoadInfo info;
    const auto start = std::chrono::steady_clock::now();
    const bool loaded = image.Load(path, 0, &info);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, kSecondsPerFile);

    const Outcome outcome = OutcomeOf(row);
    if (outcome == Outcome::Loads) {
      EXPECT_TRUE(loaded);
    } else if (outcome == Outcome::Refused) {
      EXPECT_FALSE(loaded);
    }
    if (!loaded) {
      EXPECT_TRUE(image.IsNull());
      continue;
    }
    int width = row.width, height = row.height;
    for (const Turned& t : kTurned)
      if (row.file == t.file) width = t.width, height = t.height;
    if (width > 0) {
      EXPECT_EQ(image.GetWidth(), width);
      EXPECT_EQ(image.GetHeight(), height);
    }
    EXPECT_EQ(info.width, image.GetWidth());
    EXPECT_EQ(info.height, image.GetHeight());
    EXPECT_EQ(info.bitsPerPixel, image.GetBPP());
    if (image.HasAlpha()) {
      EXPECT_EQ(image.GetBPP(), 32);
      EXPECT_TRUE(AlphaAllowed(row));
    }
    if (Has(row.expected, "with alpha") && !Has(row.expected, "with or without")) {
      EXPECT_TRUE(image.HasAlpha());
    }
    if (outcome == Outcome::Loads) {
      const int bits = ExpectedBits(row, image.HasAlpha());
      if (bits != 0) {
        EXPECT_EQ(image.GetBPP(), bits) << row.storedBits << " / " << row.colourType;
      }
    }

    // The engine loads with a size hint, which takes the scaled decoding path for JPEG: same
    // outcome, never below the hint on the longer side, the full size reported.
    CImageEx hinted;
    LoadInfo hintedInfo;
    ASSERT_TRUE(hinted.Load(path, 64, &hintedInfo));
    EXPECT_EQ(hintedInfo.width, info.width);
    EXPECT_EQ(hintedInfo.height, info.height);
    EXPECT_EQ(hinted.GetBPP(), image.GetBPP());
    EXPECT_LE(hinted.GetWidth(), image.GetWidth());
    EXPECT_GE(std::max(hinted.GetWidth(), hinted.GetHeight()), std::min(64, std::max(info.width, info.height)));
  }
}

}  // namespace
