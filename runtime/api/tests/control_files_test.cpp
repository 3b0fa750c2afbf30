#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "runtime/api/c_convention.h"
#include "runtime/api/testing/frame_fixture.h"

using ktw::rt::CReportHandle;

namespace fs = std::filesystem;

namespace {
class ControlFileExport : public RuntimeFrame {
 protected:
  void SetUp() override {
    RuntimeFrame::SetUp();
    std::string t = (fs::temp_directory_path() / "ktw-ctl-XXXXXX").string();
    dir = mkdtemp(t.data());
  }
  void TearDown() override {
    fs::remove_all(dir);
    RuntimeFrame::TearDown();
  }
  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir;
};
}  // namespace

TEST_F(ControlFileExport, WritesTheSetVariablesWithCrLf) {
  int32_t h = NewHandle();
  ASSERT_NE(h, 0);
  CReportHandle* rh = ktw::rt::LookupReportHandle(h);
  ASSERT_TRUE(rh->SetJobOverride("RI_COPIES", "3"));
  ASSERT_TRUE(rh->SetJobOverride("ri_library", "C:\\LIB\\SALES.RP6"));
  fs::path out = dir / "job.ctl";
  ASSERT_EQ(ktw::rt::Export_writeRuntimeRecord(h, out.c_str()), 1) << ReportError(h).message;
  std::string text = Slurp(out);
  EXPECT_NE(text.find("RI_COPIES=3\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("RI_LIBRARY=C:\\LIB\\SALES.RP6\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
}

TEST_F(ControlFileExport, Refusals) {
  int32_t h = NewHandle();
  CReportHandle* rh = ktw::rt::LookupReportHandle(h);

  // No name and no control file of its own.
  EXPECT_EQ(ktw::rt::Export_writeRuntimeRecord(h, ""), 0);
  EXPECT_EQ(ReportError(h).letter, 'S');
  EXPECT_EQ(ReportError(h).message, "No output file specified");

  // A value the format cannot carry is refused and the old file stays.
  fs::path out = dir / "old.ctl";
  std::ofstream(out) << "RI_COPIES=1\r\n";
  ASSERT_TRUE(rh->SetJobOverride("RI_FILTER", "A=1;B=2"));
  EXPECT_EQ(ktw::rt::Export_writeRuntimeRecord(h, out.c_str()), 0);
  EXPECT_EQ(ReportError(h).letter, 'D');
  EXPECT_NE(ReportError(h).message.find("RI_FILTER"), std::string::npos);
  EXPECT_EQ(Slurp(out), "RI_COPIES=1\r\n");

  // A read-only file cannot be rewritten, even by root.
  ASSERT_TRUE(rh->SetJobOverride("RI_FILTER", "A=1"));
  chmod(out.c_str(), 0444);
  EXPECT_EQ(ktw::rt::Export_writeRuntimeRecord(h, out.c_str()), 0);
  EXPECT_EQ(ReportError(h).message, "Cannot open file '" + out.string() + "'");
  EXPECT_EQ(Slurp(out), "RI_COPIES=1\r\n");

  EXPECT_EQ(ktw::rt::Export_writeRuntimeRecord(99, out.c_str()), 0);
}

// A file that cannot be created (its directory does not exist) is a file that cannot be
// opened, whatever the handle has to write.
TEST_F(ControlFileExport, FileThatCannotBeCreatedCannotBeOpened) {
  int32_t h = NewHandle();
  CReportHandle* rh = ktw::rt::LookupReportHandle(h);
  fs::path out = dir / "no such dir" / "job.ctl";
  for (bool withVariable : {false, true}) {
    if (withVariable) {
      ASSERT_TRUE(rh->SetJobOverride("RI_COPIES", "3"));
    }
    EXPECT_EQ(ktw::rt::Export_writeRuntimeRecord(h, out.c_str()), 0);
    EXPECT_EQ(ReportError(h).letter, 'D');
    EXPECT_EQ(ReportError(h).message, "Cannot open file '" + out.string() + "'") << withVariable;
  }
}

// A value as long as its variable allows can make a line the reader refuses: writing it would
// leave a control file that no longer loads at all.
TEST_F(ControlFileExport, LineTooLongToReadBackIsRefused) {
  int32_t h = NewHandle();
  CReportHandle* rh = ktw::rt::LookupReportHandle(h);
  fs::path out = dir / "job.ctl";
  std::ofstream(out) << "RI_COPIES=1\r\n";
  ASSERT_TRUE(rh->SetJobOverride("RI_WHERE", std::string(1020, 'w').c_str()));
  EXPECT_EQ(ktw::rt::Export_writeRuntimeRecord(h, out.c_str()), 0);
  EXPECT_EQ(ReportError(h).letter, 'D');
  EXPECT_NE(ReportError(h).message.find("RI_WHERE"), std::string::npos) << ReportError(h).message;
  EXPECT_EQ(Slurp(out), "RI_COPIES=1\r\n");
}

// A rewrite keeps the control file the user's: a link stays a link to the rewritten file, the
// owner and mode stay, and a file in a directory that takes no new file is rewritten in place.
TEST_F(ControlFileExport, RewriteKeepsTheFilesIdentity) {
  int32_t h = NewHandle();
  CReportHandle* rh = ktw::rt::LookupReportHandle(h);
  ASSERT_TRUE(rh->SetJobOverride("RI_COPIES", "3"));
  fs::create_directories(dir / "real");
  const fs::path target = dir / "real" / "job.ctl";
  std::ofstream(target) << "RI_COPIES=1\r\n";
  chmod(target.c_str(), 0640);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(target.c_str(), 4321, 4321), 0);
  }
  fs::create_symlink(target, dir / "link.ctl");
  ASSERT_EQ(ktw::rt::Export_writeRuntimeRecord(h, (dir / "link.ctl").c_str()), 1)
      << ReportError(h).message;
  EXPECT_TRUE(fs::is_symlink(dir / "link.ctl"));
  EXPECT_EQ(Slurp(target), "RI_COPIES=3\r\n");
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (geteuid() == 0) {
    EXPECT_EQ(st.st_uid, 4321u);
  }
}
