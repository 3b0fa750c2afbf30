/*
 * Checks INI handling at two levels: IniDocument, which parses, queries and edits text in memory,
 * and the profile calls, which read and write such files, by default in the Windows directory.
 * Tests of the second kind run on a fixture that points KTW_ROOT at a fresh temporary directory,
 * seed a file with Put, go through the profile calls, and then look at the file with Slurp or at
 * returned buffers with Value and SplitList. KTW_ROOT belongs to the whole process, so it is set
 * before any path is resolved and put back afterwards.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/fsutil.h"
#include "platform/registry.h"
#include "platform/roots.h"

namespace fs = std::filesystem;
using namespace ktw::platform;

namespace {

// Each test gets a root of its own, so WindowsDir() is empty at the start.
class ProfileTest : public ::testing::Test {
 protected:
  // mkdtemp overwrites the X's in place, so it needs a writable string. The old KTW_ROOT has to be
  // read before setenv replaces it, and EnsureRoots comes last so that it works on the new root.
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "ktw-profile-XXXXXX").string();
    root_ = mkdtemp(t.data());
    old_ = getenv("KTW_ROOT") ? getenv("KTW_ROOT") : "";
    setenv("KTW_ROOT", root_.c_str(), 1);
    ASSERT_TRUE(EnsureRoots());
  }
  void TearDown() override {
    setenv("KTW_ROOT", old_.c_str(), 1);
    fs::remove_all(root_);
  }
  // Binary mode writes the line ends as given. The stream is a temporary, so the file is closed
  // before Put returns and the next call can read it.
  void Put(const std::string& name, const std::string& text) {
    std::ofstream(WindowsDir() / name, std::ios::binary) << text;
  }
  std::string Slurp(const fs::path& p) {
    std::error_code ec;
    return ReadWholeFile(p, ec).value_or("<missing>");
  }
  // The buffer starts full of 0x7F, so a returned length that runs past the written text shows up
  // as filler in the result. The length leaves out the closing NUL and so must stay below size;
  // for size 0 only 0 is accepted.
  std::string Value(const char* sec, const char* key, const char* def, const char* file,
                    uint32_t size = 256) {
    std::string buf(size, '\x7f');
    uint32_t n = GetPrivateProfileString(sec, key, def, buf.data(), size, file);
    EXPECT_LT(n, size == 0 ? 1u : size);
    return buf.substr(0, n);
  }
  fs::path root_;
  std::string old_;
};

// A list result as the caller sees it: names up to the double NUL.
std::vector<std::string> SplitList(const char* buf, uint32_t n) {
  // A NUL ends each name, so the 7 bytes of S, T and UU with their NULs give three names. A list
  // cut inside a name leaves a last piece without a NUL, which is added after the loop.
  std::vector<std::string> out;
  std::string cur;
  for (uint32_t i = 0; i < n; ++i) {
    if (buf[i] == '\0') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += buf[i];
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

}  // namespace

TEST(IniDocument, ReadingRules) {
  IniDocument d = IniDocument::Parse(
      "stray=before any section\r\n"
      "[Defaults]\r\n"
      "  ProgDir32 =  C:\\KTW  \r\n"
      "; LibDir=commented out\r\n"
      "   ;also=comment\r\n"
      "no equals sign here\r\n"
      "=empty name\r\n"
      "LibDir=first\r\n"
      "libdir=second\r\n"
      "Quoted=\"  keep  \"\r\n"
      "Empty=\r\n"
      "#hash=not a comment\r\n"
      "[ defaults ]\r\n"
      "Later=hidden by the first section\r\n"
      "[Other] trailing text\r\n"
      "a=b=c\r\n"
      "[Broken\r\n"
      "[x]y]\r\n"
      "k=v\r\n");
  EXPECT_EQ(d.Get("DEFAULTS", "progdir32"), "C:\\KTW");
  // Names passed to a lookup are trimmed and matched without regard to case, like those in the
  // file. Of LibDir=first and libdir=second the earlier line wins.
  EXPECT_EQ(d.Get(" Defaults ", " LibDir "), "first");
  EXPECT_EQ(d.Get("Defaults", "Quoted"), "\"  keep  \"");
  EXPECT_EQ(d.Get("Defaults", "Empty"), "");
  EXPECT_EQ(d.Get("Defaults", "#hash"), "not a comment");
  EXPECT_FALSE(d.Get("Defaults", "; LibDir"));
  EXPECT_FALSE(d.Get("Defaults", "no equals sign here"));
  EXPECT_FALSE(d.Get("Defaults", ""));
  // "[ defaults ]" trims to the same name as [Defaults], and a lookup stays in the first section
  // of that name even when the key is only in the later one.
  EXPECT_FALSE(d.Get("Defaults", "Later"));
  EXPECT_FALSE(d.Get("", "stray"));
  EXPECT_EQ(d.Get("Other", "a"), "b=c");
  // "[Broken" has no "]", so it is an ordinary line of [Other]; "[x]y]" runs to the last "]".
  EXPECT_EQ(d.Get("x]y", "k"), "v");
  EXPECT_FALSE(d.HasSection("Broken"));

  // Repeated sections and keys are listed once, in file order and in the spelling of their first
  // appearance.
  EXPECT_EQ(d.SectionNames(), (std::vector<std::string>{"Defaults", "Other", "x]y"}));
  EXPECT_EQ(d.KeyNames("defaults"),
            (std::vector<std::string>{"ProgDir32", "LibDir", "Quoted", "Empty", "#hash"}));
  EXPECT_TRUE(d.KeyNames("missing").empty());
}

TEST(IniDocument, LineEndsAndOddBytes) {
  // The NUL case passes a length of 17 because a string built from the bare literal would stop at
  // the NUL and lose the j line. The byte order mark must be skipped, or the first line would not
  // start with "[" and its keys would belong to no section.
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"lf only", "[S]\nk=v\nj=w"},
      {"cr lf, no final line end", "[S]\r\nk=v\r\nj=w"},
      {"byte order mark", "\xEF\xBB\xBF[S]\nk=v\nj=w\n"},
      {"blank and tab padding", "\t[S]\t\n\tk\t=\tv\t\n j = w \n"},
      {"nul cuts a line", std::string("[S]\nk=v\0junk\nj=w\n", 17)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IniDocument d = IniDocument::Parse(c.text);
    EXPECT_EQ(d.Get("s", "K"), "v");
    EXPECT_EQ(d.Get("s", "J"), "w");
  }
  // A line cut by a NUL is still written back whole.
  std::string withNul("[S]\r\nk=v\0junk\r\n", 15);
  IniDocument d = IniDocument::Parse(withNul);
  d.Set("S", "j", "w");
  EXPECT_EQ(d.Text(), withNul + "j=w\r\n");
}

TEST(IniDocument, EditsKeepOtherLines) {
  const std::string original =
      "; settings\n"
      "[A]\n"
      "x = 1\n"
      "; note\n"
      "\n"
      "[B]\n"
      "y=2\n"
      "[a]\n"
      "x=dup\n";
  IniDocument d = IniDocument::Parse(original);
  EXPECT_TRUE(d.Set("a", "X", "10"));   // replaces in place, keeps the file's spelling
  EXPECT_TRUE(d.Set("A", "z", "3"));    // after the last non-blank line of the section
  EXPECT_TRUE(d.Set("C", "w", "4"));    // new section at the end
  EXPECT_FALSE(d.Set("A", "x", "10"));  // nothing changes
  // The text was read with LF and comes out with CR LF, and the replaced line loses the blanks
  // around its equals sign. z=3 lands before the blank line, which still separates [A] from [B].
  EXPECT_EQ(d.Text(),
            "; settings\r\n[A]\r\nx=10\r\n; note\r\nz=3\r\n\r\n[B]\r\ny=2\r\n[a]\r\nx=dup\r\n"
            "[C]\r\nw=4\r\n");

  EXPECT_TRUE(d.DeleteKey("A", "x"));
  EXPECT_FALSE(d.DeleteKey("A", "x"));  // the duplicate lives in a later section, unseen
  EXPECT_FALSE(d.DeleteKey("Q", "x"));
  EXPECT_TRUE(d.DeleteSection("b"));
  EXPECT_FALSE(d.DeleteSection("b"));
  EXPECT_EQ(d.Text(), "; settings\r\n[A]\r\n; note\r\nz=3\r\n\r\n[a]\r\nx=dup\r\n[C]\r\nw=4\r\n");
  // Deleting the first [A] brings the later one into view.
  EXPECT_TRUE(d.DeleteSection("A"));
  EXPECT_EQ(d.Get("A", "x"), "dup");
  EXPECT_EQ(IniDocument::Parse(d.Text()).Text(), d.Text());
}

TEST_F(ProfileTest, StringReadsWithDefaultsAndQuotes) {
  Put("KTW.INI",
      "[Defaults]\r\nProgDir32=C:\\KTW\r\nDq=\"quoted\"\r\nSq='single'\r\nMixed=\"half'\r\n"
      "One=\"\r\nEmpty=\r\n");
  // One matching pair of quotes is taken off; a mixed pair or a lone quote character stays. A key
  // that is present but empty beats the default, and a null default acts as an empty one.
  struct Case {
    const char* key;
    const char* def;
    std::string want;
  } cases[] = {
      {"progdir32", "x", "C:\\KTW"},   {"Dq", "", "quoted"},     {"Sq", "", "single"},
      {"Mixed", "", "\"half'"},        {"One", "", "\""},        {"Empty", "dflt", ""},
      {"Missing", "dflt  ", "dflt"},  // trailing blanks of the default go
      {"Missing", "  dflt", "  dflt"}, {"Missing", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(Value("DEFAULTS", c.key, c.def, "ktw.ini"), c.want);
  }
  EXPECT_EQ(Value("Defaults", "ProgDir32", "dflt", "NOFILE.INI"), "dflt");
  EXPECT_EQ(Value("Nosection", "ProgDir32", "dflt", "KTW.INI"), "dflt");
  EXPECT_EQ(ReadProfileString("KTW.INI", "Defaults", "Dq"), "quoted");
  EXPECT_FALSE(ReadProfileString("KTW.INI", "Defaults", "Missing"));
}

TEST_F(ProfileTest, BufferLimits) {
  Put("KTW.INI", "[S]\r\nk=abcdef\r\n[T]\r\n[UU]\r\n");
  // Values are cut to size - 1.
  EXPECT_EQ(Value("S", "k", "", "KTW.INI", 7), "abcdef");
  EXPECT_EQ(Value("S", "k", "", "KTW.INI", 4), "abc");
  EXPECT_EQ(Value("S", "k", "", "KTW.INI", 1), "");
  EXPECT_EQ(Value("S", "nokey", "defaultvalue", "KTW.INI", 5), "defa");
  char untouched = 'q';
  EXPECT_EQ(GetPrivateProfileString("S", "k", "", &untouched, 0, "KTW.INI"), 0u);
  EXPECT_EQ(untouched, 'q');

  // Lists: the whole list ends with two NULs; a cut list returns size - 2 and still ends so.
  char buf[32];
  std::memset(buf, 'x', sizeof buf);
  uint32_t n = GetPrivateProfileString(nullptr, nullptr, nullptr, buf, sizeof buf, "KTW.INI");
  EXPECT_EQ(n, 7u);  // "S\0T\0UU\0"
  EXPECT_EQ(std::string(buf, n + 1), std::string("S\0T\0UU\0\0", 8));
  // The full list needs 8 bytes, so each size here cuts it. With 7 the result is 5 bytes, S, NUL,
  // T, NUL, U, then NULs at buf[5] and buf[6], while buf[7] must still hold the filler.
  for (uint32_t size : {2u, 3u, 4u, 6u, 7u}) {
    SCOPED_TRACE(size);
    std::memset(buf, 'x', sizeof buf);
    n = GetPrivateProfileString(nullptr, nullptr, nullptr, buf, size, "KTW.INI");
    EXPECT_EQ(n, size - 2);
    EXPECT_EQ(buf[size - 2], '\0');
    EXPECT_EQ(buf[size - 1], '\0');
    EXPECT_EQ(buf[size], 'x');
    EXPECT_EQ(std::string(buf, size - 2), std::string("S\0T\0UU\0", 7).substr(0, size - 2));
  }
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, nullptr, buf, 1, "KTW.INI"), 0u);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(buf[1], 'x');

  // Keys of a section; an empty or missing section is an empty list.
  std::memset(buf, 'x', sizeof buf);
  n = GetPrivateProfileString("s", nullptr, "ignored", buf, sizeof buf, "KTW.INI");
  EXPECT_EQ(SplitList(buf, n), std::vector<std::string>{"k"});
  EXPECT_EQ(n, 2u);
  for (const char* sec : {"T", "missing"}) {
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(GetPrivateProfileString(sec, nullptr, "ignored", buf, sizeof buf, "KTW.INI"), 0u);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(buf[1], '\0');
  }
}

TEST_F(ProfileTest, IntegerReads) {
  Put("KTW.INI",
      "[N]\r\nplain=42\r\nneg=-17\r\nplus=+5\r\ntrail=12abc\r\nword=abc\r\nempty=\r\n"
      "quoted=\"7\"\r\nspaced=  9  \r\nhex=0x10\r\nbig=4294967297\r\nsignonly=-\r\n");
  // Digits are read up to the first other character, so 12abc gives 12 and 0x10 gives 0.
  // 4294967297 is 2^32 + 1 and wraps to 1. The default of 99 applies to an empty or missing value,
  // but not to text without digits, which gives 0.
  struct Case {
    const char* key;
    int32_t want;
  } cases[] = {
      {"plain", 42}, {"neg", -17},  {"plus", 5}, {"trail", 12}, {"word", 0},     {"empty", 99},
      {"quoted", 7}, {"spaced", 9}, {"hex", 0},  {"big", 1},    {"signonly", 0}, {"missing", 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(GetPrivateProfileInt("n", c.key, 99, "KTW.INI"), c.want);
  }
  EXPECT_EQ(GetPrivateProfileInt("N", "plain", 99, "NONE.INI"), 99);
}

TEST_F(ProfileTest, WritesKeepTheFileAndUseCrLf) {
  Put("Kvw.Ini", "; top\n[Defaults]\nLibDir=C:\\OLD\n\n[Other]\nq=1\n");
  ASSERT_TRUE(WritePrivateProfileString("defaults", "LibDir", "D:\\NEW", "KVW.INI"));
  ASSERT_TRUE(WritePrivateProfileString("Defaults", "ProgDir32", "C:\\KTW", "kvw.ini"));
  ASSERT_TRUE(WritePrivateProfileString("Added", "k", "v", "KVW.INI"));
  // The file keeps its own name; no second file appears.
  EXPECT_FALSE(fs::exists(WindowsDir() / "KVW.INI"));
  EXPECT_EQ(Slurp(WindowsDir() / "Kvw.Ini"),
            "; top\r\n[Defaults]\r\nLibDir=D:\\NEW\r\nProgDir32=C:\\KTW\r\n\r\n[Other]\r\nq=1\r\n"
            "[Added]\r\nk=v\r\n");
  EXPECT_EQ(ReadProfileString("kvw.ini", "DEFAULTS", "libdir"), "D:\\NEW");

  // A null value deletes the key and leaves its section in place, even if empty; a null key
  // deletes the whole section, here along with the blank line that ended it.
  ASSERT_TRUE(WritePrivateProfileString("Other", "q", nullptr, "KVW.INI"));
  ASSERT_TRUE(WritePrivateProfileString("Defaults", nullptr, nullptr, "KVW.INI"));
  EXPECT_EQ(Slurp(WindowsDir() / "Kvw.Ini"), "; top\r\n[Other]\r\n[Added]\r\nk=v\r\n");
  EXPECT_EQ(ProfileSectionNames("KVW.INI"), (std::vector<std::string>{"Other", "Added"}));
  EXPECT_EQ(ProfileKeyNames("KVW.INI", "added"), std::vector<std::string>{"k"});
}

TEST_F(ProfileTest, WriteCreatesAndRefusesWhatWouldNotReadBack) {
  // A missing file is created by a set, never by a delete.
  EXPECT_TRUE(WritePrivateProfileString("S", "k", nullptr, "NEW.INI"));
  EXPECT_TRUE(WritePrivateProfileString("S", nullptr, nullptr, "NEW.INI"));
  EXPECT_FALSE(fs::exists(WindowsDir() / "NEW.INI"));
  EXPECT_TRUE(WritePrivateProfileString("S", "k", "v", "NEW.INI"));
  EXPECT_EQ(Slurp(WindowsDir() / "NEW.INI"), "[S]\r\nk=v\r\n");

  // Most of these would read back as something else: a line break starts a new line, a=b splits at
  // its first equals sign, blanks trim to an empty name, ;k is a comment and [k] a section header.
  // The call must fail and leave the file as it was.
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } refused[] = {
      {nullptr, "k", "v"}, {"S\r\n[T]", "k", "v"}, {"S", "k\nz", "v"}, {"S", "k", "v\r\nz=1"},
      {"S", "a=b", "v"},   {"S", "  ", "v"},       {"S", ";k", "v"},   {"S", "[k]", "v"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(testing::Message() << (c.section ? c.section : "(null)") << "/" << c.key);
    EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, "NEW.INI"));
  }
  EXPECT_EQ(Slurp(WindowsDir() / "NEW.INI"), "[S]\r\nk=v\r\n");
  EXPECT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, "NEW.INI"));
  // A directory that does not exist is a failure, not a crash.
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", (root_ / "no/such/dir/x.ini").c_str()));
}

TEST_F(ProfileTest, PathsAndWinIni) {
  fs::create_directories(root_ / "Data" / "Sub");
  std::ofstream(root_ / "Data" / "Sub" / "Odbc.Ini") << "[ODBC Data Sources]\nKtwDemo=SQLite3\n";
  // The path mixes the host's slashes with backslashes and differs in case from the names on disk,
  // so both the separators and the spelling of the parts have to be resolved.
  std::string winPath = root_.string() + "\\data\\SUB\\odbc.ini";
  EXPECT_EQ(ReadProfileString(winPath, "odbc data sources", "ktwdemo"), "SQLite3");
  EXPECT_EQ(ProfilePath(winPath), root_ / "Data" / "Sub" / "Odbc.Ini");
  EXPECT_EQ(ProfilePath("kvw.ini"), WindowsDir() / "kvw.ini");
  EXPECT_EQ(ProfilePath(""), WindowsDir() / "WIN.INI");

  // A drive letter goes through the registry's drive table.
  ASSERT_TRUE(Registry::Update([&](Registry& r) {
    r.SetValue("HKEY_LOCAL_MACHINE\\Software\\KTW\\Drives", "Q", (root_ / "Data").string());
  }));
  EXPECT_EQ(ReadProfileString("q:\\sub\\ODBC.INI", "ODBC Data Sources", "KtwDemo"), "SQLite3");

  // A write through a symbolic link changes the file it names and keeps the link.
  fs::create_symlink(root_ / "Data" / "Sub" / "Odbc.Ini", WindowsDir() / "odbc.ini");
  ASSERT_TRUE(WritePrivateProfileString("ODBC Data Sources", "Other", "x", "ODBC.INI"));
  EXPECT_TRUE(fs::is_symlink(WindowsDir() / "odbc.ini"));
  // Reading by the direct path shows that the new key reached the target; a file put in the link's
  // place would have left the target without it.
  EXPECT_EQ(ReadProfileString(winPath, "ODBC Data Sources", "Other"), "x");

  ASSERT_TRUE(WriteProfileString("intl", "sShortDate", "D/M/Y"));
  char buf[16];
  EXPECT_EQ(GetProfileString("INTL", "sshortdate", "M/D/Y", buf, sizeof buf), 5u);
  EXPECT_STREQ(buf, "D/M/Y");
  EXPECT_EQ(GetProfileInt("intl", "iTLZero", 1), 1);
  EXPECT_EQ(Slurp(WindowsDir() / "WIN.INI"), "[intl]\r\nsShortDate=D/M/Y\r\n");
}

TEST_F(ProfileTest, ConcurrentWritersKeepEachOthersChanges) {
  constexpr int kWriters = 4, kEach = 20;
  std::vector<pid_t> kids;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      // Each writer spells the file's name its own way; there is still one file.
      std::string name = w % 2 ? "shared.ini" : "SHARED.INI";
      for (int i = 0; i < kEach; ++i) {
        std::string key = "w" + std::to_string(w) + "_" + std::to_string(i);
        ok &= WritePrivateProfileString("S", key.c_str(), "1", name.c_str());
      }
      // _exit ends the child at once, so it does not go on to TearDown and remove the root its
      // siblings still use. The exit status carries its result to the parent.
      _exit(ok ? 0 : 1);
    }
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Keys differ by writer and number, so 4 times 20 gives 80; a write based on an old copy of the
  // file would lower the count.
  EXPECT_EQ(ProfileKeyNames("Shared.Ini", "s").size(), size_t{kWriters * kEach});
  size_t files = 0;
  // A second spelling of the name, or a lock or temporary file left in this directory, would raise
  // the count above 1.
  for (const auto& e : fs::directory_iterator(WindowsDir())) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
}
