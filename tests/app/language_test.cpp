// The program's language: chosen from the locale or the stored choice, and in English every
// visible text of the window and the dialogs comes from the catalogue.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTabBar>
#include <QTextEdit>
#include <QCheckBox>
#include <QFile>
#include <QRadioButton>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QRegularExpression>
#include <set>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/config_dialog.h"
#include "app/dialogs.h"
#include "app/app_texts.h"
#include "app/main_window.h"
#include "app/slide_dialog.h"
#include "app/text_dialog.h"
#include "base/random.h"
#include "platform/language.h"
#include "platform/resources.h"
#include "platform/settings_backend.h"

namespace fs = std::filesystem;

namespace {

void EnsureLanguageTestApp() {
  static int argc = 1;
  static char name[] = "language_test";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// Saves the locale variables and restores them, so that each case sets only its own.
class LocaleEnvironment {
 public:
  LocaleEnvironment() {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
  }
  ~LocaleEnvironment() {
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i])
        ::setenv(kNames[i], saved_[i]->c_str(), 1);
      else
        ::unsetenv(kNames[i]);
    }
  }
  static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

 private:
  std::vector<std::optional<std::string>> saved_;
};

struct LocaleCase {
  const char* language;
  const char* lcAll;
  const char* lcMessages;
  const char* lang;
  const char* expected;
};

TEST(Language, FollowsTheFirstLocaleVariableThatIsSet) {
  const LocaleCase cases[] = {
      {nullptr, nullptr, nullptr, nullptr, "ja"},
      {nullptr, nullptr, nullptr, "en_US.UTF-8", "en"},
      {nullptr, nullptr, nullptr, "ja_JP.UTF-8", "ja"},
      {nullptr, nullptr, nullptr, "C.UTF-8", "ja"},
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", "ja"},  // no German catalogue
      {nullptr, nullptr, "en_GB", "ja_JP.UTF-8", "en"},
      {nullptr, "ja_JP.UTF-8", "en_GB", "en_US", "ja"},
      {"en_GB:ja", "ja_JP.UTF-8", nullptr, nullptr, "en"},
      {"ja:en", nullptr, nullptr, "en_US.UTF-8", "ja"},
      {"", "", "", "en_US.UTF-8", "en"},  // empty variables are skipped
  };
  for (const LocaleCase& c : cases) {
    LocaleEnvironment environment;
    const char* values[] = {c.language, c.lcAll, c.lcMessages, c.lang};
    for (int i = 0; i < 4; ++i)
      if (values[i]) ::setenv(LocaleEnvironment::kNames[i], values[i], 1);
    EXPECT_EQ(LanguageOfEnvironment(), c.expected)
        << (c.language ? c.language : "-") << " " << (c.lcAll ? c.lcAll : "-") << " "
        << (c.lcMessages ? c.lcMessages : "-") << " " << (c.lang ? c.lang : "-");
  }
}

TEST(Language, AStoredChoiceOverridesTheLocale) {
  LocaleEnvironment environment;
  ::setenv("LANG", "en_US.UTF-8", 1);
  EXPECT_EQ(ChooseLanguage("ja"), "ja");
  EXPECT_EQ(ChooseLanguage(""), "en");
  EXPECT_EQ(ChooseLanguage("xx"), "en");
  ::setenv("LANG", "ja_JP.UTF-8", 1);
  EXPECT_EQ(ChooseLanguage("en"), "en");
  EXPECT_EQ(ChooseLanguage(""), "ja");
}

// Japanese in a text: kana, the CJK ideographs and punctuation, full- and half-width forms.
bool HasJapanese(const QString& text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if ((u >= 0x3000 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF)) return true;
  }
  return false;
}

