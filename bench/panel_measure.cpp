// The panel measure from the command line (see PanelDifference):
//
//   panel_measure PANEL PHOTO PANEL_PICTURE [PHOTO PANEL_PICTURE]...
//
// PANEL is a built-in panel or a panel file; each pair is a photo and a picture written for the
// panel at the photo's size (each of its dots is read as the ink whose written colour is
// nearest, and shown as the panel shows that ink). Prints one line per pair and their mean.
#include <algorithm>
#include <cstdio>
#include <string>

#include "color/panel_measure.h"
#include "output/panel.h"

namespace {

// The written picture as the panel shows it.
void AsShown(CImageEx& picture, const PanelPreset& panel) {
  picture.Ensure32Bit();
  for (int y = 0; y < picture.GetHeight(); ++y) {
    uint8_t* p = picture.Row(y);
    for (int x = 0; x < picture.GetWidth(); ++x, p += 4) {
      size_t best = 0;
      int bestDistance = 1 << 30;
      for (size_t i = 0; i < panel.colours.size(); ++i) {
        const InkColour w = panel.colours[i].written;
        const int dr = w.r - p[2], dg = w.g - p[1], db = w.b - p[0];
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
          bestDistance = d;
          best = i;
        }
      }
      const InkColour s = panel.colours[best].shown;
      p[0] = s.b;
      p[1] = s.g;
      p[2] = s.r;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || (argc - 2) % 2 != 0) {
    std::fprintf(stderr, "usage: panel_measure PANEL PHOTO PANEL_PICTURE [PHOTO PANEL_PICTURE]...\n");
    return 2;
  }
  PanelPreset panel;
  std::string error;
  if (!PanelForSetting(argv[1], panel, error)) {
    std::fprintf(stderr, "panel_measure: %s\n", error.c_str());
    return 2;
  }
  double darkest = 1e9, lightest = -1e9;
  for (const PanelColour& c : panel.colours) {
    darkest = std::min(darkest, CieLightnessOf(c.shown));
    lightest = std::max(lightest, CieLightnessOf(c.shown));
  }
  double total = 0;
  int pairs = 0;
  for (int i = 2; i + 1 < argc; i += 2) {
    CImageEx photo, written;
    if (!photo.Load(argv[i]) || !written.Load(argv[i + 1])) {
      std::fprintf(stderr, "panel_measure: cannot read %s or %s\n", argv[i], argv[i + 1]);
      return 1;
    }
    photo.Ensure32Bit();
    AsShown(written, panel);
    const double mean = PanelDifference(photo, written, darkest, lightest);
    if (mean < 0) {
      std::fprintf(stderr, "panel_measure: %s and %s differ in size\n", argv[i], argv[i + 1]);
      return 1;
    }
    std::printf("%-40s %.2f\n", argv[i + 1], mean);
    total += mean;
    ++pairs;
  }
  std::printf("mean %.2f\n", total / pairs);
  return 0;
}
