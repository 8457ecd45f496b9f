// The main menu and the accelerator table of the main window.
#include "app/core/commands.h"

#include <array>
#include <string>

#include "base/texts.h"
#include "effects/looks.h"

namespace {
// Qt key codes, spelled out so that the core stays free of Qt headers.
enum QtKey : int {
  // These must equal the values of Qt::Key, and nothing here checks them against Qt's headers.
  // Keys without a character lie from 0x01000000 up; the printable ones below have their ASCII
  // code, which is why the table can write letters and digits as plain characters.
  KeyInsert = 0x01000006,
  KeyDelete = 0x01000007,
  KeyLeft = 0x01000012,
  KeyUp = 0x01000013,
  KeyRight = 0x01000014,
  KeyDown = 0x01000015,
  KeySpace = 0x20,
  KeyPlus = 0x2b,
  KeyMinus = 0x2d,
  KeyEqual = 0x3d,
};
// The looks' commands, one per row of the look table (their numbers are not in look order), each
// on Ctrl and its digit.
constexpr int kLookCommands[] = {Cmd::Look0, Cmd::Look1, Cmd::Look2, Cmd::Look3, Cmd::Look4, Cmd::Look5};
// A look added to the table without a command stops the build here. The limit of 9 comes from the
// digit keys: '1' + 8 is '9', but '1' + 9 would be ':', which is no digit.
static_assert(std::size(kLookCommands) == kLookCount && kLookCount <= 9);

// The View menu, where the looks' rows stand.
constexpr size_t kViewMenu = 2;

// MenuItemDef keeps a bare pointer, so the strings live in a static array that is filled once and
// never changed. Look 0 gives "Ctrl+1". The index is not checked and must be from 0 to kLookCount
// - 1.
const char* LookKeyHint(int look) {
  static const std::array<std::string, kLookCount> hints = [] {
    std::array<std::string, kLookCount> h;
    for (int i = 0; i < kLookCount; ++i) h[i] = "Ctrl+" + std::to_string(i + 1);
    return h;
  }();
  return hints[look].c_str();
}

}  // namespace

int LookOfCommand(int command) {
  // Searches the table instead of subtracting Look0, because the numbers are out of order: 32780
  // is look 3, but 32780 - 32776 would give 4.
  for (int look = 0; look < kLookCount; ++look)
    if (kLookCommands[look] == command) return look;
  // Commands that are not a single look end here, PreviousLook and NextLook among them.
  return -1;
}

