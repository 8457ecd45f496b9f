// Tests of the main window controller through the recording widget fake: start-up, display,
// commands, saving, slideshow, full screen and the environment dialog.
#include "fixtures/file_size_limit.h"
#include "app/core/main_controller.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QImage>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>

#include "app/core/commands.h"
#include "fake_widget_ops.h"
#include "files/files_strings.h"
#include "output/subject_crop.h"
#include "platform/settings_backend.h"
#include "fixtures/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The environment dialog's answer: fit choice, colour, display, transparency, size selection and
// the rendering; the rest as the dialog starts.
ConfigValues Answer(int fitChoice, int colour, bool display, bool transparent, int sizeSelection, int rendering = 0) {
  ConfigValues v;
  v.fitChoice = fitChoice;
  v.colour = colour;
  v.display = display;
  v.transparent = transparent;
  v.sizeSelection = sizeSelection;
  v.rendering = rendering;
  return v;
}

const int kPictureCommands[] = {Cmd::Close,     Cmd::Save,      Cmd::SaveAs,       Cmd::LevelPlus,   Cmd::LevelMinus,
                                Cmd::FramePlus, Cmd::FrameMinus, Cmd::Look0,       Cmd::Look1,       Cmd::Look2,
                                Cmd::Look3,     Cmd::Look4,     Cmd::Look5,        Cmd::PreviousLook, Cmd::NextLook,
                                Cmd::Slideshow, Cmd::PreviousPicture, Cmd::NextPicture, Cmd::SendToFrame};
// Controls expected to be disabled once the list has become empty. They don't follow
// kPictureCommands exactly: with one picture left the next-picture button still works while its
// command is greyed, and the level slider also stays disabled on look 0.
const int kPictureControls[] = {Ctl::SliderCaptions, Ctl::TabBar,      Ctl::PreviousPicture, Ctl::NextPicture, Ctl::PreviousLook,
                                Ctl::NextLook,       Ctl::LevelSlider, Ctl::FrameSlider,     Ctl::SaveButton};

std::string ReadAll(const fs::path& path) {
  // Binary mode, so that the signatures and sizes of encoded files can be compared byte for byte.
  // A file that can't be opened comes back as an empty string, so callers comparing content fail
  // on it rather than crash.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The command the accelerator table binds to a typed character or a key with modifiers.
int AcceleratorCommand(AcceleratorDef::Kind kind, int key, bool ctrl = false, bool shift = false, bool alt = false) {
  // All three modifiers must match exactly, so a key bound with Ctrl isn't found when ctrl is left
  // false. The first matching entry wins, and 0 means that nothing is bound.
  for (const AcceleratorDef& a : Accelerators())
    if (a.kind == kind && a.key == key && a.ctrl == ctrl && a.shift == shift && a.alt == alt) return a.command;
  return 0;
}

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    iniPath_ = (dir_ / "settings.ini").string();
    store_ = std::make_unique<IniSettingsBackend>(iniPath_);
  }
  void TearDown() override {
    // Ends the controller here, while the widget fake, the store and the generator it was built on
    // are still whole.
    dlg_.reset();
  }

  // Writes a stored value before the controller starts.
  void Store(const char* key, int value) {
    // Goes to the section "1.0", which the tests also read back after Exit. Start must come after
    // this call, as the values are meant to be found while the controller initialises.
    store_->WriteInt("1.0", key, value);
    store_->Flush();
  }

  void Start() {
    dlg_ = std::make_unique<CVelloraDlg>(ops_, *store_, random_);
    // Looks 1-5 as copies of the unchanged picture: the rules under test do not depend on them,
    // and they draw no random numbers.
    dlg_->Engine->RendererOverride = [](int, CImageEx& entry, const LookParams&, CVelloraImg& engine) {
      for (int y = 0; y < engine.WorkHeight; ++y)
        std::memcpy(entry.Row(y), engine.WorkLab.Row(y), static_cast<size_t>(engine.WorkWidth) * 4);
    };
    dlg_->Initialise();
  }

  // A picture file of the given size with a smooth gradient, written by our own encoder.
  std::string Picture(const std::string& name, int w, int h, const fs::path& folder = {}) {
    // Without a folder the file goes straight into the temporary directory. A missing folder is
    // created, so callers can name one that doesn't exist yet.
    const fs::path where = folder.empty() ? dir_ : folder;
    fs::create_directories(where);
    CImageEx image;
    // EXPECT rather than ASSERT: the fatal form returns without a value, which a function
    // returning a string can't do.
    EXPECT_TRUE(image.Create(32, w, h, false));
    for (int y = 0; y < h; ++y) {
      uint32_t* row = image.Row32(y);
      // Red rises with x and green with y, at constant blue 0x40 and full alpha. The division
      // keeps each channel in a byte: with w = 320 the last column gives 319 * 255 / 320 = 254, so
      // 255 isn't reached.
      for (int x = 0; x < w; ++x)
        row[x] = 0xFF000000u | static_cast<uint32_t>((x * 255 / w) << 16 | (y * 255 / h) << 8 | 0x40);
    }
    const std::string path = (where / name).string();
    // Save gets nothing but the path, so the extension in name decides the file format. Tests rely
    // on this to get a .png or a .jpg source.
    EXPECT_TRUE(image.Save(path)) << path;
    return path;
  }

  // Opening goes through the drop handler, so it also does what a drop does: the added picture is
  // loaded and shown at once, and the recorded fades, pauses and beeps include those of this load.
  void Open(const std::vector<std::string>& paths) { dlg_->OnDrop(paths); }
  CVelloraDlg& Dlg() { return *dlg_; }
  // 1-based filter entry of an extension in the save dialog.
  int EntryOf(const std::string& ext) {
    // The comparison is case-sensitive, so callers pass the lower-case form even when the typed
    // name has ".PNG". For an unknown extension the failure is recorded and entry 1 returned,
    // which lets the calling test run on.
    const auto& exts = dlg_->Files->SaveExts;
    for (size_t i = 0; i < exts.size(); ++i)
      if (exts[i] == ext) return static_cast<int>(i) + 1;
    ADD_FAILURE() << "no save entry for " << ext;
    return 1;
  }

  // temp_ must be declared before dir_, whose initialiser asks it for the path, and it outlives
  // all that use files in the folder.
  TempDir temp_;
  const fs::path dir_{temp_.Path()};
  std::string iniPath_;
  std::unique_ptr<IniSettingsBackend> store_;
  CRandom random_;
  FakeWidgetOps ops_;
  std::unique_ptr<CVelloraDlg> dlg_;
};

// Start-up and window --------------------------------------------------------------------------

TEST_F(ControllerTest, StartsEmptyWithSixLooksAndEverythingForAPictureGreyed) {
  Start();
  const std::vector<std::string> labels = {"原画像", "柔らか", "油絵風", "水彩風", "色鉛筆", "懐古調"};
  EXPECT_EQ(ops_.tabLabels, labels);
  // Six tabs give the looks 0 to 5, with 0 the unchanged picture. The level slider is disabled on
  // that look even when a picture is loaded.
  EXPECT_EQ(ops_.selectedTab, 0);
  EXPECT_EQ(Dlg().CurrentLook, 0);
  EXPECT_FALSE(ops_.Enabled(Ctl::LevelSlider));
  // The ranges are zero-based: levels 0 to 2 with 1 in the middle as the default, frames 0 to 4.
  EXPECT_EQ(ops_.sliders[Ctl::LevelSlider].max, 2);
  EXPECT_EQ(ops_.sliders[Ctl::FrameSlider].max, 4);
  EXPECT_EQ(ops_.sliders[Ctl::LevelSlider].pos, 1);
  EXPECT_EQ(ops_.title, " Vellora");
  EXPECT_EQ(Dlg().ShownIndex, -1);
  for (int command : kPictureCommands) EXPECT_FALSE(ops_.MenuEnabled(command)) << command;
  EXPECT_FALSE(ops_.shown.count(Ctl::Preview));
  ASSERT_FALSE(ops_.events.empty());
  // The fade must be the last recorded event, so the window appears after everything else of the
  // start-up is set.
  EXPECT_EQ(ops_.events.back(), "fade 1000");
}

TEST_F(ControllerTest, RestoresTheWindowRectangle) {
  struct Case {
    WinSize screen;
    // Both are packed as high * 65536 + low: xy holds left and top, wh holds width and height. A
    // value of -1 stands for a key that isn't stored at all. Centring is plain halving, as in the
    // first case: 980 x 736 on 1024 x 768 leaves (1024 - 980) / 2 = 22 and (768 - 736) / 2 = 16.
    int xy, wh;
    int maxStep;
    // Edges rather than sizes: {22, 16, 1002, 752} is 980 wide and 736 high. With -7 stored, the
    // width of -1 is raised to the minimum of 640 and the height of 65529 cut to the screen's 768,
    // so the left edge becomes (1024 - 640) / 2 = 192.
    WinRect expected;
  } cases[] = {
      // First start: the default size at (0, 0) is centred.
      {{1024, 768}, -1, -1, 2, {22, 16, 1002, 752}},
      {{800, 600}, -1, -1, 1, {0, 16, 800, 584}},
      {{1280, 1024}, 100 * 65536 + 50, 800 * 65536 + 568, 3, {100, 50, 900, 618}},
      // A window at the top edge: its position is ignored.
      {{1280, 1024}, 100 * 65536 + 0, 800 * 65536 + 568, 3, {240, 228, 1040, 796}},
      // A stored rectangle reaching past the screen keeps its size and is centred.
      {{1024, 768}, 500 * 65536 + 300, 800 * 65536 + 568, 2, {112, 100, 912, 668}},
      // Sizes that cannot be right are fitted to the screen and the sizing limits, then centred:
      // 32767 x 65535, and -1 x 65529.
      {{1024, 768}, -1, 2147483647, 2, {0, 0, 1024, 768}},
      {{1024, 768}, 100 * 65536 + 50, -7, 2, {192, 0, 832, 768}},
      {{1280, 1024}, 100 * 65536 + 50, 0, 3, {100, 50, 740, 498}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.screen.width << "x" << c.screen.height << " " << c.xy);
    // Each case needs an empty settings file and a backend that has read it; otherwise a case
    // without stored values would find the rectangle of the case before.
    fs::remove(iniPath_);
    store_ = std::make_unique<IniSettingsBackend>(iniPath_);
    // The key is left out rather than written as -1, so this is a first start and not a start with
    // a bad value.
    if (c.xy != -1) Store("XY", c.xy);
    if (c.wh != -1) Store("WH", c.wh);
    ops_ = FakeWidgetOps();
    ops_.screen = c.screen;
    Start();
    EXPECT_EQ(Dlg().MaxZoomStep, c.maxStep);
    EXPECT_EQ(ops_.window, c.expected);
  }
}

TEST_F(ControllerTest, ZoomStepsStopAtTheScreenWithAnExclamation) {
  Start();  // 1024 x 768: 980 x 736 is the largest step
  ASSERT_EQ(Dlg().MaxZoomStep, 2);
  ASSERT_EQ(Dlg().ZoomStep, 2);
  EXPECT_EQ(Dlg().PreviewBox, 640);
  Dlg().OnCommand(Cmd::ZoomIn);
  // The window already has the largest step that fits this screen, so the command changes nothing
  // and answers with a beep.
  EXPECT_EQ(ops_.beeps, std::vector<BeepKind>{BeepKind::Exclamation});
  EXPECT_EQ(Dlg().ZoomStep, 2);
  // From step 2 down to the smallest. These two steps succeed and must not beep, which the total
  // of two beeps at the end confirms.
  for (int expected : {1, 0}) {
    Dlg().OnCommand(Cmd::ZoomOut);
    EXPECT_EQ(Dlg().ZoomStep, expected);
  }
  EXPECT_EQ(ops_.window.Width(), 640);
  EXPECT_EQ(ops_.window.Height(), 448);
  EXPECT_EQ(Dlg().PreviewBox, 320);
  Dlg().OnCommand(Cmd::ZoomOut);
  // One beep from the zoom in at the upper end and one from this zoom out at the lower end.
  EXPECT_EQ(ops_.beeps.size(), 2u);
  EXPECT_EQ(ops_.beeps.back(), BeepKind::Exclamation);
}

