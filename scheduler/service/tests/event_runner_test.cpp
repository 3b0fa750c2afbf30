// Show against recording controls: which control each event reaches, the calls in their
// order with their values, the result codes, the error handler, and the Status and Errors
// switches. The status window's state is checked through the scripted host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_controls.h"
#include "scheduler/service/event_runner.h"
#include "ui/modeless.h"
#include "ui/testing/scripted_gtest.h"

namespace ktw::scheduler {
namespace {

using automation::Variant;
using testing::RecordingForms;
using Log = std::vector<std::string>;

// A report event as the loop fills it.
void Fill(StatusClass& sc, const std::string& report, bool async, const std::string& status = "F",
          const std::string& errors = "F") {
  // Every value but the RunAsync flag goes in as text, even the destination number, so the log
  // later shows whether the runner converts it on the way to the control.
  sc.SetEventType(Variant::Bstr("0"));
  sc.SetCommandLine(Variant::Bstr(""));
  sc.SetDestination(Variant::Bstr("3"));
  sc.SetRunAsync(Variant::Bool(async));
  sc.SetOutputFile(Variant::Bstr("/tmp/out.txt"));
  sc.SetReportName(Variant::Bstr(report));
  sc.SetUsername(Variant::Bstr("sa"));
  sc.SetPassword(Variant::Bstr("pw"));
  sc.SetStatus(Variant::Bstr(status));
  sc.SetErrors(Variant::Bstr(errors));
}

// In the log a quoted value was put as text and a bare True or False as a Boolean, so '3' means
// the destination reaches the control unconverted. The order matters: whole logs are compared with
// this list, and the switches test reads entries 5 and 6 by position.
const Log kKtwPuts = {"ktw put 38 'D:\\R\\sales.ktw'",
                      "ktw put 9 '3'",
                      "ktw put 19 '/tmp/out.txt'",
                      "ktw put 56 'sa'",
                      "ktw put 55 'pw'",
                      "ktw put 11 False",
                      "ktw put 10 False"};

// The head is taken by value, so the shared list is copied and stays as it is for the next case.
Log Then(Log head, const Log& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST(StatusClassShow, EachKindOfReportEventReachesItsControlInTheOrderOfItsCalls) {
  struct Case {
    const char* what;
    const char* report;
    bool async;
    // The fake stores this as its last error when 1 or 2 is put to identifier 1. With 5, the put
    // of 1 leaves 5, the get of 4 returns it, and Show hands back 5.
    int16_t error_of_run;
    int16_t result;
    // An empty list means the control must not be touched at all; the result of 3 then comes from
    // the runner alone.
    Log calls;
  } cases[] = {
      {"synchronous: the control's LastErrorCode", "D:\\R\\sales.ktw", false, 5, 5,
       Then(kKtwPuts, {"ktw put 1 1", "ktw get 4"})},
      {"synchronous and clean", "D:\\R\\sales.ktw", false, 0, 0,
       Then(kKtwPuts, {"ktw put 1 1", "ktw get 4"})},
      {"asynchronous: cleared, started, read back", "D:\\R\\sales.ktw", true, 0, 0,
       Then(kKtwPuts, {"ktw put 4 0", "ktw put 1 2", "ktw get 4"})},
      {"asynchronous start that failed", "D:\\R\\sales.ktw", true, 20, 20,
       Then(kKtwPuts, {"ktw put 4 0", "ktw put 1 2", "ktw get 4"})},
      {"the extension in any case",
       "D:\\R\\sales.KtW",
       false,
       0,
       0,
       {"ktw put 38 'D:\\R\\sales.KtW'", "ktw put 9 '3'", "ktw put 19 '/tmp/out.txt'",
        "ktw put 56 'sa'", "ktw put 55 'pw'", "ktw put 11 False", "ktw put 10 False", "ktw put 1 1",
        "ktw get 4"}},
      {"a library is no report", "D:\\R\\sales.ktl", false, 0, 3, {}},
      {"no extension", "D:\\R\\sales", false, 0, 3, {}},
      {"a dot in the directory only", "D:\\R.KTW\\sales", false, 0, 3, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new host and new forms for each case keep one case's calls out of the next one's log.
    ui::TestHost t;
    RecordingForms forms;
    forms.ktw.error_of_run = c.error_of_run;
    StatusClass sc(&forms);
    Fill(sc, c.report, c.async);
    // No case expects -1, so a Show that leaves the result unwritten fails the check.
    int16_t result = -1;
    sc.Show("sales", result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(forms.log, c.calls);
    EXPECT_TRUE(sc.IsReady());
  }
}

TEST(StatusClassShow, TheOlderControlIsDrivenByItsOwnIdentifiers) {
  ui::TestHost t;
  RecordingForms forms;
  // Without this the fake throws when asked for the older control and no put would be recorded.
  forms.kvw_missing = false;
  forms.kvw.error_of_run = 7;
  for (bool async : {false, true}) {
    SCOPED_TRACE(async ? "asynchronous" : "synchronous");
    // The forms outlive both passes, so the calls of the synchronous pass must go before the
    // asynchronous one is compared.
    forms.log.clear();
    StatusClass sc(&forms);
    Fill(sc, "C:\\OLD\\cust.kvw", async);
    int16_t result = -1;
    sc.Show("cust", result);
    Log calls = {"kvw put 46 'C:\\OLD\\cust.kvw'", "kvw put 9 '3'", "kvw put 23 '/tmp/out.txt'"};
    calls.push_back(async ? "kvw put 1 2" : "kvw put 1 1");
    // The asynchronous start is not read back here, unlike with the newer control. The 7 left by
    // the run therefore goes unseen and the result stays 0.
    if (!async) calls.push_back("kvw get 4");
    EXPECT_EQ(forms.log, calls);
    EXPECT_EQ(result, async ? 0 : 7);
  }
}

TEST(StatusClassShow, AMissingComponentIsToldAndEveryErrorGivesThree) {
  struct Case {
    const char* what;
    const char* report;
    automation::DISPID raising;  // 0: the older control is missing
    // The number decides whether the message box appears: kComponentsMissing brings it up, while
    // 380 and 13 end in 3 without one.
    int32_t number;
    bool box;
  } cases[] = {
      {"the older control is not there", "C:\\OLD\\cust.KVW", 0, kComponentsMissing, true},
      {"the runtime refuses the run", "D:\\R\\sales.ktw", ktw_dispid::kAction, 380, false},
      {"a destination that does not convert", "D:\\R\\sales.ktw", ktw_dispid::kDestination, 13,
       false},
      {"a component error from a put", "D:\\R\\sales.ktw", ktw_dispid::kReportName,
       kComponentsMissing, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui::TestHost t;
    // The expected box is scripted before Show, because it comes up while Show is still running.
    if (c.box)
      t.host.ExpectMessageBox("Background Scheduler").CheckBox([](const ui::MessageBoxCall& b) {
        EXPECT_EQ(b.text, "You do not have the components required to run this report.");
        EXPECT_EQ(b.type, 48u);
      });
    RecordingForms forms;
    // Zero matches none of the identifiers put, so in the first case the fake control raises
    // nothing and the error comes from asking for the older control.
    forms.ktw.raising = c.raising;
    forms.ktw.raised = EventError{c.number, "raised"};
    StatusClass sc(&forms);
    Fill(sc, c.report, false, "T");
    int16_t result = -1;
    sc.Show("e", result);
    EXPECT_EQ(result, 3);
    EXPECT_TRUE(sc.IsReady());
    EXPECT_EQ(sc.Form().phase(), FrmStatus::Phase::Failed);
    // The window repeats the text carried by the error, whichever of the two fakes threw it.
    EXPECT_EQ(sc.Form().TimeText(),
              "Failed: " + std::string(c.raising ? "raised" : "not registered"));
  }
}

TEST(StatusClassShow, TheStatusAndErrorsSwitchesReachTheWindowAndTheControl) {
  struct Case {
    const char* status;
    const char* errors;
    bool window;
    const char* display_status;
    const char* display_error;
  } cases[] = {
      {"T", "T", true, "ktw put 11 True", "ktw put 10 True"},
      {"T", "F", true, "ktw put 11 True", "ktw put 10 False"},
      {"F", "T", false, "ktw put 11 False", "ktw put 10 True"},
      {"F", "F", false, "ktw put 11 False", "ktw put 10 False"},
      {"t", "", false, "ktw put 11 False", "ktw put 10 False"},  // only "T" switches on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.status) + "/" + c.errors);
    ui::TestHost t;
    RecordingForms forms;
    StatusClass sc(&forms);
    Fill(sc, "D:\\R\\sales.ktw", false, c.status, c.errors);
    int16_t result = -1;
    sc.Show("sales", result);
    // Five puts (report, destination, output file, user, password) come first, so index 5 is the
    // put to 11 and index 6 the put to 10.
    EXPECT_EQ(forms.log.at(5), c.display_status);
    EXPECT_EQ(forms.log.at(6), c.display_error);
    EXPECT_EQ(sc.Form().shown(), c.window);
    EXPECT_EQ(t.host.shown(), c.window ? Log{"modeless FRMSTATUS"} : Log{});
  }
}

TEST(StatusClassShow, TheWindowShowsWhatHappensAndIsReadyIsFalseWhileItRuns) {
  ui::TestHost t;
  RecordingForms forms;
  StatusClass sc(&forms);
  Fill(sc, "D:\\R\\sales.ktw", false, "T");
  // Putting the report name loads the form and says what starts.
  ASSERT_NE(sc.Form().window(), nullptr);
  EXPECT_EQ(sc.Form().window()->Child(kLblStatus)->text(),
            "Event Server Invoked.  Starting: D:\\R\\sales.ktw");
  EXPECT_EQ(sc.Form().window()->text(), "Event Server Status");
  // Starts as true so that the check below also fails if the callback never runs.
  bool readyDuringRun = true;
  std::string timeDuringRun;
  // The fake calls this inside the put that starts the run, before it stores the error, so both
  // values are taken in the middle of Show.
  forms.ktw.on_run = [&] {
    readyDuringRun = sc.IsReady();
    timeDuringRun = sc.Form().TimeText();
  };
  int16_t result = -1;
  sc.Show("sales", result);
  EXPECT_FALSE(readyDuringRun);
  EXPECT_EQ(timeDuringRun, "Starting.");
  EXPECT_TRUE(sc.IsReady());
  EXPECT_EQ(sc.Form().window()->Child(kLblTime)->text(), "Finished after 0 seconds.");

  forms.ktw.error_of_run = 5;
  // The same object is shown again without another Fill: its properties persist between runs, and
  // the window text is replaced each time.
  sc.Show("sales", result);
  EXPECT_EQ(sc.Form().TimeText(), "Failed: the report ended with error 5");
  sc.SetRunAsync(Variant::Bool(true));
  // The newer control is read back after an asynchronous start too, so a leftover 5 would turn
  // this start into a failure.
  forms.ktw.error_of_run = 0;
  sc.Show("sales", result);
  EXPECT_EQ(sc.Form().TimeText(), "Started.");
}

TEST(StatusClassShow, ReleasingTheObjectUnloadsTheStatusWindow) {
  ui::TestHost t;
  RecordingForms forms;
  {
    // The inner block ends the object's life while the host and forms still exist, so the check
    // after it sees only what its destruction did.
    StatusClass sc(&forms);
    Fill(sc, "D:\\R\\sales.ktw", false, "T");
    int16_t result = -1;
    sc.Show("sales", result);
    EXPECT_EQ(ui::ModelessDialogs().size(), 1u);
  }
  EXPECT_TRUE(ui::ModelessDialogs().empty());
}

TEST(StatusClassProperties, TakeAndGiveVariantsStoredAsTextAndBoolean) {
  ui::TestHost t;
  // No forms are needed, because this test never calls Show and so reaches no control.
  StatusClass sc(nullptr);
  sc.SetDestination(Variant::I2(12));
  EXPECT_EQ(sc.Destination(), Variant::Bstr("12"));
  sc.SetRunAsync(Variant::Bstr("True"));
  EXPECT_EQ(sc.RunAsync(), Variant::Bool(true));
  sc.SetEventType(Variant::Bool(false));
  EXPECT_EQ(sc.EventType(), Variant::Bstr("False"));
  try {
    sc.SetRunAsync(Variant::Bstr("sometimes"));
    ADD_FAILURE() << "a text that is no Boolean was taken";
  } catch (const EventError& e) {
    // 13 is the run-time number for a type mismatch, the same one the failure cases above raise
    // for a destination that does not convert.
    EXPECT_EQ(e.number, 13);
  }
}

}  // namespace
}  // namespace ktw::scheduler
