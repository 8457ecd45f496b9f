// Colour management of the current picture: built-in profiles, transforms into Lab and back, grey conversions.
#include "color/colour_manage.h"

#include <algorithm>
#include <cstdlib>

#include "color/embedded_profile.h"
#include "color/lab_exact.h"
#include "platform/colour_service.h"
#include "platform/resources.h"

struct ColourTransforms {
  ColourProfile lab;
  std::unique_ptr<ColourTransform> rgbToLab;
  std::unique_ptr<ColourTransform> output;
  // The current picture's own profile to sRGB, when it has one. Its pixels are brought into sRGB
  // first, and from there go the way of every untagged picture: the built-in profile's curve
  // into Lab and the same curve back out, which gives back the sRGB values themselves.
  std::unique_ptr<ColourTransform> embedded;
  bool ownProfile = false;  // the current picture's profile is in use (embedded stays null for sRGB)
  const ColourTransform* source = nullptr;
};

namespace {

std::optional<ColourProfile> OpenBuiltIn(const std::function<std::vector<uint8_t>(int)>& load, int id) {
  const std::vector<uint8_t> bytes = load(id);
  if (bytes.empty()) return std::nullopt;
  return ColourProfile::OpenFromMemory(bytes.data(), bytes.size());
}

// Whether a transform to sRGB moves no colour of a 17-step grid and no grey by more than a level:
// the profile is one of the many descriptions of sRGB itself, and the picture is taken as it is
// (an sRGB-tagged picture comes out exactly as its untagged twin).
bool StaysWithinOneLevel(const ColourTransform& toSrgb) {
  std::vector<uint32_t> samples;
  for (int r = 0; r <= 16; ++r)
    for (int g = 0; g <= 16; ++g)
      for (int b = 0; b <= 16; ++b)
        samples.push_back((std::min(255, r * 16) << 16) | (std::min(255, g * 16) << 8) | std::min(255, b * 16));
  for (uint32_t v = 0; v < 256; ++v) samples.push_back(v * 0x010101u);
  std::vector<uint32_t> out(samples.size());
  const int n = static_cast<int>(samples.size());
  if (!toSrgb.Translate(reinterpret_cast<const uint8_t*>(samples.data()), PixelFormat::Bgrx8, n, 1, n * 4,
                        reinterpret_cast<uint8_t*>(out.data()), PixelFormat::Bgrx8, n * 4))
    return false;
  for (size_t i = 0; i < samples.size(); ++i)
    for (int shift : {0, 8, 16})
      if (std::abs(int((samples[i] >> shift) & 0xFF) - int((out[i] >> shift) & 0xFF)) > 1) return false;
  return true;
}

// Makes the picture's profile (RGB only) the first step of its way into Lab; false when there is
// none or no transform to sRGB can be built from it.
bool UseProfile(ColourTransforms& t, std::optional<ColourProfile> profile) {
  if (!profile || !profile->IsRgb()) return false;
  std::unique_ptr<ColourTransform> toSrgb = ColourTransform::CreateRgbToRgb(*profile, ColourProfile::Srgb());
  if (!toSrgb) return false;
  if (!StaysWithinOneLevel(*toSrgb)) t.embedded = std::move(toSrgb);
  t.ownProfile = true;
  return true;
}

}  // namespace

CColorManage::CColorManage() : CColorManage([](int id) { return LoadResourceData(id); }) {}

CColorManage::CColorManage(const std::function<std::vector<uint8_t>(int id)>& loadProfile) {
  std::optional<ColourProfile> rgb = OpenBuiltIn(loadProfile, IdOf(ResourceId::RgbProfile));
  std::optional<ColourProfile> lab = rgb && rgb->IsRgb() ? OpenBuiltIn(loadProfile, IdOf(ResourceId::LabProfile)) : std::nullopt;
  if (!rgb || !lab || !lab->IsLab()) return;
  std::unique_ptr<ColourTransform> toLab = CreateColourTransform(*rgb, *lab);
  std::unique_ptr<ColourTransform> output = CreateColourTransform(*lab, *rgb);
  if (!toLab || !output) return;
  transforms_ = std::make_unique<ColourTransforms>(ColourTransforms{std::move(*lab), std::move(toLab), std::move(output), nullptr, false, nullptr});
  transforms_->source = transforms_->rgbToLab.get();
}

