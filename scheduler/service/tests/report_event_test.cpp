// Report events the whole way: Show drives the product's report control (registered with
// ktw-regsvr), which runs the report file through libktrpt32.so and the stand-in runtime
// program named by KTW.INI, in a root of the test's own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/profile.h"
#include "platform/roots.h"
#include "scheduler/service/event_runner.h"
#include "testing/product_programs.h"
#include "testing/reportbuilder.h"
#include "testing/scratch.h"
#include "ui/testing/scripted_gtest.h"

namespace ktw::scheduler {
namespace {

namespace fs = std::filesystem;
using automation::Variant;

using ktw::testing::Slurp;

class ReportEvent : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("KTWRUN_SCRIPT");
    ASSERT_TRUE(platform::EnsureRoots());
    ProgramDir(KTW_PRODUCT_DIR);
    ASSERT_EQ(ktw::testing::RegisterControl(KTW_PRODUCT_DIR), 0);
    ktw::testing::ReportBuilder b;
    b.DataSource("DS1").MasterTable("CUST");
    ASSERT_EQ(b.WriteCompoundFile(report_), 0u);
  }
  void TearDown() override { unsetenv("KTWRUN_SCRIPT"); }

  static void ProgramDir(const std::string& dir) {
    ASSERT_TRUE(
        platform::WritePrivateProfileString("Defaults", "ProgDir32", dir.c_str(), "KTW.INI"));
  }
  void Script(const std::string& steps) {
    const fs::path p = dir_.path / "script.txt";
    std::ofstream(p) << steps;
    setenv("KTWRUN_SCRIPT", p.c_str(), 1);
  }
  int16_t Run(bool async, const char* status = "F", const char* errors = "F") {
    StatusClass sc(&forms_);
    sc.SetEventType(Variant::Bstr("0"));
    sc.SetDestination(Variant::Bstr("3"));  // a text file
    sc.SetRunAsync(Variant::Bool(async));
    sc.SetOutputFile(Variant::Bstr(out_.string()));
    sc.SetReportName(Variant::Bstr(report_.string()));
    sc.SetUsername(Variant::Bstr("joe"));
    sc.SetPassword(Variant::Bstr("secret"));
    sc.SetStatus(Variant::Bstr(status));
    sc.SetErrors(Variant::Bstr(errors));
    int16_t result = -1;
    sc.Show("sales", result);
    EXPECT_TRUE(sc.IsReady());
    return result;
  }

  ktw::testing::TempDir dir_{"ktw-report-event"};
  ktw::testing::ScopedRoot root_{dir_.path};
  fs::path report_ = dir_.path / "sales.ktw";
  fs::path out_ = dir_.path / "out.txt";
  ui::TestHost host_;
  RegisteredControlForms forms_{{KTW_PRODUCT_DIR}};
};

TEST_F(ReportEvent, ASynchronousRunGivesTheControlsLastErrorCode) {
  EXPECT_EQ(Run(false), 0);
  const std::string summary = Slurp(out_);
  EXPECT_NE(summary.find("User: joe"), std::string::npos) << summary;
  EXPECT_EQ(summary.find("secret"), std::string::npos);

  // The program reports the letter "S": the control's code for it is 5.
  Script("variables\nmessage Bad value\nstatus S\nfinished\n");
  EXPECT_EQ(Run(false), 5);
}

TEST_F(ReportEvent, AnAsynchronousStartGivesZeroUnlessTheStartFailed) {
  EXPECT_EQ(Run(true), 0);
  // The program goes on alone and writes its summary.
  for (int i = 0; i < 1000 && Slurp(out_).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_NE(Slurp(out_).find("User: joe"), std::string::npos);

  // A failure the kept control recorded for the last event is not this start's.
  Script("variables\nmessage Bad value\nstatus S\nfinished\n");
  EXPECT_EQ(Run(false), 5);
  unsetenv("KTWRUN_SCRIPT");
  EXPECT_EQ(Run(true), 0);

  const fs::path nowhere = dir_.path / "no-program-here";
  fs::create_directories(nowhere);
  ProgramDir(nowhere.string());
  EXPECT_NE(Run(true), 0);
}

// The event's switches reach the runtime program through the control, whatever the control
// was left with (a new control would show both), and Status alone shows the status window.
TEST_F(ReportEvent, TheStatusAndErrorsSwitchesReachTheRuntimeProgram) {
  struct Case {
    const char* status;
    const char* errors;
    bool shows_status, shows_errors;
  } cases[] = {
      {"T", "T", true, true},
      {"F", "T", false, true},
      {"T", "F", true, false},
      {"F", "F", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.status) + "/" + c.errors);
    const size_t windowsBefore = host_.host.shown().size();
    EXPECT_EQ(Run(false, c.status, c.errors), 0);
    const std::string summary = Slurp(out_);
    EXPECT_EQ(summary.find("RI_STATUS=T\n") != std::string::npos, c.shows_status) << summary;
    EXPECT_EQ(summary.find("RI_DISPERR=T\n") != std::string::npos, c.shows_errors) << summary;
    EXPECT_EQ(host_.host.shown().size() - windowsBefore, c.shows_status ? 1u : 0u);
  }
}

}  // namespace
}  // namespace ktw::scheduler
