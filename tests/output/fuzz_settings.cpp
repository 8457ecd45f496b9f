// Fuzz target of the settings reader: arbitrary bytes as the INI file, loaded into the record. In
// the test build it replays the seeds.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/text_util.h"
#include "fixtures/fuzz_target.h"
#include "output/settings.h"
#include "platform/settings_backend.h"

namespace {

// Whatever the file holds, the loaded record is one the program can use as it is.
void CheckUsable(const Settings& s) {
  for (const SettingField& f : kSettingsFields) {
    if (f.kind == SettingKind::String || f.kind == SettingKind::Boolean || f.min > f.max) continue;
    const int32_t v = s.*f.number;
    if (v < f.min || v > f.max) std::abort();
  }
  // Any frame size within the sides' range, not only the offered ones.
  if (!FrameSizeInRange(s.Width, s.Height)) std::abort();
  // A panel writes its raw file, which no encoder does.
  const bool panelRaw = !s.Panel.empty() && EqualsNoCase(s.SaveExt, ".bin");
  if (!IsSaveExtension(s.SaveExt) && !panelRaw) std::abort();
  // Texts within their bounds: a stored text of megabytes would freeze its dialog.
  for (const SettingField& f : kSettingsFields) {
    if (f.kind != SettingKind::String) continue;
    const std::string& text = s.*f.text;
    std::string cut = text;
    if (f.text == &Settings::TextString || f.text == &Settings::MemoString) {
      if (TruncateCharacters(cut, kMaxOverlayText)) std::abort();
    } else if (text.size() > kMaxStoredText) {
      std::abort();
    }
  }
}

// A folder in memory where possible, removed at exit.
struct ScratchFolder {
  ScratchFolder() {
    std::error_code ec;
    const std::filesystem::path shm = "/dev/shm";
    path = (std::filesystem::is_directory(shm, ec) ? shm : std::filesystem::temp_directory_path()) /
           ("vellora-fuzz-settings-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path, ec);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

}  // namespace

VELLORA_FUZZ_TARGET(FuzzSettings) {
  // QSettings caches a parsed file by its name and time: every input gets a name of its own.
  static const ScratchFolder folder;
  static unsigned long counter = 0;
  const std::string path = (folder.path / (std::to_string(counter++) + ".ini")).string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  {
    Settings s;
    IniSettingsBackend store(path);
    LoadSettings(s, store);
    CheckUsable(s);
  }
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return 0;
}

#ifndef VELLORA_FUZZING
namespace {

TEST(FuzzSettings, SeedCorpusReplaysCleanly) { EXPECT_GT(ReplaySeeds("settings", FuzzSettings, 16), 3); }

}  // namespace
#endif
