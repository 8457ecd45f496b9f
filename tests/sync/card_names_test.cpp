// Tests of card-safe names, the manifest's text and the settings fingerprint.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "fixtures/temp_dir.h"
#include "sync/card_fingerprint.h"
#include "sync/card_manifest.h"
#include "sync/card_names.h"
#include "sync/card_sync.h"

namespace {

// Each forbidden character and each byte that is not valid UTF-8 becomes one underscore. Trailing
// dots and spaces go, and a base with nothing left becomes a single underscore. A device name gets
// an underscore added whatever its case, but only when it is the whole base: console stays.
TEST(CardNames, ForbiddenCharactersDotsSpacesAndDevices) {
  struct Case {
    const char* base;
    const char* ext;
    const char* expected;
  } cases[] = {
      {"holiday", ".jpg", "holiday.jpg"},
      {"a:b?c*d\"e<f>g|h\\i", ".jpg", "a_b_c_d_e_f_g_h_i.jpg"},
      {"tab\there", ".jpg", "tab_here.jpg"},
      {"trailing. . ", ".jpg", "trailing.jpg"},
      {"...", ".jpg", "_.jpg"},
      {"", ".png", "_.png"},
      {"CON", ".jpg", "CON_.jpg"},
      {"com1", ".jpg", "com1_.jpg"},
      {"console", ".jpg", "console.jpg"},
      {"bad\xff\xfe", ".jpg", "bad__.jpg"},
      {"\xe6\x97\xa5\xe6\x9c\xac", ".jpg", "\xe6\x97\xa5\xe6\x9c\xac.jpg"},  // 日本 stays
      {"photo.2008", ".jpg", "photo.2008.jpg"},
  };
  for (const Case& c : cases) {
    const std::string name = CardSafeName(c.base, "", c.ext);
    EXPECT_EQ(name, c.expected) << c.base;
    EXPECT_TRUE(IsCardSafeName(name)) << name;
  }
}

TEST(CardNames, LongNamesStayWithin255Utf16UnitsOnCharacterBoundaries) {
  std::string kana, emoji;
  for (int i = 0; i < 300; ++i) kana += "\xe3\x81\x82";          // あ: 1 unit, 3 bytes
  for (int i = 0; i < 200; ++i) emoji += "\xf0\x9f\x93\xb7";     // 📷: 2 units, 4 bytes
  for (const std::string& base : {kana, emoji, std::string(400, 'x')}) {
    // The tail ~abcdef-12.jpeg takes 15 units, which leaves 240 for the base: 240 kana, or 120
    // emoji at two units each. Only the base may be cut. A limit in bytes would cut far too early,
    // as 240 kana are 720 bytes.
    const std::string name = CardSafeName(base, "~abcdef-12", ".jpeg");
    EXPECT_LE(Utf16Units(name), kMaxCardNameUnits);
    EXPECT_GE(Utf16Units(name), kMaxCardNameUnits - 1);  // only a whole last character may go
    EXPECT_EQ(name.substr(name.size() - 15), "~abcdef-12.jpeg");
    EXPECT_TRUE(IsCardSafeName(name));
  }
  EXPECT_EQ(Utf16Units("\xf0\x9f\x93\xb7"), 2u);
}

TEST(CardNames, KeysIgnoreCaseAsTheCardDoes) {
  EXPECT_EQ(CardNameKey("Photo.JPG"), CardNameKey("photo.jpg"));
  EXPECT_EQ(CardNameKey("\xc3\x89t\xc3\xa9.jpg"), CardNameKey("\xc3\xa9T\xc3\x89.JPG"));  // Été / éTÉ
  EXPECT_NE(CardNameKey("a.jpg"), CardNameKey("b.jpg"));
}

TEST(CardNames, CandidatesAreDistinctPerSourceAndTheSameOnEveryCall) {
  const auto x = CardNameCandidates("/photos/x/P.jpg", ".jpg");
  const auto y = CardNameCandidates("/photos/y/p.jpg", ".jpg");
  EXPECT_EQ(x, CardNameCandidates("/photos/x/P.jpg", ".jpg"));
  EXPECT_EQ(CardNameKey(x[0]), CardNameKey(y[0]));  // the plain names collide on a card
  // One set serves both lists and holds keys rather than names, because names that differ only in
  // case are one file on the card. The loop starts at 1 to pass over the plain names, which may
  // collide.
  std::set<std::string> keys;
  for (const auto& list : {x, y})
    for (size_t i = 1; i < list.size(); ++i) EXPECT_TRUE(keys.insert(CardNameKey(list[i])).second) << list[i];
}

// A complete entry in which just name and source vary. The damaged-line cases search its text for
// 99 between tabs and for the run of 64 b's, so a change to outputSize or outputHash here must be
// made there too.
ManifestEntry Entry(const std::string& name, const std::string& source) {
  ManifestEntry e;
  e.name = name;
  e.source = source;
  e.sourceSize = 1234;
  // Above 2^53, so a time passed through a double would not come back exact.
  e.sourceTime = 1700000000123456789;
  e.sourceHash = std::string(64, 'a');
  e.settings = "0123456789abcdef0123456789abcdef";
  e.dateTaken = -86400;
  e.outputSize = 99;
  e.outputTime = 1700000001000000000;
  e.outputHash = std::string(64, 'b');
  return e;
}

TEST(CardManifest, RoundTripKeepsEveryField) {
  Manifest m;
  // Tabs separate the fields and a newline ends the line, so the second source survives only if
  // both, and the backslash that marks an escape, are written escaped.
  m.entries = {Entry("a.jpg", "/p/a.jpg"), Entry("b~123456.jpg", "/p/odd\tname\nwith\\breaks.jpg")};
  ManifestDamage damage;
  const Manifest back = ParseManifest(FormatManifest(m), &damage);
  EXPECT_FALSE(damage.unknownFormat);
  EXPECT_EQ(damage.badLines, 0);
  ASSERT_EQ(back.entries.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const ManifestEntry &a = m.entries[i], &b = back.entries[i];
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.source, b.source);
    EXPECT_EQ(a.sourceSize, b.sourceSize);
    EXPECT_EQ(a.sourceTime, b.sourceTime);
    EXPECT_EQ(a.sourceHash, b.sourceHash);
    EXPECT_EQ(a.settings, b.settings);
    EXPECT_EQ(a.dateTaken, b.dateTaken);
    EXPECT_EQ(a.outputSize, b.outputSize);
    EXPECT_EQ(a.outputTime, b.outputTime);
    EXPECT_EQ(a.outputHash, b.outputHash);
  }
}

