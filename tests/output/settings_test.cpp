// Tests of the settings record: defaults, the INI round trip, range repair and window packing.
#include "output/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "output/save_params.h"
#include "platform/settings_backend.h"
#include "fixtures/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The fixture gives each test its own temporary folder. A test writes INI text there, lets an
// IniSettingsBackend read or store it, and then checks the Settings record or the raw file.
// Backends mostly sit in an inner block, so they are destroyed before the file is looked at or
// opened again.
class SettingsFileTest : public ::testing::Test {
 protected:
  // Only builds the path and creates nothing, so a test can check that a file never came into
  // being.
  std::string PathOf(const char* name) const { return (dir_ / name).string(); }
  // The temporary stream is closed at the end of the statement, so the whole text is on disk
  // before a store opens the file. Binary mode keeps line ends as given, which the byte for byte
  // comparison needs.
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  // A file that can't be opened reads as an empty string, which then shows up as missing keys.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The key=value lines of the [1.0] group; any other group or line shape fails the test.
  static std::map<std::string, std::string> GroupOf(const std::string& text) {
    std::map<std::string, std::string> keys;
    std::istringstream in(text);
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line)) {
      if (line.empty()) continue;
      if (line.front() == '[') {
        // Only EXPECT macros are used in this helper: ASSERT needs a function returning void.
        // After a wrong group the scan goes on, and each of its lines fails as well.
        inGroup = line == "[1.0]";
        EXPECT_TRUE(inGroup) << line;
        continue;
      }
      // Splits at the first '=', so a value may hold more of them. Values stay as they stand in
      // the file, with no quotes or escapes undone, which is why the tests compare only plain ones
      // through this map.
      const size_t eq = line.find('=');
      EXPECT_TRUE(inGroup && eq != std::string::npos) << line;
      if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
  }

  // Must stay declared before dir_: members are initialised in declaration order, and dir_ takes
  // its path from this one.
  TempDir temp_;
  const fs::path dir_{temp_.Path()};
};

