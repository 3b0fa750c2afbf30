/*
 * Checks how Windows-form path texts are taken apart, joined, compared and translated to host
 * paths and back. The component, join and compare tests work on text alone; the mapping tests
 * build real directories, because ToHost matches names without case against what is on disk.
 * Drives come from a table given to PathMapper or, for HostPath, from the registry under a
 * temporary root. Windows-form texts are in Windows-1252 and host names in UTF-8, so the non-ASCII
 * cases spell out their bytes.
 */
#include "platform/paths.h"

#include "platform/registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include "testing/scratch.h"

namespace fs = std::filesystem;
using namespace ktw::platform;

namespace {

using ktw::testing::TempDir;

using ktw::testing::ScopedRoot;

// The parents come first, since an ofstream does not create directories and would fail without a
// word.
void Touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

// The host directory as a Windows-form text on a drive: "Z:\tmp\ktw-paths-..."
std::string AsDrivePath(const fs::path& host, char drive = 'Z') {
  // Only the slashes change: /tmp/x becomes Z:\tmp\x, which a mapper without an entry for Z leads
  // back to /tmp/x.
  std::string s = host.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return std::string(1, drive) + ":" + s;
}

}  // namespace

TEST(Paths, Components) {
  struct Case {
    const char* path;
    const char* file;
    const char* dir;
    const char* ext;
    bool absolute;
  } cases[] = {
      {"C:\\DATA\\CUST.DBF", "CUST.DBF", "C:\\DATA", "DBF", true},
      {"C:/DATA/cust.dbf", "cust.dbf", "C:/DATA", "dbf", true},
      {"C:\\CUST.DBF", "CUST.DBF", "C:\\", "DBF", true},
      {"C:CUST.DBF", "CUST.DBF", "C:", "DBF", false},
      {"\\CUST", "CUST", "\\", "", true},
      {"/x/y.z", "y.z", "/x", "z", true},
      {"..\\X.DBF", "X.DBF", "..", "DBF", false},
      {"a.b\\c", "c", "a.b", "", false},
      {"DATA\\", "", "DATA", "", false},
      {"C:\\DATA\\\\X", "X", "C:\\DATA", "", true},
      {"\\\\server\\share\\f.txt", "f.txt", "\\\\server\\share", "txt", true},
      {"NAME.", "NAME.", "", "", false},
      {"REPORT.RP5.BAK", "REPORT.RP5.BAK", "", "BAK", false},
      {"", "", "", "", false},
      {"C:", "", "C:", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(PathFileName(c.path), c.file);
    EXPECT_EQ(PathDirectory(c.path), c.dir);
    EXPECT_EQ(PathExtension(c.path), c.ext);
    EXPECT_EQ(PathIsAbsolute(c.path), c.absolute);
  }
}

TEST(Paths, JoinAddsOneSeparator) {
  EXPECT_EQ(PathJoin("C:\\DATA", "X.DBF"), "C:\\DATA\\X.DBF");
  // A separator of either kind at the end is reused, and an empty side adds none.
  EXPECT_EQ(PathJoin("C:\\DATA\\", "X.DBF"), "C:\\DATA\\X.DBF");
  EXPECT_EQ(PathJoin("/data/", "X.DBF"), "/data/X.DBF");
  EXPECT_EQ(PathJoin("", "X.DBF"), "X.DBF");
  EXPECT_EQ(PathJoin("C:\\", ""), "C:\\");
}

TEST(Paths, NamesCompareWithoutCaseAsTextsDo) {
  EXPECT_TRUE(EqualsNoCase("Cust.DBF", "cust.dbf"));
  EXPECT_FALSE(EqualsNoCase("cust", "custs"));
  EXPECT_TRUE(EqualsNoCase("\xC9T\xC9", "\xE9t\xE9"));  // Windows-1252 letters fold too
  EXPECT_EQ(CompareNoCase("abc", "ABC"), 0);
  EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
  EXPECT_GT(CompareNoCase("abd", "ABC"), 0);
  // A text that is a prefix of the other sorts first.
  EXPECT_LT(CompareNoCase("ab", "ABC"), 0);
  EXPECT_GT(CompareNoCase("abc", "AB"), 0);
  // Bytes compare unsigned, so upper-half letters sort after ASCII.
  EXPECT_GT(CompareNoCase("\xE9", "z"), 0);
  // "_" lies between upper and lower case in ASCII: folding to lower case puts it first.
  EXPECT_LT(CompareNoCase("_", "A"), 0);
}

TEST(Paths, ToHostMapsDrivesSeparatorsAndCase) {
  TempDir t;
  Touch(t.path / "Data" / "Sub" / "CUST.DBF");
  Touch(t.path / "\xC3\xA9t\xC3\xA9.txt");  // "été.txt" in UTF-8
  PathMapper mapper({{'C', t.path}});

  // Components found on disk take the spelling they have there, so DATA becomes Data. Both
  // separators count, and a doubled one acts as one.
  EXPECT_EQ(mapper.ToHost("C:\\DATA\\sub\\cust.dbf"), t.path / "Data" / "Sub" / "CUST.DBF");
  EXPECT_EQ(mapper.ToHost("c:/data\\SUB//Cust.Dbf"), t.path / "Data" / "Sub" / "CUST.DBF");
  EXPECT_EQ(mapper.ToHost("C:data\\sub"), t.path / "Data" / "Sub");  // drive-relative
  EXPECT_EQ(mapper.ToHost("C:\\"), t.path);
  // The single byte E9 has to become the UTF-8 pair C3 A9 before the name can match on disk.
  EXPECT_EQ(mapper.ToHost("C:\\\xE9t\xE9.txt"), t.path / "\xC3\xA9t\xC3\xA9.txt");
  // Missing components are kept as given, after the ones that matched.
  EXPECT_EQ(mapper.ToHost("C:\\data\\NEW\\X.DBF"), t.path / "Data" / "NEW" / "X.DBF");
  // Drives without an entry are dropped.
  PathMapper plain;
  EXPECT_EQ(plain.ToHost(AsDrivePath(t.path / "data" / "SUB")), t.path / "Data" / "Sub");
  EXPECT_EQ(plain.ToHost(AsDrivePath(t.path, 'q')), t.path);
  EXPECT_EQ(plain.ToHost(""), fs::path());
  // With the drive dropped nothing is left, which means the current directory, whereas an empty
  // text stays an empty path.
  EXPECT_EQ(plain.ToHost("C:"), fs::path("."));
  EXPECT_EQ(mapper.ToHost("c:"), t.path);
}

TEST(Paths, ToHostKeepsRelativePathsRelative) {
  PathMapper plain;
  // Names that match nothing keep their case, so only the separators change.
  EXPECT_EQ(plain.ToHost("..\\NO-SUCH-DIR\\X.DBF"), fs::path("../NO-SUCH-DIR/X.DBF"));
  EXPECT_EQ(plain.ToHost("NO-SUCH\\Y"), fs::path("NO-SUCH/Y"));
}

TEST(Paths, ToSystemConvertsNamesBack) {
  // Only the encoding changes here and the slashes stay. A character without a Windows-1252 form
  // becomes one question mark, however many UTF-8 bytes it had.
  EXPECT_EQ(PathMapper::ToSystem("/data/\xC3\xA9t\xC3\xA9.txt"), "/data/\xE9t\xE9.txt");
  EXPECT_EQ(PathMapper::ToSystem("/data/\xE2\x98\x83"), "/data/?");  // no Windows-1252 form
  PathMapper plain;
  std::string sys = "\\tmp\\\xE9t\xE9";
  // The round trip restores the bytes of the name but not the backslashes.
  EXPECT_EQ(PathMapper::ToSystem(plain.ToHost(sys)), "/tmp/\xE9t\xE9");
}

TEST(Paths, DriveTableComesFromTheRegistry) {
  TempDir t;
  // The root is redirected before the first lookup, so the drive table starts out empty.
  ScopedRoot root(t.path / "root");
  fs::create_directories(t.path / "root");
  fs::create_directories(t.path / "c" / "Data");
  fs::create_directories(t.path / "d");
  const char* key = "HKEY_LOCAL_MACHINE\\Software\\KTW\\Drives";

  // No registry file yet: every drive is dropped.
  EXPECT_EQ(HostPath("C:\\tmp"), fs::path("/tmp"));

  ASSERT_TRUE(Registry::Update([&](Registry& r) {
    r.SetValue(key, "C", (t.path / "c").string());
    r.SetValue(key, "d", (t.path / "d").string());      // lower-case name
    r.SetValue(key, "E", std::string("relative/dir"));  // not a host directory: ignored
    r.SetValue(key, "F", uint32_t{1});                  // not a text: ignored
  }));
  EXPECT_EQ(HostPath("c:\\data"), t.path / "c" / "Data");
  EXPECT_EQ(HostPath("D:\\X.DBF"), t.path / "d" / "X.DBF");
  // An ignored value leaves its drive without an entry, so the drive is dropped as before and
  // E:\tmp gives /tmp.
  EXPECT_EQ(HostPath("E:\\tmp"), fs::path("/tmp"));
  EXPECT_EQ(HostPath("F:\\tmp"), fs::path("/tmp"));

  // Read on every call: a changed table takes effect at once.
  ASSERT_TRUE(
      Registry::Update([&](Registry& r) { r.SetValue(key, "C", (t.path / "d").string()); }));
  EXPECT_EQ(HostPath("C:\\Y"), t.path / "d" / "Y");
  EXPECT_EQ(PathMapper::FromRegistry().ToHost("C:\\Y"), t.path / "d" / "Y");
}
