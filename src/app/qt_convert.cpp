// Conversions between the core's rasters and QImage.
#include "app/qt_convert.h"

// Copies a raster row by row into a 32-bit QImage, taking 32-bit pixels directly and 8-bit ones
// through the colour table. Other depths are converted on a copy first, which leaves the source as
// it was.
QImage ToQImage(const CImageEx& image) {
  if (image.IsNull()) return {};
  const int w = image.GetWidth(), h = image.GetHeight();
  if (image.GetBPP() == 32) {
    QImage out(w, h, image.HasAlpha() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
      auto* dst = reinterpret_cast<uint32_t*>(out.scanLine(y));
      const uint32_t* src = image.Row32(y);
      // Format_RGB32 expects a top byte of 0xFF, so without alpha 0x00123456 is stored as
      // 0xFF123456.
      for (int x = 0; x < w; ++x) dst[x] = image.HasAlpha() ? src[x] : (src[x] | 0xFF000000u);
    }
    return out;
  }
  if (image.GetBPP() == 8) {
    QImage out(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
      auto* dst = reinterpret_cast<uint32_t*>(out.scanLine(y));
      const uint8_t* src = image.Row(y);
      for (int x = 0; x < w; ++x) dst[x] = 0xFF000000u | image.GetColorTableEntry(src[x]);
    }
    return out;
  }
  CImageEx copy;
  copy.CopyFrom(image);
  copy.ConvertTo32Bit();
  return ToQImage(copy);
}