TEST_F(SettingsFileTest, EmptyStoreLeavesDefaultsAndWritesNothing) {
  const std::string path = PathOf("none.ini");
  Settings s;
  {
    // The store is gone before the file check below, so a write during its destruction would be
    // noticed too.
    IniSettingsBackend store(path);
    LoadSettings(s, store);
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(s.SaveDir, "");
  EXPECT_EQ(s.SaveExt, ".jpg");
  EXPECT_EQ(s.Width, 640);
  EXPECT_EQ(s.Height, 480);
  EXPECT_EQ(s.Mode, 1);
  EXPECT_EQ(s.Interval, 10);
  EXPECT_EQ(s.MemoFont, "ＭＳ Ｐゴシック");
  // Font sizes are negative in the record and positive in the file: -21 here corresponds to a
  // stored 21.
  EXPECT_EQ(s.MemoSize, -21);
  EXPECT_EQ(s.MemoPosition, 2);
  EXPECT_EQ(s.TextFont, "ＭＳ 明朝");
  EXPECT_EQ(s.TextSize, -27);
  EXPECT_EQ(s.TextPosition, 8);
  EXPECT_EQ(s.Level, 1);
  EXPECT_EQ(s.Border, 0);
  EXPECT_EQ(s.XY, -1);
  EXPECT_EQ(s.WH, -1);
  EXPECT_FALSE(s.Clip || s.Display || s.Transparent || s.Switch || s.MemoFill || s.MemoVisible || s.TextVisible ||
               s.Vivid);
  EXPECT_EQ(s.Rendering, 0);
}

// Rendering: absent in older files, where it follows Vivid (itself absent in the oldest); stored
// beside Vivid, which says vivid only for the vivid rendering; out of range back to specified.
TEST_F(SettingsFileTest, TheRenderingFollowsVividInOlderFilesAndIsStoredBesideIt) {
  struct Case {
    const char* file;
    int rendering;
  } cases[] = {
      {"[1.0]\nLevel=2\nClip=1\nWidth=800\nHeight=600\nXY=-1\nWH=-1\n", 0},  // the 29 keys of old
      {"[1.0]\nLevel=2\nVivid=1\n", 1},
      {"[1.0]\nLevel=2\nVivid=0\n", 0},
      {"[1.0]\nLevel=2\nVivid=1\nRendering=2\n", 2},
      {"[1.0]\nLevel=2\nVivid=1\nRendering=0\n", 0},
      {"[1.0]\nLevel=2\nRendering=7\n", 0},
  };
  int file = 0;
  for (const Case& c : cases) {
    // One file each: the store may keep a file it read in the same second.
    const std::string in = PathOf(("in" + std::to_string(file++) + ".ini").c_str());
    Write(in, c.file);
    Settings s;
    {
      IniSettingsBackend store(in);
      LoadSettings(s, store);
    }
    // Level=2 differs from the default 1, so this proves the file was read. Without it the cases
    // expecting rendering 0 would also pass on an unread file.
    EXPECT_EQ(s.Level, 2) << c.file;
    EXPECT_EQ(s.Rendering, c.rendering) << c.file;
  }
  for (int rendering = 0; rendering < 3; ++rendering) {
    Settings s;
    s.Rendering = rendering;
    const std::string out = PathOf(("rendering" + std::to_string(rendering) + ".ini").c_str());
    {
      IniSettingsBackend store(out);
      EXPECT_TRUE(SaveSettings(s, store));
    }
    EXPECT_EQ(GroupOf(Read(out)).at("Rendering"), std::to_string(rendering));
    // Rendering 2 is stored with Vivid=0, so a reader that knows only Vivid sees it as not vivid.
    // A missing key makes at() throw, which fails the test.
    EXPECT_EQ(GroupOf(Read(out)).at("Vivid"), rendering == 1 ? "1" : "0");
    Settings back;
    {
      IniSettingsBackend store(out);
      LoadSettings(back, store);
    }
    EXPECT_EQ(back.Rendering, rendering);
  }
}

TEST_F(SettingsFileTest, RoundTripThroughTheIniFile) {
  const std::string in = PathOf("in.ini");
  Write(in,
        "[1.0]\nMemoSize=30\nClip=5\nInterval=0\nLevel=99\nBorder=-3\nWidth=800\nHeight=600\n"
        "SaveExt=.png\nXY=abc\nMemoFont=IPAGothic\n");
  Settings s;
  {
    IniSettingsBackend store(in);
    // XY=abc is still a well-formed line: the store loads cleanly, and the bad number matters only
    // when the value is asked for.
    ASSERT_TRUE(store.LoadedCleanly());
    LoadSettings(s, store);
  }
  EXPECT_EQ(s.MemoSize, -30);
  EXPECT_TRUE(s.Clip);
  EXPECT_EQ(s.Interval, 5);
  EXPECT_EQ(s.Level, 2);
  EXPECT_EQ(s.Border, 0);
  EXPECT_EQ(s.Width, 800);
  EXPECT_EQ(s.Height, 600);
  EXPECT_EQ(s.SaveExt, ".png");
  EXPECT_EQ(s.XY, -1);  // not a number: the default stays
  // TextSize is not in the file, so the default survives unnegated.
  EXPECT_EQ(s.TextSize, -27);

  // These two texts gather what an INI format may treat specially: a line break, comma, quotes,
  // percent sign, semicolon, equals sign and backslash, beside multi-byte characters.
  s.MemoString = "一行目\n二行目, \"引用\" 100%";
  s.TextString = "@start;x=1\\y";
  s.MemoVisible = true;
  const std::string out = PathOf("out.ini");
  {
    IniSettingsBackend store(out);
    EXPECT_TRUE(SaveSettings(s, store));
  }
  const auto keys = GroupOf(Read(out));
  // With equal counts and each table key found below, the file holds exactly the keys of
  // kSettingsFields.
  ASSERT_EQ(keys.size(), kSettingsFields.size());
  for (const SettingField& f : kSettingsFields) EXPECT_EQ(keys.count(f.key), 1u) << f.key;
  EXPECT_EQ(keys.at("MemoSize"), "30");
  EXPECT_EQ(keys.at("TextSize"), "27");
  // The 5 read from the first file became a plain true, so it is written back as 1.
  EXPECT_EQ(keys.at("Clip"), "1");
  EXPECT_EQ(keys.at("Interval"), "5");
  EXPECT_EQ(keys.at("TextFont"), "ＭＳ 明朝");  // UTF-8, readable in the file

  Settings back;
  {
    IniSettingsBackend store(out);
    LoadSettings(back, store);
  }
  EXPECT_EQ(back.MemoString, s.MemoString);
  EXPECT_EQ(back.TextString, s.TextString);
  EXPECT_EQ(back.MemoSize, -30);
  EXPECT_TRUE(back.Clip);
  // MemoVisible was set to true before saving, yet loading gives false: this flag does not survive
  // the round trip, unlike Clip above.
  EXPECT_FALSE(back.MemoVisible);
}

// A damaged line costs only itself, wherever it stands: every other value is read, loading leaves
// the file as it was, and the next store writes a well-formed file with the values.
TEST_F(SettingsFileTest, ADamagedLineCostsOnlyItself) {
  // All three values differ from the defaults 1, 640 and 480, so a line lost along with the
  // damaged one shows up in the checks.
  const std::string values = "Level=2\nWidth=800\nHeight=600\n";
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"header without its bracket", "[1.0\n" + values},
      {"section line inside the group", "[1.0]\nLevel=2\n[broken\nWidth=800\nHeight=600\n"},
      {"section line before the group", "[broken\n[1.0]\n" + values},
      {"section line at the end", "[1.0]\n" + values + "[tail"},
      {"quote left open", "[1.0]\nMemoString=\"open\n" + values},
      {"backslash at the end", "[1.0]\nSaveDir=C:\\photos\\\n" + values},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = PathOf(("damaged" + std::to_string(n++) + ".ini").c_str());
    Write(path, c.text);
    Settings s;
    {
      IniSettingsBackend store(path);
      EXPECT_FALSE(store.LoadedCleanly()) << c.name;
      LoadSettings(s, store);
    }
    EXPECT_EQ(s.Level, 2) << c.name;
    EXPECT_EQ(s.Width, 800) << c.name;
    EXPECT_EQ(s.Height, 600) << c.name;
    // Where the damage is in the value itself, as with the open quote or the trailing backslash,
    // that value falls back to its empty default.
    EXPECT_EQ(s.MemoString, "") << c.name;
    EXPECT_EQ(s.SaveDir, "") << c.name;
    EXPECT_EQ(Read(path), c.text) << c.name;

    // Changed from 2 to 0 so that the last load can tell the newly written file from the damaged
    // one.
    s.Level = 0;
    {
      IniSettingsBackend store(path);
      EXPECT_TRUE(SaveSettings(s, store)) << c.name;
    }
    const auto keys = GroupOf(Read(path));
    EXPECT_EQ(keys.size(), kSettingsFields.size()) << c.name;
    Settings back;
    // No inner block is needed here, as nothing touches this file after the load.
    IniSettingsBackend store(path);
    EXPECT_TRUE(store.LoadedCleanly()) << c.name;
    LoadSettings(back, store);
    EXPECT_EQ(back.Level, 0) << c.name;
    EXPECT_EQ(back.Width, 800) << c.name;
  }
}