// The menu is built on the first call and shared by all later ones, so the reference stays valid
// until the program ends. The texts are only marked for translation here; the caller gets the
// source strings and has to look them up in the "Menu" context.
const std::vector<MenuDef>& MainMenu() {
  using A = Availability;
  static const std::vector<MenuDef> menu = [] {
  // The order of the rows is the order of the menus, and kViewMenu is an index into it: a menu put
  // in before the View menu needs that constant raised, or the looks land in the wrong menu.
  std::vector<MenuDef> rows = {
      {QT_TRANSLATE_NOOP("Menu", "ファイル(&F)"),
       {{Cmd::Open, QT_TRANSLATE_NOOP("Menu", "開く(&O)..."), "Ctrl+O", A::Always},
        {Cmd::Close, QT_TRANSLATE_NOOP("Menu", "閉じる(&C)"), "Ctrl+W", A::Picture},
        {Cmd::CloseAll, QT_TRANSLATE_NOOP("Menu", "すべてを閉じる(&W)"), "Alt+Ctrl+W", A::Always},
        {0, "", "", A::Always},
        {Cmd::Save, QT_TRANSLATE_NOOP("Menu", "保存(&S)"), "Ctrl+S", A::Picture},
        {Cmd::SaveAs, QT_TRANSLATE_NOOP("Menu", "名前を付けて保存(&A)..."), "Shift+Ctrl+S", A::Picture},
        {Cmd::SendToFrame, QT_TRANSLATE_NOOP("Menu", "フォトフレームへ送る…"), "", A::Picture},
        {0, "", "", A::Always},
        {Cmd::Exit, QT_TRANSLATE_NOOP("Menu", "アプリケーションの終了(&X)"), "Ctrl+Q", A::Always}}},
      {QT_TRANSLATE_NOOP("Menu", "編集(&E)"),
       {{Cmd::Undo, QT_TRANSLATE_NOOP("Menu", "元に戻す(&U)"), "Ctrl+Z", A::Greyed},
        {0, "", "", A::Always},
        {Cmd::Cut, QT_TRANSLATE_NOOP("Menu", "切り取り(&T)"), "Ctrl+X", A::Greyed},
        {Cmd::Copy, QT_TRANSLATE_NOOP("Menu", "コピー(&C)"), "Ctrl+C", A::Greyed},
        {Cmd::Paste, QT_TRANSLATE_NOOP("Menu", "貼り付け(&P)"), "Ctrl+V", A::Greyed},
        {0, "", "", A::Always},
        {Cmd::LevelPlus, QT_TRANSLATE_NOOP("Menu", "調整レベル +"), ">", A::Picture},
        {Cmd::LevelMinus, QT_TRANSLATE_NOOP("Menu", "調整レベル -"), "<", A::Picture},
        {0, "", "", A::Always},
        {Cmd::FramePlus, QT_TRANSLATE_NOOP("Menu", "枠の選択 +"), "]", A::Picture},
        {Cmd::FrameMinus, QT_TRANSLATE_NOOP("Menu", "枠の選択 -"), "[", A::Picture}}},
      {QT_TRANSLATE_NOOP("Menu", "表示(&V)"),
       {// the looks' rows come first, from the look table (below)
        {0, "", "", A::Always},
        {Cmd::PreviousLook, QT_TRANSLATE_NOOP("Menu", "左回り(&L)"), QT_TRANSLATE_NOOP("Menu", "←"), A::Picture},
        {Cmd::NextLook, QT_TRANSLATE_NOOP("Menu", "右回り(&R)"), QT_TRANSLATE_NOOP("Menu", "→"), A::Picture}}},
      {QT_TRANSLATE_NOOP("Menu", "ツール(&T)"),
       {{Cmd::Memo, QT_TRANSLATE_NOOP("Menu", "メモ(&M)..."), "Ctrl+M", A::Always},
        {Cmd::Text, QT_TRANSLATE_NOOP("Menu", "テキスト(&T)..."), "Ctrl+T", A::Always},
        {0, "", "", A::Always},
        {Cmd::Slideshow, QT_TRANSLATE_NOOP("Menu", "スライドショー(&I)..."), "Ctrl+I", A::PictureAndSeveral},
        {0, "", "", A::Always},
        {Cmd::Environment, QT_TRANSLATE_NOOP("Menu", "環境設定(&K)..."), "Ctrl+K", A::Always}}},
      {QT_TRANSLATE_NOOP("Menu", "ウィンドウ(&W)"),
       {{Cmd::PreviousPicture, QT_TRANSLATE_NOOP("Menu", "前の画像(&B)"), QT_TRANSLATE_NOOP("Menu", "↑"), A::PictureAndSeveral},
        {Cmd::NextPicture, QT_TRANSLATE_NOOP("Menu", "次の画像(&N)"), QT_TRANSLATE_NOOP("Menu", "↓"), A::PictureAndSeveral},
        {0, "", "", A::Always},
        {Cmd::ZoomIn, QT_TRANSLATE_NOOP("Menu", "拡大(&L)"), "Ctrl+ +", A::Always},
        {Cmd::ZoomOut, QT_TRANSLATE_NOOP("Menu", "縮小(&S)"), "Ctrl+ -", A::Always},
        {Cmd::FullScreen, QT_TRANSLATE_NOOP("Menu", "フルスクリーン表示(&F)"), QT_TRANSLATE_NOOP("Menu", "ｽﾍﾟｰｽ"), A::Always}}},
      {QT_TRANSLATE_NOOP("Menu", "ヘルプ(&H)"),
       {{Cmd::Help, QT_TRANSLATE_NOOP("Menu", "ヘルプ(&H)..."), "F1", A::Always},
        {0, "", "", A::Always},
        // %1 is the version, filled in where the menu is built.
        {Cmd::About, QT_TRANSLATE_NOOP("Menu", "Vellora %1 について(&A)..."), "", A::Always}}},
  };
  std::vector<MenuItemDef>& view = rows[kViewMenu].items;
  // Each row goes in at the front, so the loop runs backwards to end in ascending order: look 5
  // first, then 4 before it, down to look 0 at the top. The separator that opened the list ends up
  // below the looks.
  for (int look = kLookCount - 1; look >= 0; --look)
    view.insert(view.begin(), MenuItemDef{kLookCommands[look], Looks[look].menuText, LookKeyHint(look), A::Picture});
  return rows;
  }();
  return menu;
}

