// The three system sounds: the desktop's event sounds through libcanberra, else the GUI's fallback.
#include "platform/beep.h"

#include <canberra.h>

#include <mutex>

namespace {

std::mutex beepLock;
std::function<void(BeepKind)> fallbackHandler;
std::function<void(BeepKind)> observerHandler;

const char* EventId(BeepKind kind) {
  switch (kind) {
    case BeepKind::Information: return "dialog-information";
    case BeepKind::Exclamation: return "dialog-warning";
    case BeepKind::Error: return "dialog-error";
  }
  return "dialog-information";
}

// One context for the process; created on first use and kept (a sound server may be absent).
ca_context* SoundContext() {
  static ca_context* context = [] {
    ca_context* c = nullptr;
    if (ca_context_create(&c) != CA_SUCCESS) return static_cast<ca_context*>(nullptr);
    ca_context_change_props(c, CA_PROP_APPLICATION_NAME, "Vellora", CA_PROP_APPLICATION_ID, "vellora", nullptr);
    return c;
  }();
  return context;
}

}  // namespace

void SetBeepFallback(std::function<void(BeepKind)> fallback) {
  std::lock_guard<std::mutex> lock(beepLock);
  fallbackHandler = std::move(fallback);
}

void SetBeepObserver(std::function<void(BeepKind)> observer) {
  std::lock_guard<std::mutex> lock(beepLock);
  observerHandler = std::move(observer);
}

void Beep(BeepKind kind) {
  std::function<void(BeepKind)> observer, fallback;
  {
    std::lock_guard<std::mutex> lock(beepLock);
    observer = observerHandler;
    fallback = fallbackHandler;
  }
  if (observer) {
    observer(kind);
    return;
  }
  ca_context* context = SoundContext();
  if (context && ca_context_play(context, 0, CA_PROP_EVENT_ID, EventId(kind), nullptr) == CA_SUCCESS) return;
  if (fallback) fallback(kind);
}
