// The largest picture the service decodes; on its own, so that the decoder modules take only it
// and not the format table with every decoder.
#include "platform/codecs.h"

bool PictureSizeAllowed(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) return false;
  const int64_t rowBytes = width * 4;
  return static_cast<uint64_t>(rowBytes * height) <= kMaxPixelBlockBytes;
}