TEST_F(ControllerTest, AScreenSmallerThanTheLimitsShrinksThePreviewAreaUntilAllFits) {
  struct Case {
    WinSize screen;
    int box;
  } cases[] = {
      // Client 624 x 342: the height decides (342 - 20 tab bar - 4 - 2 x 4 edge).
      {{640, 400}, 310},
      // Client 496 x 326: the width does (496 - 4 - 2 x (124 thumbnail frame + 2 x 4 edge)).
      {{512, 384}, 228},
      // A screen that holds the limits keeps the smallest step's box.
      {{640, 480}, 320},
  };
  // The picture is opened anew in each round, so the preview shown is fitted to that round's box
  // and not to an earlier one.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.screen.width << "x" << c.screen.height);
    ops_ = FakeWidgetOps();
    ops_.screen = c.screen;
    Start();
    Open({Picture("wide.jpg", 800, 600)});
    EXPECT_EQ(Dlg().ZoomStep, 0);
    EXPECT_EQ(Dlg().PreviewBox, c.box);
    const WinSize client = ops_.Client();
    const WinRect tabs = ops_.moves[Ctl::TabBar], frame = ops_.moves[Ctl::PreviewFrame];
    // From here on the layout itself is checked: tab bar and frame must keep 4 pixels from the
    // client's edges, and the navigation frame must start no further left than where the preview
    // frame ends.
    EXPECT_GE(tabs.top, 4);
    EXPECT_LE(frame.bottom, client.height - 4);
    EXPECT_GE(ops_.moves[Ctl::ThumbFrame].left, 4);
    EXPECT_GE(ops_.moves[Ctl::NavFrame].left, frame.right);
    EXPECT_LE(ops_.moves[Ctl::NavFrame].right, client.width - 4);
    // The 4:3 picture in the 4:3 frame shape fills the box's width (less a rounding pixel).
    const WinSize shown = ops_.shown[Ctl::Preview];
    // The height is rounded down first and the width derived from it. A box of 310 gives 310 * 3 /
    // 4 = 232 and then 232 * 4 / 3 = 309, which is the one pixel the check below allows for.
    EXPECT_EQ(shown.height, c.box * 3 / 4);
    EXPECT_EQ(shown.width, shown.height * 4 / 3);
    EXPECT_GE(shown.width, c.box - 1);
  }
}

TEST_F(ControllerTest, ExitStoresTheSettingsAndTheRectangleBeforeTheCollapse) {
  Start();
  Open({Picture("a.jpg", 320, 240)});
  // Changes a setting from its default so that its storing can be seen: the frame number wraps
  // from 0 to 4.
  Dlg().OnCommand(Cmd::FramePlus);
  // Taken before Exit, because the collapse that ends the window may change its rectangle.
  const WinRect before = ops_.window;
  Dlg().OnCommand(Cmd::Exit);
  ASSERT_TRUE(ops_.ended.has_value());
  EXPECT_TRUE(*ops_.ended);
  EXPECT_EQ(ops_.events.back(), "collapse 500");
  // A second backend on the same path reads the file itself, so the values must have been written
  // out and not just held in store_.
  IniSettingsBackend reread(iniPath_);
  EXPECT_EQ(reread.ReadInt("1.0", "Border", -1), 4);
  // The same packing that the start reads: a window at (22, 16) is stored as 22 * 65536 + 16 =
  // 1441808.
  EXPECT_EQ(reread.ReadInt("1.0", "XY", 0), before.left * 65536 + before.top);
  EXPECT_EQ(reread.ReadInt("1.0", "WH", 0), before.Width() * 65536 + before.Height());
  EXPECT_EQ(Dlg().Files->Count(), 0);
}

// Counts the stores that reach the file.
class CountingStore : public IniSettingsBackend {
 public:
  using IniSettingsBackend::IniSettingsBackend;
  bool Flush() override {
    ++flushes;
    return IniSettingsBackend::Flush();
  }
  int flushes = 0;
};

TEST_F(ControllerTest, EveryNormalEndStoresTheSettingsOnceAtTheEnd) {
  enum class End { CloseBox, Exit, SessionThenClose, FullScreenClose };
  for (End end : {End::CloseBox, End::Exit, End::SessionThenClose, End::FullScreenClose}) {
    SCOPED_TRACE(static_cast<int>(end));
    fs::remove(iniPath_);
    auto counting = std::make_unique<CountingStore>(iniPath_);
    CountingStore& store = *counting;
    store_ = std::move(counting);
    ops_ = FakeWidgetOps();
    Start();
    Open({Picture("a.jpg", 320, 240)});
    Dlg().OnCommand(Cmd::FramePlus);
    Dlg().OnCommand(Cmd::Look2);
    Dlg().OnCommand(Cmd::LevelMinus);
    const WinRect before = ops_.window;
    // Nothing is written while the program runs.
    EXPECT_EQ(store.flushes, 0);
    switch (end) {
      case End::CloseBox: Dlg().OnClose(); break;
      case End::Exit: Dlg().OnCommand(Cmd::Exit); break;
      case End::SessionThenClose:
        Dlg().StoreSettingsAtEnd();
        Dlg().OnClose();
        Dlg().StoreSettingsAtEnd();  // the application quitting after the window closed
        break;
      case End::FullScreenClose:
        Dlg().OnCommand(Cmd::FullScreen);
        ASSERT_TRUE(Dlg().FullScreen);
        ASSERT_NE(ops_.window, before);
        Dlg().OnClose();
        break;
    }
    ASSERT_TRUE(ops_.ended.has_value());
    EXPECT_EQ(*ops_.ended, end == End::Exit);
    EXPECT_EQ(store.flushes, 1);
    IniSettingsBackend reread(iniPath_);
    EXPECT_EQ(reread.ReadInt("1.0", "Border", -1), 4);
    EXPECT_EQ(reread.ReadInt("1.0", "Level", -1), 2);
    // The window's own rectangle, also when it stood moved behind the full-screen presentation.
    EXPECT_EQ(reread.ReadInt("1.0", "XY", 0), before.left * 65536 + before.top);
    EXPECT_EQ(reread.ReadInt("1.0", "WH", 0), before.Width() * 65536 + before.Height());
    dlg_.reset();
  }
}

TEST_F(ControllerTest, AChangeAfterTheSessionsStoreIsStoredAtTheRealEnd) {
  // A logout the user cancelled: the session's store came, and the program went on.
  Start();
  Open({Picture("a.jpg", 320, 240)});
  Dlg().StoreSettingsAtEnd();
  Dlg().OnCommand(Cmd::FrameMinus);
  Dlg().OnClose();
  EXPECT_EQ(IniSettingsBackend(iniPath_).ReadInt("1.0", "Border", -1), 1);
}

// Display ------------------------------------------------------------------------------------------

TEST_F(ControllerTest, FitPreviewSizesAndCrops) {
  struct Case {
    // The box is the side of the square that the preview has to fit into. For the frame 800 x 480
    // and box 480 the preview is 480 wide and 480 * 480 / 800 = 288 high; cropping cuts a 1000 x
    // 1000 picture to 1000 x 600, while fitting keeps all of it and shows it at 288 x 288.
    int frameW, frameH, box, w, h;
    // In full screen an upright picture gets three quarters of the box: 640 becomes 480, and the
    // frame turned to 480 x 640 then fits as 360 x 480.
    bool clip, fullScreen;
    int previewW, previewH, cropW, cropH;
  } cases[] = {
      {640, 480, 320, 800, 600, true, false, 320, 240, 800, 600},
      {640, 480, 320, 800, 600, false, false, 320, 240, 800, 600},
      {640, 480, 320, 600, 800, false, false, 240, 320, 600, 800},
      {640, 480, 320, 600, 800, true, false, 240, 320, 600, 800},
      {800, 480, 480, 1000, 1000, true, false, 480, 288, 1000, 600},
      {800, 480, 480, 1000, 1000, false, false, 288, 288, 1000, 1000},
      // Full screen: the box shrinks to three quarters for upright pictures only.
      {640, 480, 640, 600, 800, true, true, 360, 480, 600, 800},
      {640, 480, 640, 800, 600, true, true, 640, 480, 800, 600},
      {128, 128, 480, 640, 427, true, false, 480, 480, 427, 427},
      {128, 128, 480, 427, 640, true, false, 480, 480, 427, 427},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.frameW << "x" << c.frameH << " box " << c.box << " picture " << c.w
                                      << "x" << c.h << " clip " << c.clip << " full " << c.fullScreen);
    Dlg().Config.Width = c.frameW;
    Dlg().Config.Height = c.frameH;
    Dlg().Config.Clip = c.clip;
    Dlg().PreviewBox = c.box;
    Dlg().FullScreen = c.fullScreen;
    Dlg().PreviewRect = {100, 50, 100 + c.box, 50 + c.box};
    // Only the dimensions of the working picture are set; no pixels are needed, as FitPreview
    // works out geometry and moves the control.
    Dlg().Engine->WorkWidth = c.w;
    Dlg().Engine->WorkHeight = c.h;
    Dlg().FitPreview();
    EXPECT_EQ(Dlg().PreviewWidth, c.previewW);
    EXPECT_EQ(Dlg().PreviewHeight, c.previewH);
    EXPECT_EQ(Dlg().CropWidth, c.cropW);
    EXPECT_EQ(Dlg().CropHeight, c.cropH);
    const WinRect at = ops_.moves[Ctl::Preview];
    // The rectangle runs from 100 to 100 + box, so its two edges add up to 200 + box. A preview
    // 240 wide in a box of 320 starts at (520 - 240) / 2 = 140.
    EXPECT_EQ(at.left, (200 + c.box - c.previewW) / 2);
    EXPECT_EQ(at.top, (100 + c.box - c.previewH) / 2);
    EXPECT_EQ(at.Width(), c.previewW);
  }
  Dlg().FullScreen = false;
  // Takes back the invented size, so that the engine doesn't claim a picture it has no pixels for
  // when the controller ends.
  Dlg().Engine->WorkWidth = Dlg().Engine->WorkHeight = 0;
}

TEST_F(ControllerTest, ShowsAPictureWithTitleThumbnailAndTransition) {
  Start();
  const std::string a = Picture("a.jpg", 800, 600), b = Picture("b.jpg", 600, 800);
  Open({a, b});
  EXPECT_EQ(ops_.title, " Vellora : " + a + " (1/2)");
  EXPECT_EQ(ops_.transitionFades, std::vector<int>{250});
  EXPECT_EQ(ops_.pauses, std::vector<int>{100});
  // The file is 800 x 600, but the engine holds a working copy reduced to the working size of 640.
  EXPECT_EQ(Dlg().PictureWidth, 640);
  EXPECT_EQ(Dlg().PictureHeight, 480);
  EXPECT_EQ(ops_.shown[Ctl::Preview], (WinSize{640, 480}));
  // The 4:3 picture is 120 wide here; the preview and the thumbnail are scaled separately.
  EXPECT_EQ(ops_.shown[Ctl::Thumbnail], (WinSize{120, 90}));
  EXPECT_EQ(Dlg().SourceDir, dir_.string() + "/");
  EXPECT_EQ(Dlg().BaseName, "a");
  EXPECT_FALSE(ops_.texts[Ctl::InfoText].empty());
  // Holds because two pictures are open. The slider check below shows that the level depends on
  // the look as well.
  for (int command : kPictureCommands) EXPECT_TRUE(ops_.MenuEnabled(command)) << command;
  EXPECT_FALSE(ops_.Enabled(Ctl::LevelSlider));  // look 0
  Dlg().OnCommand(Cmd::NextPicture);
  EXPECT_EQ(ops_.title, " Vellora : " + b + " (2/2)");
  // An upright picture turns the frame, so the box of 640 now limits the height.
  EXPECT_EQ(ops_.shown[Ctl::Preview], (WinSize{480, 640}));
  EXPECT_EQ(ops_.transitionFades.size(), 2u);
}

TEST_F(ControllerTest, TheSameEntryShownAgainPausesWithoutATransition) {
  Start();
  Open({Picture("only.jpg", 320, 240)});
  ASSERT_EQ(ops_.transitionFades.size(), 1u);
  // With one picture the arrow keys are greyed but the buttons show it again.
  Dlg().OnCommand(Cmd::PreviousPicture);
  // Still the one pause of the first showing, so the command was ignored.
  EXPECT_EQ(ops_.pauses.size(), 1u);
  Dlg().OnControlClicked(Ctl::PreviousPicture);
  EXPECT_EQ(ops_.transitionFades.size(), 1u);
  // Showing the same entry again adds the pause of a load but no second fade.
  EXPECT_EQ(ops_.pauses, (std::vector<int>{100, 100}));
  EXPECT_EQ(ops_.title.substr(ops_.title.size() - 5), "(1/1)");
}