// Like the menu, the table is built once and shared. It stands apart from the menu's key hints,
// which are only text: changing a key in one place does not change the other. A command may have
// several keys, as Open has Ctrl+O and Insert.
const std::vector<AcceleratorDef>& Accelerators() {
  using K = AcceleratorDef;
  static const std::vector<AcceleratorDef> table = [] {
  // After the kind and the key come ctrl, shift and alt, in that order, then the command: 'S' with
  // true, true, false is Ctrl+Shift+S. Rows of kind Character name the typed character, whatever
  // key produces it on the keyboard layout.
  std::vector<AcceleratorDef> keys = {
      {K::Key, 'Q', true, false, false, Cmd::Exit},
      {K::Key, 'C', true, false, false, Cmd::Copy},
      {K::Key, 'X', true, false, false, Cmd::Cut},
      {K::Key, 'V', true, false, false, Cmd::Paste},
      {K::Key, KeyInsert, false, true, false, Cmd::Paste},
      {K::Key, '8', false, false, true, Cmd::Undo},
      {K::Key, 'Z', true, false, false, Cmd::Undo},
      {K::Key, 'W', true, false, false, Cmd::Close},
      {K::Key, KeyDelete, false, false, false, Cmd::Close},
      {K::Key, 'O', true, false, false, Cmd::Open},
      {K::Key, KeyInsert, false, false, false, Cmd::Open},
      {K::Key, 'S', true, false, false, Cmd::Save},
      {K::Key, 'S', true, true, false, Cmd::SaveAs},
      {K::Character, '[', false, false, false, Cmd::FramePlus},
      {K::Key, 'W', true, false, true, Cmd::CloseAll},
      {K::Character, ']', false, false, false, Cmd::FrameMinus},
      {K::Key, 'M', true, false, false, Cmd::Memo},
      {K::Key, 'T', true, false, false, Cmd::Text},
      {K::Key, 'I', true, false, false, Cmd::Slideshow},
      {K::Key, 'K', true, false, false, Cmd::Environment},
      {K::Key, KeyUp, false, false, false, Cmd::PreviousPicture},
      {K::Key, KeySpace, false, false, false, Cmd::FullScreen},
      // The plus key of the main keyboard: '=' unshifted, '+' shifted, and the keypad's plus.
      {K::Key, KeyEqual, true, false, false, Cmd::ZoomIn},
      {K::Key, KeyPlus, true, false, false, Cmd::ZoomIn},
      {K::Key, KeyDown, false, false, false, Cmd::NextPicture},
      {K::Key, KeyMinus, true, false, false, Cmd::ZoomOut},
      {K::Character, ',', false, false, false, Cmd::LevelPlus},
      {K::Character, '.', false, false, false, Cmd::LevelMinus},
      {K::Key, KeyLeft, false, false, false, Cmd::PreviousLook},
      {K::Key, KeyRight, false, false, false, Cmd::NextLook},
  };
  // Ctrl and a digit for each row of the look table.
  for (int look = 0; look < kLookCount; ++look) keys.push_back({K::Key, '1' + look, true, false, false, kLookCommands[look]});
  // The looks' keys and their menu hints both come from the row number, so they agree: row 3 gets
  // the key '4' here and the hint "Ctrl+4" from LookKeyHint().
  return keys;
  }();
  return table;
}
