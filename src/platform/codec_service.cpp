// Start and stop of the image codec service, and the count of live raster images.
#include "platform/codec_service.h"

#include <mutex>

namespace {
std::mutex codecLock;
bool serviceRunning = false;
int liveImages = 0;
}  // namespace

bool StartCodecService() {
  std::lock_guard<std::mutex> lock(codecLock);
  // The Qt and libjpeg codecs need no global set-up; the token only records that the service
  // is considered running so that start and stop pair up as the callers expect.
  serviceRunning = true;
  return serviceRunning;
}

void StopCodecService() {
  std::lock_guard<std::mutex> lock(codecLock);
  serviceRunning = false;
}

void CountImageObject(int delta) {
  std::lock_guard<std::mutex> lock(codecLock);
  liveImages += delta;
  if (liveImages == 0) serviceRunning = false;
}

int LiveImageObjects() {
  std::lock_guard<std::mutex> lock(codecLock);
  return liveImages;
}
