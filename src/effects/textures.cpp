// The paper textures: loaded from the resources on demand, unscrambled, fitted and kept per size.
#include <algorithm>
#include <cstdint>

#include "color/colour_manage.h"
#include "effects/looks.h"
#include "effects/vellora_img.h"
#include "image/geometry.h"
#include "platform/resources.h"
#include "platform/thread_team.h"

namespace {

constexpr int kTextureIds[2] = {IdOf(ResourceId::PaperTexture), IdOf(ResourceId::PencilTexture)};

// The stored bytes are XORed with the low byte of (column XOR row); the step is its own inverse.
void Unscramble(CImageEx& texture) {
  for (int y = 0; y < texture.GetHeight(); ++y) {
    uint8_t* p = texture.Row(y);
    for (int x = 0; x < texture.GetWidth(); ++x) p[x] ^= static_cast<uint8_t>((x ^ y) & 255);
  }
}

// A flat texture of 128 (lightness unchanged) stands in for a missing or malformed resource.
void MakeFlat(CImageEx& texture, int side) {
  texture.Release();
  if (!texture.Create(8, side, side, false)) return;
  texture.SetGreyPalette();
  for (int y = 0; y < side; ++y) std::fill_n(texture.Row(y), side, uint8_t{128});
}

}  // namespace

CImageEx& GetTexture(int index, const CImageEx& picture, CVelloraImg& engine) {
  CImageEx& texture = engine.Textures[index == 1 ? 1 : 0];
  const int target = std::max(picture.GetWidth(), picture.GetHeight());
  if (!texture.IsNull() && std::max(texture.GetWidth(), texture.GetHeight()) == target) return texture;

  texture.Release();
  if (target <= 0) return texture;
  if (!texture.LoadResource(kTextureIds[index == 1 ? 1 : 0]) || texture.GetBPP() != 8) {
    MakeFlat(texture, target);
    return texture;
  }
  Unscramble(texture);
  const int side = std::max(texture.GetWidth(), texture.GetHeight());
  if (side != target) ResizeToFit(texture, target, texture, 8);
  return texture;
}

void ApplyTexture(CImageEx& picture, const CImageEx& texture) {
  if (picture.IsNull() || picture.GetBPP() != 32) return;
  const int w = picture.GetWidth();
  const int h = picture.GetHeight();
  const bool usable = !texture.IsNull() && texture.GetBPP() == 8;
  const int tw = usable ? std::min(w, texture.GetWidth()) : 0;
  const int th = usable ? texture.GetHeight() : 0;

  ParallelRows(1, h - 1, 4, int64_t(w) * h * 4, [&](int y) {
    uint32_t* p = picture.Row32(y);
    if (w >= 2) p[0] = p[1];
    // Where the texture does not reach, it counts as 128 and the lightness stays.
    if (y < th) {
      const uint8_t* t = texture.Row(y);
      for (int x = 0; x < tw; ++x) {
        const uint32_t L = std::min<uint32_t>(1023, (static_cast<uint32_t>(LabL(p[x])) * t[x]) >> 7);
        p[x] = (L << 20) | (p[x] & 0xFFFFFu);
      }
    }
    if (w >= 2) p[w - 1] = p[w - 2];
  });
  if (h >= 2) {
    std::copy_n(picture.Row32(1), w, picture.Row32(0));
    std::copy_n(picture.Row32(h - 2), w, picture.Row32(h - 1));
  }
}
