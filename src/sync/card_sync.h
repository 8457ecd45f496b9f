// Keeping a frame's memory card (or any folder a frame reads) in step with a set of pictures: one
// rendered picture per source, made again only when its bytes or the settings change, removed when
// its source is gone; everything on the card that the sync did not make is left alone.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "output/settings.h"

// The folder on the card that holds pictures while they are written (emptied by every sync).
inline constexpr const char* kCardWorkFolder = ".vellora-sync-work";

struct SyncRequest {
  std::string card;                  // the card folder (created when missing, except for a dry run)
  std::vector<std::string> inputs;   // the files and folders the user named: sources of the card's
                                     // pictures inside them that are no longer among sources are gone
  std::vector<std::string> sources;  // the readable pictures gathered from inputs, in order
  Settings settings;                 // as a save uses them (SaveExt decides the format)
  int look = 0;
  bool dryRun = false;  // plan and report only; nothing on the card changes
  int limit = 0;        // > 0: only the limit most recent pictures by date taken stay on the card
  int jobs = 1;         // pictures rendered at once
};

// Renders source with the request's look and settings exactly as a save writes it, into target (a
// path in the card's work folder with the output extension), written whole or not at all. Called
// from several threads at once when jobs > 1. False with a reason.
using CardRenderer = std::function<bool(const std::string& source, const std::string& target, std::string& error)>;

enum class SyncAction { New, Update, Remove, Unchanged };

// One line of the plan.
struct SyncStep {
  SyncAction action = SyncAction::Unchanged;
  std::string name;    // the picture's file name on the card (planned name for New)
  std::string source;  // empty for a picture whose source is gone
};

// Why a sync was refused or stopped early, for a front end to say in its own words.
enum class SyncProblem {
  None,
  CannotUse,     // the card folder cannot be created or opened
  Busy,          // another sync of the card is running
  HoldsSources,  // the card folder holds pictures that are to be synced to it
  Full,          // the card has no room for the next picture
  CannotWrite,   // the card turned read-only or failed a write
  Cancelled,
};

struct SyncReport {
  // unchanged also counts pictures found on the card exactly as this run would write them.
  size_t added = 0, updated = 0, removed = 0, unchanged = 0, failed = 0;
  size_t notWritten = 0;  // pictures left for a later run because the sync stopped early
  bool stopped = false;   // the card filled up, became read-only, or the run was cancelled
  std::string stopReason;
  SyncProblem problem = SyncProblem::None;  // what refused or stopped the run
};

struct SyncCallbacks {
  // A file that could not be synced or that was left alone, with the reason.
  std::function<void(const std::string& file, const std::string& message)> warn;
  // The plan, one step at a time, before anything is written (every step, also for a dry run).
  std::function<void(const SyncStep& step)> planned;
  // After each picture rendered, kept or removed: done of total.
  std::function<void(size_t done, size_t total)> progress;
  // Asked between pictures; true stops the run cleanly.
  std::function<bool()> cancelled;
};

// Syncs request.card. False with error when the card cannot be used at all (cannot be created or
// opened, or another sync holds it); otherwise true with the report, also when some pictures
// failed or the run stopped early (report.stopped). The manifest on the card always describes the
// pictures that are there, and a picture appears under its name only when complete.
bool SyncCard(const SyncRequest& request, const CardRenderer& render, const SyncCallbacks& callbacks,
              SyncReport& report, std::string& error);

// "N new, M updated, K removed, U unchanged, F failed".
std::string SyncSummary(const SyncReport& report);

// The candidate names of a new picture from source, in order of preference: its own name made
// card-safe, then that name with a mark made from the source's path (the same on every run), then
// numbered variants of that.
std::vector<std::string> CardNameCandidates(const std::string& source, const std::string& ext);

// A generous estimate of the bytes one saved picture of pixels pixels takes in the format of ext.
size_t EstimatedPictureBytes(int64_t pixels, const std::string& ext);
