// Colour management of the current picture: built-in profiles, transforms into Lab and back, grey conversions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/image_ex.h"

// Lab working pixel: L in bits 20-29 (0 black, 1020 white), a in bits 10-19, b in bits 0-9
// (512 neutral), bits 30-31 zero.
constexpr uint32_t LabPixel(uint32_t L, uint32_t a, uint32_t b) { return (L << 20) | (a << 10) | b; }
constexpr int LabL(uint32_t w) { return static_cast<int>((w >> 20) & 0x3FF); }
constexpr int LabA(uint32_t w) { return static_cast<int>((w >> 10) & 0x3FF); }
constexpr int LabB(uint32_t w) { return static_cast<int>(w & 0x3FF); }

struct ColourTransforms;  // the colour service's transforms, private to the implementation

class CColorManage {
 public:
  // Opens the built-in profiles 132 (RGB) and 131 (Lab) and builds the two fixed transforms.
  // When either is missing or invalid the object has no transforms (HasTransforms() is false;
  // the program tells the user with an information beep).
  CColorManage();
  // The same with the profile bytes of ids 131 and 132 taken from `loadProfile` instead of the
  // program resources (an empty result stands for a missing profile).
  explicit CColorManage(const std::function<std::vector<uint8_t>(int id)>& loadProfile);
  virtual ~CColorManage();
  CColorManage(const CColorManage&) = delete;
  CColorManage& operator=(const CColorManage&) = delete;

  // Chooses the source transform for the picture file: its embedded profile (JPEG, TIFF, PNG,
  // WebP, HEIF or AVIF, by content) or the built-in RGB profile. True when an embedded profile is in use. Any transform
  // of the previous picture is released first.
  bool SetSourceFile(const std::string& path);
  // The same with the profile's bytes as the decode of the picture delivered them (empty: none).
  bool SetSourceProfile(const std::vector<uint8_t>& icc);
  // In place, 32-bit B,G,R,x to Lab working pixels with the source transform (the built-in RGB
  // profile until SetSourceFile has chosen one). Images of another depth, and every image when
  // the object has no transforms, are left alone.
  void TranslateToLab(CImageEx& image);
  // In place, 32-bit B,G,R,x to the colours the output transform gives, without Lab: the
  // picture's own profile to sRGB; pictures without one (or with an sRGB one) stay as they are.
  // TranslateFromLab(TranslateToLab(image)) is this, up to the Lab working format's rounding.
  void TranslateToOutput(CImageEx& image);
  // Lab working pixels to 32-bit B,G,R with the output transform; target of the same size (may
  // be the same image). The fourth byte of the target is left as it was. A target of another
  // size or depth is replaced by a new 32-bit one without alpha (fourth bytes 0). Nothing
  // happens when the source is not 32-bit or the object has no transforms.
  void TranslateFromLab(const CImageEx& lab, CImageEx& target);
  // Target becomes an 8-bit grey image of L >> 2 with the grey palette (same object allowed).
  // Nothing happens unless the source is 32-bit.
  void LabToGrey(const CImageEx& source, CImageEx& target);
  // Target becomes a 32-bit Lab image of neutral greys, L = 4 * grey (same object allowed).
  // Nothing happens unless the source is 8-bit.
  void GreyToLab(const CImageEx& source, CImageEx& target);

  bool HasTransforms() const;
  // True while the source transform comes from a picture's embedded profile.
  bool HasEmbeddedSource() const;

 private:
  std::unique_ptr<ColourTransforms> transforms_;
};