// Every text a user sees in the widget and its children: labels, buttons, group titles, window
// titles, list entries, tabs, menus, tooltips and accessible names.
std::vector<QString> VisibleTexts(QWidget* root) {
  std::vector<QString> texts;
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* w : widgets) {
    if (w->isWindow()) texts.push_back(w->windowTitle());
    texts.push_back(w->toolTip());
    texts.push_back(w->accessibleName());
    texts.push_back(w->accessibleDescription());
    if (auto* label = qobject_cast<QLabel*>(w)) texts.push_back(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) texts.push_back(button->text());
    if (auto* group = qobject_cast<QGroupBox*>(w)) texts.push_back(group->title());
    if (auto* tabs = qobject_cast<QTabBar*>(w))
      for (int i = 0; i < tabs->count(); ++i) texts.push_back(tabs->tabText(i));
    if (auto* menu = qobject_cast<QMenu*>(w)) {
      texts.push_back(menu->title());
      for (QAction* action : menu->actions()) texts.push_back(action->text());
    }
    if (auto* bar = qobject_cast<QMenuBar*>(w))
      for (QAction* action : bar->actions()) texts.push_back(action->text());
  }
  return texts;
}

// Entries that name themselves whatever the language: the Japanese font faces and the language
// list's own "日本語".
bool ExemptCombo(QComboBox* combo, int index) {
  const QString text = combo->itemText(index);
  return text.startsWith(QString::fromUtf8("ＭＳ")) || text == QString::fromUtf8("日本語") ||
         QFont(text).family() == text;
}

std::vector<QString> UntranslatedTexts(QWidget* root) {
  std::vector<QString> left;
  for (const QString& text : VisibleTexts(root))
    if (HasJapanese(text)) left.push_back(text);
  for (QComboBox* combo : root->findChildren<QComboBox*>())
    for (int i = 0; i < combo->count(); ++i)
      if (HasJapanese(combo->itemText(i)) && !ExemptCombo(combo, i)) left.push_back(combo->itemText(i));
  return left;
}

class LanguageWindowTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    EnsureLanguageTestApp();
    dir_ = fs::temp_directory_path() / ("vellora_language_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    store_ = std::make_unique<IniSettingsBackend>((dir_ / "settings.ini").string());
    ASSERT_TRUE(InstallLanguage(GetParam()));
  }
  void TearDown() override {
    InstallLanguage("ja");
    store_.reset();
    fs::remove_all(dir_);
  }
  bool English() const { return std::string(GetParam()) == "en"; }

  // Each dialog and the window, built as the program builds them.
  std::vector<std::unique_ptr<QWidget>> AllWindows() {
    std::vector<std::unique_ptr<QWidget>> windows;
    windows.push_back(std::make_unique<VelloraWindow>(*store_, random_));
    windows.push_back(std::make_unique<CConfigDialog>(nullptr, ConfigValues{}));
    windows.push_back(std::make_unique<CSlideDialog>(nullptr, SlideValues{}));
    windows.push_back(std::make_unique<CTextDialog>(nullptr, TextValues{}, font_));
    windows.push_back(std::make_unique<CMemoDialog>(nullptr, MemoValues{}, font_));
    windows.push_back(std::make_unique<CFontChooser>(nullptr, font_, 0, 96));
    return windows;
  }

  fs::path dir_;
  std::unique_ptr<IniSettingsBackend> store_;
  CRandom random_;
  FontDesc font_;
};

TEST_P(LanguageWindowTest, NoVisibleTextIsLeftInAnotherLanguage) {
  for (const auto& window : AllWindows()) {
    const std::vector<QString> left = UntranslatedTexts(window.get());
    if (English()) {
      for (const QString& text : left)
        ADD_FAILURE() << window->metaObject()->className() << ": " << text.toStdString();
    } else {
      // Japanese stays the program's own language: every window shows its Japanese texts.
      EXPECT_FALSE(left.empty()) << window->metaObject()->className();
    }
  }
}

TEST_P(LanguageWindowTest, TheMenuBarSpeaksTheChosenLanguage) {
  VelloraWindow window(*store_, random_);
  QMenuBar* bar = window.findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  ASSERT_FALSE(bar->actions().isEmpty());
  EXPECT_EQ(bar->actions().first()->text(), English() ? QStringLiteral("&File") : QString::fromUtf8("ファイル(&F)"));
}

