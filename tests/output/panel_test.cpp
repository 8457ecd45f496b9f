// Tests of the panel mapping: presets and layouts, the files a panel reads, preset files, and
// the measure on real photos.
#include "output/panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>

#include "color/panel_measure.h"
#include "fixtures/temp_dir.h"
#include "image/geometry.h"
#include "output/panel_save.h"

namespace {

// A real photo, reduced to a small panel's size.
void LoadPhoto(const std::string& name, int width, int height, CImageEx& out) {
  CImageEx photo;
  ASSERT_TRUE(photo.Load(std::string(VELLORA_CORPUS) + "/photo/" + name));
  photo.Ensure32Bit();
  ResizeTo(photo, out, width, height, 32);
  ASSERT_FALSE(out.IsNull());
  out.SetAlphaOpaque();
}

uint32_t Rgb(InkColour c) { return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b; }

// The colours of a 32-bit picture as 0xRRGGBB.
std::set<uint32_t> ColoursOf(CImageEx& picture) {
  picture.Ensure32Bit();
  std::set<uint32_t> colours;
  for (int y = 0; y < picture.GetHeight(); ++y)
    for (int x = 0; x < picture.GetWidth(); ++x) colours.insert(picture.Row32(y)[x] & 0xFFFFFFu);
  return colours;
}

double MeasureOf(const CImageEx& photo, const PanelPicture& mapped, const PanelPreset& panel) {
  CImageEx shown;
  PanelShownPicture(mapped, panel, shown);
  double darkest = 100, lightest = 0;
  for (const PanelColour& c : panel.colours) {
    darkest = std::min(darkest, CieLightnessOf(c.shown));
    lightest = std::max(lightest, CieLightnessOf(c.shown));
  }
  return PanelDifference(photo, shown, darkest, lightest);
}

// Every preset with every layout: the PNG holds a palette of exactly the panel's written colours
// and nothing else, the BMP is 24-bit of those colours only, each ink is used, and the same
// picture maps to the same dots twice.
TEST(Panel, EveryPresetAndLayoutWritesOnlyItsColours) {
  TempDir dir;
  CImageEx photo;
  LoadPhoto("flower.jpg", 120, 80, photo);
  for (const PanelPreset& panel : PanelPresets()) {
    std::set<uint32_t> written;
    for (const PanelColour& c : panel.colours) written.insert(Rgb(c.written));
    for (int dither = 0; dither < kDitherKernelCount; ++dither) {
      SCOPED_TRACE(panel.name + " " + kDitherNames[dither]);
      PanelPicture mapped, again;
      ASSERT_TRUE(MapToPanel(photo, panel, dither, mapped));
      ASSERT_TRUE(MapToPanel(photo, panel, dither, again));
      EXPECT_EQ(mapped.index, again.index);
      ASSERT_TRUE(SavePanelPicture(mapped, panel, dir / "p.png", OutputMetadata{}));
      ASSERT_TRUE(SavePanelPicture(mapped, panel, dir / "p.bmp", OutputMetadata{}));
      CImageEx png, bmp;
      ASSERT_TRUE(png.Load(dir / "p.png"));
      ASSERT_EQ(png.GetBPP() <= 8, true) << "a palette PNG";
      std::set<uint32_t> palette;
      for (int i = 0; i < (1 << png.GetBPP()) && i < static_cast<int>(panel.colours.size()); ++i)
        palette.insert(png.GetColorTableEntry(i) & 0xFFFFFFu);
      EXPECT_EQ(palette, written);
      ASSERT_TRUE(bmp.Load(dir / "p.bmp"));
      EXPECT_EQ(bmp.GetBPP(), 24);
      EXPECT_EQ(ColoursOf(png), ColoursOf(bmp));
      const std::set<uint32_t> used = ColoursOf(bmp);
      EXPECT_TRUE(std::includes(written.begin(), written.end(), used.begin(), used.end()));
      // A photo of greens, pinks and browns needs several inks of every panel.
      EXPECT_GE(used.size(), std::min<size_t>(panel.colours.size(), 4));
    }
  }
}

// Qt's PNG writer keeps the palette's length: only the panel's inks are in the file.
TEST(Panel, PalettePngListsOnlyThePanelsInks) {
  TempDir dir;
  CImageEx photo;
  LoadPhoto("Landscape_6.jpg", 64, 40, photo);
  const PanelPreset& panel = *FindPanelPreset("spectra6");
  PanelPicture mapped;
  ASSERT_TRUE(MapToPanel(photo, panel, 0, mapped));
  ASSERT_TRUE(SavePanelPicture(mapped, panel, dir / "p.png", OutputMetadata{}));
  std::ifstream file(dir / "p.png", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const size_t plte = bytes.find("PLTE");
  ASSERT_NE(plte, std::string::npos);
  const auto length = static_cast<uint32_t>(static_cast<uint8_t>(bytes[plte - 1]));
  EXPECT_EQ(length, 3 * panel.colours.size());
  EXPECT_EQ(static_cast<uint8_t>(bytes[plte - 2]), 0);
}

// The measure on real photos at a small panel's size: the mapping toward the shown inks keeps
// every photo well below what the plain nearest written colour with Floyd-Steinberg reaches, and
// every layout stays in a sound range.
TEST(Panel, MeasureOnRealPhotos) {
  const PanelPreset& panel = *FindPanelPreset("spectra6");
  // The plain mapping: the written colours taken as the shown ones.
  PanelPreset plain = panel;
  for (PanelColour& c : plain.colours) c.shown = c.written;
  for (const char* name : {"flower.jpg", "Landscape_6.jpg", "iphone_hdr_NO.jpg"}) {
    SCOPED_TRACE(name);
    CImageEx photo;
    LoadPhoto(name, 200, 120, photo);
    PanelPicture ours, naive;
    ASSERT_TRUE(MapToPanel(photo, panel, 0, ours));
    ASSERT_TRUE(MapToPanel(photo, plain, 0, naive));
    const double good = MeasureOf(photo, ours, panel), bad = MeasureOf(photo, naive, panel);
    EXPECT_LT(good, 7.0);
    EXPECT_GT(bad, good * 1.8);
    // Atkinson drops a quarter of each dot's error by design and loses contrast for it.
    const double bound[kDitherKernelCount] = {7.0, 11.5, 8.0, 8.0, 9.5};
    for (int dither = 1; dither < kDitherKernelCount; ++dither) {
      PanelPicture other;
      ASSERT_TRUE(MapToPanel(photo, panel, dither, other));
      EXPECT_LT(MeasureOf(photo, other, panel), bound[dither]) << kDitherNames[dither];
    }
  }
}

// A flat grey mixes black and white so that its light adds up to the grey squeezed into the
// panel's range; a flat ink colour stays that ink alone.
TEST(Panel, FlatPatchesMixToTheirColour) {
  const PanelPreset& mono = *FindPanelPreset("mono");
  CImageEx grey;
  ASSERT_TRUE(grey.Create(32, 64, 64, false));
  grey.FillPixels(0x00808080u);
  PanelPicture mapped;
  ASSERT_TRUE(MapToPanel(grey, mono, 0, mapped));
  EXPECT_LT(MeasureOf(grey, mapped, mono), 2.0);
  const double white = static_cast<double>(std::count(mapped.index.begin(), mapped.index.end(), 1));
  EXPECT_GT(white / mapped.index.size(), 0.25);
  EXPECT_LT(white / mapped.index.size(), 0.75);

  // The photo's white and black are the panel's; its pure yellow is mostly the yellow ink.
  const PanelPreset& spectra = *FindPanelPreset("spectra6");
  const struct {
    uint32_t colour;
    size_t ink;
    double share;
  } flats[] = {{0xFFFFFF, 1, 1.0}, {0x000000, 0, 1.0}, {0xFFFF00, 2, 0.6}};
  for (const auto& f : flats) {
    CImageEx flat;
    ASSERT_TRUE(flat.Create(32, 32, 32, false));
    flat.FillPixels(f.colour);
    ASSERT_TRUE(MapToPanel(flat, spectra, 0, mapped));
    const double share =
        static_cast<double>(std::count(mapped.index.begin(), mapped.index.end(), f.ink)) / mapped.index.size();
    EXPECT_GE(share, f.share) << spectra.colours[f.ink].name;
  }
}

// The raw file: two dots a byte, the left one high, each ink's code, rows padded to a byte.
TEST(Panel, RawFilePacksCodes) {
  const PanelPreset& panel = *FindPanelPreset("spectra6");
  PanelPicture mapped{3, 2, {0, 1, 2, 3, 4, 5}};  // black white yellow / red blue green
  EXPECT_EQ(PanelRawBytes(mapped, panel), (std::vector<uint8_t>{0x01, 0x20, 0x35, 0x60}));
  TempDir dir;
  ASSERT_TRUE(SavePanelPicture(mapped, panel, dir / "p.bin", OutputMetadata{}));
  std::ifstream file(dir / "p.bin", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, std::string("\x01\x20\x35\x60", 4));
  // A panel without codes has no raw file, and nothing is written.
  std::string why;
  EXPECT_FALSE(SavePanelPicture(mapped, *FindPanelPreset("bwr"), dir / "q.bin", OutputMetadata{}, &why));
  EXPECT_NE(why.find("no raw format"), std::string::npos);
  EXPECT_EQ(dir.Names().size(), 1u);
}

TEST(Panel, PresetFileIsRead) {
  PanelPreset panel;
  std::string error;
  ASSERT_TRUE(ParsePanelText("# my frame\npanel kitchen\nblack 000000 #101010 0\n"
                             "white FFFFFF d0d0c8 1  # paper\n\nred ff0000 902010 3\n",
                             "kitchen.panel", panel, error))
      << error;
  EXPECT_EQ(panel.name, "kitchen");
  ASSERT_EQ(panel.colours.size(), 3u);
  EXPECT_EQ(panel.colours[0].shown, (InkColour{0x10, 0x10, 0x10}));
  EXPECT_EQ(panel.colours[1].shown, (InkColour{0xD0, 0xD0, 0xC8}));
  EXPECT_EQ(panel.colours[2].code, 3);
  EXPECT_TRUE(panel.raw);
  ASSERT_TRUE(ParsePanelText("a 000000 000000\nb ffffff eeeeee\n", "/x/two.txt", panel, error));
  EXPECT_EQ(panel.name, "two");
  EXPECT_FALSE(panel.raw);
}

TEST(Panel, PresetFileErrorsNameTheLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"black 000000 020202\nwhite FFFFFF\n", "f:2: expected NAME WRITTEN SHOWN [CODE], found 2 words"},
      {"black 00000G 020202\nwhite FFFFFF C0C0C0\n", "f:1: written colour \"00000G\" is not RRGGBB"},
      {"black 000000 020202\n\nwhite FFFFFF C0C0C\n", "f:3: shown colour \"C0C0C\" is not RRGGBB"},
      {"black 000000 020202 0\nwhite FFFFFF C0C0C0 16\n", "f:2: code \"16\" is not 0-15"},
      {"black 000000 020202 0\nwhite FFFFFF C0C0C0\n", "f:2: either every ink has a code or none"},
      {"black 000000 020202\nBlack FFFFFF C0C0C0\n", "f:2: ink \"Black\" is named twice"},
      {"black 000000 020202\nwhite 000000 C0C0C0\n", "f:2: written colour 000000 is used twice"},
      {"black 000000 020202\npanel late\n", "f:2: \"panel\" must come first, once"},
      {"# only one\nblack 000000 020202\n", "f: a panel needs at least 2 inks, found 1"},
  };
  for (const auto& c : cases) {
    PanelPreset panel;
    std::string error;
    EXPECT_FALSE(ParsePanelText(c.text, "f", panel, error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
  std::string many;
  for (int i = 0; i < 17; ++i) many += "i" + std::to_string(i) + " " + std::to_string(100000 + i) + " 000000\n";
  PanelPreset panel;
  std::string error;
  EXPECT_FALSE(ParsePanelText(many, "f", panel, error));
  EXPECT_EQ(error, "f:17: more than 16 inks");
  EXPECT_FALSE(PanelForSetting("spectra7", panel, error));
  EXPECT_NE(error.find("not a panel (spectra6, acep7"), std::string::npos);
  EXPECT_FALSE(PanelForSetting("/no/such/file.panel", panel, error));
  EXPECT_EQ(error, "/no/such/file.panel: cannot read the panel file");
  EXPECT_FALSE(PanelForSetting("/dev/null", panel, error));
  EXPECT_EQ(error, "/dev/null: not a panel file (not a regular file)");
}

// The save road's last step: with a panel the file holds the panel's picture, without one the
// picture as composed; a panel file that went bad fails the save and leaves the old file.
TEST(Panel, SavedPictureFollowsTheSetting) {
  TempDir dir;
  CImageEx photo;
  LoadPhoto("flower.jpg", 80, 48, photo);
  Settings s;
  ASSERT_TRUE(WriteSavedPicture(photo, dir / "plain.png", s, OutputMetadata{}));
  CImageEx back;
  ASSERT_TRUE(back.Load(dir / "plain.png"));
  EXPECT_GT(ColoursOf(back).size(), 100u);

  s.Panel = "bwr";
  ASSERT_TRUE(WriteSavedPicture(photo, dir / "panel.png", s, OutputMetadata{}));
  ASSERT_TRUE(back.Load(dir / "panel.png"));
  EXPECT_EQ(ColoursOf(back), (std::set<uint32_t>{0x000000, 0xFFFFFF, 0xFF0000}));

  // The save road's own mapping gives the 8-bit written picture, which is written as it is.
  CImageEx written;
  written.CopyFrom(photo);
  ASSERT_TRUE(MapComposedToPanel(written, "bwr", s.PanelDither, s.Color));
  EXPECT_EQ(written.GetBPP(), 8);
  ASSERT_TRUE(WriteSavedPicture(written, dir / "mapped.png", s, OutputMetadata{}));
  CImageEx again;
  ASSERT_TRUE(again.Load(dir / "mapped.png"));
  again.Ensure32Bit();
  back.Ensure32Bit();
  for (int y = 0; y < back.GetHeight(); ++y)
    ASSERT_EQ(std::memcmp(again.Row(y), back.Row(y), static_cast<size_t>(back.GetWidth()) * 4), 0) << y;
  EXPECT_FALSE(MapComposedToPanel(written, "spectra7", 0, 0));

  CImageEx preview;
  preview.CopyFrom(photo);
  ASSERT_TRUE(ShowAsPanel(preview, s));
  EXPECT_EQ(ColoursOf(preview), (std::set<uint32_t>{0x020202, 0xBEC8C8, 0x871300}));

  {
    std::ofstream bad(dir / "bad.panel");
    bad << "black 000000 020202\nwhite\n";
  }
  s.Panel = dir / "bad.panel";
  std::string why;
  EXPECT_FALSE(WriteSavedPicture(photo, dir / "panel.png", s, OutputMetadata{}, &why));
  EXPECT_EQ(why, dir / "bad.panel:2: expected NAME WRITTEN SHOWN [CODE], found 1 words");
  ASSERT_TRUE(back.Load(dir / "panel.png"));
  EXPECT_EQ(ColoursOf(back).size(), 3u);
}

}  // namespace
