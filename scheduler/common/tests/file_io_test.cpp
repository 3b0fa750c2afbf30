/*
 * Checks how file names are taken apart and how files and folders are looked up. The text
 * functions run over plain tables; the lookups need real files, so those tests use the StoreTest
 * fixture and its root_. Path texts use either separator and names match without regard to case.
 */
#include "scheduler/common/file_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/roots.h"
#include "scheduler/store/testing/store_test.h"

namespace ktw::scheduler {
namespace {

using FileIoTest = testing::StoreTest;

// ReportExtension keeps the case; GetExt is the same text upper-cased.
TEST(FileIo, ExtensionsTakeTheLastDotUpToABlank) {
  struct Case {
    const char* name;
    const char* as_is;
    const char* upper;
  };
  // The last dot is sought in the whole text and the cut at a blank comes after it, so "run.bat
  // arg.txt" gives "txt". A backslash does not end the extension. The byte E9 becomes C9, so
  // upper-casing covers accented letters of the single-byte character set.
  const Case cases[] = {
      {"report.ktw", "ktw", "KTW"},
      {"report.ktw /x", "ktw", "KTW"},
      {"D:\\my.dir\\file", "dir\\file", "DIR\\FILE"},
      {"name", "", ""},
      {"name.", "", ""},
      {"a.b.Exe", "Exe", "EXE"},
      {"run.bat arg.txt", "txt", "TXT"},
      {"caf\xE9.k\xE9w", "k\xE9w", "K\xC9W"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReportExtension(c.name), c.as_is) << c.name;
    EXPECT_EQ(GetExt(c.name), c.upper) << c.name;
  }
}

TEST(FileIo, SplitPathCutsAtTheLastSeparatorOfEitherKind) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
  };
  const Case cases[] = {
      {"D:\\a\\b.ktw", "D:\\a\\", "b.ktw"}, {"b.ktw", "", "b.ktw"},
      {"D:\\a\\", "D:\\a\\", ""},           {"/srv/r/x.ktw", "/srv/r/", "x.ktw"},
      {"C:\\a/b\\c", "C:\\a/b\\", "c"},     {"", "", ""},
  };
  for (const auto& c : cases) {
    // Filled beforehand to show that SplitPath overwrites both results, even when a part is empty.
    std::string dir = "old", name = "old";
    SplitPath(c.path, &dir, &name);
    EXPECT_EQ(dir, c.dir) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
  }
}

TEST_F(FileIoTest, ExistenceIsAskedByStatAndNeverMovesTheCurrentDirectory) {
  const auto dir = root_ / "Reports";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "Sales.ktw") << "x";
  const auto unreadable = dir / "locked.ktw";
  std::ofstream(unreadable) << "x";
  // A file without read permission counts as absent for FileExists, unless the tests run as root.
  std::filesystem::permissions(unreadable, std::filesystem::perms::none);
  const bool root = ::geteuid() == 0;  // root reads every file
  const std::string d = dir.string();
  struct Case {
    std::string text;
    bool path, file;
  };
  const Case cases[] = {
      {d, true, false},
      {d + "/", true, false},
      {d + "/Sales.ktw", false, true},
      {d + "\\Sales.ktw", false, true},
      {d + "/SALES.KTW", false, true},  // names match without regard to case
      {d + "/missing.ktw", false, false},
      {d + "/Sales.ktw/x", false, false},
      {unreadable.string(), false, root},
      {"", false, false},
  };
  const auto cwd = std::filesystem::current_path();
  for (const auto& c : cases) {
    EXPECT_EQ(PathExists(c.text), c.path) << c.text;
    EXPECT_EQ(FileExists(c.text), c.file) << c.text;
    EXPECT_EQ(std::filesystem::current_path(), cwd) << c.text;
  }
}

TEST_F(FileIoTest, SystemDirAndTheEditionOfTheRuntimeLibrary) {
  EXPECT_EQ(GetSystemDir(), platform::SystemDir().string() + "/");
  // The folder must be there first, since opening a stream creates the file but no folders.
  ASSERT_TRUE(platform::EnsureRoots());
  EXPECT_EQ(GetAppType(), 1);
  // An empty file is enough to turn the result from 1 to 0: its presence counts, not whether it
  // could be loaded.
  std::ofstream(platform::SystemDir() / "libktrpt32.so") << "";
  EXPECT_EQ(GetAppType(), 0);
}

}  // namespace
}  // namespace ktw::scheduler
