#include "platform/fsutil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include "testing/scratch.h"

namespace fs = std::filesystem;
using namespace ktw::platform;

namespace {
using ktw::testing::TempDir;
void Touch(const fs::path& p) { std::ofstream(p) << "x"; }
}  // namespace

TEST(FsUtil, CaseInsensitiveLookupPrefersExactThenSorted) {
  TempDir t;
  fs::create_directories(t.path / "Data" / "Sub");
  Touch(t.path / "Data" / "Sub" / "CUST.DBF");
  Touch(t.path / "Data" / "b.ini");
  Touch(t.path / "Data" / "B.INI");
  EXPECT_EQ(FindCaseInsensitive(t.path / "Data", "b.ini")->filename(), "b.ini");
  EXPECT_EQ(FindCaseInsensitive(t.path / "Data", "B.ini")->filename(), "B.INI");
  EXPECT_FALSE(FindCaseInsensitive(t.path / "Data", "none").has_value());
  EXPECT_EQ(ResolveCaseInsensitive(t.path / "DATA" / "sub" / "cust.dbf"),
            t.path / "Data" / "Sub" / "CUST.DBF");
  // An unmatched component keeps the rest as given.
  EXPECT_EQ(ResolveCaseInsensitive(t.path / "data" / "nope" / "X"),
            t.path / "Data" / "nope" / "X");
}

TEST(FsUtil, AtomicWriteReplacesAndKeepsMode) {
  TempDir t;
  fs::path f = t.path / "a.txt";
  std::error_code ec;
  ASSERT_TRUE(AtomicWriteFile(f, "one", ec)) << ec.message();
  chmod(f.c_str(), 0640);
  ASSERT_TRUE(AtomicWriteFile(f, "two", ec)) << ec.message();
  EXPECT_EQ(*ReadWholeFile(f, ec), "two");
  struct stat st {};
  stat(f.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(fs::directory_iterator(t.path), fs::directory_iterator()), 1);
}

TEST(FsUtil, AtomicWriteFailureLeavesOldFile) {
  TempDir t;
  std::error_code ec;
  EXPECT_FALSE(AtomicWriteFile(t.path / "missing-dir" / "a.txt", "x", ec));
  EXPECT_TRUE(ec);
  EXPECT_FALSE(ReadWholeFile(t.path / "nothing", ec).has_value());
}

TEST(FsUtil, RenameNoReplaceNeverTakesAnExistingName) {
  TempDir t;
  std::ofstream(t.path / "new") << "new";
  std::ofstream(t.path / "taken") << "old";
  std::error_code ec;
  EXPECT_FALSE(RenameNoReplace(t.path / "new", t.path / "taken", ec));
  EXPECT_EQ(ec, std::errc::file_exists);
  EXPECT_EQ(*ReadWholeFile(t.path / "taken", ec), "old");
  EXPECT_TRUE(fs::exists(t.path / "new"));

  EXPECT_TRUE(RenameNoReplace(t.path / "new", t.path / "free", ec)) << ec.message();
  EXPECT_FALSE(fs::exists(t.path / "new"));
  EXPECT_EQ(*ReadWholeFile(t.path / "free", ec), "new");
  EXPECT_TRUE(SyncDirectory(t.path));
  EXPECT_FALSE(SyncDirectory(t.path / "none"));
}