TEST_F(ControllerTest, AnUnreadableOnlyFileEndsEmptyWithAnErrorBeep) {
  Start();
  const fs::path bad = dir_ / "broken.jpg";
  // The extension passes as a picture, so the file gets into the list and fails at decoding.
  std::ofstream(bad) << "not a picture at all";
  Open({bad.string()});
  EXPECT_EQ(ops_.beeps, std::vector<BeepKind>{BeepKind::Error});
  // The failed entry is removed from the list, and since no other is left, the controller returns
  // to the look of an empty start.
  EXPECT_EQ(Dlg().Files->Count(), 0);
  EXPECT_FALSE(Dlg().PictureLoaded());
  EXPECT_EQ(ops_.title, " Vellora");
  EXPECT_FALSE(ops_.shown.count(Ctl::Preview));
  for (int command : kPictureCommands) EXPECT_FALSE(ops_.MenuEnabled(command)) << command;
  for (int control : kPictureControls) EXPECT_FALSE(ops_.Enabled(control)) << control;
}

TEST_F(ControllerTest, AnUnreadableEntryIsDroppedAndTheNextShown) {
  Start();
  const std::string good = Picture("b.jpg", 320, 240);
  const fs::path bad = dir_ / "a.jpg";
  std::ofstream(bad) << "garbage";
  Open({bad.string(), good});
  EXPECT_EQ(ops_.beeps, std::vector<BeepKind>{BeepKind::Error});
  EXPECT_EQ(Dlg().Files->Count(), 1);
  // The count shows 1 of 1: the bad entry is gone from the list before the title is made.
  EXPECT_EQ(ops_.title, " Vellora : " + good + " (1/1)");
}

TEST_F(ControllerTest, AResizeAndADropDuringALoadWaitForIt) {
  Start();  // the largest step: a 640 preview box
  const std::string a = Picture("a.jpg", 800, 600), b = Picture("b.jpg", 800, 600), c = Picture("c.jpg", 320, 240);
  Open({a, b});
  ASSERT_EQ(Dlg().PreviewBox, 640);
  // A baseline, because loading the first picture has already counted.
  const int asidesBefore = ops_.asides;
  int boxDuringLoad = 0, filesDuringLoad = 0;
  ops_.onAside = [&] {
    ops_.onAside = nullptr;
    // Both calls arrive in the middle of a load, as window messages can. They must be remembered
    // and not carried out, since either would change what the load is working on.
    Dlg().OnSize(640, 400);  // the smallest step's client
    Dlg().OnDrop({c});
    boxDuringLoad = Dlg().PreviewBox;
    filesDuringLoad = Dlg().Files->Count();
  };
  Dlg().OnCommand(Cmd::NextPicture);
  // While the engine loaded, neither the layout nor the list changed.
  EXPECT_EQ(boxDuringLoad, 640);
  // The drop is held back as well: the list still has its two entries.
  EXPECT_EQ(filesDuringLoad, 2);
  // Then both took effect once b was shown: the smaller box, and the dropped picture added
  // after the current one and shown.
  EXPECT_EQ(Dlg().PreviewBox, 320);
  EXPECT_EQ(Dlg().Files->Count(), 3);
  EXPECT_EQ(ops_.title, " Vellora : " + c + " (2/3)");
  EXPECT_EQ(ops_.shown[Ctl::Preview], (WinSize{320, 240}));
  // One load for b and one for the dropped picture; the deferred resize must not cause a load of
  // its own.
  EXPECT_EQ(ops_.asides - asidesBefore, 2);
}

// Commands -------------------------------------------------------------------------------------

TEST_F(ControllerTest, LevelAndFrameStepsThroughTheirKeys) {
  Start();
  Open({Picture("a.jpg", 320, 240)});
  // The tests look the commands up through the key table, so a key bound to a different command
  // fails here and not just in use.
  const int levelPlus = AcceleratorCommand(AcceleratorDef::Character, ',');
  const int framePlus = AcceleratorCommand(AcceleratorDef::Character, '[');
  const int frameMinus = AcceleratorCommand(AcceleratorDef::Character, ']');
  ASSERT_EQ(levelPlus, Cmd::LevelPlus);
  ASSERT_EQ(framePlus, Cmd::FramePlus);

  // "," on look 0 does nothing: the level slider is disabled.
  int renders = ops_.previewShows;
  Dlg().OnCommand(levelPlus);
  EXPECT_EQ(Dlg().Config.Level, 1);
  // previewShows counts previews handed to the fake. An equal count means that no render was made.
  EXPECT_EQ(ops_.previewShows, renders);

  Dlg().OnCommand(Cmd::Look1);
  EXPECT_TRUE(ops_.Enabled(Ctl::LevelSlider));
  Dlg().OnCommand(levelPlus);
  // The command named plus lowers the stored level, here from 1 to 0, and LevelMinus raises it.
  // The number counts opposite to the command names.
  EXPECT_EQ(Dlg().Config.Level, 0);
  EXPECT_EQ(ops_.sliders[Ctl::LevelSlider].pos, 0);
  renders = ops_.previewShows;
  Dlg().OnCommand(levelPlus);  // at the minimum: nothing, no render
  EXPECT_EQ(Dlg().Config.Level, 0);
  EXPECT_EQ(ops_.previewShows, renders);
  // Starting at 0, the third step finds the maximum of 2 and stays there. The level stops at both
  // ends, unlike the frame number, which wraps.
  for (int expected : {1, 2, 2}) {
    Dlg().OnCommand(Cmd::LevelMinus);
    EXPECT_EQ(Dlg().Config.Level, expected);
  }

  // Frame + at 0 wraps to 4, frame - at 4 wraps to 0.
  ASSERT_EQ(Dlg().Config.Border, 0);
  Dlg().OnCommand(framePlus);
  EXPECT_EQ(Dlg().Config.Border, 4);
  EXPECT_EQ(ops_.sliders[Ctl::FrameSlider].pos, 4);
  Dlg().OnCommand(frameMinus);
  EXPECT_EQ(Dlg().Config.Border, 0);

  // A slider release renders only when the position changed.
  renders = ops_.previewShows;
  Dlg().OnSliderReleased(Ctl::FrameSlider);
  EXPECT_EQ(ops_.previewShows, renders);
  // Stands for the user dragging the slider: the position changes first, and the controller reads
  // it at the release.
  ops_.sliders[Ctl::FrameSlider].pos = 2;
  Dlg().OnSliderReleased(Ctl::FrameSlider);
  EXPECT_EQ(Dlg().Config.Border, 2);
  EXPECT_EQ(ops_.previewShows, renders + 1);
}

TEST_F(ControllerTest, LookKeysAndArrowsFollowTheLookNumbers) {
  Start();
  Open({Picture("a.jpg", 320, 240)});
  // Ctrl with a digit selects the look one below it. The order is mixed so that every key leads to
  // a look different from the current one, and a command without effect can't pass by chance.
  struct Case {
    int key;
    int look;
  } keys[] = {{'4', 3}, {'5', 4}, {'1', 0}, {'6', 5}, {'2', 1}, {'3', 2}};
  for (const Case& c : keys) {
    // A missing entry would give command 0 here, and the look check after it would fail.
    const int command = AcceleratorCommand(AcceleratorDef::Key, c.key, true);
    Dlg().OnCommand(command);
    EXPECT_EQ(Dlg().CurrentLook, c.look) << "Ctrl+" << static_cast<char>(c.key);
    EXPECT_EQ(ops_.selectedTab, c.look);
    EXPECT_EQ(ops_.Enabled(Ctl::LevelSlider), c.look != 0);
  }
  Dlg().OnCommand(Cmd::Look0);
  Dlg().OnCommand(Cmd::PreviousLook);
  // The looks form a ring of six: the one before 0 is 5, and the one after 5 is 0.
  EXPECT_EQ(Dlg().CurrentLook, 5);
  Dlg().OnCommand(Cmd::NextLook);
  EXPECT_EQ(Dlg().CurrentLook, 0);
  Dlg().OnTabChanged(3);
  EXPECT_EQ(Dlg().CurrentLook, 3);
}

TEST_F(ControllerTest, WithoutAPictureLookCommandsAndTheTabBarFallBack) {
  Start();
  Dlg().OnCommand(Cmd::Look2);
  // A click on a tab has already moved the selection in the real control, so the controller has to
  // set it back to the current look itself.
  Dlg().OnTabChanged(4);
  EXPECT_EQ(Dlg().CurrentLook, 0);
  EXPECT_EQ(ops_.selectedTab, 0);
  // Open that adds nothing: information beep.
  ops_.openAnswers.push_back(std::nullopt);
  Dlg().OnCommand(Cmd::Open);
  EXPECT_EQ(ops_.beeps, std::vector<BeepKind>{BeepKind::Information});
}

TEST_F(ControllerTest, CloseShowsTheNextPictureAndCloseAllKeepsTheTab) {
  Start();
  const std::string a = Picture("a.jpg", 320, 240), b = Picture("b.jpg", 320, 240);
  Open({a, b});
  // Moves to the last entry, so closing it leaves none behind it and the first picture has to be
  // shown.
  Dlg().OnCommand(Cmd::NextPicture);
  ASSERT_EQ(Dlg().Files->Current, 1);
  const size_t fades = ops_.transitionFades.size();
  Dlg().OnCommand(Cmd::Close);
  EXPECT_EQ(ops_.title, " Vellora : " + a + " (1/1)");
  // The closed and the newly shown picture are different entries, hence a transition.
  EXPECT_EQ(ops_.transitionFades.size(), fades + 1);
  EXPECT_FALSE(ops_.MenuEnabled(Cmd::NextPicture));
  EXPECT_FALSE(ops_.MenuEnabled(Cmd::Slideshow));
  // The menu command is greyed with a single picture while the button stays usable; clicking it
  // shows the same picture again.
  EXPECT_TRUE(ops_.Enabled(Ctl::NextPicture));

  Dlg().OnCommand(Cmd::Look2);
  Dlg().OnCommand(Cmd::CloseAll);
  EXPECT_EQ(ops_.selectedTab, 2);
  EXPECT_EQ(Dlg().CurrentLook, 2);
  // The look is still 2, which alone would enable the slider; without a picture it stays disabled.
  EXPECT_FALSE(ops_.Enabled(Ctl::LevelSlider));
  EXPECT_EQ(ops_.title, " Vellora");
  EXPECT_TRUE(ops_.texts[Ctl::InfoText].empty());
  EXPECT_FALSE(ops_.shown.count(Ctl::Preview));
  EXPECT_FALSE(ops_.shown.count(Ctl::Thumbnail));
  EXPECT_EQ(Dlg().Files->Current, -1);
}

// Saving ---------------------------------------------------------------------------------------

