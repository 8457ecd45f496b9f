// Saving the shown picture: the save commands, the save dialog and writing the file.
#include "app/core/main_controller.h"

#include <algorithm>
#include <cstdio>

#include "app/core/commands.h"
#include "app/core/layout_tables.h"
#include "output/preview_geometry.h"
#include "output/save_params.h"
#include "effects/looks.h"
#include "output/output_picture.h"
#include "output/panel_save.h"
#include "output/save_road.h"
#include "files/file_dialogs.h"
#include "files/files_strings.h"
#include "files/info_text.h"
#include "base/text_util.h"
#include "platform/file_names.h"

// Writes the shown picture to disk, either straight into the last folder or after asking for a
// name. The quick way is taken once a save has succeeded and the name is free; otherwise
// OnFileSaveAs suggests a free name and AskSaveName runs the dialog. Both end in WritePicture,
// which composes the picture with the look and crop now shown. A file that turns up at a claimed
// name is reported back through clashed, and the user is asked again rather than losing it.
void CVelloraDlg::OnFileSave() {
  if (!PictureLoaded()) return;
  if (FirstSave || Config.SaveDir.empty()) {
    OnFileSaveAs();
    return;
  }
  const std::string path = JoinPath(Config.SaveDir, BaseName + Config.SaveExt);
  if (NameTaken(path)) {
    OnFileSaveAs();
    return;
  }
  // A file that appears at the name before the picture is written is not replaced either.
  bool clashed = false;
  const bool written = WritePicture(path, WriteMode::Claim, &clashed);
  if (!written && clashed) {
    OnFileSaveAs();
    return;
  }
  if (written) {
    ops_.Beep(BeepKind::Information);
    FirstSave = false;
  } else {
    const ModalScope modal(*this);
    ops_.MessageBox(Translated(FilesStrings::kContext, FilesStrings::kCannotSave), MessageIcon::Exclamation);
  }
}

void CVelloraDlg::OnFileSaveAs() {
  if (!PictureLoaded()) return;
  if (Config.SaveDir.empty()) Config.SaveDir = SourceDir;
  // A hand-edited SaveDir may lack its trailing separator.
  std::string suggestion = JoinPath(Config.SaveDir, BaseName);
  if (NameTaken(suggestion + Config.SaveExt)) {
    // Tries -1, -2 and so on until a name is free: with photo and photo-1 taken, photo-2 is
    // suggested.
    for (int n = 1;; ++n) {
      const std::string numbered = JoinPath(Config.SaveDir, BaseName + "-" + std::to_string(n));
      if (!NameTaken(numbered + Config.SaveExt)) {
        suggestion = numbered;
        break;
      }
    }
  }
  std::string path = suggestion;
  if (!AskSaveName(path, Config.SaveExt)) return;
  // Set before writing, so the chosen folder is remembered even if the write fails.
  Config.SaveDir = FolderOf(path);
  // A name taken now was confirmed for overwriting; a free one is claimed, and a file that
  // appears at it meanwhile is replaced only when confirmed.
  bool clashed = false;
  bool written = WritePicture(path, NameTaken(path) ? WriteMode::FollowLink : WriteMode::Claim, &clashed);
  if (!written && clashed) {
    const ModalScope modal(*this);
    if (!ops_.AskYesNo(Translated(FilesStrings::kContext, FilesStrings::kOverwrite))) return;
    written = WritePicture(path, WriteMode::FollowLink, &clashed);
  }
  if (written) {
    ops_.Beep(BeepKind::Information);
    FirstSave = false;
  } else {
    const ModalScope modal(*this);
    ops_.MessageBox(Translated(FilesStrings::kContext, FilesStrings::kCannotSave), MessageIcon::Exclamation);
  }
}

// Returns false when the dialog is cancelled, leaving path as it was; on success path carries its
// full extension and saveExt matches it.
bool CVelloraDlg::AskSaveName(std::string& path, std::string& saveExt) {
  // The picture written is the one shown when the command came: no slideshow step meanwhile.
  const ModalScope modal(*this);
  if (Files->ExtTyped) path += saveExt;
  // Filter entries count from 1 while SaveExts counts from 0. Entry 2 is used when saveExt is not
  // in the list.
  int entry = 2;
  for (size_t i = 0; i < Files->SaveExts.size(); ++i) {
    if (EqualsNoCase(Files->SaveExts[i], saveExt)) {
      entry = static_cast<int>(i) + 1;
      break;
    }
  }
  std::string initial = path;
  for (;;) {
    const auto choice = ops_.RunSaveDialog(Files->SaveFilter, initial, entry);
    if (!choice) return false;
    const std::string ext = ExtensionOf(choice->path);
    // A lone dot does not count as an extension. The answer is kept in Files, so the next dialog
    // shows the extension in the name if one was typed this time.
    Files->ExtTyped = ext.size() > 1;
    std::string full = choice->path;
    if (Files->ExtTyped) {
      saveExt = ext;
    } else {
      const int index = choice->filterEntry - 1;
      if (index >= 0 && index < static_cast<int>(Files->SaveExts.size())) saveExt = Files->SaveExts[index];
      full += saveExt;
    }
    if (!NameTaken(full) || ops_.AskYesNo(Translated(FilesStrings::kContext, FilesStrings::kOverwrite))) {
      path = full;
      return true;
    }
    // After a refused overwrite the dialog opens again with the name and filter just chosen.
    initial = choice->path;
    entry = choice->filterEntry;
  }
}

bool CVelloraDlg::WritePicture(const std::string& path) {
  bool clashed = false;
  return WritePicture(path, WriteMode::FollowLink, &clashed);
}

bool CVelloraDlg::WritePicture(const std::string& path, WriteMode mode, bool* clashed) {
  OutputParams params = OutputParamsFor(Config, CurrentLook, CropWidth, CropHeight);
  params.cropX = CropX;
  params.cropY = CropY;
  CImageEx picture;
  // Returns before clashed is written, which is why callers set it to false beforehand.
  if (!ComposeSaved(*Engine, params, picture)) return false;
  WritePlace place;
  place.name = path;
  place.mode = mode;
  const bool ok = WriteSavedPicture(picture, place, Config, OutputMetadataFor(Config, Engine->Metadata));
  *clashed = place.clashed;
  return ok;
}
