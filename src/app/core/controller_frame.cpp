// Send to Frame: the opened pictures synced onto a frame's card with the current look and
// settings, by the same sync and renderer as vellora-batch --sync, so that both keep one card.
#include "app/core/main_controller.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "app/core/app_strings.h"
#include "base/text_util.h"
#include "platform/usable_cores.h"
#include "sync/card_render.h"
#include "sync/card_sync.h"

namespace {

// pattern with %1, %2 ... replaced by values in order.
std::string Filled(const char* pattern, const std::vector<std::string>& values) {
  std::string text = Translated(AppStrings::kContext, pattern);
  for (size_t i = values.size(); i-- > 0;) {
    const std::string mark = "%" + std::to_string(i + 1);
    for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), values[i]);
  }
  return text;
}

// The names of the failed pictures, a few of them.
std::string FailedNames(const std::vector<std::string>& files) {
  constexpr size_t kShown = 5;
  std::string names;
  for (size_t i = 0; i < files.size() && i < kShown; ++i) names += (i ? ", " : "") + FileNameOf(files[i]);
  if (files.size() > kShown) names += ", …";
  return names;
}

}  // namespace

void CVelloraDlg::OnSendToFrame() {
  if (!PictureLoaded() || Files->Pictures.empty()) return;
  const ModalScope modal(*this);
  const std::optional<std::string> card = ops_.PickCardFolder(Config.CardDir.empty() ? SourceDir : Config.CardDir);
  if (!card) return;

  SyncRequest request;
  request.card = *card;
  // The opened pictures speak for themselves only: the card's pictures of other folders stay.
  request.inputs = Files->Pictures;
  request.sources = Files->Pictures;
  request.settings = Config;
  request.look = CurrentLook;
  request.jobs = std::max(1, UsableCores());
  std::mutex mutex;
  std::vector<std::string> failed;
  const std::set<std::string> sources(Files->Pictures.begin(), Files->Pictures.end());
  SyncReport report;
  std::string error;
  bool synced = false;
  const CardRenderer render = CardRendererFor(request.settings, request.look);
  ops_.RunWithProgress(Translated(AppStrings::kContext, AppStrings::kSending), [&](const WidgetOps::ProgressHooks& hooks) {
    SyncCallbacks callbacks;
    callbacks.progress = hooks.progress;
    callbacks.cancelled = hooks.cancelled;
    callbacks.warn = [&](const std::string& file, const std::string&) {
      const std::lock_guard<std::mutex> lock(mutex);
      if (sources.count(file)) failed.push_back(file);
    };
    synced = SyncCard(request, render, callbacks, report, error);
  });

  // The folder is kept for the next time unless it cannot be a card at all.
  if (report.problem != SyncProblem::HoldsSources && report.problem != SyncProblem::CannotUse) Config.CardDir = *card;
  std::string text;
  switch (report.problem) {
    case SyncProblem::Busy: text = Filled(AppStrings::kSyncBusy, {}); break;
    case SyncProblem::HoldsSources: text = Filled(AppStrings::kSyncHoldsSources, {}); break;
    case SyncProblem::CannotUse: text = Filled(AppStrings::kSyncCannotUse, {*card}); break;
    default: break;
  }
  if (!synced) {
    ops_.Beep(BeepKind::Error);
    ops_.MessageBox(text, MessageIcon::Exclamation);
    return;
  }
  text = Filled(AppStrings::kSyncSummary, {std::to_string(report.added), std::to_string(report.updated),
                                           std::to_string(report.removed), std::to_string(report.unchanged),
                                           std::to_string(report.failed)});
  const std::string left = std::to_string(report.notWritten);
  switch (report.problem) {
    case SyncProblem::Full: text += "\n" + Filled(AppStrings::kSyncFull, {left}); break;
    case SyncProblem::CannotWrite: text += "\n" + Filled(AppStrings::kSyncCannotWrite, {left}); break;
    case SyncProblem::Cancelled: text += "\n" + Filled(AppStrings::kSyncCancelled, {left}); break;
    default: break;
  }
  if (report.failed > 0 && !failed.empty()) text += "\n" + Filled(AppStrings::kSyncFailed, {FailedNames(failed)});
  const bool clean = report.failed == 0 && !report.stopped;
  ops_.Beep(clean ? BeepKind::Information : BeepKind::Error);
  ops_.MessageBox(text, clean ? MessageIcon::Information : MessageIcon::Exclamation);
}
