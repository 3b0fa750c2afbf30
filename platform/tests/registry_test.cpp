/*
 * Checks the registry store, a tree of keys and typed values kept as REGEDIT4 text. The tests
 * parse text literals, query the result by key and value name, edit it in memory and compare what
 * Text writes. The later ones go through disk, where Save writes the object's own view and Update
 * applies a change to a fresh read of the file. They use a temporary directory, passing a file in
 * it or setting KTW_ROOT for the calls that take no file.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "platform/fsutil.h"
#include "testing/scratch.h"

namespace fs = std::filesystem;
using namespace ktw::platform;

namespace {

using ktw::testing::TempDir;

constexpr const char* kRun = "HKEY_LOCAL_MACHINE\\Software\\KTW\\Run";

}  // namespace

TEST(Registry, ReadsRegeditFourForm) {
  Registry r = Registry::Parse(
      "REGEDIT4\r\n"
      "\r\n"
      "; a comment\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\KTW\\Run]\r\n"
      "@=\"C:\\\\KTW\\\\KTWRUN.EXE\"\r\n"
      "\"Path\"=\"C:\\\\KTW\"\r\n"
      "\"Quote\"=\"say \\\"hi\\\"\"\r\n"
      "\"Count\"=dword:0000001f\r\n"
      "\"Short\"=DWORD:1F\r\n"
      "  \"Padded\" = \"x\"  \r\n"
      "\"Lines\"=hex(1):61,0d,0a,62,00\r\n"
      "\"Binary\"=hex:01,02,\\\r\n"
      "  03\r\n"
      "\"Expand\"=hex(2):25,00\r\n"
      "[hkey_local_machine\\software\\ktw\\run\\Sub]\r\n"
      "[HKLM\\Software\\KTW\\Other]\n"
      "\"lf\"=\"only\"\n");
  EXPECT_TRUE(r.KeyExists("hkey_local_machine\\SOFTWARE\\ktw\\run"));
  EXPECT_TRUE(r.KeyExists("HKLM\\Software\\KTW\\Run\\"));
  EXPECT_TRUE(r.KeyExists("HKEY_LOCAL_MACHINE\\\\Software\\KTW"));
  EXPECT_FALSE(r.KeyExists("HKEY_LOCAL_MACHINE\\Software\\KTW\\Nope"));
  EXPECT_EQ(r.GetString(kRun, ""), "C:\\KTW\\KTWRUN.EXE");
  EXPECT_EQ(r.GetString(kRun, "PATH"), "C:\\KTW");
  EXPECT_EQ(r.GetString(kRun, "Quote"), "say \"hi\"");
  EXPECT_EQ(r.GetValue(kRun, "count"), RegValue(uint32_t{31}));
  EXPECT_EQ(r.GetString(kRun, "Count"), "31");
  EXPECT_EQ(r.GetString(kRun, "Short"), "31");
  EXPECT_EQ(r.GetString(kRun, "Padded"), "x");
  // hex(1) spells a text as bytes: 61 0d 0a 62 are a, CR, LF and b, and the closing 00 is not part
  // of the value.
  EXPECT_EQ(r.GetString(kRun, "Lines"), "a\r\nb");
  // Other types are kept but not offered.
  EXPECT_FALSE(r.GetValue(kRun, "Binary"));
  EXPECT_FALSE(r.GetValue(kRun, "Expand"));
  EXPECT_EQ(r.Values(kRun).size(), 7u);
  // HKLM is short for HKEY_LOCAL_MACHINE, and headers that differ in case or root form meet in one
  // tree. Only direct children are listed, so Sub shows under Run and not here.
  EXPECT_EQ(r.SubKeyNames("HKEY_LOCAL_MACHINE\\Software\\KTW"),
            (std::vector<std::string>{"Run", "Other"}));
  EXPECT_EQ(r.SubKeyNames(kRun), std::vector<std::string>{"Sub"});
  EXPECT_EQ(r.GetString("HKEY_LOCAL_MACHINE\\Software\\KTW\\Other", "lf"), "only");
  // Unchanged through a write and a read.
  Registry again = Registry::Parse(r.Text());
  EXPECT_EQ(again.Text(), r.Text());
  // A value continued over two lines is written back on one, and its bytes are kept although
  // GetValue does not return them.
  EXPECT_NE(r.Text().find("\"Binary\"=hex:01,02,03\r\n"), std::string::npos);
}

TEST(Registry, MalformedLinesAreSkipped) {
  Registry r = Registry::Parse(
      "garbage before the header\n"
      "REGEDIT4\n"
      "\"orphan\"=\"before any key\"\n"
      "[NOT_A_ROOT\\Software]\n"
      "\"lost\"=\"under a bad root\"\n"
      "[HKEY_CURRENT_USER\\Software\\KTW\n"
      "\"lost2\"=\"header without ]\"\n"
      "[HKEY_CURRENT_USER\\Software\\KTW]\n"
      "\"ok\"=\"1\"\n"
      "\"unterminated=\"x\"\n"
      "\"nodata\"=\n"
      "\"junk\"=\"x\" trailing\n"
      "\"baddword\"=dword:xyz\n"
      "\"longdword\"=dword:123456789\n"
      "\"badhex\"=hex:1,zz\n"
      "\"badtype\"=hex(q):00\n"
      "\"plain\"=word\n"
      "no quotes=here\n"
      "\"ok2\"=\"2\"\n");
  EXPECT_FALSE(r.KeyExists("NOT_A_ROOT\\Software"));
  // A bad value line is dropped alone and the key stays current, so ok2 still lands in it. The
  // dropped ones include a dword of nine hex digits and text after the closing quote. lost2 is
  // absent too, since a header without "]" opens no key.
  EXPECT_EQ(r.Values("HKEY_CURRENT_USER\\Software\\KTW"),
            (std::vector<std::pair<std::string, RegValue>>{{"ok", std::string("1")},
                                                           {"ok2", std::string("2")}}));
}

TEST(Registry, LaterLinesAddReplaceAndDelete) {
  Registry r = Registry::Parse(
      "REGEDIT4\n"
      "[HKEY_CURRENT_USER\\A]\n\"v\"=\"first\"\n\"w\"=\"keep\"\n"
      "[HKEY_CURRENT_USER\\A\\B\\C]\n"
      "[HKEY_CURRENT_USER\\a]\n\"V\"=\"second\"\n\"w\"=-\n"
      "[-HKEY_CURRENT_USER\\A\\B]\n"
      "[-HKEY_CURRENT_USER]\n");
  // The second header reopens the same key: v takes the new text but keeps its first spelling, and
  // the minus sign removes w. A minus before a key name deletes that key, except for a root key,
  // which stays.
  EXPECT_EQ(r.Values("HKEY_CURRENT_USER\\A"),
            (std::vector<std::pair<std::string, RegValue>>{{"v", std::string("second")}}));
  EXPECT_FALSE(r.KeyExists("HKEY_CURRENT_USER\\A\\B"));
  EXPECT_TRUE(r.KeyExists("HKEY_CURRENT_USER"));
}

TEST(Registry, EditsInMemory) {
  Registry r;
  EXPECT_TRUE(r.SetValue("HKCU\\Software\\KTW\\Defaults", "LibDir", std::string("C:\\LIB")));
  EXPECT_TRUE(
      r.SetValue("HKEY_CURRENT_USER\\software\\ktw\\defaults", "LIBDIR", std::string("D:\\LIB")));
  EXPECT_TRUE(r.SetValue("HKCU\\Software\\KTW\\Defaults", "", uint32_t{7}));
  // The second set found the first value despite the long root name and other case, and changed
  // its data without renaming or moving it. The empty name is the key's default value, the one a
  // file spells as @.
  EXPECT_EQ(r.Values("HKCU\\Software\\KTW\\Defaults"),
            (std::vector<std::pair<std::string, RegValue>>{{"LibDir", std::string("D:\\LIB")},
                                                           {"", uint32_t{7}}}));
  EXPECT_TRUE(r.CreateKey("HKCU\\Software\\KTW\\Empty"));
  EXPECT_EQ(r.SubKeyNames("HKCU\\Software\\KTW"), (std::vector<std::string>{"Defaults", "Empty"}));

  // Refused: no root key, a name that would break its line, a root key deletion.
  EXPECT_FALSE(r.CreateKey("Software\\KTW"));
  EXPECT_FALSE(r.CreateKey(""));
  EXPECT_FALSE(r.CreateKey("HKCU\\bad\nkey"));
  EXPECT_FALSE(r.CreateKey("HKCU\\" + std::string(256, 'k')));
  EXPECT_FALSE(r.SetValue("HKCU\\Software", "a\r\nb", std::string("x")));
  EXPECT_FALSE(r.DeleteKey("HKEY_CURRENT_USER"));
  EXPECT_FALSE(r.DeleteKey("HKCU\\Nope"));
  EXPECT_FALSE(r.DeleteValue("HKCU\\Software\\KTW\\Defaults", "nope"));

  // A text ends at its first NUL, in memory as in the file.
  EXPECT_TRUE(r.SetValue("HKCU\\Software\\KTW\\Defaults", "Nul", std::string("a\0b", 3)));
  EXPECT_EQ(r.GetString("HKCU\\Software\\KTW\\Defaults", "nul"), "a");
  EXPECT_TRUE(r.DeleteValue("HKCU\\Software\\KTW\\Defaults", "nul"));

  EXPECT_TRUE(r.DeleteValue("HKCU\\Software\\KTW\\Defaults", "libdir"));
  EXPECT_TRUE(r.DeleteKey("hkcu\\software\\ktw"));
  EXPECT_FALSE(r.KeyExists("HKCU\\Software\\KTW\\Defaults"));
  EXPECT_TRUE(r.KeyExists("HKCU\\Software"));
  // Deleting the KTW key took Defaults and Empty with it. The parents made on the way to it
  // remain, and each has a header of its own even without values.
  EXPECT_EQ(r.Text(),
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER]\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n");
}

TEST(Registry, TextsThatNeedEscapingRoundTrip) {
  // Several of these would break under plain quoting: a quote or final backslash would end the
  // value in the wrong place, and a line break would split it. The byte E9 as used here is not
  // valid UTF-8 and must survive unchanged.
  const std::string texts[] = {
      "plain",          "",           "back\\slash\\", "\"quoted\"", "line\r\nbreak", "tab\there",
      "\xe9t\xe9 1252", "trailing\\", "=[]@;",
  };
  Registry r;
  for (size_t i = 0; i < std::size(texts); ++i)
    ASSERT_TRUE(r.SetValue("HKLM\\T", "n\"\\" + std::to_string(i), texts[i]));
  std::string text = r.Text();
  // Each value stays on one line.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5 + static_cast<long>(std::size(texts)));
  Registry back = Registry::Parse(text);
  for (size_t i = 0; i < std::size(texts); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back.GetString("HKLM\\T", "n\"\\" + std::to_string(i)), texts[i]);
  }
}

TEST(Registry, SaveAndUpdateOnDisk) {
  TempDir t;
  fs::path file = t.path / "sub" / "registry.reg";
  Registry missing = Registry::Open(file);
  EXPECT_TRUE(missing.SubKeyNames("HKLM").empty());
  EXPECT_FALSE(fs::exists(file));  // opening never creates

  ASSERT_TRUE(missing.SetValue(kRun, "Path", std::string("C:\\KTW")));
  ASSERT_TRUE(missing.Save());
  EXPECT_TRUE(fs::exists(file.string() + ".lock"));
  EXPECT_EQ(Registry::Open(file).GetString(kRun, "path"), "C:\\KTW");

  // Update re-reads: a change saved by someone else in between is kept.
  Registry stale = Registry::Open(file);
  ASSERT_TRUE(Registry::Update([](Registry& r) { r.SetValue(kRun, "A", uint32_t{1}); }, file));
  ASSERT_TRUE(Registry::Update([](Registry& r) { r.SetValue(kRun, "B", uint32_t{2}); }, file));
  Registry now = Registry::Open(file);
  EXPECT_EQ(now.GetString(kRun, "A"), "1");
  EXPECT_EQ(now.GetString(kRun, "B"), "2");
  EXPECT_EQ(now.GetString(kRun, "Path"), "C:\\KTW");
  // A plain Save writes its own view, whatever came since.
  ASSERT_TRUE(stale.Save());
  EXPECT_FALSE(Registry::Open(file).GetValue(kRun, "A"));

  // The file is a text others can read: CR LF, header first.
  std::error_code ec;
  std::string text = ReadWholeFile(file, ec).value();
  EXPECT_EQ(text.rfind("REGEDIT4\r\n", 0), 0u);
  EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Software\\KTW\\Run]\r\n\"Path\"=\"C:\\\\KTW\"\r\n"),
            std::string::npos);
}

TEST(Registry, ConcurrentUpdatesLoseNothing) {
  TempDir t;
  fs::path file = t.path / "registry.reg";
  constexpr int kWriters = 4, kEach = 15;
  std::vector<pid_t> kids;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      for (int i = 0; i < kEach; ++i)
        ok &= Registry::Update(
            [&](Registry& r) {
              r.SetValue(kRun, "w" + std::to_string(w) + "_" + std::to_string(i), uint32_t(i));
            },
            file);
      // _exit runs no destructors, so a child does not destroy its copy of t while the others
      // still use the directory.
      _exit(ok ? 0 : 1);
    }
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Names are unique across writers, so 4 times 15 must give 60 values.
  EXPECT_EQ(Registry::Open(file).Values(kRun).size(), size_t{kWriters * kEach});
}

TEST(Registry, AppPaths) {
  TempDir t;
  const char* old = getenv("KTW_ROOT");
  std::string saved = old ? old : "";
  // Update and AppPathsValue get no file here, so KTW_ROOT decides which registry they use and has
  // to be set before either runs.
  setenv("KTW_ROOT", t.path.c_str(), 1);
  ASSERT_TRUE(Registry::Update([](Registry& r) {
    std::string key =
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\KTWRUN.EXE";
    r.SetValue(key, "", std::string("C:\\KTW\\KTWRUN.EXE"));
    r.SetValue(key, "Path", std::string("C:\\KTW"));
  }));
  EXPECT_EQ(AppPathsValue("ktwrun.exe", ""), "C:\\KTW\\KTWRUN.EXE");
  EXPECT_EQ(AppPathsValue("KTWRUN.EXE", "path"), "C:\\KTW");
  EXPECT_FALSE(AppPathsValue("other.exe", ""));
  // A name with path parts finds nothing, although KTWRUN.EXE itself is registered.
  EXPECT_FALSE(AppPathsValue("..\\KTWRUN.EXE", ""));
  EXPECT_FALSE(AppPathsValue("", ""));
  setenv("KTW_ROOT", saved.c_str(), 1);
}
