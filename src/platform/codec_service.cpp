// Start and stop of the image codec service.
#include "platform/codec_service.h"

#include <mutex>


namespace {
std::mutex codecLock;
bool serviceRunning = false;
bool startFails = false;
}  // namespace

bool StartCodecService() {
  std::lock_guard<std::mutex> lock(codecLock);
  if (!serviceRunning && !startFails) {
    // The codecs need no global set-up (the Qt reader's limit is set by its module when it
    // loads); the token records that the service runs so that start and stop pair up as the
    // callers expect.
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