// A store in memory, for the range table.
class MapStore : public SettingsBackend {
 public:
  // Tests fill these maps directly. The group name is ignored, so a key stands for itself in
  // whichever group it is asked for.
  std::map<std::string, int32_t> ints;
  std::map<std::string, std::string> strings;
  int32_t ReadInt(const std::string&, const std::string& name, int32_t fallback) const override {
    const auto it = ints.find(name);
    return it == ints.end() ? fallback : it->second;
  }
  std::string ReadString(const std::string&, const std::string& name, const std::string& fallback) const override {
    const auto it = strings.find(name);
    return it == strings.end() ? fallback : it->second;
  }
  void WriteInt(const std::string&, const std::string& name, int32_t value) override { ints[name] = value; }
  // Strings are dropped because the tests using this store only load.
  void WriteString(const std::string&, const std::string&, const std::string&) override {}
  bool Flush() override { return true; }
};

// Out-of-range values go to the nearest valid one; a placement code outside 0-8 is placed like 0.
TEST(SettingsRanges, OutOfRangeValuesGoToTheNearestValidOne) {
  // The member pointer lets one loop check different fields. TextPosition 9 goes to 0, not to the
  // nearer 8, while Mode 3 goes to 2. For font heights the sign flips: 99999 loads as
  // -kMaxTextPixels and -99999 as kMaxTextPixels. INT32_MIN has no positive counterpart in 32 bits
  // and is expected at -kMaxTextPixels.
  struct Case {
    const char* key;
    int32_t stored;
    int32_t loaded;
    int32_t Settings::*field;
  } cases[] = {
      {"Interval", 0, 5, &Settings::Interval},       {"Interval", 3601, 3600, &Settings::Interval},
      {"Interval", 5, 5, &Settings::Interval},       {"Level", 99, 2, &Settings::Level},
      {"Level", -1, 0, &Settings::Level},            {"Border", 5, 4, &Settings::Border},
      {"Mode", 3, 2, &Settings::Mode},               {"MemoPosition", -7, 0, &Settings::MemoPosition},
      {"TextAlign", 3, 2, &Settings::TextAlign},     {"TextPosition", 9, 0, &Settings::TextPosition},
      {"TextPosition", 0, 0, &Settings::TextPosition}, {"TextPosition", 8, 8, &Settings::TextPosition},
      {"TextPosition", -1, 0, &Settings::TextPosition}, {"TextPosition", INT32_MAX, 0, &Settings::TextPosition},
      {"Color", -5, -5, &Settings::Color},
      // Font heights are stored negated and held to what the text drawing can draw.
      {"MemoSize", INT32_MIN, -kMaxTextPixels, &Settings::MemoSize},
      {"MemoSize", INT32_MAX, -kMaxTextPixels, &Settings::MemoSize},
      {"TextSize", 99999, -kMaxTextPixels, &Settings::TextSize},
      {"TextSize", -99999, kMaxTextPixels, &Settings::TextSize},
      {"TextSize", 4096, -4096, &Settings::TextSize},
      {"MemoSize", 30, -30, &Settings::MemoSize},
      {"MemoSize", 0, 0, &Settings::MemoSize},
  };
  // A fresh store and record for each case, so the one stored key is the only influence on the
  // result.
  for (const Case& c : cases) {
    MapStore store;
    store.ints[c.key] = c.stored;
    Settings s;
    LoadSettings(s, store);
    EXPECT_EQ(s.*c.field, c.loaded) << c.key << " " << c.stored;
  }

  // An extension no encoder writes would let every picture render only to fail at its write.
  struct Ext {
    const char* stored;
    const char* loaded;
  } exts[] = {{".png", ".png"}, {".PNG", ".PNG"}, {".tif", ".tif"}, {".jpeg", ".jpeg"}, {".bmp", ".bmp"},
              {".exe", ".jpg"}, {"", ".jpg"},     {"/../x.jpg", ".jpg"}, {"png", ".jpg"}, {".", ".jpg"},
              {".jpg/", ".jpg"}, {".2008", ".jpg"}, {".ico", ".jpg"}};
  for (const Ext& e : exts) {
    MapStore store;
    store.strings["SaveExt"] = e.stored;
    Settings s;
    LoadSettings(s, store);
    EXPECT_EQ(s.SaveExt, e.loaded) << e.stored;
  }
  {
    MapStore store;
    store.strings["SaveExt"] = std::string(5000, 'x');
    Settings s;
    LoadSettings(s, store);
    EXPECT_EQ(s.SaveExt, ".jpg");
  }

  // Each side may run from 16 to 8192. The two are judged together: in 8193 x 600 the height is
  // fine, yet both go back to 640 x 480, so a frame never mixes a stored side with a default one.
  struct Size {
    int32_t w, h, loadedW, loadedH;
  } sizes[] = {{800, 600, 800, 600},   {128, 128, 128, 128},     {600, 800, 600, 800},
               {0, 0, 640, 480},       {-640, -480, 640, 480},   {640, 600, 640, 600},
               {1920, 1080, 1920, 1080}, {8192, 16, 8192, 16},   {8193, 600, 640, 480},
               {15, 100, 640, 480},    {1000, 8193, 640, 480},   {1000, 15, 640, 480}};
  for (const Size& z : sizes) {
    MapStore store;
    store.ints = {{"Width", z.w}, {"Height", z.h}};
    Settings s;
    LoadSettings(s, store);
    EXPECT_EQ(s.Width, z.loadedW) << z.w << "x" << z.h;
    EXPECT_EQ(s.Height, z.loadedH) << z.w << "x" << z.h;
  }
}