TEST(CardManifest, DamagedLinesAreLeftOutAndTheRestKept) {
  Manifest m;
  m.entries = {Entry("good.jpg", "/p/good.jpg")};
  const std::string good = FormatManifest(m);
  const std::string line = good.substr(good.find("\npicture\t") + 1);
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string l = line;
    // Replaces the first match only. The name comes before the source, so good.jpg hits the name
    // while /p/good.jpg hits the source. Text that does not occur makes replace throw.
    l.replace(l.find(from), from.size(), to);
    return l;
  };
  struct Case {
    const char* what;
    std::string text;
    int bad;
    size_t kept;
    bool unknown;
  } cases[] = {
      {"cut last line", good + line.substr(0, 40), 1, 1, false},
      {"missing field", good + replaced("\t99\t", "\t") , 1, 1, false},
      {"bad hash", good + replaced(std::string(64, 'b'), "xyz"), 1, 1, false},
      {"name with a slash", good + replaced("good.jpg", "../evil.jpg"), 1, 1, false},
      {"relative source", good + replaced("/p/good.jpg", "p/other.jpg"), 1, 1, false},
      // A name or source on a second line: a later write, settled against the card by the sync.
      {"same name in other case", good + replaced("good.jpg\t/p/good.jpg", "GOOD.JPG\t/p/x.jpg"), 0, 2, false},
      {"same source twice", good + replaced("good.jpg", "other.jpg"), 0, 2, false},
      {"bad escape", good + replaced("/p/good.jpg", "/p/a\\qb.jpg"), 1, 1, false},
      {"garbage", "\x89PNG\r\n\x1a\nnot a manifest at all", 3, 0, true},
      {"empty", "", 0, 0, true},
      {"header gone, lines kept", line, 0, 1, true},
      {"windows line ends", "# Vellora card manifest 1\r\n" + line.substr(0, line.size() - 1) + "\r\n", 0, 1, false},
  };
  // An unknown format does not discard lines: with the header gone the one picture line is still
  // kept. The garbage holds two newlines and so counts as three bad lines, while empty text has
  // none.
  for (const Case& c : cases) {
    ManifestDamage damage;
    const Manifest parsed = ParseManifest(c.text, &damage);
    EXPECT_EQ(damage.badLines, c.bad) << c.what;
    EXPECT_EQ(parsed.entries.size(), c.kept) << c.what;
    EXPECT_EQ(damage.unknownFormat, c.unknown) << c.what;
  }
}

