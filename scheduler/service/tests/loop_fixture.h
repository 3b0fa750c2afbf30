// A store of its own, a clock that moves only when told, a fake runner and a sink that keeps
// what the loop raised: what every test of the loop starts from.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "scheduler/common/sch_tab.h"
#include "scheduler/common/testing/event_rows.h"
#include "scheduler/service/scheduler_loop.h"
#include "scheduler/store/change_stamp.h"
#include "scheduler/store/event_table.h"
#include "scheduler/store/scheduler_settings.h"
#include "scheduler/store/testing/store_test.h"
#include "testing/time_zone.h"

namespace ktw::scheduler::testing {

// North American rules: 8 March 2026 02:00 EST becomes 03:00 EDT, 1 November 2026 02:00 EDT
// becomes 01:00 EST. Written out, so no time-zone database is needed.
inline constexpr const char* kEasternZone = "EST5EDT,M3.2.0,M11.1.0";

// What one launch handed to the runner.
struct Launch {
  std::string name;
  std::string at;                  // "HH:MM:SS" of the clock when Show was called
  std::vector<std::string> calls;  // "Property=value" in the order they were set
  std::map<std::string, std::string> properties;
};

struct FakeRunners {
  int16_t result = 0;
  int readyAfter = 0;  // IsReady is false this many times, then true
  int polls = 0;       // IsReady calls of all runners
  std::vector<Launch> launches;
  EventRunnerFactory Factory();
};

class FakeRunner : public EventRunner {
 public:
  explicit FakeRunner(FakeRunners& runners) : runners_(runners) {}
  void SetEventType(std::string_view v) override { Put("EventType", v); }
  void SetCommandLine(std::string_view v) override { Put("CommandLine", v); }
  void SetReportName(std::string_view v) override { Put("ReportName", v); }
  void SetDestination(std::string_view v) override { Put("Destination", v); }
  void SetOutputFile(std::string_view v) override { Put("OutputFile", v); }
  void SetRunAsync(bool v) override { Put("RunAsync", v ? "True" : "False"); }
  void SetUsername(std::string_view v) override { Put("Username", v); }
  void SetPassword(std::string_view v) override { Put("Password", v); }
  int16_t Show(std::string_view eventName) override {
    launch_.name = std::string(eventName);
    const platform::LocalTime t = platform::CurrentClock().NowLocal();
    char at[16];
    snprintf(at, sizeof at, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    launch_.at = at;
    runners_.launches.push_back(launch_);
    return runners_.result;
  }
  bool IsReady() override {
    ++runners_.polls;
    return waited_++ >= runners_.readyAfter;
  }

 private:
  void Put(const char* name, std::string_view v) {
    launch_.calls.push_back(std::string(name) + "=" + std::string(v));
    launch_.properties[name] = std::string(v);
  }
  FakeRunners& runners_;
  Launch launch_;
  int waited_ = 0;
};

inline EventRunnerFactory FakeRunners::Factory() {
  return [this] { return std::make_unique<FakeRunner>(*this); };
}

struct RecordingSink : LoopMessageSink {
  void Deliver(const LoopMessage& m) override { messages.push_back(m); }
  std::vector<LoopMessage> messages;
};

// A daily report event at 08:00, started long ago.
inline SchRecord DailyEvent(std::string name, std::string st = "08:00") {
  SchRecord r;
  r.EventPath = "C:\\reports\\";
  r.EventName = std::move(name);
  r.Description = "about " + r.EventName;
  r.SD = "01/01/2026";
  r.ST = std::move(st);
  r.Freq = "D";
  r.UFY = "0";
  r.Days = "00000000";
  r.ExDays = "00000000";
  r.Ord = std::string(32, '0');
  r.OutputDest = "1";
  r.Status = "F";
  r.Errors = "F";
  r.DateAndTime = "F";
  r.EventType = "0";
  return r;
}

// Adds the event to the store as the editor would; its key.
inline int16_t AddEventRow(const SchRecord& r) {
  return AddEventRow(r, SchedulerSettings().OwnerKey());
}

class LoopTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    zone_.emplace("UTC0");
    platform::SetClock(&clock_);
  }
  void TearDown() override {
    loop_.reset();
    platform::SetClock(nullptr);
    zone_.reset();
    StoreTest::TearDown();
  }

  static void UseZone(const char* zone) { ktw::testing::UseZone(zone); }
  // A local time of the current zone; where a time occurs twice, its first occurrence.
  static std::chrono::system_clock::time_point At(int y, int mo, int d, int h, int mi, int s) {
    return ktw::testing::CalendarTime(ktw::testing::TimeReading::Local, y, mo, d, h, mi, s);
  }
  static std::string Now() {
    const platform::LocalTime t = platform::CurrentClock().NowLocal();
    char at[32];
    snprintf(at, sizeof at, "%02d/%02d/%04d %02d:%02d:%02d", t.month, t.day, t.year, t.hour,
             t.minute, t.second);
    return at;
  }

  static int16_t AddEvent(const SchRecord& r) { return AddEventRow(r); }
  static void SetRowText(int16_t key, EventField field, std::string_view value) {
    EventTable t;
    ASSERT_TRUE(t.Find("EventKey=" + std::to_string(key)));
    ASSERT_TRUE(t.Edit());
    ASSERT_TRUE(t.SetText(field, value));
    ASSERT_TRUE(t.Update()) << t.LastError();
  }
  static std::string RowText(int16_t key, EventField field) {
    return testing::RowText(key, field, "<gone>");
  }
  static void MarkChanged() { ASSERT_TRUE(ChangeStamp().MarkChanged()); }

  // The loop as the window's load leaves it, with the clock at `start`.
  SchedulerLoop& StartAt(std::chrono::system_clock::time_point start, bool commandWord = false,
                         bool stop = false) {
    clock_.Set(start);
    loop_ = std::make_unique<SchedulerLoop>(LoopOptions::FromSettings(commandWord, stop),
                                            runners_.Factory(), sink_);
    loop_->Start();
    return *loop_;
  }
  // One tick a second, the clock moved on before each.
  void Run(int seconds) {
    for (int i = 0; i < seconds; ++i) {
      clock_.Advance(std::chrono::seconds(1));
      loop_->Tick();
    }
  }
  std::vector<std::string> Launched() const {
    std::vector<std::string> out;
    for (const Launch& l : runners_.launches) out.push_back(l.at + " " + l.name);
    return out;
  }

  platform::ManualClock clock_{std::chrono::system_clock::time_point{}};
  FakeRunners runners_;
  RecordingSink sink_;
  std::unique_ptr<SchedulerLoop> loop_;

 private:
  std::optional<ktw::testing::ScopedZone> zone_;
};

}  // namespace ktw::scheduler::testing