// A stored text of megabytes would freeze its dialog and the drawing: the overlay texts are cut
// to their bound by characters, other texts that long (no folder or font has such a name) go.
TEST(SettingsRanges, StoredTextsAreBounded) {
  std::string japanese;
  // Ten characters over the bound, at three bytes each. A cut counted in bytes would keep only a
  // third of the allowed characters and might split one.
  for (size_t i = 0; i < kMaxOverlayText + 10; ++i) japanese += "写";
  MapStore store;
  store.strings["TextString"] = std::string(1 << 20, 'a');
  store.strings["MemoString"] = japanese;
  // The two slashes bring this to kMaxStoredText + 2 bytes, and the font name below is one byte
  // over.
  store.strings["SaveDir"] = "/" + std::string(kMaxStoredText, 'd') + "/";
  store.strings["TextFont"] = std::string(kMaxStoredText + 1, 'f');
  Settings s;
  LoadSettings(s, store);
  EXPECT_EQ(s.TextString, std::string(kMaxOverlayText, 'a'));
  EXPECT_EQ(s.MemoString.size(), kMaxOverlayText * 3);  // whole characters, three bytes each
  EXPECT_EQ(s.MemoString.substr(0, 3), "写");
  EXPECT_EQ(s.SaveDir, Settings().SaveDir);
  EXPECT_EQ(s.TextFont, Settings().TextFont);
  // Within the bounds nothing changes.
  MapStore small;
  small.strings["TextString"] = std::string(kMaxOverlayText, 'b');
  // The same record is loaded again, so the text of 'a's from the first load has to be replaced.
  LoadSettings(s, small);
  EXPECT_EQ(s.TextString, std::string(kMaxOverlayText, 'b'));
}