TEST_F(ControllerTest, FirstSaveOpensTheDialogInThePicturesFolder) {
  // The default extension is .jpg. In the folder of a.png the name a.jpg is free, so "a" is
  // suggested; in the folder of a.jpg it is taken by the source picture itself, so the suggestion
  // moves on to "a-1".
  struct Case {
    const char* name;
    const char* suggestion;
  } cases[] = {{"a.png", "a"}, {"a.jpg", "a-1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ops_ = FakeWidgetOps();
    Start();
    const fs::path folder = dir_ / c.name;
    // Each case has a folder of its own, so the file of one can't count as taken in the other.
    Open({Picture(c.name, 320, 240, folder.string() + "_dir")});
    Dlg().OnCommand(Cmd::Save);
    ASSERT_EQ(ops_.saveCalls.size(), 1u);
    EXPECT_EQ(ops_.saveCalls[0].initialPath, folder.string() + "_dir/" + c.suggestion);
    EXPECT_EQ(ops_.saveCalls[0].filterEntry, EntryOf(".jpg"));
    EXPECT_EQ(Dlg().Config.SaveDir, folder.string() + "_dir/");  // set even though cancelled
    // No answer was queued, which the fake reports as a cancelled dialog. The first save is
    // therefore still to come, and no beep is heard.
    EXPECT_TRUE(Dlg().FirstSave);
    EXPECT_TRUE(ops_.beeps.empty());
  }
}

TEST_F(ControllerTest, AfterASuccessfulSaveTheNextPictureIsWrittenDirectly) {
  Start();
  const fs::path out = dir_ / "out";
  fs::create_directories(out);
  Open({Picture("a.png", 320, 240), Picture("b.png", 320, 240)});
  // The name comes without an extension, so the chosen filter entry supplies .jpg.
  ops_.saveAnswers.push_back(WidgetOps::SaveChoice{(out / "a").string(), EntryOf(".jpg")});
  Dlg().OnCommand(Cmd::Save);
  EXPECT_TRUE(fs::exists(out / "a.jpg"));
  EXPECT_EQ(ops_.beeps, std::vector<BeepKind>{BeepKind::Information});
  EXPECT_FALSE(Dlg().FirstSave);
  EXPECT_EQ(Dlg().Config.SaveDir, out.string() + "/");
  // Stays false because the extension came from the filter; the flag turns true when the user
  // types one.
  EXPECT_FALSE(Dlg().Files->ExtTyped);

  Dlg().OnCommand(Cmd::NextPicture);
  Dlg().OnCommand(Cmd::Save);
  // The dialog count hasn't moved: folder and extension of the first save were reused for b.
  EXPECT_EQ(ops_.saveCalls.size(), 1u);
  EXPECT_TRUE(fs::exists(out / "b.jpg"));
  EXPECT_EQ(ops_.beeps.size(), 2u);
  // The same picture again finds its file and asks, suggesting the next free number.
  Dlg().OnCommand(Cmd::Save);
  ASSERT_EQ(ops_.saveCalls.size(), 2u);
  // b.jpg now exists, so a plain Save opens the dialog instead of overwriting it.
  EXPECT_EQ(ops_.saveCalls[1].initialPath, (out / "b-1").string());
}

// A SaveDir edited by hand without its trailing separator still names the folder to write in.
TEST_F(ControllerTest, SaveDirWithOrWithoutItsSeparatorWritesInsideTheFolder) {
  Start();
  const fs::path out = dir_ / "out";
  fs::create_directories(out);
  Open({Picture("a.png", 320, 240)});
  // Skips the dialog that a first save would open, so that SaveDir is used as it stands.
  Dlg().FirstSave = false;
  for (const std::string& saveDir : {out.string(), out.string() + "/"}) {
    Dlg().Config.SaveDir = saveDir;
    // The first round leaves a.jpg behind; without the removal the second round would get the
    // dialog instead of a direct write.
    fs::remove(out / "a.jpg");
    Dlg().OnCommand(Cmd::Save);  // a.jpg is free: written directly
    EXPECT_TRUE(fs::exists(out / "a.jpg")) << saveDir;
    // This is the file that would appear if the folder and the name were joined without a
    // separator.
    EXPECT_FALSE(fs::exists(dir_ / "outa.jpg")) << saveDir;
    const size_t asked = ops_.saveCalls.size();
    Dlg().OnCommand(Cmd::SaveAs);  // now taken: the dialog suggests the numbered name inside
    ASSERT_EQ(ops_.saveCalls.size(), asked + 1) << saveDir;
    EXPECT_EQ(ops_.saveCalls.back().initialPath, (out / "a-1").string()) << saveDir;
  }
}

TEST_F(ControllerTest, TheSuggestionIsTheFirstFreeNumberAndEveryKindOfNameCounts) {
  Start();
  const fs::path out = dir_ / "out";
  fs::create_directories(out / "a.jpg");  // a folder of that name counts as present
  // Names 1 and 3 are taken and 2 is free, so the search must stop at the first gap and not
  // continue after the highest number.
  for (const char* name : {"a-1.jpg", "a-3.jpg"}) std::ofstream(out / name) << "x";
  Open({Picture("a.png", 320, 240)});
  Dlg().Config.SaveDir = out.string() + "/";
  Dlg().OnCommand(Cmd::SaveAs);
  ASSERT_EQ(ops_.saveCalls.size(), 1u);
  EXPECT_EQ(ops_.saveCalls[0].initialPath, (out / "a-2").string());

  // A link that leads nowhere and a FIFO are names too.
  fs::create_symlink(out / "nowhere.jpg", out / "a-2.jpg");
  ASSERT_EQ(::mkfifo((out / "a-4.jpg").c_str(), 0600), 0);
  Dlg().OnCommand(Cmd::SaveAs);
  ASSERT_EQ(ops_.saveCalls.size(), 2u);
  // Now a-2 is a dangling link, a-3 a file and a-4 a FIFO. A check that follows links would call
  // a-2 free and offer a name that is in use.
  EXPECT_EQ(ops_.saveCalls[1].initialPath, (out / "a-5").string());
}

TEST_F(ControllerTest, ATypedExtensionChoosesTheEncoderAndKeepsItsCase) {
  Start();
  const fs::path out = dir_ / "out";
  fs::create_directories(out);
  Open({Picture("a.jpg", 640, 427)});
  Dlg().Config.Transparent = true;  // fit mode is the default
  // The colour has red in its lowest byte: red 0x99, green 0x66, blue 0x33. In Qt's order the same
  // colour reads 0x996633, as compared for the TIFF below.
  Dlg().Config.Color = 0x00336699;
  Dlg().Config.SaveDir = out.string() + "/";
  // The typed extension and the filter entry disagree on purpose; the typed one has to win.
  ops_.saveAnswers.push_back(WidgetOps::SaveChoice{(out / "holiday.PNG").string(), EntryOf(".jpg")});
  Dlg().OnCommand(Cmd::SaveAs);
  ASSERT_TRUE(fs::exists(out / "holiday.PNG"));
  // A PNG file starts with one non-text byte followed by these three letters, so the content
  // proves which encoder ran.
  EXPECT_EQ(ReadAll(out / "holiday.PNG").substr(1, 3), "PNG");
  EXPECT_EQ(Dlg().Config.SaveExt, ".PNG");
  EXPECT_TRUE(Dlg().Files->ExtTyped);
  // Transparency stays on for the capital extension: the margins are clear and carry Color.
  const QImage png(QString::fromStdString((out / "holiday.PNG").string()));
  ASSERT_EQ(png.width(), 640);
  ASSERT_EQ(png.height(), 480);
  // The picture fills 427 of the 480 rows, which leaves a margin of 26 rows at the top. Row 0 is
  // therefore margin and not picture.
  const QRgb margin = png.pixel(10, 0);
  EXPECT_EQ(qAlpha(margin), 0);
  // The next suggestion already ends in the typed extension; its filter entry is that of png.
  Dlg().OnCommand(Cmd::SaveAs);
  ASSERT_EQ(ops_.saveCalls.size(), 2u);
  EXPECT_EQ(ops_.saveCalls[1].initialPath, (out / "a.PNG").string());
  EXPECT_EQ(ops_.saveCalls[1].filterEntry, EntryOf(".png"));

  // .tiff is written by the TIFF encoder but never kept transparent.
  ops_.saveAnswers.push_back(WidgetOps::SaveChoice{(out / "b.tiff").string(), EntryOf(".jpg")});
  Dlg().OnCommand(Cmd::SaveAs);
  ASSERT_TRUE(fs::exists(out / "b.tiff"));
  const std::string head = ReadAll(out / "b.tiff").substr(0, 4);
  // The lengths are given because the signatures contain a zero byte, at which a plain C string
  // would end. Either byte order is valid TIFF.
  EXPECT_TRUE(head == std::string("II*\0", 4) || head == std::string("MM\0*", 4));
  const QImage tiff(QString::fromStdString((out / "b.tiff").string()));
  // Qt reads TIFF through an optional plugin. Without it the image is null, and the pixel checks
  // are skipped rather than failed.
  if (!tiff.isNull()) {
    EXPECT_EQ(qAlpha(tiff.pixel(10, 0)), 255);
    EXPECT_EQ(tiff.pixel(10, 0) & 0xFFFFFF, 0x996633u);
  }
}

TEST_F(ControllerTest, ADottedBaseNameFailsThroughTheDialogOnly) {
  Start();
  const fs::path out = dir_ / "out";
  fs::create_directories(out);
  Open({Picture("photo.2008.jpg", 320, 240)});
  EXPECT_EQ(Dlg().BaseName, "photo.2008");
  Dlg().Config.SaveDir = out.string() + "/";
  // Typed in the dialog, ".2008" counts as the extension. No encoder belongs to it, so the save
  // ends in a message and the filter's .jpg isn't added.
  ops_.saveAnswers.push_back(WidgetOps::SaveChoice{(out / "photo.2008").string(), EntryOf(".jpg")});
  Dlg().OnCommand(Cmd::SaveAs);
  ASSERT_EQ(ops_.messages.size(), 1u);
  EXPECT_EQ(ops_.messages[0].first, "画像を保存できません。");
  EXPECT_EQ(ops_.messages[0].second, MessageIcon::Exclamation);
  EXPECT_TRUE(Dlg().FirstSave);
  EXPECT_TRUE(ops_.beeps.empty());
  // The failure comes before anything is created, so the folder is left empty.
  EXPECT_TRUE(fs::is_empty(out));

  // Without the dialog the settings' extension follows the dotted name.
  Dlg().FirstSave = false;
  Dlg().Config.SaveExt = ".jpg";
  Dlg().OnCommand(Cmd::Save);
  EXPECT_TRUE(fs::exists(out / "photo.2008.jpg"));
  EXPECT_EQ(ops_.beeps, std::vector<BeepKind>{BeepKind::Information});
}

TEST_F(ControllerTest, TheOutputHasTheFrameSizeTurnedForUprightPictures) {
  struct Case {
    int w, h;
    bool clip;
    // The expected size is the frame's, with its sides swapped for pictures higher than wide. A
    // square picture counts as landscape and gets 800 x 600.
    int outW, outH;
  } cases[] = {
      {600, 800, true, 600, 800}, {600, 800, false, 600, 800}, {700, 700, true, 800, 600},
      {800, 600, true, 800, 600}, {700, 700, false, 800, 600},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " clip " << c.clip);
    Dlg().Config.Width = 800;
    Dlg().Config.Height = 600;
    Dlg().Config.Clip = c.clip;
    // Empties the list, so that the picture opened next is the one shown and written.
    Dlg().Files->RemoveAll();
    Open({Picture("p" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".png", c.w, c.h)});
    const std::string path = (dir_ / "out.jpg").string();
    ASSERT_TRUE(Dlg().WritePicture(path));
    const QImage written(QString::fromStdString(path));
    EXPECT_EQ(written.width(), c.outW);
    EXPECT_EQ(written.height(), c.outH);
  }
}

TEST_F(ControllerTest, FitModePadsWithColourAndKeepsFrameAlpha) {
  Start();  // 640 x 480 while loading: the working copy keeps the file's 640 x 427
  Open({Picture("wide.png", 640, 427)});
  ASSERT_EQ(Dlg().PictureWidth, 640);
  ASSERT_EQ(Dlg().PictureHeight, 427);
  Dlg().Config.Width = 800;
  Dlg().Config.Height = 600;
  Dlg().Config.Clip = false;
  Dlg().Config.Color = 0x00336699;
  Dlg().Config.SaveExt = ".png";
  struct Case {
    bool transparent;
    int border;
    // The margins are clear with transparency on and opaque otherwise; the colour under them is
    // the same in each case and is checked even where it can't be seen.
    int marginAlpha;
  } cases[] = {{true, 0, 0}, {false, 0, 255}, {true, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "transparent " << c.transparent << " border " << c.border);
    Dlg().Config.Transparent = c.transparent;
    Dlg().Config.Border = c.border;
    const std::string path = (dir_ / "fit.png").string();
    ASSERT_TRUE(Dlg().WritePicture(path));
    // One pixel format for all cases, so that alpha and colours can be read alike whether the file
    // was written with or without an alpha channel.
    const QImage out = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(out.width(), 800);
    ASSERT_EQ(out.height(), 600);
    // 533 picture rows at 33: 33 margin rows above, 34 below.
    for (int y : {0, 32, 566, 599}) {
      // Rows 0 and 32 are the ends of the upper margin, 566 and 599 those of the lower. The
      // picture takes 427 * 800 / 640 = 533 rows, from 33 to 565.
      const QRgb p = out.pixel(400, y);
      EXPECT_EQ(qAlpha(p), c.marginAlpha) << "row " << y;
      EXPECT_EQ(qRed(p), 0x99) << "row " << y;
      EXPECT_EQ(qGreen(p), 0x66) << "row " << y;
      EXPECT_EQ(qBlue(p), 0x33) << "row " << y;
    }
    if (c.border == 0) {
      // The first and last picture rows must be opaque, which fixes the border between margin and
      // picture to the pixel.
      for (int y : {33, 565}) EXPECT_EQ(qAlpha(out.pixel(400, y)), 255) << "row " << y;
    } else {
      // The frame mask makes parts of the picture transparent, and they stay so.
      int clear = 0;
      // Each fourth column is enough to find transparent parts, and the comparison adds 1 for each
      // pixel that isn't fully opaque.
      for (int y = 33; y <= 565; ++y)
        for (int x = 0; x < 800; x += 4) clear += qAlpha(out.pixel(x, y)) < 255;
      EXPECT_GT(clear, 0);
    }
  }
}

