// Tests of the program's dialogs, each opened for real offscreen: texts, controls and defaults.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QTextBrowser>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>
#include <QTextFrame>
#include <QAbstractTextDocumentLayout>
#include <cmath>
#include <map>
#include <memory>
#include <algorithm>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

#include "app/config_dialog.h"
#include "output/settings.h"
#include "app/dialogs.h"
#include "app/file_folder_dialog.h"
#include "app/slide_dialog.h"
#include "app/text_dialog.h"
#include "files/image_file.h"
#include "fixtures/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Set only when EnsureApp itself created the application. If one already existed this stays null,
// and the delete in TearDown then does nothing and leaves the other owner's object alone.
QApplication* ownedApp = nullptr;

// QApplication keeps a reference to argc and uses argv for as long as it lives, so both are static
// rather than locals that would be gone on return. Calling this again is harmless: an existing
// instance is kept.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "dialogs_test";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) ownedApp = new QApplication(argc, argv);
}

// The application object exists before any test runs, since the text drawing of the platform
// layer would otherwise start a plain GUI application of its own first.
class DialogsAppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { EnsureApp(); }
  // Deletes the application while main is still running instead of leaving it to static
  // destruction. The pointer is reset so that it never refers to a destroyed object.
  void TearDown() override {
    delete ownedApp;
    ownedApp = nullptr;
  }
};
// The pointer is not used again; it exists so that its initializer runs before main and registers
// the environment ahead of the first test. GoogleTest takes ownership of the object, so nothing
// here may delete it.
const auto* const dialogsEnvironment = ::testing::AddGlobalTestEnvironment(new DialogsAppEnvironment);


// Runs action on the modal widget that opens next (checked every few milliseconds); the action
// must close it.
QTimer* OnNextModal(std::function<void(QWidget*)> action, QWidget* notThis = nullptr) {
  // The timer fires from whichever event loop is running, including the nested one of a blocking
  // dialog. It must therefore be armed before the call that opens the dialog, because that call
  // does not return until the dialog closes.
  auto* poll = new QTimer;
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [poll, action, notThis] {
    QWidget* modal = QApplication::activeModalWidget();
    // The default null for notThis never matches here, since a null modal has already been turned
    // away. Passing a widget makes the poll wait for a different modal than that one.
    if (!modal || modal == notThis) return;
    // Stopped before the action runs, because the action may enter an event loop of its own and
    // the timer would then fire a second time on the same widget. Deletion is deferred because
    // this code is running inside the timer's own signal, in a closure that the timer's connection
    // owns.
    poll->stop();
    poll->deleteLater();
    action(modal);
  });
  poll->start();
  // The pointer is good only until the poll has fired, since it then deletes itself. A caller may
  // delete it only when it knows that no modal was seen, so each expected dialog needs its own
  // call.
  return poll;
}

// Searches all descendants, not just direct children, and returns the texts exactly as set, with
// leading spaces and mnemonic ampersands. QStringList::contains compares whole entries, so the
// expected strings in the tests have to carry the same spaces. The window title is not included.
QStringList TextsOf(const QWidget& dialog) {
  QStringList texts;
  for (const QAbstractButton* b : dialog.findChildren<QAbstractButton*>()) texts << b->text();
  for (const QGroupBox* g : dialog.findChildren<QGroupBox*>()) texts << g->title();
  for (const QLabel* l : dialog.findChildren<QLabel*>()) texts << l->text();
  return texts;
}

// Returns the first checked radio in child order, or null if none is checked. A dialog with
// several radio groups can have one checked in each, so the result then depends on which group
// comes first; the margin test collects all checked radios for that reason.
QRadioButton* CheckedRadio(const QWidget& dialog) {
  for (QRadioButton* r : dialog.findChildren<QRadioButton*>())
    if (r->isChecked()) return r;
  return nullptr;
}

class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureApp(); }
};

// Slideshow dialog -------------------------------------------------------------------------------