TEST(FrameSizes, TheDialogListsTheTenSizesThenTheLargerPanels) {
  ASSERT_EQ(kOfferedFrameSizeCount, 18);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(OfferedFrameSize(i).Width, kFrameSizes[i].Width);
    // Looking a size up must return its own position, which also requires that no earlier entry
    // has the same size.
    EXPECT_EQ(OfferedFrameSizeIndex(kFrameSizes[i].Width, kFrameSizes[i].Height), i);
  }
  EXPECT_EQ(OfferedFrameSizeIndex(1920, 1080), 13);
  EXPECT_EQ(OfferedFrameSizeIndex(3840, 2160), 17);
  // Width and height are not interchangeable: 1920 x 1080 is listed, its upright form is not. -1
  // means the size is not offered.
  EXPECT_EQ(OfferedFrameSizeIndex(1080, 1920), -1);
  EXPECT_EQ(OfferedFrameSizeIndex(1600, 900), -1);
}

TEST(FrameSizes, WorkingSizesKeepTheTenSizesAndFollowLargerFrames) {
  // The preview size is 640 for frames up to 640 on the longer side, otherwise 800. The frame size
  // equals it for the ten sizes and for frames up to 800; beyond that the longer side is rounded
  // up to a multiple of 160, so 801 gives 960, 1366 gives 1440 and 2048 gives 2080. Thus 1024 x
  // 768, one of the ten, stays at 800 while 1024 x 1024 gets 1120.
  struct Case {
    int width, height, preview, frame;
  } cases[] = {
      {1024, 768, 800, 800},    {1024, 600, 800, 800},    {800, 600, 800, 800},     {640, 480, 640, 640},
      {480, 234, 640, 640},     {128, 128, 640, 640},     {700, 700, 800, 800},     {16, 16, 640, 640},
      {801, 16, 800, 960},      {1280, 720, 800, 1280},   {1366, 768, 800, 1440},   {1920, 1080, 800, 1920},
      {1080, 1920, 800, 1920},  {2048, 1536, 800, 2080},  {3840, 2160, 800, 3840},  {8192, 8192, 800, 8320},
      {1024, 1024, 800, 1120},  // not one of the ten
  };
  for (const Case& c : cases) {
    Settings s;
    s.Width = c.width;
    s.Height = c.height;
    EXPECT_EQ(WorkSizeFor(s), c.preview) << c.width << "x" << c.height;
    EXPECT_EQ(FrameWorkSize(c.width, c.height), c.frame) << c.width << "x" << c.height;
  }
}

TEST(SettingsPacking, WindowRectangleHalves) {
  int32_t xy = 0, wh = 0;
  // Left and top share the first number, width and height the second. The top of -3 is kept in the
  // low 16 bits as 65536 - 3 = 65533.
  PackRect(100, -3, 1100, 797, xy, wh);
  EXPECT_EQ(xy, 100 * 65536 + 65533);
  EXPECT_EQ(UnpackHalves(xy).High, 100);
  // The low half comes back unsigned, so a negative top is not restored to -3.
  EXPECT_EQ(UnpackHalves(xy).Low, 65533);

  PackRect(20, 10, 1000, 746, xy, wh);
  EXPECT_EQ(xy, 20 * 65536 + 10);
  // The second number holds the extent, not the far corner: 1000 - 20 = 980 and 746 - 10 = 736.
  EXPECT_EQ(wh, 980 * 65536 + 736);
  EXPECT_EQ(UnpackHalves(wh).High, 980);
  EXPECT_EQ(UnpackHalves(wh).Low, 736);

  // A window left of the screen keeps its sign through the arithmetic shift.
  PackRect(-8, 0, 992, 700, xy, wh);
  EXPECT_EQ(UnpackHalves(xy).High, -8);
  // -1 is the default of XY and WH. All its bits are set, so the signed high half gives -1 and the
  // unsigned low half 65535.
  EXPECT_EQ(UnpackHalves(-1).High, -1);
  EXPECT_EQ(UnpackHalves(-1).Low, 65535);
}

}  // namespace
