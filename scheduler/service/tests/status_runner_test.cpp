// The loop's seam reaches the real event runner unchanged.
#include <gtest/gtest.h>

#include <string>

#include "fake_controls.h"
#include "scheduler/service/status_runner.h"

namespace ktw::scheduler {
namespace {

// Reads a property as text whatever type it is held in. A failed conversion gives "?", which none
// of the expected values equals, so it shows up as a mismatch.
std::string Text(const automation::Variant& v) {
  automation::Variant t;
  return automation::ChangeType(v, automation::VarType::Bstr, &t) == 0 ? t.bstr() : "?";
}

TEST(StatusRunner, EveryPropertyTheLoopSetsReachesTheEventRunner) {
  testing::RecordingForms forms;
  // The forms object is declared first so that it outlives the runner, which is given its address.
  StatusRunner runner(&forms);
  runner.SetEventType("1");
  runner.SetCommandLine("-x \"a b\"");
  runner.SetReportName("/opt/job.sh");
  runner.SetDestination("3");
  runner.SetOutputFile("/tmp/out.txt");
  runner.SetRunAsync(true);
  runner.SetUsername("sa");
  runner.SetPassword("pw");
  runner.SetStatus("T");
  runner.SetErrors("F");
  StatusClass& s = runner.status();
  EXPECT_EQ(Text(s.EventType()), "1");
  EXPECT_EQ(Text(s.CommandLine()), "-x \"a b\"");
  EXPECT_EQ(Text(s.ReportName()), "/opt/job.sh");
  EXPECT_EQ(Text(s.Destination()), "3");
  EXPECT_EQ(Text(s.OutputFile()), "/tmp/out.txt");
  // Read as a boolean, so the check does not depend on how a boolean is spelled as text.
  EXPECT_TRUE(s.RunAsync().boolean());
  EXPECT_EQ(Text(s.Username()), "sa");
  EXPECT_EQ(Text(s.Password()), "pw");
  EXPECT_EQ(Text(s.Status()), "T");
  EXPECT_EQ(Text(s.Errors()), "F");
}

TEST(StatusRunner, AReportOfAnUnknownKindIsNotStartedAndLeavesTheRunnerReady) {
  testing::RecordingForms forms;
  // Made through the factory and used through the EventRunner interface, as a caller of the seam
  // would.
  std::unique_ptr<EventRunner> runner = StatusRunnerFactory(&forms)();
  runner->SetEventType("0");
  runner->SetReportName("/r/sales.txt");
  runner->SetStatus("F");
  runner->SetErrors("F");
  // The .txt ending is no known report kind. Show must answer at once, stay ready for the next
  // event and open no form.
  EXPECT_EQ(runner->Show("Sales"), kEventResultNotStarted);
  EXPECT_TRUE(runner->IsReady());
  EXPECT_TRUE(forms.log.empty());
}

}  // namespace
}  // namespace ktw::scheduler