TEST_F(DialogsTest, SlideDialogShowsItsTextsAndValues) {
  // The first value is the mode and the last the interval: mode 2 has to select the third choice,
  // the random one, and 30 has to appear as the edit's text. The middle flag drives the dialog's
  // single check box.
  CSlideDialog dialog(nullptr, SlideValues{2, true, 30});
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(" スライドショー"));
  const QStringList texts = TextsOf(dialog);
  for (const char* t : {"絵画調への変換", "　しない", "　現在の設定", "　ランダム", "画像の切り替え", "間隔 （秒）", "OK",
                        "キャンセル"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
  ASSERT_NE(CheckedRadio(dialog), nullptr);
  EXPECT_EQ(CheckedRadio(dialog)->text(), QString::fromUtf8("　ランダム"));
  ASSERT_EQ(dialog.findChildren<QCheckBox*>().size(), 1);
  EXPECT_TRUE(dialog.findChildren<QCheckBox*>()[0]->isChecked());
  EXPECT_EQ(dialog.IntervalEdit()->text(), "30");
  // The alignment is a set of flags that may also hold a vertical part, so the right bit is tested
  // on its own instead of comparing the whole value.
  EXPECT_TRUE(dialog.IntervalEdit()->alignment() & Qt::AlignRight);
}

TEST_F(DialogsTest, SlideDialogRefusesIntervalsOutsideTheRangeOnce) {
  // The cases sit on both sides of each bound: 4 and 3601 are refused, 5 and 3600 accepted. An
  // empty field gets a message of its own, without the range. The interval is compared only for
  // accepted input, so the refused cases just hold 0.
  struct Case {
    const char* typed;
    const char* message;  // empty: accepted
    int interval;
  } cases[] = {
      {"4", "Please enter an integer between 5 and 3600.", 0},
      {"3601", "Please enter an integer between 5 and 3600.", 0},
      {"", "Please enter an integer.", 0},
      {"5", "", 5},
      {"3600", "", 3600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    CSlideDialog dialog(nullptr, SlideValues{1, false, 10});
    dialog.show();
    dialog.IntervalEdit()->setText(QString::fromUtf8(c.typed));
    QStringList shown;
    // Armed before accept(), which blocks while the message box is open. Collecting the texts in a
    // list, rather than keeping the last one, lets the test compare against exactly one message.
    QTimer* poll = OnNextModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      shown << box->text();
      box->accept();
    });
    dialog.accept();
    if (c.message[0] != '\0') {
      EXPECT_EQ(shown, QStringList{QString::fromUtf8(c.message)});
      EXPECT_TRUE(dialog.isVisible());  // stays open for another try
      EXPECT_NE(dialog.result(), QDialog::Accepted);
    } else {
      // No box opened, so the poll is still running and has not deleted itself. Left alive, it
      // would catch the next modal and write through references to this iteration's locals, which
      // no longer exist by then.
      delete poll;
      EXPECT_TRUE(shown.isEmpty());
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      EXPECT_EQ(dialog.Values().interval, c.interval);
    }
  }
}

TEST_F(DialogsTest, SlideDialogArrowKeysStayInRange) {
  // Starts at the upper bound, where Up must change nothing; the same is then tried with Down at
  // 5. The last Up shows that the step is 1, from 5 to 6, so the first two checks cannot pass
  // merely because the keys are ignored.
  CSlideDialog dialog(nullptr, SlideValues{0, false, 3600});
  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  QApplication::sendEvent(dialog.IntervalEdit(), &up);
  EXPECT_EQ(dialog.IntervalEdit()->text(), "3600");
  dialog.IntervalEdit()->setText("5");
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(dialog.IntervalEdit(), &down);
  EXPECT_EQ(dialog.IntervalEdit()->text(), "5");
  // The event object can be sent a second time because sendEvent delivers it synchronously and
  // does not take ownership of it.
  QApplication::sendEvent(dialog.IntervalEdit(), &up);
  EXPECT_EQ(dialog.IntervalEdit()->text(), "6");
  dialog.SetShowMessages(false);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Values().mode, 0);
  EXPECT_EQ(dialog.Values().interval, 6);
}

// Environment dialog -------------------------------------------------------------------------------

TEST_F(DialogsTest, ConfigDialogOpensWithTheDefaults) {
  ConfigValues defaults;  // 640 x 480, fit with margins, black
  // The selection is a zero-based index into the size list: 1024 x 768 is 0, and 640 x 480 is 5.
  defaults.sizeSelection = 5;
  CConfigDialog dialog(nullptr, defaults);
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(" 環境設定"));
  // The order matters as much as the texts, because an entry's position is the value that
  // sizeSelection holds. An entry inserted in the middle would shift the later ones: 13 means 1920
  // x 1080 here, and the own size comes last at 18.
  const QStringList expected = {" 1024 x  768", " 1024 x  600", "  800 x  600", "  800 x  480", "  800 x  400",
                                "  640 x  480", "  480 x  234", "  320 x  240", "  320 x  234", "  128 x  128",
                                " 1280 x  800", " 1280 x  720", " 1366 x  768", " 1920 x 1080", " 1920 x 1200",
                                " 2048 x 1536", " 2560 x 1600", " 3840 x 2160", " サイズを指定"};
  ASSERT_EQ(dialog.SizeList()->count(), expected.size());
  for (int i = 0; i < expected.size(); ++i) EXPECT_EQ(dialog.SizeList()->itemText(i), expected[i]);
  // The own size's fields are for the last entry only.
  EXPECT_FALSE(dialog.OwnWidth()->isEnabled());
  EXPECT_FALSE(dialog.OwnHeight()->isEnabled());
  EXPECT_EQ(dialog.SizeList()->currentIndex(), 5);
  ASSERT_NE(CheckedRadio(dialog), nullptr);
  EXPECT_EQ(CheckedRadio(dialog)->text(), QString::fromUtf8(" 枠をはみださない （余白追加）"));
  const QStringList texts = TextsOf(dialog);
  for (const char* t : {"画像サイズ", "ピクセル", " 枠にあわせて切り落とす", "背景色 （保存時）", " 画面表示に背景色を使う",
                        " 色", " 透明 （TIFF,PNG)", " ぼかし", " 中央", " 被写体", "仕上がり:", "OK", "キャンセル"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
  EXPECT_EQ(dialog.Swatch()->text(), QString(18, QLatin1Char(' ')));
  const ConfigValues v = dialog.Values();
  EXPECT_EQ(v.sizeSelection, 5);
  // Choice 1 is the fit with added margins, the radio found checked above; choice 0 is the
  // cropping one.
  EXPECT_EQ(v.fitChoice, 1);
  EXPECT_EQ(v.colour, 0);
  EXPECT_EQ(v.rendering, 0);

  // The rendering choice shows the three renderings and gives back what the user chose.
  for (int rendering = 0; rendering < 3; ++rendering) {
    ConfigValues chosen = defaults;
    chosen.rendering = rendering;
    CConfigDialog withRendering(nullptr, chosen);
    // This list is recognised by its content, three entries with a known second text, among the
    // other combo boxes of the dialog.
    QComboBox* list = nullptr;
    for (QComboBox* b : withRendering.findChildren<QComboBox*>())
      if (b->count() == 3 && b->itemText(1) == QString::fromUtf8("鮮やか")) list = b;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->itemText(0), QString::fromUtf8("標準"));
    EXPECT_EQ(list->itemText(2), QString::fromUtf8("画家風"));
    EXPECT_EQ(list->currentIndex(), rendering);
    EXPECT_EQ(withRendering.Values().rendering, rendering);
    // Moves on by one with wrap-around, 0 to 1, 1 to 2 and 2 to 0, so each rendering is tested
    // both as the starting value and as the user's choice. Values() shows the change at once,
    // without the dialog being accepted.
    list->setCurrentIndex((rendering + 1) % 3);
    EXPECT_EQ(withRendering.Values().rendering, (rendering + 1) % 3);
  }

  // Stored sizes outside the list: nothing is selected.
  ConfigValues odd = defaults;
  // A combo box uses -1 for no selection. It has to come back as -1, so that opening the dialog
  // does not silently turn an unlisted size into a listed one.
  odd.sizeSelection = -1;
  CConfigDialog none(nullptr, odd);
  EXPECT_EQ(none.SizeList()->currentIndex(), -1);
  EXPECT_EQ(none.Values().sizeSelection, -1);
}