CColorManage::~CColorManage() = default;

bool CColorManage::HasTransforms() const { return transforms_ != nullptr; }

bool CColorManage::HasEmbeddedSource() const { return transforms_ && transforms_->ownProfile; }

bool CColorManage::SetSourceFile(const std::string& path) {
  if (!transforms_) return false;
  // The previous picture's transform goes before anything of the new one is read.
  transforms_->source = transforms_->rgbToLab.get();
  transforms_->embedded.reset();
  transforms_->ownProfile = false;
  return UseProfile(*transforms_, ReadEmbeddedProfile(path));
}

bool CColorManage::SetSourceProfile(const std::vector<uint8_t>& icc) {
  if (!transforms_) return false;
  transforms_->source = transforms_->rgbToLab.get();
  transforms_->embedded.reset();
  transforms_->ownProfile = false;
  if (icc.empty()) return false;
  return UseProfile(*transforms_, ColourProfile::OpenFromMemory(icc.data(), icc.size()));
}

void CColorManage::TranslateToLab(CImageEx& image) {
  if (!transforms_ || image.IsNull() || image.GetBPP() != 32) return;
  TranslateToOutput(image);
  transforms_->source->Translate(image.Row(0), PixelFormat::Bgrx8, image.GetWidth(), image.GetHeight(),
                                 image.GetPitch(), image.Row(0), PixelFormat::Lab10, image.GetPitch());
}

void CColorManage::TranslateToOutput(CImageEx& image) {
  if (!transforms_ || image.IsNull() || image.GetBPP() != 32 || !transforms_->embedded) return;
  transforms_->embedded->Translate(image.Row(0), PixelFormat::Bgrx8, image.GetWidth(), image.GetHeight(),
                                   image.GetPitch(), image.Row(0), PixelFormat::Bgrx8, image.GetPitch());
}

void CColorManage::TranslateFromLab(const CImageEx& lab, CImageEx& target) {
  if (!transforms_ || lab.IsNull() || lab.GetBPP() != 32) return;
  if (&target != &lab &&
      (target.IsNull() || target.GetBPP() != 32 || target.GetWidth() != lab.GetWidth() ||
       target.GetHeight() != lab.GetHeight())) {
    target.Release();
    if (!target.Create(32, lab.GetWidth(), lab.GetHeight(), false)) return;
  }
  // Rows are matched by their place in the picture, so top-down and bottom-up blocks mix safely.
  transforms_->output->Translate(lab.Row(0), PixelFormat::Lab10, lab.GetWidth(), lab.GetHeight(), lab.GetPitch(),
                                 target.Row(0), PixelFormat::Bgrx8, target.GetPitch());
}

void CColorManage::LabToGrey(const CImageEx& source, CImageEx& target) {
  if (source.IsNull() || source.GetBPP() != 32) return;
  const int width = source.GetWidth();
  const int height = source.GetHeight();
  // Built apart from target and handed over when complete, so both arguments may be one object and
  // a failed Create leaves target as it was.
  CImageEx grey;
  if (!grey.Create(8, width, height, false)) return;
  for (int y = 0; y < height; ++y) {
    const uint32_t* in = source.Row32(y);
    uint8_t* out = grey.Row(y);
    // The shift drops a, b and the two lowest bits of L, and the cast drops bits 30-31: L 1020
    // gives 255, L 512 gives 128.
    for (int x = 0; x < width; ++x) out[x] = static_cast<uint8_t>(in[x] >> 22);
  }
  target.TakeBlock(grey);
  target.SetGreyPalette();
}

void CColorManage::GreyToLab(const CImageEx& source, CImageEx& target) {
  if (source.IsNull() || source.GetBPP() != 8) return;
  const int width = source.GetWidth();
  const int height = source.GetHeight();
  CImageEx lab;
  if (!lab.Create(32, width, height, false)) return;
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = source.Row(y);
    uint32_t* out = lab.Row32(y);
    // Shifting by 22 puts 4 * grey into the L field, so 255 becomes 1020 and LabToGrey gives back
    // exactly the same grey.
    for (int x = 0; x < width; ++x) out[x] = (uint32_t{in[x]} << 22) | (512u << 10) | 512u;
  }
  target.TakeBlock(lab);
}
