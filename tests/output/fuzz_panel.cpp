// Fuzz target of the panel file reader: arbitrary bytes as a panel file. A file that reads is a
// panel the mapping and the raw writer can use as it is. In the test build it replays the seeds.
#include <cstdlib>
#include <string>

#include "fixtures/fuzz_target.h"
#include "output/panel.h"

VELLORA_FUZZ_TARGET(FuzzPanel) {
  PanelPreset panel;
  std::string error;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!ParsePanelText(text, "fuzz", panel, error)) {
    if (error.rfind("fuzz:", 0) != 0) std::abort();
    return 0;
  }
  if (panel.colours.size() < 2 || panel.colours.size() > 16) std::abort();
  static CImageEx picture;
  if (picture.IsNull()) {
    picture.Create(32, 9, 5, false);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 9; ++x) picture.Row32(y)[x] = static_cast<uint32_t>(x * 0x1C2B3A + y * 0x305070);
  }
  PanelPicture mapped;
  if (!MapToPanel(picture, panel, static_cast<int>(size % 5), mapped)) std::abort();
  for (uint8_t i : mapped.index)
    if (i >= panel.colours.size()) std::abort();
  const std::vector<uint8_t> raw = PanelRawBytes(mapped, panel);
  if (panel.raw != !raw.empty() || (panel.raw && raw.size() != 5 * 5)) std::abort();
  return 0;
}

#ifndef VELLORA_FUZZING
namespace {

TEST(FuzzPanel, SeedCorpusReplaysCleanly) { EXPECT_EQ(ReplaySeeds("panel", FuzzPanel), 3); }

}  // namespace
#endif