TEST_F(DialogsTest, ConfigDialogOwnSizeFieldsKeepTheirRange) {
  ConfigValues own;
  // The entry for the own size follows the offered ones, so its index equals their count.
  // Selecting it is what enables the width and height fields.
  own.sizeSelection = kOfferedFrameSizeCount;
  own.customWidth = 1600;
  own.customHeight = 900;
  CConfigDialog dialog(nullptr, own);
  EXPECT_EQ(dialog.SizeList()->currentIndex(), kOfferedFrameSizeCount);
  EXPECT_TRUE(dialog.OwnWidth()->isEnabled());
  EXPECT_EQ(dialog.Values().customWidth, 1600);
  EXPECT_EQ(dialog.Values().customHeight, 900);
  struct Case {
    int typed, kept;
  } cases[] = {{16, 16}, {8192, 8192}, {9000, 8192}, {3, 16}};
  for (const Case& c : cases) {
    dialog.OwnWidth()->setValue(c.typed);
    EXPECT_EQ(dialog.Values().customWidth, c.kept) << c.typed;
  }
  // Choosing a listed size leaves the fields aside.
  dialog.SizeList()->setCurrentIndex(13);
  EXPECT_FALSE(dialog.OwnHeight()->isEnabled());
  EXPECT_EQ(dialog.Values().sizeSelection, 13);
}

TEST_F(DialogsTest, ConfigSwatchKeepsItsColourWhenTheChooserIsCancelled) {
  ConfigValues values;
  // The colour is held as 0x00BBGGRR, with red in the lowest byte. 0x00336699 is thus red 0x99,
  // green 0x66 and blue 0x33, the reverse of the order in which QColor takes its arguments.
  values.colour = 0x00336699;
  values.sizeSelection = 5;
  CConfigDialog dialog(nullptr, values);
  const QColor before = dialog.Swatch()->palette().color(QPalette::Window);
  EXPECT_EQ(before, QColor(0x99, 0x66, 0x33));
  // The real colour chooser opens; cancel it, then choose a colour in it.
  OnNextModal([](QWidget* modal) {
    auto* chooser = qobject_cast<QColorDialog*>(modal);
    ASSERT_NE(chooser, nullptr);
    chooser->reject();
  });
  // Blocks until the chooser closes, so when it returns the armed action has already run and the
  // result can be checked directly.
  dialog.OnSwatchClicked();
  EXPECT_EQ(dialog.Swatch()->palette().color(QPalette::Window), before);
  EXPECT_EQ(dialog.Values().colour, 0x00336699);
  OnNextModal([](QWidget* modal) {
    auto* chooser = qobject_cast<QColorDialog*>(modal);
    ASSERT_NE(chooser, nullptr);
    // Red 0x12, green 0x34 and blue 0x56 have to come back from Values() as 0x00563412, which
    // checks the byte order in the other direction too.
    chooser->setCurrentColor(QColor(0x12, 0x34, 0x56));
    chooser->accept();
  });
  dialog.OnSwatchClicked();
  EXPECT_EQ(dialog.Swatch()->palette().color(QPalette::Window), QColor(0x12, 0x34, 0x56));
  EXPECT_EQ(dialog.Values().colour, 0x00563412);
}