TEST_P(LanguageWindowTest, EachMenuHasItsOwnMnemonicsInTheLanguagesOwnStyle) {
  VelloraWindow window(*store_, random_);
  QMenuBar* bar = window.findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  // Japanese puts the letter in brackets after the label ("開く(&O)"); English marks a letter of
  // the word itself ("&Open").
  const QRegularExpression japanese(QStringLiteral("\\(&[A-Z0-9]\\)(\\.\\.\\.)?$"));
  auto mnemonic = [](const QString& text) {
    const qsizetype at = text.indexOf(QLatin1Char('&'));
    return at >= 0 && at + 1 < text.size() ? text[at + 1].toUpper() : QChar();
  };
  std::vector<QList<QAction*>> menus = {bar->actions()};
  for (QAction* top : bar->actions()) menus.push_back(top->menu()->actions());
  for (const QList<QAction*>& actions : menus) {
    std::set<QChar> seen;
    for (QAction* action : actions) {
      if (action->isSeparator()) continue;
      const QString label = action->text().section(QLatin1Char('\t'), 0, 0);
      const QChar letter = mnemonic(label);
      if (letter.isNull()) continue;  // the level and frame items have none
      EXPECT_TRUE(seen.insert(letter).second) << "mnemonic used twice: " << label.toStdString();
      EXPECT_EQ(label.contains(japanese), !English()) << label.toStdString();
    }
  }
}

// Every window, the about box included, has a title of its own in the language.
TEST_P(LanguageWindowTest, EveryWindowHasATitleInTheLanguage) {
  std::vector<std::unique_ptr<QWidget>> windows = AllWindows();
  for (const auto& window : windows) {
    const QString title = window->windowTitle().trimmed();
    EXPECT_FALSE(title.isEmpty()) << window->metaObject()->className();
    if (!English() && !qobject_cast<VelloraWindow*>(window.get())) {
      EXPECT_TRUE(HasJapanese(title)) << title.toStdString();
    }
  }
  std::vector<QString> about;
  QTimer::singleShot(0, [&] {
    QWidget* box = QApplication::activeModalWidget();
    if (!box) return;
    about = VisibleTexts(box);
    for (QLabel* label : box->findChildren<QLabel*>()) about.push_back(label->text());
    box->close();
  });
  ShowAboutBox(nullptr, false);
  ASSERT_FALSE(about.empty());
  EXPECT_FALSE(about.front().trimmed().isEmpty());  // its title
  bool japanese = false;
  for (const QString& text : about) japanese = japanese || HasJapanese(text);
  EXPECT_EQ(japanese, !English());
}

// A text as the help page quotes it: without blanks, with ASCII brackets.
QString HelpForm(QString text) {
  text.replace(QChar(0xFF08), QLatin1Char('(')).replace(QChar(0xFF09), QLatin1Char(')'));
  text.remove(QRegularExpression(QStringLiteral("[\\s\\x{3000}]")));
  if (text.endsWith(QLatin1Char(':'))) text.chop(1);
  return text;
}

