// Command numbers, the main menu and the accelerator table of the main window, as data.
#pragma once

#include <vector>

namespace Cmd {
enum : int {
  Open = 57601,
  Close = 57602,
  CloseAll = 32794,
  Save = 57603,
  SaveAs = 57604,
  Exit = 57665,
  Undo = 57643,
  Cut = 57635,
  Copy = 57634,
  Paste = 57637,
  LevelPlus = 32771,
  LevelMinus = 32772,
  FramePlus = 32773,
  FrameMinus = 32774,
  Look0 = 32776,
  Look1 = 32777,
  Look2 = 32778,
  Look3 = 32780,  // watercolour: the numbers of looks 3 and 4 are not in look order
  Look4 = 32779,
  Look5 = 32781,
  PreviousLook = 32782,
  NextLook = 32783,
  Memo = 32784,
  Text = 32785,
  Slideshow = 32786,
  Environment = 32787,
  PreviousPicture = 32788,
  NextPicture = 32789,
  ZoomIn = 32790,
  ZoomOut = 32791,
  FullScreen = 32792,
  Help = 57670,
  About = 57664,
  SendToFrame = 32795,  // after the numbers of the original commands
};
}  // namespace Cmd

// Look number (0-5) of a look command, or -1.
int LookOfCommand(int command);

enum class Availability { Always, Greyed, Picture, PictureAndSeveral };

struct MenuItemDef {
  int id;              // 0 = separator
  const char* label;   // with the mnemonic "(&X)"
  const char* keyHint; // shown after a tab; may be empty
  Availability availability;
};

struct MenuDef {
  const char* title;
  std::vector<MenuItemDef> items;
};

// Menu 129, in order.
const std::vector<MenuDef>& MainMenu();

// Key of an accelerator: either a typed character or a key with modifiers.
struct AcceleratorDef {
  enum Kind { Character, Key } kind;
  int key;        // the character code for Character; a Qt::Key value for Key
  bool ctrl, shift, alt;
  int command;
};

// Accelerator table 130.
const std::vector<AcceleratorDef>& Accelerators();
