// The pictures a sync puts on a card: each source exactly as Save writes it.
#pragma once

#include <functional>
#include <string>

#include "output/settings.h"
#include "sync/card_sync.h"

// A renderer for SyncCard that writes each source with look and settings as the program's Save
// and vellora-batch write it (the crop centred or on the subject, captions filled in for each
// picture), so that the program and the batch tool keep one card with the same pictures. A source
// with part of its data missing is written as far as it goes and reported through damaged, or
// refused when strict. Call it on the thread that may set up the text system (the main thread).
CardRenderer CardRendererFor(const Settings& settings, int look, bool strict = false,
                             std::function<void(const std::string& source)> damaged = {});