// Every declared setting that shapes the saved file changes the fingerprint, so that one added
// later counts without anyone remembering to list it.
TEST(CardFingerprint, EverySettingThatShapesTheFileCounts) {
  Settings base;
  // Both captions are shown, because edits to a hidden one do not count and its fields would seem
  // to change nothing.
  base.TextVisible = base.MemoVisible = true;
  const std::string reference = SettingsFingerprint(base, 2, base.TextString, base.MemoString);
  for (const SettingField& f : kSettingsFields) {
    Settings changed = base;
    // A kind without a case here would leave changed equal to base, and the comparison below would
    // fail for fields that count.
    switch (f.kind) {
      case SettingKind::String: changed.*f.text += "x"; break;
      case SettingKind::Integer:
      case SettingKind::FontHeight: changed.*f.number += 1; break;
      case SettingKind::Boolean: changed.*f.flag = !(changed.*f.flag); break;
    }
    // The changed captions are passed as well, since the fingerprint takes them as drawn. The
    // equality works both ways: a field that does not shape the file must leave the fingerprint
    // alone.
    const bool differs = SettingsFingerprint(changed, 2, changed.TextString, changed.MemoString) != reference;
    EXPECT_EQ(differs, SettingChangesOutput(f.key)) << f.key;
  }
  EXPECT_NE(SettingsFingerprint(base, 3, base.TextString, base.MemoString), reference);
  // The caption as drawn for the picture counts, not the template.
  EXPECT_NE(SettingsFingerprint(base, 2, "2026/01/02", base.MemoString), reference);
  Settings hidden = base;
  hidden.TextVisible = false;
  Settings hiddenEdited = hidden;
  hiddenEdited.TextString = "not shown";
  hiddenEdited.TextColor = 0xFF;
  EXPECT_EQ(SettingsFingerprint(hidden, 2, hidden.TextString, hidden.MemoString),
            SettingsFingerprint(hiddenEdited, 2, hiddenEdited.TextString, hiddenEdited.MemoString));
  EXPECT_NE(SettingsFingerprint(hidden, 2, hidden.TextString, hidden.MemoString), reference);
  // A panel file of the user's counts with what it says.
  TempDir dir;
  Settings panel = base;
  panel.Panel = dir / "kitchen.txt";
  std::ofstream(panel.Panel) << "black 000000 101010 0\nwhite FFFFFF C8C8BE 1\n";
  const std::string before = SettingsFingerprint(panel, 2, panel.TextString, panel.MemoString);
  // Path and length stay the same and only one colour differs, so the content itself has to count.
  // Each temporary stream closes at the end of its statement, which writes the text out before the
  // fingerprint is taken.
  std::ofstream(panel.Panel) << "black 000000 202020 0\nwhite FFFFFF C8C8BE 1\n";
  EXPECT_NE(SettingsFingerprint(panel, 2, panel.TextString, panel.MemoString), before);
}

}  // namespace
