// The codec catalogue: filter texts, extension lists and the start-failure message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/catalogue.h"
#include "platform/codec_service.h"
#include "platform/codecs.h"

namespace {

// Checks the texts and lists that BuildCatalogue derives from the decoders, and how SplitFilter
// takes a filter text apart again. WebP may be absent from the decoder list, so the expected
// values are put together at run time from what this helper finds. The failure test switches the
// codec service to a failing start and back, state that outlives the test, so the order of its
// calls matters.
bool WebpListed() {
  for (const CodecDescriptor& d : ImageDecoders())
    if (d.format == ImageFormat::WEBP) return true;
  return false;
}

TEST(Catalogue, FilterTextsAndExtensionsFollowTheDecoders) {
  CodecCatalogue catalogue;
  int boxes = 0;
  BuildCatalogue(catalogue, [&](const std::string&) { ++boxes; });
  EXPECT_EQ(boxes, 0);

  const bool webp = WebpListed();
  const std::string all = "*.BMP;*.DIB;*.RLE;*.JPG;*.JPEG;*.JPE;*.JFIF;*.GIF;*.TIF;*.TIFF;*.PNG;*.ICO" +
                          std::string(webp ? ";*.WEBP" : "") + ";*.HEIC;*.HEIF;*.AVIF;*.JXL";
  const std::string saveEntries =
      "BMP (*.BMP;*.DIB;*.RLE)|*.BMP;*.DIB;*.RLE|JPEG (*.JPG;*.JPEG;*.JPE;*.JFIF)|*.JPG;*.JPEG;*.JPE;*.JFIF|"
      "GIF (*.GIF)|*.GIF|TIFF (*.TIF;*.TIFF)|*.TIF;*.TIFF|PNG (*.PNG)|*.PNG|";
  const std::string webpEntry = webp ? "WEBP (*.WEBP)|*.WEBP|" : "";
  // Each entry is a name and its patterns, both closed by a bar; one more bar ends the text, which
  // gives the double bar at the end.
  EXPECT_EQ(catalogue.OpenFilter, "すべてのファイル (*.*)|" + all + "|" + saveEntries + "ICO (*.ICO)|*.ICO|" +
                                      webpEntry + "HEIF (*.HEIC;*.HEIF)|*.HEIC;*.HEIF|AVIF (*.AVIF)|*.AVIF|JPEG XL (*.JXL)|*.JXL||");
  // Icons, and the formats that are only read (HEIF, AVIF, JPEG XL), are not offered for saving.
  EXPECT_EQ(catalogue.SaveFilter, saveEntries + webpEntry + "|");

  std::vector<std::string> readable = {".BMP", ".DIB", ".RLE", ".JPG", ".JPEG", ".JPE", ".JFIF",
                                       ".GIF", ".TIF", ".TIFF", ".PNG", ".ICO"};
  // One extension for each format that can be saved, the first of its patterns in lower case: JPEG
  // has four patterns but gives only .jpg.
  std::vector<std::string> save = {".bmp", ".jpg", ".gif", ".tif", ".png"};
  if (webp) {
    readable.push_back(".WEBP");
    save.push_back(".webp");
  }
  for (const char* ext : {".HEIC", ".HEIF", ".AVIF", ".JXL"}) readable.push_back(ext);
  EXPECT_EQ(catalogue.ReadableExts, readable);
  EXPECT_EQ(catalogue.SaveExts, save);

  const auto entries = SplitFilter(catalogue.OpenFilter);
  // With WebP there are ten decoders and so eleven entries. The check also guards the fixed
  // indexes below, where 0 is all pictures, 1 is BMP and 2 is JPEG.
  ASSERT_EQ(entries.size(), ImageDecoders().size() + 1);  // all-pictures, then one per decoder
  EXPECT_EQ(entries[0].first, "すべてのファイル (*.*)");
  EXPECT_EQ(entries[0].second, all);
  EXPECT_EQ(entries[2].first, "JPEG (*.JPG;*.JPEG;*.JPE;*.JFIF)");
  EXPECT_EQ(entries[2].second, "*.JPG;*.JPEG;*.JPE;*.JFIF");
}

TEST(Catalogue, SplitFilterEdgeCases) {
  EXPECT_TRUE(SplitFilter("||").empty());
  EXPECT_TRUE(SplitFilter("").empty());
  // A service without decoders leaves the all-pictures entry with empty patterns.
  const auto lone = SplitFilter("すべてのファイル (*.*)|||");
  // An empty pattern still counts as an entry when it has a name, while the bare bars above give
  // none.
  ASSERT_EQ(lone.size(), 1u);
  EXPECT_EQ(lone[0].second, "");
  const auto two = SplitFilter("A (*.A)|*.A|B (*.B;*.C)|*.B;*.C||");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].first, "B (*.B;*.C)");
  EXPECT_EQ(two[1].second, "*.B;*.C");
}

TEST(Catalogue, ServiceThatCannotStartShowsTheMessageOnceAndLeavesListsEmpty) {
  // Stopped first, so that the next build has to start the service and meets the failure.
  StopCodecService();
  SetCodecStartFailure(true);
  CodecCatalogue catalogue;
  // A leftover value, to show that a failed build clears the lists rather than leaving them alone.
  catalogue.ReadableExts = {".OLD"};
  std::vector<std::string> shown;
  BuildCatalogue(catalogue, [&](const std::string& text) { shown.push_back(text); });
  // Reset before the assertions, because a failing ASSERT leaves the test at once and later tests
  // would inherit the failure.
  SetCodecStartFailure(false);

  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "グラフィックの初期化ができません。");
  EXPECT_TRUE(catalogue.OpenFilter.empty());
  EXPECT_TRUE(catalogue.SaveFilter.empty());
  EXPECT_TRUE(catalogue.ReadableExts.empty());
  EXPECT_TRUE(catalogue.SaveExts.empty());

  // A failed start is tried again at the next call.
  CodecCatalogue again;
  BuildCatalogue(again, [&](const std::string& text) { shown.push_back(text); });
  // Both builds append to the same vector, so a count still at one means the second build showed
  // no message.
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_FALSE(again.ReadableExts.empty());
}

}  // namespace
