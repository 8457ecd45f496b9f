// The batch tool in English: its help, and the labels of --info from the catalogue.
#include <gtest/gtest.h>

#include <string>

#include "batch/batch_options.h"
#include "files/info_text.h"
#include "platform/language.h"
#include "platform/text_draw.h"

namespace {

// Any byte of a multi-byte UTF-8 sequence: the Japanese texts are all outside ASCII.
bool HasNonAscii(const std::string& text) {
  for (const unsigned char c : text)
    if (c >= 0x80) return true;
  return false;
}

class BatchLanguageTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(EnsureGuiApplication()); }
  void TearDown() override { InstallLanguage("ja"); }
};

TEST_F(BatchLanguageTest, InfoLabelsFollowTheLanguage) {
  ASSERT_TRUE(InstallLanguage("en"));
  const std::string english = ComposeInfoText("/pictures/a.jpg", 24, true, true, 640, 480, "2026/01/02 03:04");
  EXPECT_FALSE(HasNonAscii(english)) << english;
  EXPECT_NE(english.find("File name"), std::string::npos) << english;
  EXPECT_NE(english.find("Indexed Profile"), std::string::npos) << english;
  EXPECT_NE(english.find("640 x 480"), std::string::npos) << english;

  ASSERT_TRUE(InstallLanguage("ja"));
  const std::string japanese = ComposeInfoText("/pictures/a.jpg", 24, true, true, 640, 480, "2026/01/02 03:04");
  EXPECT_EQ(japanese.rfind("ファイル名\n\n  a\n\nフォーマット", 0), 0u) << japanese;
}

TEST_F(BatchLanguageTest, HelpIsEnglishThroughout) {
  ASSERT_TRUE(InstallLanguage("en"));
  const std::string help = UsageText();
  EXPECT_FALSE(HasNonAscii(help)) << help;
  EXPECT_NE(help.find("--info"), std::string::npos);
}

}  // namespace
