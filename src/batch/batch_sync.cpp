// vellora-batch --sync: the card sync with the batch tool's inputs, renderer and messages.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "batch/batch_runner.h"
#include "batch/memory_budget.h"
#include "output/save_params.h"
#include "sync/card_render.h"
#include "sync/card_sync.h"
#include "platform/thread_team.h"

namespace {

// The longest word has six letters, so the %-7s of the dry-run listing keeps the names aligned.
// The empty string after the switch covers a value outside the enumerators.
const char* ActionWord(SyncAction action) {
  switch (action) {
    case SyncAction::New: return "new";
    case SyncAction::Update: return "update";
    case SyncAction::Remove: return "remove";
    case SyncAction::Unchanged: return "keep";
  }
  return "";
}

}  // namespace

int RunSync(BatchOptions& options) {
  int status = 0;
  // Reporting an input does not end the run: status is captured by reference, so a sync that
  // otherwise succeeds still returns 1.
  const auto bad = [&status](const std::string& input, const std::string& reason) {
    std::fprintf(stderr, "vellora-batch: %s: %s\n", input.c_str(), reason.c_str());
    status = 1;
  };
  const Settings& s = options.settings;
  SyncRequest request;
  request.card = options.outputDir;
  request.inputs = options.inputs;
  request.sources = GatherInputs(options.inputs, bad);
  request.settings = s;
  request.look = options.look;
  request.dryRun = options.dryRun;
  request.limit = options.limit;
  // hardware_concurrency() may return 0 when the count is unknown, hence the floor of 1.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  request.jobs = std::max(1, options.jobs > 0 ? options.jobs : cores);
  // Splits the cores among the jobs, rounding down: 16 cores and 5 jobs give 3 each, while 4 cores
  // and 8 jobs give 0, raised to 1.
  const int threadsPerJob = std::max(1, cores / request.jobs);

  // The cast comes before the shift because 4096 MB shifted by 20 would overflow a 32-bit int.
  MemoryBudget budget(options.memoryMB > 0 ? size_t(options.memoryMB) << 20 : DefaultMemoryBudget());
  // The program's Send to Frame renders through the same road, so that both keep one card.
  const CardRenderer card = CardRendererFor(s, options.look, options.strict, [](const std::string& source) {
    std::fprintf(stderr, "vellora-batch: %s: warning: damaged: part of the picture's data is missing; converted as far as it goes\n",
                 source.c_str());
  });
  const CardRenderer render = [&](const std::string& source, const std::string& target, std::string& error) {
    if (request.jobs > 1) SetThreadShare(threadsPerJob);
    // Blocks until the estimate fits, and holds it until card has returned. With a budget of 1000
    // MiB and 700 taken, a need of 400 waits; a need of 1500 waits until nothing is taken, then
    // runs alone.
    const MemoryReservation reserved(budget, MemoryBudget::NeedOf(source, FrameWorkSize(s.Width, s.Height)));
    return card(source, target, error);
  };

  SyncCallbacks callbacks;
  // Unlike bad, this leaves status alone; failed pictures reach it through report.failed.
  callbacks.warn = [](const std::string& file, const std::string& message) {
    std::fprintf(stderr, "vellora-batch: %s: %s\n", file.c_str(), message.c_str());
  };
  if (options.dryRun) {
    callbacks.planned = [](const SyncStep& step) {
      if (step.action == SyncAction::Unchanged) return;
      if (step.source.empty()) std::printf("%-7s %s\n", ActionWord(step.action), step.name.c_str());
      else std::printf("%-7s %s <- %s\n", ActionWord(step.action), step.name.c_str(), step.source.c_str());
    };
  } else if (!options.quiet && isatty(STDERR_FILENO) == 1) {
    // The carriage return redraws one line in place, so this is set only when stderr is a
    // terminal.
    callbacks.progress = [](size_t done, size_t total) {
      std::fprintf(stderr, "\rvellora-batch: %zu/%zu", done, total);
      if (done == total) std::fputs("\n", stderr);
      std::fflush(stderr);
    };
  }

  SyncReport report;
  std::string error;
  if (!SyncCard(request, render, callbacks, report, error)) {
    std::fprintf(stderr, "vellora-batch: %s: %s\n", options.outputDir.c_str(), error.c_str());
    return 1;
  }
  // Pushes out the buffered plan lines before the summary goes to stderr.
  std::fflush(stdout);
  if (report.stopped) {
    std::fprintf(stderr, "\nvellora-batch: %s: stopped: %s; %zu pictures not written (the next run writes them)\n",
                 options.outputDir.c_str(), report.stopReason.c_str(), report.notWritten);
    status = 1;
  }
  if (report.failed > 0) status = 1;
  // Quiet silences the summary only while status is still 0.
  if (!options.quiet || status != 0)
    std::fprintf(stderr, "vellora-batch: %s%s\n", options.dryRun ? "dry run: " : "", SyncSummary(report).c_str());
  return status;
}