// Text and memo dialogs -----------------------------------------------------------------------------

TEST_F(DialogsTest, TextDialogShowsItsValuesAndFollowsTheAlignment) {
  TextValues values;
  // The stored text separates lines with CR LF while the edit control uses a bare newline. The
  // dialog converts both ways, so the text has to come back with CR LF after showing as
  // "one\ntwo".
  values.text = "one\r\ntwo";
  values.face = "IPAGothic";
  values.size = -27;
  // Style bit 8 stands for bold and is expected to become weight 700 in the font record.
  values.style = 8;
  values.show = true;
  values.place = 4;
  values.alignment = 1;
  // Passed in empty and filled by the dialog from the values, as the weight and height checks
  // below show. The dialog goes on writing to it when a font is chosen.
  FontDesc font;
  CTextDialog dialog(nullptr, values, font);
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(" テキスト入力"));
  const QStringList texts = TextsOf(dialog);
  for (const char* t : {" テキストを表示", "揃え", "配置", "OK", "キャンセル"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
  EXPECT_EQ(font.weight, 700);
  EXPECT_EQ(font.height, -27);
  EXPECT_EQ(dialog.FontButton()->text(), QString::fromStdString(FormatFontDescription(font, ScreenDpi(&dialog))));
  EXPECT_EQ(dialog.Placement()->buttons().size(), 9);
  EXPECT_EQ(dialog.Placement()->checkedId(), 4);
  EXPECT_EQ(dialog.Alignment()->checkedId(), 1);
  EXPECT_EQ(dialog.Edit()->toPlainText(), "one\ntwo");
  // The option's alignment can include vertical flags, so it is masked to the horizontal part
  // before comparing. Choice 1 gives centre, and choice 2, clicked next, gives right.
  EXPECT_EQ(dialog.Edit()->document()->defaultTextOption().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  dialog.Alignment()->button(2)->click();
  EXPECT_EQ(dialog.Edit()->document()->defaultTextOption().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  const TextValues back = dialog.Values();
  EXPECT_EQ(back.text, "one\r\ntwo");
  EXPECT_EQ(back.alignment, 2);
  EXPECT_EQ(back.place, 4);
  EXPECT_TRUE(back.show);
}

// The dialogs take texts up to their bound and say so; more, typed or pasted, is cut.
TEST_F(DialogsTest, TextAndMemoDialogsKeepTheirTextsBounded) {
  TextValues text;
  // One hundred characters over the bound, so the cut is tested on text that is already there when
  // the dialog opens. Plain ASCII keeps the byte count and the character count equal.
  text.text = std::string(kMaxOverlayText + 100, 't');
  FontDesc font;
  CTextDialog textDialog(nullptr, text, font);
  EXPECT_EQ(textDialog.Edit()->toPlainText().size(), static_cast<int>(kMaxOverlayText));
  textDialog.Edit()->moveCursor(QTextCursor::End);
  // The edit is already full, so this insertion at the end must leave no trace; the comparison
  // below expects exactly the original letters.
  textDialog.Edit()->insertPlainText(QStringLiteral("more"));
  EXPECT_EQ(textDialog.Values().text, std::string(kMaxOverlayText, 't'));
  // The texts are joined so that the bound can be found inside a longer label; contains() on the
  // list itself would need a label that consists of nothing else.
  EXPECT_TRUE(TextsOf(textDialog).join('\n').contains(QString::fromUtf8("4000 文字まで")));
  MemoValues memo;
  memo.text = std::string(kMaxOverlayText + 100, 'm');
  CMemoDialog memoDialog(nullptr, memo, font);
  EXPECT_EQ(memoDialog.Values().text, std::string(kMaxOverlayText, 'm'));
  EXPECT_TRUE(TextsOf(memoDialog).join('\n').contains(QString::fromUtf8("4000 文字まで")));
}

TEST_F(DialogsTest, FontChoicesMapWeightsToTheBoldBit) {
  // The bold bit is set somewhere above 500 and by 600 at the latest. Weight 700 with all three
  // flags gives 15, all four bits, and weight 400 with underline alone gives 2.
  struct Case {
    int weight;
    bool italic, underline, strikeOut;
    int style;
  } cases[] = {{500, false, false, false, 0}, {600, false, false, false, 8}, {700, true, true, true, 15},
               {400, false, true, false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weight);
    TextValues values;
    values.face = "IPAGothic";
    FontDesc font;
    CTextDialog dialog(nullptr, values, font);
    FontChoice choice;
    choice.font.faceName = "IPAMincho";
    choice.font.height = -21;
    choice.font.weight = c.weight;
    choice.font.italic = c.italic;
    choice.font.underline = c.underline;
    choice.font.strikeOut = c.strikeOut;
    choice.colour = 0x0000FF;
    // Takes the place of the modal font chooser, so OnFontButton returns at once with this result.
    // The lambda refers to the local choice, which therefore has to outlive the call.
    dialog.chooseFont = [&](const FontDesc&, int) { return std::optional<FontChoice>(choice); };
    dialog.OnFontButton();
    const TextValues v = dialog.Values();
    EXPECT_EQ(v.style, c.style);
    EXPECT_EQ(v.face, "IPAMincho");
    EXPECT_EQ(v.size, -21);
    EXPECT_EQ(v.colour, 0x0000FF);
    EXPECT_EQ(font.weight, c.weight);  // the record keeps exactly what was chosen
    EXPECT_EQ(dialog.FontButton()->text(), QString::fromStdString(FormatFontDescription(font, ScreenDpi(&dialog))));
    // A cancelled chooser changes nothing.
    dialog.chooseFont = [](const FontDesc&, int) { return std::optional<FontChoice>(); };
    // An empty optional is how the chooser reports a cancel. The style from the first choice must
    // still be there afterwards.
    dialog.OnFontButton();
    EXPECT_EQ(dialog.Values().style, c.style);
  }
}

TEST_F(DialogsTest, MemoDialogShowsItsValues) {
  MemoValues values;
  values.text = "2024/05/01";
  values.face = "IPAGothic";
  values.size = -21;
  values.show = true;
  values.fill = true;
  values.position = 1;
  FontDesc font;
  CMemoDialog dialog(nullptr, values, font);
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(" メモ入力"));
  const QStringList texts = TextsOf(dialog);
  for (const char* t : {" メモを表示", " 下地を塗り潰す", "配置", "OK", "キャンセル"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
  // The three radios are the positions a memo can take; position 1 is set above and read back
  // below.
  EXPECT_EQ(dialog.findChildren<QRadioButton*>().size(), 3);
  EXPECT_EQ(dialog.Edit()->text(), "2024/05/01");
  EXPECT_EQ(dialog.FontButton()->text(), QString::fromStdString(FormatFontDescription(font, ScreenDpi(&dialog))));
  const MemoValues back = dialog.Values();
  EXPECT_TRUE(back.show);
  EXPECT_TRUE(back.fill);
  EXPECT_EQ(back.position, 1);
}

TEST_F(DialogsTest, FontChooserOffersEveryChoiceAndRoundTripsTheSize) {
  FontDesc font;
  font.faceName = "IPAGothic";
  font.height = -27;
  font.weight = 700;
  font.italic = true;
  font.underline = true;
  CFontChooser chooser(nullptr, font, 0x00FF0000, 96);
  // Which faces and styles exist depends on the fonts installed, so only lower limits are checked
  // here.
  EXPECT_GE(chooser.Faces()->count(), 1);
  EXPECT_GE(chooser.Styles()->count(), 4);
  // The height is in pixels, negative in the font record, and the list shows points: 27 * 72 / 96
  // is 20.25, shown as 20. Going back, 20 * 96 / 72 is 26.67, which rounds to 27, so the size
  // survives the round trip.
  EXPECT_EQ(chooser.Sizes()->currentText(), "20");
  const QStringList texts = TextsOf(chooser);
  for (const char* t : {"取り消し線", "下線", "色...", "OK", "キャンセル"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
  const FontChoice c = chooser.Choice();
  EXPECT_EQ(c.font.faceName, "IPAGothic");
  EXPECT_EQ(c.font.height, -27);
  EXPECT_EQ(c.font.weight, 700);
  EXPECT_TRUE(c.font.italic);
  EXPECT_TRUE(c.font.underline);
  EXPECT_FALSE(c.font.strikeOut);
  EXPECT_EQ(c.colour, 0x00FF0000);
}

// Save dialog ------------------------------------------------------------------------------------

TEST_F(DialogsTest, SaveDialogIsTheToolkitsOwnWithItsOverwriteQuestion) {
  TempDir temp;
  const fs::path dir = temp.Path();
  // The callback only swallows what it is given; the object is needed here just for its save
  // filter.
  CImageFile files([](const std::string&) {});
  ASSERT_FALSE(files.SaveFilter.empty());
  const QStringList filters = CFileFolderDialog::QtNameFilters(files.SaveFilter);
  ASSERT_GE(filters.size(), 2);
  // The expectations about the dialog sit inside the callback. This flag proves that the callback
  // ran to its last steps, as otherwise they could be skipped unnoticed.
  bool checked = false;
  OnNextModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_TRUE(dialog->defaultSuffix().isEmpty());
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->nameFilters(), filters);
    // Filter entries count from 1 in RunSaveDialog, while the list counts from 0: entry 2 is
    // filters[1]. The check for at least two filters above keeps this index in range.
    EXPECT_EQ(dialog->selectedNameFilter(), filters[1]);
    EXPECT_EQ(fs::path(dialog->directory().absolutePath().toStdString()), dir);
    checked = true;
    // The name has no extension and no file of that name exists in the temporary directory. So no
    // overwrite question comes up, and with an empty default suffix the path must come back
    // exactly as given.
    dialog->selectFile(QString::fromStdString((dir / "chosen").string()));
    // QFileDialog declares accept() protected while it is public in QDialog, hence the cast. The
    // call is virtual and still runs the file dialog's own version.
    static_cast<QDialog*>(dialog)->accept();
  });
  const auto choice = RunSaveDialog(nullptr, files.SaveFilter, (dir / "suggested").string(), 2);
  EXPECT_TRUE(checked);
  ASSERT_TRUE(choice.has_value());
  EXPECT_EQ(choice->path, (dir / "chosen").string());
  EXPECT_EQ(choice->filterEntry, 2);
}


// Qt's own dialogs, the font chooser's choice and sample, the help page -----------------------------

TEST_F(DialogsTest, QtsOwnDialogsSpeakJapanese) {
  // Has to succeed before any of the dialogs below is built, since Qt's widgets fetch their texts
  // largely while they are being constructed. That is also why the cases hold functions that make
  // a dialog and not finished dialogs.
  ASSERT_TRUE(InstallQtTranslations());
  struct Case {
    const char* what;
    std::function<QWidget*()> make;
    QStringList english;  // texts the untranslated dialog shows
  } cases[] = {
      {"question",
       [] {
         auto* box = new QMessageBox(QMessageBox::Question, "Vellora", QString::fromUtf8("上書きしてよいですか？"),
                                     QMessageBox::Yes | QMessageBox::No);
         return box;
       },
       {"&Yes", "&No", "Yes", "No"}},
      {"file dialog",
       [] {
         auto* dialog = new QFileDialog;
         // A native dialog would have no Qt child widgets for TextsOf to read.
         dialog->setOption(QFileDialog::DontUseNativeDialog, true);
         dialog->setAcceptMode(QFileDialog::AcceptSave);
         return dialog;
       },
       {"File &name:", "Files of type:", "&Save", "Cancel", "Look in:"}},
      {"colour dialog",
       [] {
         auto* dialog = new QColorDialog;
         dialog->setOption(QColorDialog::DontUseNativeDialog, true);
         return dialog;
       },
       {"&Basic colors", "&Custom colors", "&Red:", "Cancel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<QWidget> dialog(c.make());
    dialog->show();
    QApplication::processEvents();
    const QStringList texts = TextsOf(*dialog);
    for (const QString& english : c.english) EXPECT_FALSE(texts.contains(english)) << english.toStdString();
    const bool japanese = std::any_of(texts.begin(), texts.end(), [](const QString& t) {
      // Hiragana begins at 0x3040, with Katakana and the common Kanji above it, so a single
      // character from there on counts as Japanese. Latin text and full-width spaces, at 0x3000,
      // lie below.
      return std::any_of(t.begin(), t.end(), [](QChar ch) { return ch.unicode() >= 0x3040; });
    });
    EXPECT_TRUE(japanese) << texts.join("|").toStdString();
  }
}

TEST_F(DialogsTest, FontChooserSelectsTheCurrentFaceAndDrawsItsSampleAsTheOverlayWill) {
  // A leading @ on the face name asks for vertical writing, so the second sample has to come out
  // as a column and the others as lines.
  struct Case {
    const char* face;
    bool vertical;
  } cases[] = {{"ＭＳ ゴシック", false}, {"@ＭＳ 明朝", true}, {"ＭＳ Ｐゴシック", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    FontDesc font = FontDescFromSettings(c.face, 27, 0);
    CFontChooser chooser(nullptr, font, 0, 96);
    const int index = chooser.Faces()->findText(QString::fromUtf8(c.face));
    // findText gives -1 for a missing face. Index 0 is refused as well, so that a chooser that
    // merely stayed on its first entry could not pass the next check.
    ASSERT_GT(index, 0);
    EXPECT_EQ(chooser.Faces()->currentIndex(), index);
    EXPECT_EQ(chooser.Faces()->currentText(), QString::fromUtf8(c.face));
    const QImage& sample = chooser.Sample();
    ASSERT_FALSE(sample.isNull());
    // Seven characters: a line is much wider than high, a column much higher than wide.
    if (c.vertical) {
      EXPECT_GT(sample.height(), 2 * sample.width());
    } else {
      EXPECT_GT(sample.width(), 2 * sample.height());
    }
  }
}

// Relative luminance of a colour (sRGB), for a contrast ratio.
double Luminance(QRgb rgb) {
  // Undoes the sRGB curve for one channel, from 0..255 to a linear 0..1. Black therefore gives a
  // luminance of 0 and white gives 1, the weights below adding up to 1.
  auto channel = [](int v) {
    const double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

TEST_F(DialogsTest, TheHelpTitleReadsWithContrast) {
  // Does not block, unlike the modal dialogs above, so the viewer is looked up among the visible
  // top-level windows afterwards.
  OpenHelpViewer(nullptr);
  QTextBrowser* browser = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && (browser = w->findChild<QTextBrowser*>())) break;
  ASSERT_NE(browser, nullptr);
  QApplication::processEvents();
  // The title's line: the first block that holds it.
  QTextDocument* document = browser->document();
  QTextBlock title;
  for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
    if (b.text().contains(QString::fromUtf8("Vellora ヘルプ"))) {
      title = b;
      break;
    }
  ASSERT_TRUE(title.isValid());
  // The title's colour, and the colour behind it: its block's, else its table cell's or table's,
  // else the page's.
  QColor text = browser->palette().color(QPalette::Text);
  // Walks the runs of equal formatting within the line. A run without a foreground brush leaves
  // the colour as it is, so the palette's text colour remains when the page sets none.
  for (auto it = title.begin(); !it.atEnd(); ++it)
    if (it.fragment().text().contains(QString::fromUtf8("ヘルプ")) &&
        it.fragment().charFormat().foreground().style() != Qt::NoBrush)
      text = it.fragment().charFormat().foreground().color();
  QColor behind;
  if (title.blockFormat().background().style() != Qt::NoBrush) behind = title.blockFormat().background().color();
  const QTextCursor cursor(title);
  if (!behind.isValid()) {
    if (QTextTable* table = cursor.currentTable()) {
      // The cell is asked before the table because its background is painted over the table's. The
      // page frame and then the palette are tried only while no colour has been found.
      const QTextTableCell cell = table->cellAt(cursor);
      if (cell.format().background().style() != Qt::NoBrush)
        behind = cell.format().background().color();
      else if (table->format().background().style() != Qt::NoBrush)
        behind = table->format().background().color();
    }
  }
  if (!behind.isValid() && document->rootFrame()->frameFormat().background().style() != Qt::NoBrush)
    behind = document->rootFrame()->frameFormat().background().color();
  if (!behind.isValid()) behind = browser->palette().color(QPalette::Base);
  const double a = Luminance(text.rgb()), b = Luminance(behind.rgb());
  // Lighter over darker, so the ratio is at least 1 whichever of the two is the text. Black on
  // white gives 1.05 / 0.05 = 21; the 7 required below is the enhanced contrast level of the WCAG.
  const double best = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
  EXPECT_GE(best, 7.0) << text.name().toStdString() << " on " << behind.name().toStdString();
  browser->window()->close();
}

}  // namespace

// The margin choice maps onto Transparent and BlurMargin, the placement onto SubjectCrop; each
// stored combination shows its own radio and comes back unchanged.
TEST_F(DialogsTest, ConfigDialogMarginAndPlacementChoices) {
  struct Case {
    bool transparent, blur, subject;
    const char* marginText;
    const char* placementText;
  } cases[] = {
      {false, false, false, " 色", " 中央"},
      {true, false, true, " 透明 （TIFF,PNG)", " 被写体"},
      {false, true, false, " ぼかし", " 中央"},
      {true, true, true, " ぼかし", " 被写体"},  // blur wins over an old transparent setting
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marginText);
    ConfigValues in;
    in.sizeSelection = 5;
    in.transparent = c.transparent;
    in.blur = c.blur;
    in.subjectCrop = c.subject;
    // Set in all cases, including those without blur, to check that the strength is kept while it
    // has no effect.
    in.blurStrength = 70;
    CConfigDialog dialog(nullptr, in);
    // Margin and placement are separate groups, each with its own checked radio, so all checked
    // texts are gathered and not just the first.
    QStringList checked;
    for (QRadioButton* r : dialog.findChildren<QRadioButton*>())
      if (r->isChecked()) checked << r->text();
    EXPECT_TRUE(checked.contains(QString::fromUtf8(c.marginText)));
    EXPECT_TRUE(checked.contains(QString::fromUtf8(c.placementText)));
    const ConfigValues out = dialog.Values();
    EXPECT_EQ(out.blur, c.blur);
    // When both flags are stored, only blur comes back. In the last case transparent goes in as
    // true and comes out as false.
    EXPECT_EQ(out.transparent, c.transparent && !c.blur);
    EXPECT_EQ(out.subjectCrop, c.subject);
    EXPECT_EQ(out.blurStrength, 70);
    // Clicking another margin choice gives it back; the strength is editable only for the blur.
    for (QRadioButton* r : dialog.findChildren<QRadioButton*>()) {
      // Goes back to the plain colour margin from whatever the case started with. This clears both
      // flags at once and is also what leaves the strength field disabled for the check below.
      if (r->text() != QString::fromUtf8(" 色")) continue;
      r->click();
      EXPECT_FALSE(dialog.Values().blur);
      EXPECT_FALSE(dialog.Values().transparent);
    }
    QSpinBox* strength = nullptr;
    // The strength is told apart from the other spin boxes by its maximum of 100; the own width,
    // for one, goes up to 8192.
    for (QSpinBox* b : dialog.findChildren<QSpinBox*>())
      if (b->maximum() == 100) strength = b;
    ASSERT_NE(strength, nullptr);
    EXPECT_FALSE(strength->isEnabled());
  }
}

// The panel list: none, the presets, a panel file by its name; a chosen file that is no panel
// is refused with its line and the choice stays.
TEST_F(DialogsTest, ConfigPanelChoice) {
  TempDir dir;
  {
    std::ofstream good(dir / "frame.panel");
    good << "black 000000 101010\nwhite FFFFFF C8C8BE\n";
    std::ofstream bad(dir / "bad.panel");
    bad << "black 000000\n";
  }
  ConfigValues in;
  in.sizeSelection = 5;
  in.panel = "acep7";
  in.panelDither = 2;
  CConfigDialog dialog(nullptr, in);
  QComboBox* list = dialog.PanelList();
  EXPECT_EQ(list->currentText(), QStringLiteral("acep7"));
  EXPECT_EQ(dialog.Values().panel, "acep7");
  EXPECT_EQ(dialog.Values().panelDither, 2);
  EXPECT_TRUE(dialog.DitherList()->isEnabled());
  const int fileEntry = list->count() - 1;
  // Replaces the file dialog with a fixed answer. Picking the last entry of the list is what asks
  // for a file.
  dialog.choosePanelFile = [&] { return dir / "frame.panel"; };
  list->setCurrentIndex(fileEntry);
  // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the user, so
  // the test emits it to run the dialog's handling of that choice.
  emit list->activated(fileEntry);
  EXPECT_EQ(list->currentText(), QStringLiteral("frame.panel"));
  EXPECT_EQ(dialog.Values().panel, dir / "frame.panel");
  QString warning;
  OnNextModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    warning = box->text();
    box->accept();
  });
  dialog.choosePanelFile = [&] { return dir / "bad.panel"; };
  // The last index is computed anew, because the list may have changed when the first file was
  // taken in.
  list->setCurrentIndex(list->count() - 1);
  emit list->activated(list->count() - 1);
  EXPECT_TRUE(warning.contains(QString::fromStdString(dir / "bad.panel:1:"))) << warning.toStdString();
  // The refused file must not replace the accepted one, even though the list had already moved to
  // the file entry.
  EXPECT_EQ(dialog.Values().panel, dir / "frame.panel");
  // Entry 0 means no panel: the stored name becomes empty, and the dither list, which has nothing
  // to apply to, is disabled.
  list->setCurrentIndex(0);
  emit list->activated(0);
  EXPECT_TRUE(dialog.Values().panel.empty());
  EXPECT_FALSE(dialog.DitherList()->isEnabled());
}

TEST_F(DialogsTest, ConfigDialogPlacementIsOnlyOfferedWhileCropping) {
  // Tests both directions: 0 opens cropping and is switched to padding, 1 the reverse. The
  // placement must follow at construction as well as on the click.
  for (const int fitChoice : {0, 1}) {
    SCOPED_TRACE(fitChoice);
    ConfigValues in;
    in.sizeSelection = 5;
    in.fitChoice = fitChoice;
    CConfigDialog dialog(nullptr, in);
    QRadioButton *centre = nullptr, *crop = nullptr, *pad = nullptr;
    for (QRadioButton* r : dialog.findChildren<QRadioButton*>()) {
      if (r->text() == QString::fromUtf8(" 中央")) centre = r;
      if (r->text() == QString::fromUtf8(" 枠にあわせて切り落とす")) crop = r;
      if (r->text() == QString::fromUtf8(" 枠をはみださない （余白追加）")) pad = r;
    }
    ASSERT_TRUE(centre && crop && pad);
    EXPECT_EQ(centre->isEnabled(), fitChoice == 0);
    (fitChoice == 0 ? pad : crop)->click();
    EXPECT_EQ(centre->isEnabled(), fitChoice != 0);
  }
}

// Send to Frame's dialogs ----------------------------------------------------------------------

TEST_F(DialogsTest, TheSendProgressFollowsTheWorkAndItsCancelEndsIt) {
  struct Case {
    const char* what;
    bool pressCancel, pressEscape;
  } cases[] = {{"Cancel button", true, false}, {"Escape", false, true}, {"work that ends by itself", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Atomic because the work that counts may run on a different thread from the one that reads
    // the count.
    std::atomic<int> steps{0};
    bool sawCancel = false;
    // The poll ends itself once it has seen the dialog.
    OnNextModal([&](QWidget* modal) {
      auto* bar = modal->findChild<QProgressBar*>();
      ASSERT_NE(bar, nullptr);
      EXPECT_TRUE(TextsOf(*modal).contains(QString::fromUtf8("フォトフレームへ送っています…")));
      if (c.pressCancel) {
        QPushButton* cancel = modal->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        cancel->click();
        // The button is disabled by its first press so that a cancel cannot be requested twice,
        // and the dialog waits for the work to notice.
        EXPECT_FALSE(cancel->isEnabled());
        EXPECT_TRUE(modal->isVisible()) << "open until the work has ended";
      }
      if (c.pressEscape) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(modal, &escape);
      }
    });
    RunWithProgressDialog(nullptr, "フォトフレームへ送っています…", [&](const WidgetOps::ProgressHooks& hooks) {
      // Without a cancel, 50 steps; each waits for the dialog to be up so that it can be pressed.
      for (int i = 0; i < 50 || (c.pressCancel || c.pressEscape); ++i) {
        // Cancelling is cooperative: nothing interrupts the work, it has to ask. In the two cancel
        // cases the loop has no other way out, so a cancel that never arrived would keep it going
        // forever.
        if (hooks.cancelled()) {
          sawCancel = true;
          return;
        }
        hooks.progress(static_cast<size_t>(i), 50);
        ++steps;
        // Fifty steps of at least 2 ms keep the dialog up for about 100 ms, long enough for a poll
        // that looks every 5 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    if (c.pressCancel || c.pressEscape) EXPECT_TRUE(sawCancel);
    else EXPECT_EQ(steps.load(), 50);
    // The call returns only once the work is over, and by then the dialog must be gone in all
    // three cases.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}
