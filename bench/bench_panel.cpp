// Mapping a picture to an e-paper panel's inks (MapToPanel): 800 x 480 and 1600 x 1200, every
// layout, on one thread and on the team.
#include <benchmark/benchmark.h>

#include <string>

#include "image/geometry.h"
#include "output/panel.h"
#include "platform/thread_team.h"

namespace {

const CImageEx& Photo(int width, int height) {
  static CImageEx picture;
  if (picture.GetWidth() != width || picture.GetHeight() != height) {
    CImageEx photo;
    picture.Release();
    if (photo.Load(std::string(VELLORA_CORPUS) + "/photo/iphone_hdr_NO.jpg")) {
      photo.Ensure32Bit();
      ResizeTo(photo, picture, width, height, 32);
    }
  }
  return picture;
}

// Arguments: width, height, layout (index of kDitherNames), threads.
void BM_MapToPanel(benchmark::State& state) {
  const CImageEx& picture = Photo(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (picture.IsNull()) {
    state.SkipWithError("no picture");
    return;
  }
  SetThreadShare(static_cast<int>(state.range(3)));
  const PanelPreset& panel = *FindPanelPreset("spectra6");
  PanelPicture mapped;
  for (auto _ : state) {
    if (!MapToPanel(picture, panel, static_cast<int>(state.range(2)), mapped)) {
      state.SkipWithError("not mapped");
      return;
    }
  }
  state.SetLabel(kDitherNames[state.range(2)]);
}
BENCHMARK(BM_MapToPanel)
    ->ArgsProduct({{800}, {480}, {0, 1, 2, 3, 4}, {1}})
    ->ArgsProduct({{1600}, {1200}, {0, 1, 2, 3, 4}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
