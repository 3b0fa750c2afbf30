// The editor and the background scheduler share one store file from two processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "scheduler/store/change_stamp.h"
#include "scheduler/store/event_table.h"
#include "scheduler/store/testing/store_test.h"

namespace ktw::scheduler {
namespace {

using testing::StoreTest;

// Rounds for each child, so a test with two children expects 200 results.
constexpr int kRounds = 100;

// Runs body in a child process; its result is the child's exit status (0 = all went well).
pid_t InChild(const std::function<bool()>& body) {
  const pid_t pid = fork();
  // The child has to leave here, or it would run the rest of the test as a second copy. _exit also
  // skips the exit handlers and the stdio buffers inherited from the parent.
  if (pid == 0) _exit(body() ? 0 : 1);
  return pid;
}

// Waits for the child and reaps it. Death by a signal gives 128 plus its number, for example 134
// for signal 6, so a crash cannot pass for the 0 of success.
int ExitOf(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool AddEvents(const std::string& prefix) {
  for (int i = 0; i < kRounds; ++i) {
    // A new table object for each row, so the adds of the two processes can interleave between
    // rows.
    EventTable t;
    if (!t.AddNew() || !t.SetText(EventField::EventName, prefix + std::to_string(i)) || !t.Update())
      return false;
  }
  return true;
}

TEST_F(StoreTest, TwoProcessesAddingAtOnceLoseNothingAndShareNoKey) {
  {
    // This table object is gone before the forks, so neither child starts with a copy of it.
    EventTable open;
    ASSERT_TRUE(open.OpenTable());
  }
  const pid_t a = InChild([] { return AddEvents("editor "); });
  const pid_t b = InChild([] { return AddEvents("scheduler "); });
  ASSERT_EQ(ExitOf(a), 0);
  ASSERT_EQ(ExitOf(b), 0);
  EventTable t;
  std::set<int16_t> keys;
  std::set<std::string> names;
  for (; !t.AtEnd(); t.MoveNext()) {
    keys.insert(t.EventKey());
    names.emplace(t.Text(EventField::EventName));
  }
  // Sets drop duplicates: 200 keys mean that no two rows share one, and 200 names mean that no add
  // was lost.
  EXPECT_EQ(keys.size(), 2u * kRounds);
  EXPECT_EQ(names.size(), 2u * kRounds);
}

TEST_F(StoreTest, LaunchStampsFromAnotherProcessNeverOverwriteEdits) {
  int16_t key = 0;
  {
    EventTable t;
    ASSERT_TRUE(t.AddNew());
    ASSERT_TRUE(t.SetText(EventField::Description, "start"));
    ASSERT_TRUE(t.Update());
    key = t.LastAddedKey();
  }
  const std::string find = "EventKey=" + std::to_string(key);
  // Each writer reads the row it will write from a snapshot older than the other's write.
  auto writer = [find](EventField field, const char* prefix) {
    // Captures by copy, because the returned function outlives the call that made it.
    return [=] {
      for (int i = 0; i < kRounds; ++i) {
        EventTable t;
        if (!t.Find(find) || !t.Edit() || !t.SetText(field, prefix + std::to_string(i)) ||
            !t.Update())
          return false;
      }
      return true;
    };
  };
  const pid_t editor = InChild(writer(EventField::Description, "edit "));
  const pid_t scheduler = InChild(writer(EventField::LaunchDT, "launch "));
  ASSERT_EQ(ExitOf(editor), 0);
  ASSERT_EQ(ExitOf(scheduler), 0);
  EventTable t;
  ASSERT_TRUE(t.Find(find));
  // Both last values must survive. An Update that wrote back the whole row as it was read could
  // restore the other process's older text.
  EXPECT_EQ(t.Text(EventField::Description), "edit " + std::to_string(kRounds - 1));
  EXPECT_EQ(t.Text(EventField::LaunchDT), "launch " + std::to_string(kRounds - 1));
}

TEST_F(StoreTest, TheChangeStampIsSeenAcrossProcessesAndCountsEveryMark) {
  ChangeStamp reader;
  const auto before = reader.LastChange();
  auto marker = [] {
    ChangeStamp s;
    for (int i = 0; i < kRounds; ++i)
      if (!s.MarkChanged()) return false;
    return true;
  };
  const pid_t a = InChild(marker);
  const pid_t b = InChild(marker);
  ASSERT_EQ(ExitOf(a), 0);
  ASSERT_EQ(ExitOf(b), 0);
  const auto after = reader.LastChange();
  EXPECT_NE(after, before);
  // Exactly 200: if both children could read the same count and each write it back plus one, marks
  // would be lost.
  EXPECT_EQ(after.counter - before.counter, 2 * kRounds);
}

}  // namespace
}  // namespace ktw::scheduler
