// The background scheduler's loop with a full store: an idle tick (every event listed, none
// due yet) against an empty walk over the same active list, and a rebuild of the active list
// against one plain walk of the same rows through the store. The store's keys are 16-bit,
// so a full store holds 32,767 events.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "recorder.h"
#include "scheduler/service/scheduler_loop.h"
#include "scheduler/store/event_table.h"
#include "scheduler/store/scheduler_settings.h"
#include "scheduler/store/store_place.h"

namespace sch = ktw::scheduler;

namespace {

constexpr int kEvents = 32767;
// An idle tick may take this share of its one second.
constexpr double kTickBudget = 0.01;

struct NoMessages : sch::LoopMessageSink {
  void Deliver(const sch::LoopMessage&) override {}
};

std::chrono::system_clock::time_point EarlyMorning() {
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 5;
  tm.tm_mday = 10;
  tm.tm_hour = 0;
  tm.tm_min = 1;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(mktime(&tm));
}

// A store full of daily events at 23:59, and the loop started at 00:01 of the same day.
struct Fixture {
  std::string root;
  ktw::platform::ManualClock clock{EarlyMorning()};
  NoMessages sink;
  std::unique_ptr<sch::SchedulerLoop> loop;

  Fixture() {
    std::string t = (std::filesystem::temp_directory_path() / "ktw-loopbench-XXXXXX").string();
    root = mkdtemp(t.data());
    setenv("KTW_ROOT", root.c_str(), 1);
    {
      sch::EventTable create;
      if (!create.OpenTable()) std::abort();
    }
    const std::string owner = sch::SchedulerSettings().OwnerKey();
    sqlite3* db = nullptr;
    if (sqlite3_open(sch::StoreFile().c_str(), &db) != SQLITE_OK) std::abort();
    sqlite3_busy_timeout(db, sch::kStoreBusyTimeoutMs);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO events(EventKey, EventPath, EventName, Description, SD, ST, "
                       "Freq, UFY, Days, ExDays, Ord, OutputDest, EventType, OwnerKey) "
                       "VALUES(?1, 'C:\\reports\\', ?2, 'nightly', '01/01/2026', '23:59', 'D', "
                       "'0', '00000000', '00000000', ?3, '1', '0', ?4)",
                       -1, &insert, nullptr);
    const std::string ord(32, '0');
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 1; i <= kEvents; ++i) {
      const std::string name = "Report " + std::to_string(i) + ".ktw";
      sqlite3_bind_int(insert, 1, i);
      sqlite3_bind_text(insert, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, ord.data(), static_cast<int>(ord.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert, 4, owner.data(), static_cast<int>(owner.size()), SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
      sqlite3_reset(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(insert);
    sqlite3_close(db);

    ktw::platform::SetClock(&clock);
    loop = std::make_unique<sch::SchedulerLoop>(sch::LoopOptions::FromSettings(false, false),
                                                nullptr, sink);
    loop->Start();
    if (loop->active().size() != static_cast<size_t>(kEvents)) std::abort();
  }
  ~Fixture() {
    loop.reset();
    ktw::platform::SetClock(nullptr);
    std::filesystem::remove_all(root);
  }
};

Fixture& F() {
  static Fixture f;
  return f;
}

// The clock stands still, so no tick finds its event due; every 11th reads the change stamp.
void BM_IdleTick(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) f.loop->Tick();
  if (f.loop->busy()) state.SkipWithError("an event became due");
}

void BM_WalkActiveList(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) {
    size_t n = 0;
    for (const std::string& line : f.loop->active().lines()) n += line.size();
    benchmark::DoNotOptimize(n);
  }
}

void BM_BuildActiveList(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) f.loop->BuildActiveList();
  if (f.loop->active().size() != static_cast<size_t>(kEvents)) state.SkipWithError("lost lines");
}

void BM_WalkStore(benchmark::State& state) {
  F();
  for (auto _ : state) {
    size_t n = 0;
    for (sch::EventTable t; !t.AtEnd(); t.MoveNext())
      n += t.Text(sch::EventField::EventName).size();
    benchmark::DoNotOptimize(n);
  }
}

BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WalkActiveList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildActiveList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkStore)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  F();
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();
  // The recorder keeps each time in its benchmark's unit: microseconds for the tick and the
  // list walk, milliseconds for the rebuild and the store walk.
  const double tick = recorder.times["BM_IdleTick"], walk = recorder.times["BM_WalkActiveList"];
  const double build = recorder.times["BM_BuildActiveList"], store = recorder.times["BM_WalkStore"];
  if (tick > 0 && walk > 0) {
    const double tickSeconds = tick * 1e-6;  // microseconds
    std::printf(
        "idle tick with %d events: %.3f us, %.4f of the active list's empty walk; "
        "%.5f%% of its second (goal: below %.0f%%) %s\n",
        kEvents, tick, tick / walk, tickSeconds * 100, kTickBudget * 100,
        tickSeconds < kTickBudget ? "ok" : "ABOVE GOAL");
  }
  if (build > 0 && store > 0)
    std::printf("BuildActiveList with %d events: %.1f ms, %.2f of one walk of the store\n", kEvents,
                build, build / store);
  return 0;
}