// Crop mode on the subject: the preview's window is the one placed on the face, and the saved
// picture is that window at the frame's size; the centred window would differ.
TEST_F(ControllerTest, SubjectCropPreviewAndSaveShowTheSameWindow) {
  Start();
  const fs::path photo = dir_ / "face_left.jpg";
  fs::copy_file(std::string(VELLORA_SOURCE_DIR) + "/tests/data/subject/face_left_1200x600.jpg", photo);
  Dlg().Config.Clip = true;
  Dlg().Config.SubjectCrop = true;
  Dlg().Config.SaveExt = ".png";
  Open({photo.string()});
  ASSERT_TRUE(Dlg().Engine->IsLoaded());
  const CropOrigin o = SubjectCropOrigin(*Dlg().Engine, Dlg().CropWidth, Dlg().CropHeight);
  EXPECT_EQ(Dlg().CropX, o.x);
  EXPECT_EQ(Dlg().CropY, o.y);
  EXPECT_LT(Dlg().CropX, (Dlg().PictureWidth - Dlg().CropWidth) / 2);
  const std::string path = (dir_ / "subject.png").string();
  ASSERT_TRUE(Dlg().WritePicture(path));
  CImageEx saved;
  ASSERT_TRUE(saved.Load(path));
  CImageEx* expected = Dlg().Engine->Render({0, {Dlg().Config.Level}, 0, 640, 480, Dlg().CropWidth, Dlg().CropHeight, Dlg().CropX, Dlg().CropY});
  ASSERT_NE(expected, nullptr);
  ASSERT_EQ(saved.GetWidth(), 640);
  ASSERT_EQ(saved.GetHeight(), 480);
  int differing = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      differing += std::memcmp(saved.GetPixelAddress(x, y), expected->GetPixelAddress(x, y), 3) != 0;
  EXPECT_EQ(differing, 0);
  // Back to the centre: the window is centred again.
  Dlg().Config.SubjectCrop = false;
  Dlg().FitPreview();
  EXPECT_EQ(Dlg().CropX, -1);
}

// Fit mode with blurred margins: the preview keeps the frame's shape, the picture inside it.
TEST_F(ControllerTest, BlurredMarginsShowInThePreview) {
  Start();
  Open({Picture("tall.png", 300, 600)});
  Dlg().Config.Clip = false;
  Dlg().FitPreview();
  Dlg().RenderPreview();
  const auto plain = ops_.shown[Ctl::Preview];
  Dlg().Config.BlurMargin = true;
  Dlg().FitPreview();
  Dlg().RenderPreview();
  const auto blurred = ops_.shown[Ctl::Preview];
  EXPECT_EQ(blurred.width, Dlg().MarginWidth);
  EXPECT_EQ(blurred.height, Dlg().MarginHeight);
  // The picture has the shape 1:2 and the turned frame 3:4. At the same height of 640 the picture
  // is about 320 wide and the frame 480, and the blurred margins fill the difference.
  EXPECT_GT(blurred.width, plain.width);  // the upright frame is wider than the picture
  EXPECT_EQ(blurred.height, plain.height);
  EXPECT_EQ(ops_.controlSizes[Ctl::Preview].width, Dlg().MarginWidth);
}

TEST_F(ControllerTest, OverwriteIsAskedAndNoShowsTheDialogAgain) {
  Start();
  const fs::path out = dir_ / "out";
  fs::create_directories(out);
  std::ofstream(out / "x.jpg") << "old";
  Open({Picture("a.png", 320, 240)});
  Dlg().Config.SaveDir = out.string() + "/";
  ops_.saveAnswers.push_back(WidgetOps::SaveChoice{(out / "x").string(), EntryOf(".jpg")});
  ops_.saveAnswers.push_back(WidgetOps::SaveChoice{(out / "y").string(), EntryOf(".jpg")});
  // Answers the overwrite question for x with no; the second queued choice, y, is then used when
  // the dialog returns.
  ops_.answers.push_back(false);
  Dlg().OnCommand(Cmd::SaveAs);
  EXPECT_EQ(ops_.questions, std::vector<std::string>{"上書きしてよいですか？"});
  ASSERT_EQ(ops_.saveCalls.size(), 2u);
  // The dialog comes back with the refused name in it, so the user can change it rather than type
  // it again.
  EXPECT_EQ(ops_.saveCalls[1].initialPath, (out / "x").string());
  EXPECT_EQ(ReadAll(out / "x.jpg"), "old");
  EXPECT_TRUE(fs::exists(out / "y.jpg"));
}

// The open picture's own file is never written without the user's word: Save, after a first
// save into the picture's folder, goes to the dialog with a numbered name, and choosing the
// picture's own name asks first; No keeps it. Only Yes replaces it.
TEST_F(ControllerTest, ThePicturesOwnFileIsReplacedOnlyWhenTheUserSaysSo) {
  Start();
  const std::string own = Picture("a.jpg", 320, 240);
  const std::string before = ReadAll(own);
  Open({own});
  Dlg().Config.SaveDir = dir_.string() + "/";
  Dlg().FirstSave = false;
  ops_.saveAnswers.push_back(WidgetOps::SaveChoice{(dir_ / "a").string(), EntryOf(".jpg")});
  ops_.answers.push_back(false);
  Dlg().OnCommand(Cmd::Save);
  ASSERT_GE(ops_.saveCalls.size(), 1u);
  EXPECT_EQ(ops_.saveCalls[0].initialPath, (dir_ / "a-1").string());
  EXPECT_EQ(ops_.questions, std::vector<std::string>{"上書きしてよいですか？"});
  EXPECT_EQ(ReadAll(own), before);
  EXPECT_FALSE(fs::exists(dir_ / "a-1.jpg"));

  ops_.saveAnswers.push_back(WidgetOps::SaveChoice{(dir_ / "a").string(), EntryOf(".jpg")});
  ops_.answers.push_back(true);
  Dlg().OnCommand(Cmd::SaveAs);
  EXPECT_NE(ReadAll(own), before);
  EXPECT_EQ(ops_.beeps, std::vector<BeepKind>{BeepKind::Information});
}

TEST_F(ControllerTest, AFailedOverwriteLeavesTheOldFile) {
  Start();
  const fs::path out = dir_ / "out";
  fs::create_directories(out);
  // Longer than the limit set below, so a file truncated or partly rewritten by the failed save
  // would differ from this text.
  const std::string old(5000, 'o');
  std::ofstream(out / "x.jpg") << old;
  Open({Picture("a.png", 320, 240)});
  Dlg().Config.SaveDir = out.string() + "/";
  ops_.saveAnswers.push_back(WidgetOps::SaveChoice{(out / "x").string(), EntryOf(".jpg")});
  ops_.answers.push_back(true);
  // Any file write beyond 512 bytes fails while the limit holds, as on a full disk.
  {
    // The block confines the limit to the save, so that the checks after it and the files of later
    // tests aren't affected.
    FileSizeLimit limit(512);
    ASSERT_TRUE(limit.Active());
    Dlg().OnCommand(Cmd::SaveAs);
  }
  ASSERT_EQ(ops_.messages.size(), 1u);
  EXPECT_EQ(ops_.messages[0].first, "画像を保存できません。");
  EXPECT_EQ(ReadAll(out / "x.jpg"), old);
  // A failed save doesn't count as the first one, so the next Save still opens the dialog.
  EXPECT_TRUE(Dlg().FirstSave);
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(out)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);  // no temporary left behind
}

// Slideshow ------------------------------------------------------------------------------------

TEST_F(ControllerTest, TheFirstTickMakesTheRunsFirstTwoDraws) {
  Start();
  std::vector<std::string> paths;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) paths.push_back(Picture(name, 320, 240));
  Open(paths);
  Dlg().OnCommand(Cmd::Look3);
  // The draws expected below, 41 and 18467, are the first two of a generator in this state.
  // Anything drawing earlier would shift them.
  ASSERT_EQ(random_.State(), 1u);  // nothing has drawn yet
  // Look mode 2, random order and an interval of 5 seconds, which the timer gets as 5000
  // milliseconds.
  ops_.slideAnswers.push_back(SlideValues{2, true, 5});
  Dlg().OnCommand(Cmd::Slideshow);
  EXPECT_TRUE(ops_.timerRunning);
  EXPECT_EQ(ops_.timerPeriod, 5000);
  EXPECT_TRUE(ops_.Visible(Ctl::SlideIndicator));
  EXPECT_EQ(ops_.beeps, std::vector<BeepKind>{BeepKind::Information});
  EXPECT_EQ(Dlg().Files->Current, 0);  // starting does not change the picture
  // Forgets the fades and pauses of opening and of the look change, so that what follows belongs
  // to the tick alone.
  ops_.transitionFades.clear();
  ops_.pauses.clear();
  Dlg().OnTimer();
  EXPECT_EQ(Dlg().CurrentLook, 0);  // 6 x 41 / 32768
  EXPECT_EQ(ops_.selectedTab, 0);
  // The look is drawn first and the picture second. Swapped, the look would be 6 * 18467 / 32768 =
  // 3 and the picture 4 * 41 / 32768 = 0.
  EXPECT_EQ(Dlg().Files->Current, 2);  // 4 x 18467 / 32768
  EXPECT_EQ(ops_.transitionFades, std::vector<int>{2000});
  EXPECT_EQ(ops_.pauses, std::vector<int>{1000});
  // The command again stops it.
  Dlg().OnCommand(Cmd::Slideshow);
  EXPECT_FALSE(ops_.timerRunning);
  EXPECT_FALSE(ops_.Visible(Ctl::SlideIndicator));
  EXPECT_EQ(ops_.beeps.size(), 2u);
}

TEST_F(ControllerTest, TheRandomLookKeepsTheRendering) {
  Store("Rendering", 2);
  Start();
  Open({Picture("a.jpg", 320, 240), Picture("b.jpg", 320, 240)});
  // Bring the generator to a draw that picks a look other than the unchanged picture.
  for (;;) {
    CRandom probe = random_;
    if (6 * probe.Next() / 32768 != 0) break;
    random_.Next();
  }
  ops_.slideAnswers.push_back(SlideValues{2, false, 5});
  Dlg().OnCommand(Cmd::Slideshow);
  Dlg().OnTimer();
  ASSERT_NE(Dlg().CurrentLook, 0);
  const CImageEx* shown = Dlg().Engine->CacheHead.Next;
  EXPECT_EQ(shown->LookTag, Dlg().CurrentLook);
  EXPECT_EQ(shown->RenderingTag, 2);
  EXPECT_EQ(Dlg().Config.Rendering, 2);
  Dlg().OnCommand(Cmd::Slideshow);
}

TEST_F(ControllerTest, RandomOrderTakesTheHighestIndexForTheHighestDraw) {
  Start();
  Open({Picture("a.jpg", 320, 240), Picture("b.jpg", 320, 240), Picture("c.jpg", 320, 240)});
  // Bring the generator to the point where its next draw is 32767.
  for (;;) {
    CRandom probe = random_;
    if (probe.Next() == 32767) break;
    random_.Next();
  }
  ops_.slideAnswers.push_back(SlideValues{0, true, 5});
  Dlg().OnCommand(Cmd::Slideshow);
  Dlg().OnTimer();
  // 3 * 32767 / 32768 is 2 after rounding down, so even the highest draw stays inside the list.
  EXPECT_EQ(Dlg().Files->Current, 2);
  // In order without Switch: the next one, wrapping to the first.
  Dlg().OnCommand(Cmd::Slideshow);
  ops_.slideAnswers.push_back(SlideValues{1, false, 5});
  Dlg().OnCommand(Cmd::Slideshow);
  Dlg().OnTimer();
  EXPECT_EQ(Dlg().Files->Current, 0);
}

