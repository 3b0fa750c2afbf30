// ShortenPath over a table of paths.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/dialogs/tables_path.h"

namespace ktw::dialogs {
namespace {

// Runs ShortenPath over paths that range from long directory chains down to bare file names, which
// must come back unchanged, then tightens the size until nothing fits, using both the form that
// returns a string and the one that fills a caller's buffer.
struct Case {
  const char* path;
  const char* shortened;
};

TEST(ShortenPathTest, KeepsDriveDirectoryEndsAndFileName) {
  const Case cases[] = {
      {"D:\\DATA\\SALES\\2024\\REPORTS\\X.DBF", "D:\\DATA\\...\\REPORTS\\X.DBF"},
      {"D:\\A\\B\\X.DBF", "D:\\A\\...\\X.DBF"},
      {"D:\\A\\X.DBF", "D:\\...\\X.DBF"},
      {"D:\\X.DBF", "D:\\X.DBF"},
      {"C:X.DBF", "C:X.DBF"},
      {"X.DBF", "X.DBF"},
      {"\\DATA\\SALES\\2024\\REPORTS\\X.DBF", "\\DATA\\...\\REPORTS\\X.DBF"},
      {"\\\\server\\share\\sales\\2024\\X.DBF", "\\\\server\\...\\2024\\X.DBF"},
      {"D:\\DATA\\SALES\\2024\\", "D:\\DATA\\...\\2024\\"},
      // Host paths are shortened by their slashes.
      {"/srv/data/sales/2024/x.db", "/srv/.../2024/x.db"},
      {"/srv/data/x.db", "/srv/.../x.db"},
      {"/srv/x.db", "/.../x.db"},
      {"/x.db", "/x.db"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortenPath(c.path, 260), c.shortened) << c.path;
}

TEST(ShortenPathTest, NeverWritesMoreThanTheBufferHolds) {
  const char* path = "D:\\DATA\\SALES\\2024\\REPORTS\\X.DBF";
  // The size counts the closing NUL, so 8 leaves room for seven characters and 1 for the empty
  // string alone.
  EXPECT_EQ(ShortenPath(path, 8), "D:\\DATA");
  EXPECT_EQ(ShortenPath(path, 1), "");
  EXPECT_EQ(ShortenPath(path, 0), "");
  char buf[12];
  std::memset(buf, 'x', sizeof buf);
  ShortenPath(path, buf, 6);
  EXPECT_STREQ(buf, "D:\\DA");
  // Six bytes are indexes 0 to 5, so index 6 must still hold the fill character.
  EXPECT_EQ(buf[6], 'x');
  ShortenPath(path, buf, 0);  // nothing written, no crash
  ShortenPath(path, nullptr, 6);
}

}  // namespace
}  // namespace ktw::dialogs
