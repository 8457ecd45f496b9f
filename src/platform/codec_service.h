// Start and stop of the image codec service shared by loading and saving.
#pragma once

// True when the service runs (started now or earlier); a failed start is tried again at the next
// call. Thread-safe under the codec lock.
bool StartCodecService();
// Stops the service if it runs; the next use starts it again.
void StopCodecService();
// For tests of the failure paths: while set, a start of a stopped service fails.
void SetCodecStartFailure(bool fail);