TEST_F(ControllerTest, OneRemainingPictureIsShownAgainAtEachTick) {
  Start();
  Open({Picture("a.jpg", 320, 240), Picture("b.jpg", 320, 240)});
  ops_.slideAnswers.push_back(SlideValues{1, false, 5});
  Dlg().OnCommand(Cmd::Slideshow);
  Dlg().OnCommand(Cmd::Close);
  // Closing down to one picture doesn't stop a running slideshow, though the command that would
  // stop it is now greyed.
  EXPECT_TRUE(ops_.timerRunning);
  EXPECT_FALSE(ops_.MenuEnabled(Cmd::Slideshow));
  Dlg().OnCommand(Cmd::Slideshow);  // greyed: nothing happens
  EXPECT_TRUE(ops_.timerRunning);
  ops_.transitionFades.clear();
  ops_.pauses.clear();
  for (int tick = 0; tick < 2; ++tick) Dlg().OnTimer();
  EXPECT_TRUE(ops_.transitionFades.empty());
  // Each tick shows the same entry again: the slideshow's longer pause is made, but there is no
  // fade.
  EXPECT_EQ(ops_.pauses, (std::vector<int>{1000, 1000}));
  const size_t beeps = ops_.beeps.size();
  // The indicator remains as the way to stop while the menu command is unavailable.
  Dlg().OnControlClicked(Ctl::SlideIndicator);
  EXPECT_FALSE(ops_.timerRunning);
  EXPECT_EQ(Dlg().SlideTimer, 0);
  EXPECT_FALSE(ops_.Visible(Ctl::SlideIndicator));
  EXPECT_EQ(ops_.beeps.size(), beeps + 1);
}

TEST_F(ControllerTest, TicksDuringAStepCountAsOneAndATickWithoutPictureStops) {
  Start();
  Open({Picture("a.jpg", 320, 240), Picture("b.jpg", 320, 240), Picture("c.jpg", 320, 240)});
  ops_.slideAnswers.push_back(SlideValues{1, false, 5});
  Dlg().OnCommand(Cmd::Slideshow);
  // Three ticks fall due while the first step pauses: one further step follows it.
  int due = 0;
  ops_.onPause = [this, &due] {
    // These ticks run inside the step that is pausing. The counter is raised before each call, so
    // the loop ends after three even if a nested tick were to pause again.
    while (due < 3) {
      ++due;
      Dlg().OnTimer();
    }
  };
  ops_.pauses.clear();
  Dlg().OnTimer();
  ops_.onPause = nullptr;
  EXPECT_EQ(Dlg().Files->Current, 1);
  // The three ticks are merged into one posted request, which the fake counts but doesn't deliver;
  // the test delivers it by hand.
  ASSERT_EQ(ops_.postedSteps, 1);
  Dlg().OnPostedSlideStep();
  EXPECT_EQ(Dlg().Files->Current, 2);
  EXPECT_EQ(ops_.pauses.size(), 2u);
  // A second delivery finds nothing waiting, so a stray message can't skip a picture.
  Dlg().OnPostedSlideStep();  // made already
  EXPECT_EQ(Dlg().Files->Current, 2);
  EXPECT_EQ(ops_.postedSteps, 1);
  // A step still waiting when the slideshow stops does nothing.
  due = 0;
  ops_.onPause = [this, &due] {
    if (due++ == 0) Dlg().OnTimer();
  };
  Dlg().OnTimer();
  ops_.onPause = nullptr;
  ASSERT_EQ(ops_.postedSteps, 2);
  EXPECT_EQ(Dlg().Files->Current, 0);
  // Stops the slideshow while a step is still waiting, so the delivery after it must leave the
  // list position alone.
  Dlg().OnCommand(Cmd::Slideshow);
  Dlg().OnPostedSlideStep();
  EXPECT_EQ(Dlg().Files->Current, 0);
  ops_.slideAnswers.push_back(SlideValues{1, false, 5});
  Dlg().OnCommand(Cmd::Slideshow);
  Dlg().OnCommand(Cmd::CloseAll);
  EXPECT_FALSE(ops_.timerRunning);
  EXPECT_FALSE(ops_.Visible(Ctl::SlideIndicator));
  // A tick that still arrives without a picture stops the timer.
  Dlg().SlideTimer = 1;
  // Set up by hand, because CloseAll has already stopped the timer in the regular way.
  ops_.timerRunning = true;
  Dlg().OnTimer();
  EXPECT_FALSE(ops_.timerRunning);
  EXPECT_EQ(Dlg().SlideTimer, 0);
}

TEST_F(ControllerTest, TheSlideshowCancelChangesNothing) {
  Start();
  Open({Picture("a.jpg", 320, 240), Picture("b.jpg", 320, 240)});
  ops_.slideAnswers.push_back(std::nullopt);
  Dlg().OnCommand(Cmd::Slideshow);
  ASSERT_EQ(ops_.slideShown.size(), 1u);
  // The values offered at first are mode 1 and 10 seconds; cancelling leaves the timer off and
  // gives no beep.
  EXPECT_EQ(ops_.slideShown[0].mode, 1);
  EXPECT_EQ(ops_.slideShown[0].interval, 10);
  EXPECT_FALSE(ops_.timerRunning);
  EXPECT_TRUE(ops_.beeps.empty());
}

// Full screen ------------------------------------------------------------------------------------

TEST_F(ControllerTest, FullScreenFromTheSmallestStepResizesFirst) {
  Store("XY", 100 * 65536 + 100);
  // The smallest window, so its box of 320 is too small for full screen and a resize has to come
  // first.
  Store("WH", 640 * 65536 + 448);
  Start();
  ASSERT_EQ(Dlg().PreviewBox, 320);
  Open({Picture("a.jpg", 800, 600)});
  const WinRect saved = ops_.window;
  ops_.events.clear();
  Dlg().OnCommand(Cmd::FullScreen);
  ASSERT_GE(ops_.events.size(), 2u);
  // The order matters: the window is first enlarged to the step with box 640, and only then is the
  // presentation entered.
  EXPECT_EQ(ops_.events[0], "move 0,0 980x736");
  EXPECT_EQ(ops_.events[1], "enter presentation");
  EXPECT_TRUE(Dlg().FullScreen);
  // The presentation is in front; the window stays hidden, so it cannot cover it.
  EXPECT_TRUE(ops_.presentationOn);
  EXPECT_TRUE(ops_.hidden);
  EXPECT_EQ(Dlg().PreviewBox, 640);
  EXPECT_EQ(ops_.shown[Ctl::Preview], (WinSize{640, 480}));
  const WinRect p = ops_.ControlScreenRect(Ctl::Preview);
  // The preview has to be centred on (320, 240), the middle of a 640 x 480 area at the screen's
  // origin.
  EXPECT_EQ((p.left + p.right) / 2, 320);
  EXPECT_EQ((p.top + p.bottom) / 2, 240);

  // Zoom does nothing; the exit button only leaves; close-all keeps the mode.
  const WinRect full = ops_.window;
  Dlg().OnCommand(Cmd::ZoomOut);
  EXPECT_EQ(ops_.window, full);
  EXPECT_TRUE(ops_.beeps.empty());
  // In full screen this button leaves the mode and doesn't end the program, which the missing end
  // result shows.
  Dlg().OnControlClicked(Ctl::Exit);
  EXPECT_FALSE(Dlg().FullScreen);
  EXPECT_FALSE(ops_.ended.has_value());
  // The rectangle from before the enlargement returns, and with it the box of 320.
  EXPECT_EQ(ops_.window, saved);
  EXPECT_FALSE(ops_.hidden);
  EXPECT_FALSE(ops_.presentationOn);
  EXPECT_EQ(Dlg().PreviewBox, 320);

  // 0x20 is the space key, bound to the same toggle.
  const int space = AcceleratorCommand(AcceleratorDef::Key, 0x20);
  Dlg().OnCommand(space);
  ASSERT_TRUE(Dlg().FullScreen);
  Dlg().OnCommand(Cmd::CloseAll);
  EXPECT_TRUE(Dlg().FullScreen);
  Dlg().OnCommand(space);  // still available without a picture
  EXPECT_FALSE(Dlg().FullScreen);
  Dlg().OnCommand(space);  // and without a picture not entered again
  EXPECT_FALSE(Dlg().FullScreen);
}

TEST_F(ControllerTest, AnUprightPictureInFullScreenGetsTheSmallerBox) {
  Start();
  ASSERT_EQ(Dlg().PreviewBox, 640);
  Open({Picture("tall.jpg", 600, 800)});
  Dlg().Config.Clip = true;
  Dlg().FitPreview();
  Dlg().RenderPreview();
  EXPECT_EQ(ops_.shown[Ctl::Preview], (WinSize{480, 640}));
  Dlg().OnPreviewDoubleClicked();
  ASSERT_TRUE(Dlg().FullScreen);
  EXPECT_EQ(Dlg().PreviewWidth, 360);
  // The box of 640 shrinks to 480, into which the upright frame fits as 360 x 480, the full height
  // of the area.
  EXPECT_EQ(Dlg().PreviewHeight, 480);
  EXPECT_EQ(ops_.shown[Ctl::Preview], (WinSize{360, 480}));
  Dlg().OnControlClicked(Ctl::SaveButton);  // leaves, does not save
  EXPECT_FALSE(Dlg().FullScreen);
  EXPECT_TRUE(ops_.saveCalls.empty());
  // Back in the window the full box applies again, so the preview must have been fitted and
  // rendered anew.
  EXPECT_EQ(ops_.shown[Ctl::Preview], (WinSize{480, 640}));
}

TEST_F(ControllerTest, ARefusedFullScreenLeavesTheWindowWindowed) {
  Start();
  Open({Picture("a.jpg", 320, 240)});
  ops_.refuseFullScreen = true;
  Dlg().OnCommand(Cmd::FullScreen);
  EXPECT_FALSE(Dlg().FullScreen);
  EXPECT_FALSE(ops_.presentationOn);
  EXPECT_FALSE(ops_.hidden);
  // The refusal shows up after the attempt to enter, so the controller has to undo it and bring
  // back the window.
  EXPECT_EQ(ops_.events.back(), "leave presentation");
}

// Environment dialog -------------------------------------------------------------------------------

// A panel chosen in the dialog: the preview and full screen show only the panel's inks as it
// shows them, and
// the JPEG default gives way to PNG, which keeps the inks exact.
TEST_F(ControllerTest, EnvironmentPanelShowsTheShownInks) {
  Start();
  Open({Picture("a.jpg", 800, 600)});
  ops_.recordPreviewColours = true;
  ConfigValues values = Answer(1, 0, false, false, 5);
  values.panel = "bwr";
  values.panelDither = 3;
  ops_.configAnswers.push_back(values);
  Dlg().OnCommand(Cmd::Environment);
  EXPECT_EQ(Dlg().Config.Panel, "bwr");
  EXPECT_EQ(Dlg().Config.PanelDither, 3);
  EXPECT_EQ(Dlg().Config.SaveExt, ".png");
  EXPECT_EQ(ops_.previewColours, (std::set<uint32_t>{0x020202, 0xBEC8C8, 0x871300}));
  Dlg().OnCommand(Cmd::FullScreen);
  ASSERT_TRUE(Dlg().FullScreen);
  EXPECT_EQ(ops_.presentedColours, (std::set<uint32_t>{0x020202, 0xBEC8C8, 0x871300}));
  Dlg().OnCommand(Cmd::FullScreen);
  ASSERT_FALSE(Dlg().FullScreen);
  // And the next opening shows the panel chosen; none gives the picture its colours back.
  ops_.configAnswers.push_back(Answer(1, 0, false, false, 5));
  Dlg().OnCommand(Cmd::Environment);
  EXPECT_EQ(ops_.configShown.back().panel, "bwr");
  EXPECT_EQ(ops_.configShown.back().panelDither, 3);
  EXPECT_TRUE(Dlg().Config.Panel.empty());
  EXPECT_GT(ops_.previewColours.size(), 3u);
}

