// Tests of paths crossing between the file system's bytes and Qt's texts.
#include "platform/qt_path.h"

#include <gtest/gtest.h>

namespace {

// Dropped files arrive as URLs whose percent-escapes are the name's own bytes, valid text or not.
TEST(QtPath, DroppedUrlsGiveTheNamesOwnBytes) {
  struct Case {
    const char* url;
    std::string path;
  } cases[] = {
      {"file:///tmp/a%20b.png", "/tmp/a b.png"},
      {"file:///tmp/caf%E9.png", "/tmp/caf\xE9.png"},
      {"file:///tmp/%E5%86%99%E7%9C%9F.jpg", "/tmp/\xE5\x86\x99\xE7\x9C\x9F.jpg"},
      {"file:///tmp/100%25.jpg", "/tmp/100%.jpg"},
      {"https://example.invalid/a.png", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NativePathOfUrl(QUrl(QString::fromLatin1(c.url))), c.path) << c.url;
  // A name that is valid text goes both ways unchanged.
  const std::string name = "/tmp/\xE5\x86\x99\xE7\x9C\x9F 1.jpg";
  EXPECT_EQ(NativePathOf(QtPathOf(name)), name);
  EXPECT_EQ(NativePathOfUrl(QUrl::fromLocalFile(QtPathOf(name))), name);
}

}  // namespace
