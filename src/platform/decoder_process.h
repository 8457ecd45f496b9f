// Decoding untrusted picture files in a helper process: a library's crash, abort, runaway memory
// or time then costs that one picture, never the program or the batch run.
#pragma once

#include <cstdint>
#include <string>

#include "platform/codecs.h"

// What the helper may take for one picture.
struct DecoderLimits {
  uint64_t addressSpace = uint64_t(4) << 30;  // bytes of address space of the whole helper
  int cpuSeconds = 60;                         // processor time for one picture, all threads together
};

// From now on DecodePictureApart runs the decoders in the helper program at helperPath (the
// vellora-decoder beside the front end); an empty path, or one that is not there, decodes in this
// process. Each thread that decodes keeps its own helper running between pictures.
void UseDecoderProcess(const std::string& helperPath);
void SetDecoderLimits(const DecoderLimits& limits);
// Starts a helper now, before any thread needs one, so that its start overlaps the program's own
// set-up: the first thread to decode takes it over if the helper and its limits are still the
// same then (else it is ended and a fresh one started). Call after UseDecoderProcess.
void StartDecoderProcessEarly();
// The helper beside the running program, or "" when there is none.
std::string DecoderBesideProgram();

// As DecodePicture, in the helper when one is in use. A helper that dies, runs out of memory or
// time on the picture gives a failed result (TooLarge for memory or time, Damaged otherwise) with
// the reason in detail, and the next picture gets a fresh helper.
// A planner is asked in this process, on the calling thread, whatever the helper reports.
DecodeResult DecodePictureApart(const std::string& path, int sizeHint, int fitAbove = 0,
                                const RegionPlanner* planner = nullptr);

// The helper's loop: requests on in, results on out, one at a time, until in ends; each picture
// may take cpuSeconds of processor time. Returns the process's exit status.
int RunDecoderWorker(int in, int out, int cpuSeconds);
