// The main menu and the accelerator table of the main window.
#include "app/core/commands.h"

#include "base/texts.h"

namespace {
// Qt key codes, spelled out so that the core stays free of Qt headers.
enum QtKey : int {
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
constexpr int lookCommands[6] = {Cmd::Look0, Cmd::Look1, Cmd::Look2, Cmd::Look3, Cmd::Look4, Cmd::Look5};
}  // namespace

int LookOfCommand(int command) {
  for (int i = 0; i < 6; ++i)
    if (lookCommands[i] == command) return i;
  return -1;
}

const std::vector<MenuDef>& MainMenu() {
  using A = Availability;
  static const std::vector<MenuDef> menu = {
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
       {{Cmd::Look0, QT_TRANSLATE_NOOP("Menu", "原画像(&1)"), "Ctrl+1", A::Picture},
        {Cmd::Look1, QT_TRANSLATE_NOOP("Menu", "柔らか(&2)"), "Ctrl+2", A::Picture},
        {Cmd::Look2, QT_TRANSLATE_NOOP("Menu", "油絵風(&3)"), "Ctrl+3", A::Picture},
        {Cmd::Look3, QT_TRANSLATE_NOOP("Menu", "水彩風(&4)"), "Ctrl+4", A::Picture},
        {Cmd::Look4, QT_TRANSLATE_NOOP("Menu", "色鉛筆(&5)"), "Ctrl+5", A::Picture},
        {Cmd::Look5, QT_TRANSLATE_NOOP("Menu", "懐古調(&6)"), "Ctrl+6", A::Picture},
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
  return menu;
}

const std::vector<AcceleratorDef>& Accelerators() {
  using K = AcceleratorDef;
  static const std::vector<AcceleratorDef> table = {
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
      {K::Key, '1', true, false, false, Cmd::Look0},
      {K::Key, '2', true, false, false, Cmd::Look1},
      {K::Key, '3', true, false, false, Cmd::Look2},
      {K::Key, '4', true, false, false, Cmd::Look3},
      {K::Key, '5', true, false, false, Cmd::Look4},
      {K::Key, '6', true, false, false, Cmd::Look5},
      {K::Key, KeyLeft, false, false, false, Cmd::PreviousLook},
      {K::Key, KeyRight, false, false, false, Cmd::NextLook},
  };
  return table;
}