// The help page (F1) names every menu item and every option of every dialog, in their own words.
TEST_P(LanguageWindowTest, TheHelpPageNamesEveryMenuItemAndOptionOfTheDialogs) {
  QFile file(QString::fromStdString(ResourcePath("help")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString page = HelpForm(QTextDocumentFragment::fromHtml(QString::fromUtf8(file.readAll())).toPlainText());
  std::vector<std::unique_ptr<QWidget>> dialogs;
  dialogs.push_back(std::make_unique<CConfigDialog>(nullptr, ConfigValues{}));
  dialogs.push_back(std::make_unique<CSlideDialog>(nullptr, SlideValues{}));
  dialogs.push_back(std::make_unique<CTextDialog>(nullptr, TextValues{}, font_));
  dialogs.push_back(std::make_unique<CMemoDialog>(nullptr, MemoValues{}, font_));
  const QStringList buttons = {UiText(CommonTexts::kContext, CommonTexts::kOk),
                               UiText(CommonTexts::kContext, CommonTexts::kCancel)};
  // The menus' items, without their mnemonics and dots.
  VelloraWindow window(*store_, random_);
  for (QAction* top : window.findChild<QMenuBar*>()->actions())
    for (QAction* item : top->menu()->actions()) {
      QString label = item->text().section(QLatin1Char('\t'), 0, 0);
      label.remove(QRegularExpression(QStringLiteral("\\(&.\\)|&|\\.\\.\\.$")));
      if (!item->isSeparator()) {
        EXPECT_TRUE(page.contains(HelpForm(label))) << "menu: " << label.toStdString();
      }
    }
  for (const auto& dialog : dialogs) {
    QStringList options;
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
      if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)) options << b->text();
    for (QGroupBox* g : dialog->findChildren<QGroupBox*>()) options << g->title();
    for (QLabel* l : dialog->findChildren<QLabel*>())
      if (!l->text().contains(QLatin1Char('{'))) options << l->text();  // the placeholders' list
    for (const QString& option : options) {
      const QString wanted = HelpForm(option);
      if (wanted.size() < 2 || buttons.contains(option)) continue;  // "x" between the sizes, OK, Cancel
      EXPECT_TRUE(page.contains(wanted)) << dialog->metaObject()->className() << ": " << option.toStdString();
    }
  }
}

// A control a screen reader can name: its own text, or an accessible name (set, or taken from
// its label). Pictures that are controls (the preview, the thumbnail, the logos) count too.
bool IsControl(QWidget* w) {
  return qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSlider*>(w) || qobject_cast<QComboBox*>(w) ||
         qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
         qobject_cast<QTabBar*>(w) || (qobject_cast<QLabel*>(w) && w->cursor().shape() == Qt::PointingHandCursor);
}

TEST_P(LanguageWindowTest, EveryControlHasANameOrAText) {
  for (const auto& window : AllWindows()) {
    for (QWidget* w : window->findChildren<QWidget*>()) {
      if (!IsControl(w)) continue;
      // Parts of compound controls (the spin box's line edit, the combo box's list) speak for it.
      if (qobject_cast<QLineEdit*>(w) && qobject_cast<QAbstractSpinBox*>(w->parentWidget())) continue;
      if (qobject_cast<QComboBox*>(w->parentWidget())) continue;
      // A scroll area's bars belong to the area, and Qt's own menu-bar overflow button is named by Qt.
      if (qobject_cast<QScrollBar*>(w) || w->objectName().startsWith(QStringLiteral("qt_"))) continue;
      QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
      ASSERT_NE(face, nullptr);
      const QString name = face->text(QAccessible::Name);
      EXPECT_FALSE(name.trimmed().isEmpty())
          << window->metaObject()->className() << ": " << w->metaObject()->className() << " "
          << w->objectName().toStdString();
    }
  }
}

TEST_P(LanguageWindowTest, ThePreviewSaysWhatItShows) {
  VelloraWindow window(*store_, random_);
  window.Controller().OnDrop({VELLORA_CORPUS "/photo/flower.jpg"});
  QWidget* preview = window.Control(Ctl::Preview);
  ASSERT_NE(preview, nullptr);
  const QString description = preview->accessibleDescription();
  EXPECT_TRUE(description.contains(QStringLiteral("flower.jpg"))) << description.toStdString();
  EXPECT_TRUE(description.contains(English() ? QStringLiteral("Original") : QString::fromUtf8("原画像")))
      << description.toStdString();
  EXPECT_FALSE(preview->accessibleName().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, LanguageWindowTest, ::testing::Values("ja", "en"));

}  // namespace

namespace {

TEST(LanguageHelp, TheHelpPageIsTheInstalledLanguagesOwn) {
  EnsureLanguageTestApp();
  ASSERT_TRUE(InstallLanguage("en"));
  EXPECT_EQ(ResourcePath("help"), ":/help/index_en.html");
  ASSERT_TRUE(InstallLanguage("ja"));
  EXPECT_EQ(ResourcePath("help"), ":/help/index.html");
}

}  // namespace
