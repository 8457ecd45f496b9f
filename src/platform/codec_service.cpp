// Start and stop of the image codec service.
#include "platform/codec_service.h"

#include <mutex>

#include "platform/codecs.h"

namespace {
std::mutex codecLock;
bool serviceRunning = false;
bool startFails = false;
}  // namespace

bool StartCodecService() {
  std::lock_guard<std::mutex> lock(codecLock);
  if (!serviceRunning && !startFails) {
    // Qt and libjpeg need no global set-up beyond the readers' limits; the token records that
    // the service runs so that start and stop pair up as the callers expect.
    ConfigureImageCodecs();
    serviceRunning = true;
  }
  return serviceRunning;
}

void StopCodecService() {
  std::lock_guard<std::mutex> lock(codecLock);
  serviceRunning = false;
}

void SetCodecStartFailure(bool fail) {
  std::lock_guard<std::mutex> lock(codecLock);
  startFails = fail;
}