// Saving with a panel writes the panel's picture: a palette PNG of the written colours, and with
// ".bin" typed the packed raw file, two dots a byte.
TEST_F(ControllerTest, SaveWithAPanelWritesThePanelsFiles) {
  Start();
  const fs::path out = dir_ / "out";
  fs::create_directories(out);
  Open({Picture("a.png", 320, 240)});
  Dlg().Config.Panel = "spectra6";
  Dlg().Config.SaveExt = ".png";
  ops_.saveAnswers.push_back(WidgetOps::SaveChoice{(out / "a").string(), EntryOf(".png")});
  Dlg().OnCommand(Cmd::Save);
  CImageEx written;
  ASSERT_TRUE(written.Load((out / "a.png").string()));
  EXPECT_EQ(written.GetBPP(), 8);
  written.Ensure32Bit();
  const std::set<uint32_t> inks{0x000000, 0xFFFFFF, 0xFFFF00, 0xFF0000, 0x0000FF, 0x00FF00};
  for (int y = 0; y < written.GetHeight(); ++y)
    for (int x = 0; x < written.GetWidth(); ++x) ASSERT_EQ(inks.count(written.Row32(y)[x] & 0xFFFFFF), 1u);
  ops_.saveAnswers.push_back(WidgetOps::SaveChoice{(out / "a.bin").string(), EntryOf(".png")});
  Dlg().OnCommand(Cmd::SaveAs);
  ASSERT_TRUE(fs::exists(out / "a.bin"));
  EXPECT_EQ(fs::file_size(out / "a.bin"), static_cast<uintmax_t>(written.GetWidth() / 2 * written.GetHeight()));
}

TEST_F(ControllerTest, EnvironmentDialogOpensWithTheSettingsAndAppliesSizes) {
  Start();
  Open({Picture("a.jpg", 800, 600)});
  ASSERT_EQ(Dlg().WorkSize, 640);
  ASSERT_EQ(Dlg().PictureWidth, 640);
  ops_.configAnswers.push_back(Answer(1, 0, false, false, 1));  // 1024 x 600
  Dlg().OnCommand(Cmd::Environment);
  ASSERT_EQ(ops_.configShown.size(), 1u);
  EXPECT_EQ(ops_.configShown[0].sizeSelection, 5);
  EXPECT_EQ(ops_.configShown[0].fitChoice, 1);
  EXPECT_EQ(ops_.configShown[0].colour, 0);
  // Reloaded at 800 without a transition, but with the pause.
  EXPECT_EQ(Dlg().WorkSize, 800);
  EXPECT_EQ(Dlg().PictureWidth, 800);
  EXPECT_EQ(ops_.transitionFades.size(), 1u);
  EXPECT_EQ(ops_.pauses.size(), 2u);
  EXPECT_EQ(Dlg().Config.Width, 1024);
  EXPECT_EQ(Dlg().Config.Height, 600);

  // 800 x 480 keeps the working size: only a new render.
  const int renders = ops_.previewShows;
  ops_.configAnswers.push_back(Answer(0, 0, false, false, 3));
  Dlg().OnCommand(Cmd::Environment);
  EXPECT_EQ(ops_.configShown[1].sizeSelection, 1);
  EXPECT_EQ(Dlg().WorkSize, 800);
  EXPECT_EQ(ops_.pauses.size(), 2u);
  EXPECT_EQ(ops_.previewShows, renders + 1);
  EXPECT_TRUE(Dlg().Config.Clip);

  // No size selected keeps the current one.
  ops_.configAnswers.push_back(Answer(1, 0, false, false, -1));
  Dlg().OnCommand(Cmd::Environment);
  EXPECT_EQ(Dlg().Config.Width, 800);
  EXPECT_EQ(Dlg().Config.Height, 480);
  EXPECT_FALSE(Dlg().Config.Clip);
}

TEST_F(ControllerTest, TheRenderingChoiceSwitchesTheLooksAndIsStored) {
  // A file of a program that knew only the vivid option: the rendering follows it.
  Store("Vivid", 1);
  Start();
  EXPECT_EQ(Dlg().Config.Rendering, 1);
  Open({Picture("a.jpg", 320, 240)});
  Dlg().OnCommand(Cmd::Look3);
  ASSERT_EQ(Dlg().Engine->CacheHead.Next->LookTag, 3);
  EXPECT_EQ(Dlg().Engine->CacheHead.Next->RenderingTag, 1);

  const int renders = ops_.previewShows;
  ops_.configAnswers.push_back(Answer(1, 0, false, false, 5, 0));
  Dlg().OnCommand(Cmd::Environment);
  ASSERT_EQ(ops_.configShown.size(), 1u);
  EXPECT_EQ(ops_.configShown[0].rendering, 1);
  EXPECT_EQ(Dlg().Config.Rendering, 0);
  EXPECT_EQ(ops_.previewShows, renders + 1);
  EXPECT_EQ(Dlg().Engine->CacheHead.Next->LookTag, 3);
  EXPECT_EQ(Dlg().Engine->CacheHead.Next->RenderingTag, 0);

  ops_.configAnswers.push_back(Answer(1, 0, false, false, 5, 2));
  Dlg().OnCommand(Cmd::Environment);
  EXPECT_EQ(Dlg().Config.Rendering, 2);
  EXPECT_EQ(Dlg().Engine->CacheHead.Next->RenderingTag, 2);
  ops_.configAnswers.push_back(Answer(1, 0, false, false, 5, 1));
  Dlg().OnCommand(Cmd::Environment);
  EXPECT_EQ(Dlg().Engine->CacheHead.Next->RenderingTag, 1);
  ops_.configAnswers.push_back(Answer(1, 0, false, false, 5, 2));
  Dlg().OnCommand(Cmd::Environment);
  Dlg().OnCommand(Cmd::Exit);
  // Stored as such, and Vivid off for programs that know only that.
  IniSettingsBackend stored(iniPath_);
  EXPECT_EQ(stored.ReadInt("1.0", "Rendering", -1), 2);
  EXPECT_EQ(stored.ReadInt("1.0", "Vivid", -1), 0);
}

TEST_F(ControllerTest, LargerAndOwnFrameSizesPreviewFastAndSaveAtTheirResolution) {
  Start();
  Open({Picture("a.jpg", 2400, 1600)});
  ConfigValues own = Answer(1, 0, false, false, kOfferedFrameSizeCount);
  own.customWidth = 900;  // typed in portrait order
  own.customHeight = 1600;
  ops_.configAnswers.push_back(own);
  Dlg().OnCommand(Cmd::Environment);
  EXPECT_EQ(Dlg().Config.Width, 1600);
  EXPECT_EQ(Dlg().Config.Height, 900);
  // The preview keeps the fast working copy.
  EXPECT_EQ(Dlg().WorkSize, 800);
  EXPECT_EQ(Dlg().PictureWidth, 800);
  EXPECT_EQ(Dlg().Engine->LargeCopy, nullptr);

  const std::string out = (dir_ / "large.png").string();
  ASSERT_TRUE(Dlg().WritePicture(out));
  CImageEx saved;
  ASSERT_TRUE(saved.Load(out));
  EXPECT_EQ(saved.GetWidth(), 1600);
  EXPECT_EQ(saved.GetHeight(), 900);
  ASSERT_NE(Dlg().Engine->LargeCopy, nullptr);
  EXPECT_EQ(Dlg().Engine->LargeCopy->WorkWidth, 1600);
  // A second save renders from the kept copy.
  const CVelloraImg* kept = Dlg().Engine->LargeCopy.get();
  ASSERT_TRUE(Dlg().WritePicture(out));
  EXPECT_EQ(Dlg().Engine->LargeCopy.get(), kept);

  // The own size is shown as the dialog's own entry; a listed large panel replaces it.
  ops_.configAnswers.push_back(Answer(0, 0, false, false, 13));  // 1920 x 1080
  Dlg().OnCommand(Cmd::Environment);
  EXPECT_EQ(ops_.configShown[1].sizeSelection, kOfferedFrameSizeCount);
  EXPECT_EQ(ops_.configShown[1].customWidth, 1600);
  EXPECT_EQ(ops_.configShown[1].customHeight, 900);
  EXPECT_EQ(Dlg().Config.Width, 1920);
  EXPECT_EQ(Dlg().Config.Height, 1080);
  EXPECT_EQ(Dlg().WorkSize, 800);

  // An own size out of range is not taken.
  ConfigValues wrong = Answer(0, 0, false, false, kOfferedFrameSizeCount);
  wrong.customWidth = 9000;
  ops_.configAnswers.push_back(wrong);
  Dlg().OnCommand(Cmd::Environment);
  EXPECT_EQ(ops_.configShown[2].sizeSelection, 13);
  EXPECT_EQ(Dlg().Config.Width, 1920);
}

TEST_F(ControllerTest, ASquareFrameGivesSquarePreviewsWhenCropping) {
  Start();
  const std::string wide = Picture("wide.jpg", 800, 600), tall = Picture("tall.jpg", 600, 800);
  Open({wide, tall});
  ops_.configAnswers.push_back(Answer(0, 0, false, false, 9));  // 128 x 128, crop
  Dlg().OnCommand(Cmd::Environment);
  for (int step = 0; step < 2; ++step) {
    EXPECT_EQ(Dlg().PreviewWidth, Dlg().PreviewHeight);
    EXPECT_EQ(ops_.shown[Ctl::Preview], (WinSize{Dlg().PreviewBox, Dlg().PreviewBox}));
    Dlg().OnCommand(Cmd::NextPicture);
  }
}

TEST_F(ControllerTest, TheMemoBoxColourChangesOnlyWithTheColour) {
  Start();
  Dlg().Config.MemoFill = true;
  Dlg().Engine->Overlays.MemoBoxColour = 12345;
  ops_.configAnswers.push_back(Answer(1, 0, true, true, 5));  // only the checks changed
  Dlg().OnCommand(Cmd::Environment);
  EXPECT_EQ(Dlg().Engine->Overlays.MemoBoxColour, 12345);
  EXPECT_TRUE(Dlg().Config.Display);
  EXPECT_TRUE(Dlg().Config.Transparent);
  ops_.configAnswers.push_back(Answer(1, 0x00123456, true, true, 5));
  Dlg().OnCommand(Cmd::Environment);
  EXPECT_EQ(Dlg().Config.Color, 0x00123456);
  EXPECT_EQ(Dlg().Engine->Overlays.MemoBoxColour, 0x00563412);
}

// Text and memo ------------------------------------------------------------------------------------

TEST_F(ControllerTest, TextAndMemoDialogsStoreTheirValuesAndRender) {
  Start();
  Open({Picture("a.jpg", 320, 240)});
  TextValues text;
  text.text = "Hello";
  text.face = "IPAGothic";
  text.size = -30;
  text.colour = 0x0000FF;
  text.show = true;
  text.place = 4;
  text.alignment = 2;
  ops_.textAnswers.push_back(text);
  int renders = ops_.previewShows;
  Dlg().OnCommand(Cmd::Text);
  EXPECT_EQ(Dlg().Config.TextString, "Hello");
  EXPECT_EQ(Dlg().Config.TextPosition, 4);
  EXPECT_EQ(Dlg().Config.TextAlign, 2);
  EXPECT_TRUE(Dlg().Config.TextVisible);
  // The mask is built as soon as the dialog is accepted, so the single render after it already has
  // the text.
  EXPECT_FALSE(Dlg().Engine->Overlays.TextMask.IsNull());
  EXPECT_EQ(ops_.previewShows, renders + 1);

  MemoValues memo;
  memo.text = "2024";
  memo.face = "IPAGothic";
  memo.show = true;
  memo.fill = true;
  memo.position = 1;
  ops_.memoAnswers.push_back(memo);
  renders = ops_.previewShows;
  Dlg().OnCommand(Cmd::Memo);
  EXPECT_EQ(Dlg().Config.MemoString, "2024");
  EXPECT_TRUE(Dlg().Config.MemoFill);
  EXPECT_FALSE(Dlg().Engine->Overlays.MemoMask.IsNull());
  EXPECT_EQ(ops_.previewShows, renders + 1);

  // Cancel changes nothing.
  Dlg().OnCommand(Cmd::Memo);
  // No further answer was queued for this call, which counts as cancel: text and render count stay
  // as they were.
  EXPECT_EQ(Dlg().Config.MemoString, "2024");
  EXPECT_EQ(ops_.previewShows, renders + 1);
}

// The defaults (black memo, black background) with the box on: the memo shows in white.
TEST_F(ControllerTest, AFilledMemoInItsBoxColourShowsInTheContrastingColour) {
  Start();
  Open({Picture("a.jpg", 320, 240)});
  MemoValues memo;
  memo.text = "MMMM";
  memo.face = "IPAGothic";
  memo.show = true;
  memo.fill = true;
  ops_.memoAnswers.push_back(memo);
  Dlg().OnCommand(Cmd::Memo);
  const CImageEx* shown = Dlg().Engine->Render({0, {0}, 0, 320, 240, 0, 0});
  ASSERT_NE(shown, nullptr);
  const int mw = Dlg().Engine->Overlays.MemoMask.GetWidth(), mh = Dlg().Engine->Overlays.MemoMask.GetHeight();
  int white = 0, black = 0;
  for (int y = 240 - mh; y < 240; ++y)
    for (int x = 320 - mw; x < 320; ++x) {
      const uint32_t p = shown->Row32(y)[x] | 0xFF000000u;
      white += p == 0xFFFFFFFFu;
      black += p == 0xFF000000u;
    }
  EXPECT_GT(white, 40);
  EXPECT_GT(black, white);  // the box stays black around the letters
}


