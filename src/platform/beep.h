// The three system sounds of the program.
#pragma once

#include <functional>

enum class BeepKind { Information, Exclamation, Error };

// Plays the desktop's event sound for the kind (dialog-information, dialog-warning, dialog-error)
// where one is available, otherwise the fallback handler (the GUI installs the toolkit's beep).
// An observer, when set, sees every request first (tests record them there).
void Beep(BeepKind kind);
void SetBeepFallback(std::function<void(BeepKind)> fallback);
void SetBeepObserver(std::function<void(BeepKind)> observer);
