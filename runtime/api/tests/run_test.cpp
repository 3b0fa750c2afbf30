// execRuntime on report handles, end to end through the stand-in runtime program.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "outside/qe/testing/odbc_sandbox.h"
#include "platform/profile.h"
#include "platform/roots.h"
#include "runtime/api/testing/frame_fixture.h"
#include "runtime/api/testing/open_fixture.h"
#include "runtime/datasource/datasource.h"
#include "runtime/datasource/document_link.h"
#include "runtime/launcher/launcher.h"

namespace {
namespace fs = std::filesystem;
using namespace ktw::rt;

// Calls Export_execRuntime with a separate program at the other end and checks what comes back:
// the output parameters, the error recorded on the handle, and the summary file that the program
// writes. ExecRuntime gives its tests a temporary root, a KTW.INI naming the program's directory
// and one new handle; a test then changes the handle or writes a script before it calls Exec. The
// root and the script reach the code under test through environment variables, which belong to the
// whole process, so TearDown has to put them back. ExecOpened takes the same path with a report
// chosen from a library.
std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A root of its own (KTW.INI names the runtime program's directory) and a started library.
class ExecRuntime : public RuntimeFrame {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the template must be a writable array.
    char tmpl[] = "/tmp/ktw-exec-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    // Copied into a string because the setenv that follows may invalidate the pointer getenv
    // returned. A variable that was set but empty is treated like an unset one, and TearDown then
    // removes it.
    if (const char* old = std::getenv("KTW_ROOT")) oldRoot = old;
    ::setenv("KTW_ROOT", root.c_str(), 1);
    ::unsetenv("KTWRUN_SCRIPT");
    // KTW_ROOT must already point at the temporary directory here, and the INI entry is written
    // before RuntimeFrame::SetUp, so the library starts with both in place.
    ASSERT_TRUE(ktw::platform::EnsureRoots());
    SetProgramDir(fs::path(KTWRUN_PATH).parent_path().string());
    RuntimeFrame::SetUp();
    handle = NewHandle();
    ASSERT_GT(handle, 0);
    h = PeekReportHandle(handle);
    ASSERT_NE(h, nullptr);
  }
  void TearDown() override {
    RuntimeFrame::TearDown();
    // Waits at most 500 x 10 ms, about 5 seconds, for started programs to end, so that the root is
    // not deleted under one that still writes there. After that the cleanup goes on regardless.
    for (int i = 0; i < 500 && RuntimeProgramsStillRunning() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::unsetenv("KTWRUN_SCRIPT");
    if (oldRoot.empty())
      ::unsetenv("KTW_ROOT");
    else
      ::setenv("KTW_ROOT", oldRoot.c_str(), 1);
    fs::remove_all(root);
  }
  void SetProgramDir(const std::string& dir) {
    // A failed ASSERT leaves only this helper; the calling test or SetUp continues after it.
    ASSERT_TRUE(
        ktw::platform::WritePrivateProfileString("Defaults", "ProgDir32", dir.c_str(), "KTW.INI"));
  }
  void Script(const std::string& steps) {
    fs::path p = root / "script.txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a program can be started to read it.
    std::ofstream(p) << steps;
    ::setenv("KTWRUN_SCRIPT", p.c_str(), 1);
  }
  int32_t Exec(int32_t wait) {
    return Export_execRuntime(handle, wait, 1, &status, &page, msg, sizeof msg);
  }

  fs::path root;
  std::string oldRoot;
  int32_t handle = 0;
  // Borrowed: the handle table owns the object, so this pointer is valid only while the handle is
  // open.
  CReportHandle* h = nullptr;
  uint32_t status = 0, page = 0;
  char msg[256] = "";
};

TEST_F(ExecRuntime, RunsAHandleEndToEndAndWritesTheRunSummary) {
  fs::path out = root / "out.txt";
  ASSERT_TRUE(h->SetJobOverride("RI_OUTFILE", out.c_str()));
  ASSERT_TRUE(h->SetJobOverride("RI_DSOURCE", "Sales"));
  ASSERT_TRUE(h->SetJobOverride("RI_COPIES", "3"));
  // The value is stored with its surrounding quotes; the summary must show the directory without
  // them and with its space intact.
  ASSERT_TRUE(h->SetJobOverride("DUMMY_DATADIR", "\"C:\\My Data\""));
  h->userName = "joe";
  h->password = "pw";

  ASSERT_EQ(Exec(1), 1) << ReportError(handle).message;
  // The status letter arrives as its character code widened to 32 bits.
  EXPECT_EQ(status, static_cast<uint32_t>('N'));
  EXPECT_EQ(page, 1u);
  EXPECT_STREQ(msg, "Report complete");
  EXPECT_EQ(ReportError(handle).result, 0);  // no error recorded
  EXPECT_EQ(h->statusLetter, 'N');
  EXPECT_EQ(h->messageNumbers[1], 1u);
  EXPECT_EQ(h->finished, 1u);

  std::string summary = ReadFile(out);
  EXPECT_NE(summary.find("Data source: Sales\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("  RI_COPIES=3\n"), std::string::npos);
  EXPECT_NE(summary.find("Data directory: C:\\My Data\n"), std::string::npos);
  EXPECT_NE(summary.find("User: joe\nPassword: (given)\n"), std::string::npos);
  // This key was not overridden above, so even its name must be absent from the summary.
  EXPECT_EQ(summary.find("RI_NOESC"), std::string::npos) << "unchanged entries stay at home";
  EXPECT_EQ(summary.find("pw"), std::string::npos);
}

TEST_F(ExecRuntime, ErrorStatusBecomesTheHandlesError) {
  // One step per line. The message and the letter must both turn up twice, in the output
  // parameters and in the error recorded on the handle.
  Script("message Table not found\nstatus L\nfinished\n");
  EXPECT_EQ(Exec(1), 0);
  EXPECT_EQ(status, static_cast<uint32_t>('L'));
  EXPECT_STREQ(msg, "Table not found");
  Error e = ReportError(handle);
  EXPECT_EQ(e.result, 1);
  EXPECT_EQ(e.letter, 'L');
  EXPECT_EQ(e.message, "Table not found");
}

TEST_F(ExecRuntime, MissingProgramDirectoryGivesX) {
  // Replaces the entry SetUp wrote. Nothing creates this directory, so it is the start itself that
  // fails.
  SetProgramDir((root / "nowhere").string());
  EXPECT_EQ(Exec(1), 0);
  EXPECT_EQ(status, static_cast<uint32_t>('X'));
  Error e = ReportError(handle);
  EXPECT_EQ(e.letter, 'X');
  EXPECT_EQ(e.message, "Cannot execute Viewer EXE: error code 2");
}

// Values a control file brings in, made to close the quoting early and add switches, reach
// the program as the values they are: the caller's credentials stay the caller's.
TEST_F(ExecRuntime, ControlFileValuesCannotReplaceTheCallersCredentials) {
  fs::create_directories(root / "prog");
  // KTW.INI names a directory and not a program, so the recorder has to stand there under the name
  // ktwrun.
  fs::create_symlink(KTW_ARGV_RECORDER, root / "prog" / "ktwrun");
  SetProgramDir((root / "prog").string());
  const fs::path argvFile = root / "argv";
  ::setenv("KTW_ARGV_OUT", argvFile.c_str(), 1);
  h->userName = "alice";
  h->password = "alicepw";
  ASSERT_TRUE(h->SetJobControlValue("DUMMY_DATADIR", "x\""));
  ASSERT_TRUE(h->SetJobControlValue("DUMMY_IMAGEDIR", "y\" /Uattacker /Pattackerpw"));
  ASSERT_TRUE(h->SetJobControlValue("DUMMY_LIBDIR", "C:\\LIB /Pguess"));
  EXPECT_EQ(Exec(1), 0);  // the recorder ends without a conversation
  ::unsetenv("KTW_ARGV_OUT");
  std::string all = ReadFile(argvFile);
  std::vector<std::string> args;
  // Splits the recording at its NUL bytes: "ab\0c\0" gives "ab" from 0 to 2, then "c" from 3.
  // Empty arguments are kept. The loop relies on a NUL after the last argument too.
  for (std::size_t at = 0; at < all.size();) {
    std::size_t nul = all.find('\0', at);
    args.push_back(all.substr(at, nul - at));
    at = nul + 1;
  }
  // The count matters as much as the texts: a value broken at a space or quote would add arguments
  // and shift the later positions.
  ASSERT_EQ(args.size(), 8u) << all;
  EXPECT_EQ(args[2], "/Ualice");
  EXPECT_EQ(args[3], "/Palicepw");
  EXPECT_EQ(args[4], "/Dx\"");
  EXPECT_EQ(args[5], "/Iy\" /Uattacker /Pattackerpw");
  EXPECT_EQ(args[6], "/RC:\\LIB /Pguess");
  EXPECT_EQ(args[7], "/B");
}

TEST_F(ExecRuntime, NotWaitedRunLeavesOutputsAlone) {
  // A value other than the initial 0, so that a run which stored 0 would be noticed as well.
  status = 77;
  EXPECT_EQ(Exec(0), 1) << ReportError(handle).message;
  EXPECT_EQ(status, 77u);
  EXPECT_EQ(h->released, 1u);
}

TEST_F(ExecRuntime, TheHandlesConnectionIsDroppedBeforeTheProgramStarts) {
  ktw::qe::testing::OdbcSandbox::Shared().AddSqlite("LaunchDS");
  KvDataSourceState* ds = DataSourceStateOf(h->document());
  ASSERT_NE(ds, nullptr);
  ASSERT_EQ(ds->DBIconnect("LaunchDS", false, true), 1);
  ds->DBIsetActive("LaunchDS");
  // Without an open connection at this point, the null result after the run would prove nothing.
  ASSERT_NE(ds->DBIactiveConnection(), nullptr);
  ASSERT_EQ(Exec(1), 1) << ReportError(handle).message;
  EXPECT_EQ(ds->DBIactiveConnection(), nullptr);
  EXPECT_FALSE(ds->DBIisConnected("LaunchDS"));
}

TEST_F(ExecRuntime, InvalidHandle) {
  // SetUp opened a single handle, so 57 is not in use. There is no handle to carry the error, and
  // it is read through handle 0.
  EXPECT_EQ(Export_execRuntime(57, 1, 1, &status, &page, msg, sizeof msg), 0);
  EXPECT_EQ(ReportError(0).letter, 'S');
}

// A report opened from a library with chooseReport runs through the stand-in, which receives
// the library and the report, and the settings the caller changed, as changed variables.
class ExecOpened : public OpenFixture {};

TEST_F(ExecOpened, ChosenLibraryReportRunsEndToEnd) {
  // This fixture does not derive from ExecRuntime, so the program directory has to be written
  // here.
  WriteSetting("KTW.INI",
               "[Defaults]\r\nProgDir32=" + fs::path(KTWRUN_PATH).parent_path().string() + "\r\n");
  std::string library = WriteLibrary("sales.rp6", {{"MONTHLY", Minimal()}});
  int32_t h = Choose(library, "MONTHLY");
  ASSERT_NE(h, 0) << LastError().message;
  fs::path out = Data("monthly.txt");
  ASSERT_TRUE(Handle(h)->SetJobOverride("RI_OUTFILE", out.c_str()));
  // The report's own data source stays at home; an overridden one travels.
  {
    uint32_t status = 0;
    // Page and message are passed as null with size 0: a caller may leave out results it does not
    // want.
    ASSERT_EQ(Export_execRuntime(h, 1, 1, &status, nullptr, nullptr, 0), 1);
    EXPECT_NE(ReadFile(out).find("Data source: (the report's own)\n"), std::string::npos);
  }
  // The same handle is run a second time. RI_OUTFILE is still set, so the new summary goes to the
  // same file and must now name DS2.
  ASSERT_TRUE(Handle(h)->SetJobOverride("RI_DSOURCE", "DS2"));

  uint32_t status = 0, page = 0;
  char msg[64] = "";
  ASSERT_EQ(Export_execRuntime(h, 1, 1, &status, &page, msg, sizeof msg), 1)
      << LastError(h).message;
  EXPECT_EQ(status, static_cast<uint32_t>('N'));
  EXPECT_EQ(page, 1u);
  std::string summary = ReadFile(out);
  EXPECT_NE(summary.find("Report: MONTHLY\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Library: " + library + "\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Data source: DS2\n"), std::string::npos) << summary;
  EXPECT_EQ(Export_endReport(h), 1);
  // ExecRuntime::TearDown does not run for this fixture, so the test does its own wait of about 5
  // seconds.
  for (int i = 0; i < 500 && RuntimeProgramsStillRunning() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace
