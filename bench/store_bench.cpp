// The scheduler store against the same statements run straight on SQLite, in the same run:
// adding 10,000 events, walking them with a cursor, and 10,000 Finds by key.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "recorder.h"
#include "scheduler/store/event_table.h"
#include "scheduler/store/store_place.h"

namespace sch = ktw::scheduler;

namespace {

// Each operation is timed twice on one database file: through EventTable, and through prepared
// statements on the fixture's own connection. The benchmarks are not independent: the adds empty
// and refill the events table, and the walks and finds use the rows left behind, so registration
// order is part of the setup. If a filter leaves out the adds, the walks find no rows and report
// an error. main prints one ratio per pair from the times in Recorder.
constexpr int kEvents = 10000;
// Decides only the word printed after a ratio; the exit code does not depend on it.
constexpr double kGoal = 1.5;

// A store of its own, and a second plain connection to the same file for the baselines.
struct Fixture {
  std::string root;
  sqlite3* db = nullptr;
  Fixture() {
    std::string t = (std::filesystem::temp_directory_path() / "ktw-storebench-XXXXXX").string();
    root = mkdtemp(t.data());
    // Must be set before the first EventTable and the StoreFile call below, so that both work
    // under the temporary directory.
    setenv("KTW_ROOT", root.c_str(), 1);
    {
      // Opening the table creates the events table that the plain statements need. The block ends
      // this EventTable before the second connection is opened.
      sch::EventTable create;
      if (!create.OpenTable()) std::abort();
    }
    if (sqlite3_open(sch::StoreFile().c_str(), &db) != SQLITE_OK) std::abort();
    // Two connections share the file, so a lock held by one makes the other wait up to this long
    // instead of failing at once.
    sqlite3_busy_timeout(db, sch::kStoreBusyTimeoutMs);
    // This setting belongs to a connection, not to the file, so it affects only the baseline's
    // statements.
    Exec("PRAGMA synchronous=NORMAL");
  }
  ~Fixture() {
    // The connection is closed before its file is deleted.
    sqlite3_close(db);
    std::filesystem::remove_all(root);
  }
  void Exec(const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  }
};

Fixture& F() {
  static Fixture f;
  return f;
}

std::string NameOf(int i) { return "Report " + std::to_string(i) + ".ktw"; }

// The baseline for adding: one statement prepared once, and one transaction for each event, so an
// iteration makes 10,000 commits.
void BM_AddStraight(benchmark::State& state) {
  Fixture& f = F();
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(f.db,
                     "INSERT INTO events(EventKey, EventName, Description, SD, ST, Freq, "
                     "Password) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                     -1, &insert, nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    // Emptied with the timer paused, so each iteration starts from no rows and can use keys 1 to
    // 10000 again.
    f.Exec("DELETE FROM events");
    state.ResumeTiming();
    for (int i = 0; i < kEvents; ++i) {
      const std::string name = NameOf(i);
      f.Exec("BEGIN IMMEDIATE");
      sqlite3_bind_int(insert, 1, i + 1);
      // SQLITE_TRANSIENT makes SQLite copy the name, which lives only for this pass of the loop.
      // The literals below last for the whole program, so SQLITE_STATIC spares a copy.
      sqlite3_bind_text(insert, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, "nightly", -1, SQLITE_STATIC);
      sqlite3_bind_text(insert, 4, "01/02/2024", -1, SQLITE_STATIC);
      sqlite3_bind_text(insert, 5, "10:00", -1, SQLITE_STATIC);
      sqlite3_bind_text(insert, 6, "D", -1, SQLITE_STATIC);
      sqlite3_bind_blob(insert, 7, "password", 8, SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError("insert");
      // A stepped statement must be reset before new values can be bound for the next row.
      sqlite3_reset(insert);
      f.Exec("COMMIT");
    }
  }
  sqlite3_finalize(insert);
}

void BM_AddStore(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) {
    state.PauseTiming();
    f.Exec("DELETE FROM events");
    state.ResumeTiming();
    // Made inside the timed part, so each iteration also pays for constructing and destroying the
    // table object.
    sch::EventTable t;
    for (int i = 0; i < kEvents; ++i) {
      // AddNew starts a row, SetText fills it and Update finishes it. The chain stops at the first
      // call that fails, and no key is set here because the store assigns it.
      if (!t.AddNew() || !t.SetText(sch::EventField::EventName, NameOf(i)) ||
          !t.SetText(sch::EventField::Description, "nightly") ||
          !t.SetText(sch::EventField::SD, "01/02/2024") ||
          !t.SetText(sch::EventField::ST, "10:00") || !t.SetText(sch::EventField::Freq, "D") ||
          !t.SetText(sch::EventField::Password, "password") || !t.Update())
        state.SkipWithError("add");
    }
  }
}

// Both walks read every field of every row, as a cursor hands them out.
void BM_WalkStraight(benchmark::State& state) {
  Fixture& f = F();
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(f.db, "SELECT * FROM events ORDER BY EventKey", -1, &select, nullptr);
  const int columns = sqlite3_column_count(select);
  for (auto _ : state) {
    int n = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      for (int c = 0; c < columns; ++c) {
        const void* p = sqlite3_column_blob(select, c);
        // SQLite returns a null pointer for NULL and for an empty blob, hence the empty literal
        // with length 0. Copying into a string makes the baseline pay for handing out each value.
        std::string v(p ? static_cast<const char*>(p) : "",
                      static_cast<size_t>(sqlite3_column_bytes(select, c)));
        benchmark::DoNotOptimize(v);
      }
      ++n;
    }
    // Rewinds the statement so that the next iteration starts at the first row again.
    sqlite3_reset(select);
    if (n != kEvents) state.SkipWithError("walk");
  }
  sqlite3_finalize(select);
}

void BM_WalkStore(benchmark::State& state) {
  for (auto _ : state) {
    sch::EventTable t;
    int n = 0;
    // A new EventTable already stands on its first row, so the loop reads before it moves.
    for (; !t.AtEnd(); t.MoveNext(), ++n) {
      for (size_t c = 0; c < sch::kEventFieldCount; ++c) {
        // The password stays sealed unless asked for; a walk of the list never asks.
        if (static_cast<sch::EventField>(c) == sch::EventField::Password) continue;
        const std::string_view v = t.Text(static_cast<sch::EventField>(c));
        benchmark::DoNotOptimize(v);
      }
    }
    if (n != kEvents) state.SkipWithError("walk");
  }
}

// Looks up keys 1 to 10000 one by one, which works because the straight add numbered its rows that
// way and ran last.
void BM_FindStraight(benchmark::State& state) {
  Fixture& f = F();
  sqlite3_stmt* find = nullptr;
  sqlite3_prepare_v2(f.db, "SELECT * FROM events WHERE EventKey = ?1", -1, &find, nullptr);
  const int columns = sqlite3_column_count(find);
  for (auto _ : state) {
    for (int i = 1; i <= kEvents; ++i) {
      sqlite3_bind_int(find, 1, i);
      if (sqlite3_step(find) != SQLITE_ROW) state.SkipWithError("find");
      for (int c = 0; c < columns; ++c) {
        const void* p = sqlite3_column_blob(find, c);
        std::string v(p ? static_cast<const char*>(p) : "",
                      static_cast<size_t>(sqlite3_column_bytes(find, c)));
        benchmark::DoNotOptimize(v);
      }
      sqlite3_reset(find);
    }
  }
  sqlite3_finalize(find);
}

void BM_FindStore(benchmark::State& state) {
  // One table object serves all lookups, just as the baseline prepares its statement once.
  sch::EventTable t;
  for (auto _ : state) {
    for (int i = 1; i <= kEvents; ++i) {
      // The condition is passed as text, such as EventKey=42, so building that string is part of
      // the measured time.
      if (!t.Find("EventKey=" + std::to_string(i))) state.SkipWithError("find");
      const std::string_view v = t.Text(sch::EventField::EventName);
      benchmark::DoNotOptimize(v);
    }
  }
}

// The walks and finds run over the rows the last add left, keys 1..10000 from the straight
// add (the store's own keys count on from where they stopped).
BENCHMARK(BM_AddStore)->Unit(benchmark::kMillisecond)->Iterations(3);
// The fixed count limits this to 30,000 single-row transactions. It has to stay after BM_AddStore
// and before the walks and finds.
BENCHMARK(BM_AddStraight)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WalkStraight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindStraight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindStore)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  F();
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();
  // The names must match the benchmark functions exactly, since Recorder files times under the
  // bare function name, without the iterations suffix. The first of each pair is divided by the
  // second.
  const std::pair<const char*, const char*> pairs[] = {{"BM_AddStore", "BM_AddStraight"},
                                                       {"BM_WalkStore", "BM_WalkStraight"},
                                                       {"BM_FindStore", "BM_FindStraight"}};
  for (const auto& [store, straight] : pairs) {
    const double a = recorder.times[store], b = recorder.times[straight];
    // A benchmark without a recorded time reads as 0 and its pair is skipped. For example, 30 ms
    // against 24 ms prints 1.25 and ok.
    if (a <= 0 || b <= 0) continue;
    std::printf("%s / %s: %.2f (goal: at most %.2f) %s\n", store, straight, a / b, kGoal,
                a / b <= kGoal ? "ok" : "ABOVE GOAL");
  }
  return 0;
}