// Defects found in use ---------------------------------------------------------------------------

TEST_F(ControllerTest, ARefusedPictureIsNamedWithItsReasonBesidesTheBeep) {
  struct Case {
    const char* name;
    // Builds the bad file under the case's path; a function per case, since each is broken in its
    // own way.
    std::function<void(const std::string&)> make;
    const char* reason;
  } cases[] = {
      {"a-words.jpg", [](const std::string& p) { std::ofstream(p) << "not a picture at all"; }, "形式が不明"},
      {"a-tiny.png", [this](const std::string& p) { fs::rename(Picture("made.png", 16, 16), p); }, "小さすぎます"},
      {"a-cut.png",
       [this](const std::string& p) {
         const std::string whole = ReadAll(Picture("whole.png", 200, 150));
         // The first 60 bytes still hold the PNG signature and header, so the format is recognised
         // while the image data is cut off. That leads to the reason for damage and not to the one
         // for an unknown format.
         std::ofstream(p, std::ios::binary) << whole.substr(0, 60);
       },
       "壊れています"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ops_ = FakeWidgetOps();
    Start();
    const std::string path = (dir_ / c.name).string();
    c.make(path);
    const std::string good = Picture("z-good.jpg", 320, 240);
    Open({path, good});
    // One notice for the bad file and none for the good one behind it, which is shown instead.
    ASSERT_EQ(ops_.notices.size(), 1u);
    EXPECT_EQ(ops_.notices[0], std::string("読み込めません: ") + c.name + "（" + c.reason + "）");
    EXPECT_EQ(ops_.beeps, std::vector<BeepKind>{BeepKind::Error});
    EXPECT_EQ(Dlg().Files->Count(), 1);
    fs::remove(path);
    fs::remove(good);
  }
  // A file that vanished after it was listed cannot be read at all.
  ops_ = FakeWidgetOps();
  Start();
  const std::string gone = Picture("gone.jpg", 320, 240);
  Open({gone, Picture("stays.jpg", 320, 240)});
  Dlg().OnControlClicked(Ctl::NextPicture);  // stays.jpg
  // Deleted while it is in the list but not shown; the next step wraps round to it and finds no
  // file.
  fs::remove(gone);
  ops_.notices.clear();
  Dlg().OnControlClicked(Ctl::NextPicture);
  ASSERT_EQ(ops_.notices.size(), 1u);
  EXPECT_EQ(ops_.notices[0], "読み込めません: gone.jpg（読み取れません）");
}

TEST_F(ControllerTest, CommandLinePathsThatAddNothingBeepAsADropDoes) {
  struct Case {
    std::vector<std::string> paths;
    size_t beeps;
  } cases[] = {
      {{}, 0},
      {{"/nonexistent/folder/notes.txt"}, 1},
  };
  for (const Case& c : cases) {
    ops_ = FakeWidgetOps();
    Start();
    // Nothing on the command line is a normal start and stays silent, whereas paths that yield no
    // picture get the information beep.
    Dlg().OpenPaths(c.paths);
    EXPECT_EQ(ops_.beeps.size(), c.beeps) << c.paths.size();
    if (c.beeps) {
      EXPECT_EQ(ops_.beeps[0], BeepKind::Information);
    }
    // A drop always brings paths, so the empty case is replaced by a missing file; either way
    // exactly one beep is added.
    Dlg().OnDrop(c.paths.empty() ? std::vector<std::string>{"/nonexistent/y.txt"} : c.paths);
    EXPECT_EQ(ops_.beeps.size(), c.beeps + 1);
  }
}

TEST_F(ControllerTest, RandomOrderIndexesLargeListsIn64Bits) {
  struct Case {
    int count;
    // 65538 * 32767 is 2147483646, the last product that fits a 32-bit int; one entry more gives
    // 2147516413 and would overflow. Divided by 32768 these give 65535 and 65536.
    int expected;  // index for the draw 32767
  } cases[] = {{65538, 65535}, {65539, 65536}, {100000, 99996}};
  const std::string path = Picture("a.jpg", 320, 240);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    ops_ = FakeWidgetOps();
    Start();
    Open({path});
    // The same file many times over: the list holds paths, and this rule counts only entries.
    Dlg().Files->Pictures.assign(static_cast<size_t>(c.count), path);
    Dlg().Files->Current = 0;
    ops_.slideAnswers.push_back(SlideValues{1, true, 5});
    Dlg().OnCommand(Cmd::Slideshow);
    for (;;) {
      CRandom probe = random_;
      if (probe.Next() == 32767) break;
      random_.Next();
    }
    Dlg().OnTimer();
    EXPECT_EQ(Dlg().Files->Current, c.expected);
    EXPECT_EQ(Dlg().Files->Count(), c.count);
    // The drawn entry must also load, which shows that the index was valid for the list.
    EXPECT_TRUE(Dlg().PictureLoaded());
  }
}

TEST_F(ControllerTest, TheSlideshowPausesWhileAModalDialogIsOpen) {
  struct Case {
    const char* what;
    bool existing;  // a file of the chosen name exists: the overwrite question comes
  } cases[] = {{"save dialog", false}, {"overwrite question", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ops_ = FakeWidgetOps();
    const fs::path folder = dir_ / c.what;
    Start();
    const std::string a = Picture("a.jpg", 320, 240, folder), b = Picture("b.jpg", 320, 240, folder);
    Open({a, b});
    ASSERT_EQ(Dlg().BaseName, "a");
    ops_.slideAnswers.push_back(SlideValues{1, false, 5});
    Dlg().OnCommand(Cmd::Slideshow);
    const fs::path target = folder / "out" / "shown.png";
    fs::create_directories(target.parent_path());
    if (c.existing) std::ofstream(target) << "old";
    ops_.saveAnswers.push_back(WidgetOps::SaveChoice{target.string(), 1});
    ops_.answers.push_back(true);
    // A tick falls due while the dialog is open, and the timer must be stopped meanwhile.
    std::vector<bool> running;
    ops_.onModal = [this, &running] {
      // Recorded now and checked later, because each open dialog calls this: the save dialog and,
      // where the file exists, the overwrite question.
      running.push_back(ops_.timerRunning);
      // A tick already under way when the timer stops can still arrive; it must not change the
      // picture that is about to be saved.
      Dlg().OnTimer();
    };
    Dlg().OnCommand(Cmd::SaveAs);
    ops_.onModal = nullptr;
    EXPECT_EQ(Dlg().Files->Current, 0);
    EXPECT_EQ(Dlg().BaseName, "a");
    ASSERT_FALSE(running.empty());
    for (bool on : running) EXPECT_FALSE(on);
    // The slideshow goes on afterwards with a full interval.
    EXPECT_TRUE(ops_.timerRunning);
    EXPECT_EQ(ops_.timerPeriod, 5000);
    // The tick during the dialog is dropped and not made up for, so the picture doesn't change the
    // moment the dialog closes.
    EXPECT_EQ(ops_.postedSteps, 0);
    // The file written is picture a, as shown when Save As was chosen.
    QImage written(QString::fromStdString(target.string()));
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(ops_.questions.size(), c.existing ? 1u : 0u);
    Dlg().OnTimer();
    // The next regular tick moves on, so the slideshow was paused and not ended.
    EXPECT_EQ(Dlg().Files->Current, 1);
  }
}

// Full screen shows what the preview shows: the crop window at its place on the subject, and the
// blurred margins of fit mode around the picture.
TEST_F(ControllerTest, FullScreenShowsTheCropPlaceAndTheBlurredMarginsOfThePreview) {
  Start();
  // Detail only in the left quarter: the subject's crop window goes there, not to the centre.
  CImageEx image;
  ASSERT_TRUE(image.Create(32, 800, 300, false));
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 800; ++x)
      image.Row32(y)[x] = x < 200 && ((x / 3 + y / 3) & 1) ? 0xFF202020u : 0xFF909090u;
  const std::string wide = (dir_ / "wide.png").string();
  ASSERT_TRUE(image.Save(wide));
  const std::string square = Picture("square.jpg", 600, 600);
  Dlg().Config.SubjectCrop = true;
  Dlg().Config.BlurMargin = true;

  // Fit mode with blurred margins: the square picture inside the frame's 4:3 shape.
  Open({wide, square});
  ASSERT_NE(ops_.title.find("square.jpg"), std::string::npos);
  ASSERT_GT(Dlg().MarginWidth, Dlg().PreviewWidth);
  Dlg().OnCommand(Cmd::FullScreen);
  ASSERT_TRUE(Dlg().FullScreen);
  const double scale = static_cast<double>(ops_.presentedArea.width) / 640;
  EXPECT_EQ(ops_.presented.width, static_cast<int>(Dlg().MarginWidth * scale));
  EXPECT_EQ(ops_.presented.height, static_cast<int>(Dlg().MarginHeight * scale));
  EXPECT_EQ(ops_.shown[Ctl::Preview], (WinSize{Dlg().MarginWidth, Dlg().MarginHeight}));
  Dlg().OnCommand(Cmd::FullScreen);

  // Crop mode on the subject.
  Dlg().Config.Clip = true;
  Dlg().OnCommand(Cmd::NextPicture);
  ASSERT_NE(ops_.title.find("wide.png"), std::string::npos);
  ASSERT_GE(Dlg().CropX, 0);
  Dlg().OnCommand(Cmd::FullScreen);
  ASSERT_TRUE(Dlg().FullScreen);
  ASSERT_NE(ops_.presentedPicture, nullptr);
  const CImageEx& shown = *ops_.presentedPicture;
  ASSERT_FALSE(shown.IsNull());
  const int w = shown.GetWidth(), h = shown.GetHeight();
  auto differing = [&](const CImageEx* other) {
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) n += shown.Row32(y)[x] != other->Row32(y)[x];
    return n;
  };
  const CImageEx* placed =
      Dlg().Engine->Render({0, {Dlg().Config.Level}, 0, w, h, Dlg().CropWidth, Dlg().CropHeight, Dlg().CropX, Dlg().CropY});
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(differing(placed), 0);
  const CImageEx* centred = Dlg().Engine->Render({0, {Dlg().Config.Level}, 0, w, h, Dlg().CropWidth, Dlg().CropHeight});
  EXPECT_GT(differing(centred), w * h / 10);
}

TEST_F(ControllerTest, FullScreenPresentsThePreviewAtTheScreensResolution) {
  struct Case {
    WinSize screen;
    int pictureW, pictureH;
    // The area is the largest 4:3 one on the screen: 1280 x 1024 allows 1280 x 960, and 1920 x
    // 1080 allows 1440 x 1080. The picture scales with it, so the upright 360 x 480 becomes 360 *
    // 1024 / 640 = 576 by 768.
    WinSize area, picture;
  } cases[] = {
      {{1024, 768}, 800, 600, {1024, 768}, {1024, 768}},
      {{1280, 1024}, 800, 600, {1280, 960}, {1280, 960}},
      // Upright: the preview is 360 x 480 in the 640 x 480 area.
      {{1024, 768}, 600, 800, {1024, 768}, {576, 768}},
      {{1920, 1080}, 800, 600, {1440, 1080}, {1440, 1080}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.screen.width << "x" << c.screen.height << " " << c.pictureW);
    ops_ = FakeWidgetOps();
    ops_.screen = c.screen;
    Start();
    Dlg().Config.Clip = true;
    Open({Picture("p.jpg", c.pictureW, c.pictureH)});
    Dlg().OnCommand(Cmd::FullScreen);
    ASSERT_TRUE(Dlg().FullScreen);
    EXPECT_TRUE(ops_.hidden);
    EXPECT_EQ(ops_.presentedArea, c.area);
    EXPECT_EQ(ops_.presented, c.picture);
    EXPECT_EQ(ops_.presentedBackground, -1);
    // A look change shows at once in the presentation too.
    ops_.presented = {};
    Dlg().OnCommand(Cmd::Look1);
    EXPECT_EQ(ops_.presented, c.picture);
    Dlg().OnCommand(Cmd::FullScreen);
    EXPECT_FALSE(ops_.hidden);
  }
}

}  // namespace
