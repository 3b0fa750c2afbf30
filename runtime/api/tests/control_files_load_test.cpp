// getRuntimeRecord: handles loaded from control files that name a library entry or a report
// compound file, the reasons a load fails, and writing the handle back.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "runtime/api/testing/open_fixture.h"
#include "ui/host.h"

using ktw::rt::CReportHandle;

namespace {

class ControlFileLoad : public OpenFixture {
 protected:
  std::string Control(const std::string& name, const std::string& text) {
    auto p = Data(name);
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  static int32_t Load(const std::string& file) {
    return ktw::rt::Export_getRuntimeRecord("test", file.c_str(), "", "", nullptr, 0);
  }
  static std::string Value(int32_t h, const char* key) {
    CReportHandle* handle = Handle(h);
    if (!handle) return "<none>";
    ktw::rt::Result<const char*> v = handle->GetJobValue(key);
    return v ? v.value() : "<none>";
  }
  static std::string Slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(ControlFileLoad, LibraryEntryThenWriteBack) {
  std::string lib = WriteLibrary("sales.rp6", {{"Monthly", Minimal()}});
  std::string ctl =
      Control("job.ctl", "; monthly run\r\n[Job]\r\nRI_LIBRARY=" + lib +
                             "\r\nri_report = Monthly ; the report\r\nRI_COPIES=5\r\n");
  int32_t h = Load(ctl);
  ASSERT_NE(h, 0) << LastError().message;
  EXPECT_EQ(LastError(h).result, 0) << LastError(h).message;
  EXPECT_EQ(Handle(h)->libraryMode, 1u);
  EXPECT_EQ(Value(h, "RI_COPIES"), "5");
  EXPECT_EQ(Value(h, "RI_MASTER"), "CUST");  // from the report itself

  // An empty name writes back to the control file, with only the set variables.
  ASSERT_TRUE(Handle(h)->SetJobOverride("RI_COPIES", "2"));
  ASSERT_EQ(ktw::rt::Export_writeRuntimeRecord(h, ""), 1) << LastError(h).message;
  std::string text = Slurp(ctl);
  EXPECT_NE(text.find("RI_LIBRARY=" + lib + "\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("RI_REPORT=Monthly\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("RI_COPIES=2\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find(';'), std::string::npos);

  // The written file loads again into the same settings.
  int32_t again = Load(ctl);
  ASSERT_NE(again, 0) << LastError().message;
  EXPECT_EQ(Value(again, "RI_COPIES"), "2");
}

TEST_F(ControlFileLoad, CompoundFileAndRefusedEntries) {
  std::string ktw = WriteCompound("one.ktw", Minimal());
  int32_t h = Load(Control("c.ctl", "RI_REPORT=" + ktw + "\nRI_BOGUS=1\nRI_COPIES=4\n"));
  ASSERT_NE(h, 0) << LastError().message;
  EXPECT_EQ(Handle(h)->libraryMode, 0u);
  EXPECT_EQ(Value(h, "RI_COPIES"), "4");  // the walk goes on after a refusal
  auto e = LastError(h);
  EXPECT_EQ(e.letter, 'J');
  EXPECT_EQ(e.message, "Invalid control file name 'RI_BOGUS'");
}

TEST_F(ControlFileLoad, FailuresExplainThemselves) {
  std::string lib = WriteLibrary("l.rp6", {{"A", Minimal()}});
  std::string notCompound = Control("plain.txt", "not a report");
  std::string readOnly = Control("ro.ctl", "RI_LIBRARY=" + lib + "\nRI_REPORT=A\n");
  chmod(readOnly.c_str(), 0444);
  struct Case {
    std::string file;
    char letter;
    std::string message;
  };
  std::string f1 = Control("f1.ctl", "; only\n[comments]\n");
  std::string f2 = Control("f2.ctl", "RI_REPORT=a\nRi_Report=b\n");
  std::string f3 = Control("f3.ctl", "RI_COPIES=1\nno equals sign\n");
  std::string f4 = Control("f4.ctl", "RI_COPIES=1\n");
  std::string f5 = Control("f5.ctl", "RI_REPORT=" + notCompound + "\n");
  std::string f6 = Control("f6.ctl", "RI_LIBRARY=" + lib + "\n");
  std::string f7 = Control("f7.ctl", "RI_LIBRARY=" + Data("none.rp6").string() + "\nRI_REPORT=A\n");
  std::string f8 = Control("f8.ctl", "RI_LIBRARY=" + lib + "\nRI_REPORT=Missing\n");
  std::string f9 =
      Control("f9.ctl", "RI_LIBRARY=" + lib + "\nRI_REPORT=" + std::string(300, 'r') + "\n");
  // Bytes after a NUL are never read, however many; a text without one is bounded.
  std::string f10 =
      Control("f10.ctl", std::string("RI_COPIES=1\n\0", 13) + std::string(3 << 20, 'x'));
  std::string f11 = Control("f11.ctl", "RI_COPIES=1\n" + std::string(2 << 20, '\n'));
  Case cases[] = {
      {"", 'S', "Missing control file argument"},
      {Data("absent.ctl").string(), 'D', "Cannot open file '" + Data("absent.ctl").string() + "'"},
      {readOnly, 'D', "Cannot open file '" + readOnly + "'"},
      {f1, 'J', "No names in control file"},
      {f2, 'J', "Duplicate names in control file"},
      {f3, 'J', "Invalid control file"},
      {f4, 'J', "Neither RI_LIBRARY nor RI_REPORT in '" + f4 + "'"},
      {f5, 'J', "No RI_LIBRARY in '" + f5 + "'"},
      {f6, 'J', "No RI_REPORT in '" + f6 + "'"},
      {f7, 'L', "Cannot open library '" + Data("none.rp6").string() + "'"},
      {f8, 'L', "Cannot find report 'Missing'"},
      {f9, 'L', "Cannot find report '" + std::string(300, 'r').substr(0, 255 - 22)},
      {f10, 'J', "Neither RI_LIBRARY nor RI_REPORT in '" + f10 + "'"},
      {f11, 'J', "Control file '" + f11 + "' is larger than 1 MiB"},
      // Not a regular file: a device would never end.
      {"/dev/zero", 'D', "Cannot open file '/dev/zero'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Load(c.file), 0) << c.file;
    auto e = LastError();
    EXPECT_EQ(e.letter, c.letter) << c.file;
    EXPECT_EQ(e.message.substr(0, c.message.size()), c.message) << c.file;
  }
}

// A control file whose name the handle cannot keep whole is not loaded: a cut name would make
// a later write-back with no file name land in some other file.
TEST_F(ControlFileLoad, NameLongerThanTheHandleKeepsIsRefused) {
  std::string lib = WriteLibrary("sales.rp6", {{"Monthly", Minimal()}});
  std::filesystem::path deep = Data("");
  while (deep.string().size() < 270) deep /= std::string(40, 'd');
  std::filesystem::create_directories(deep);
  std::string ctl = (deep / "job.ctl").string();
  ASSERT_GT(ctl.size(), 260u);
  std::ofstream(ctl, std::ios::binary) << "RI_LIBRARY=" << lib << "\r\nRI_REPORT=Monthly\r\n";

  int32_t h = Load(ctl);
  if (h) {
    // What the refusal prevents: the write-back goes to the cut name.
    ktw::rt::Export_writeRuntimeRecord(h, "");
    EXPECT_FALSE(std::filesystem::is_regular_file(ctl.substr(0, 260)));
  }
  EXPECT_EQ(h, 0);
  auto e = LastError();
  EXPECT_EQ(e.letter, 'D');
  EXPECT_EQ(e.message.rfind("Cannot open file '", 0), 0u) << e.message;
}

// Opening the library named by the file shows the wait cursor, and the arrow comes back.
TEST_F(ControlFileLoad, LibraryOpensUnderTheWaitCursor) {
  struct CursorLog : ktw::ui::Host {
    std::vector<ktw::ui::Cursor> shown;
    void RunModal(ktw::ui::Dialog&) override {}
    int MessageBox(ktw::ui::Window*, std::string_view, std::string_view, uint32_t) override {
      return 1;
    }
    void SetCursor(ktw::ui::Cursor c) override {
      shown.push_back(c);
      Host::SetCursor(c);
    }
  } host;
  ktw::ui::ScopedHost scope(host);
  std::string lib = WriteLibrary("sales.rp6", {{"Monthly", Minimal()}});
  std::string ctl = Control("job.ctl", "RI_LIBRARY=" + lib + "\nRI_REPORT=Monthly\n");
  ASSERT_NE(Load(ctl), 0) << LastError().message;
  ASSERT_FALSE(host.shown.empty());
  EXPECT_EQ(host.shown.front(), ktw::ui::Cursor::Wait);
  EXPECT_EQ(host.cursor(), ktw::ui::Cursor::Arrow);
}

}  // namespace
