#include "platform/ipc.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

namespace ktw::platform {
namespace {

// Names unique to this test process (CTest runs test cases in parallel processes).
std::string Unique(const char* stem) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%08x%02x", stem, static_cast<unsigned>(::getpid()), 1);
  return buf;
}

// Runs `body` in a forked child that exits with its result; returns a pidfd for it.
struct Child {
  pid_t pid = -1;
  int pidfd = -1;
  ~Child() {
    if (pidfd >= 0) ::close(pidfd);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
  }
  int Join() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  }
};

void StartChild(Child& c, const std::function<int()>& body) {
  c.pid = ::fork();
  ASSERT_GE(c.pid, 0);
  if (c.pid == 0) ::_exit(body());
  c.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, c.pid, 0));
  ASSERT_GE(c.pidfd, 0);
}

TEST(KernelObjectName, PrefixesSlashAndRefusesWhatCannotBeAName) {
  EXPECT_EQ(KernelObjectName("K&VStart0000abcd01"), "/K&VStart0000abcd01");
  const std::string tooLong(300, 'x');
  for (std::string_view bad : {std::string_view(""), std::string_view("a/b"),
                               std::string_view("a\0b", 3), std::string_view(".."),
                               std::string_view(tooLong)})
    EXPECT_EQ(KernelObjectName(bad), "") << bad.size();
}

TEST(SharedMemory, CreatorAndOpenerShareBytesAndNameGoesWithCreator) {
  std::string name = Unique("KtwTestMap");
  std::error_code ec;
  {
    auto created = SharedMemory::Create(name, 4096, ec);
    ASSERT_TRUE(created) << ec.message();
    EXPECT_EQ(created->bytes().size(), 4096u);
    EXPECT_EQ(created->bytes()[100], 0);  // zero-filled

    struct stat st {};
    ASSERT_EQ(::stat(("/dev/shm/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto opened = SharedMemory::Open(name, 4096, ec);
    ASSERT_TRUE(opened) << ec.message();
    std::memcpy(created->bytes().data(), "hello", 6);
    EXPECT_STREQ(reinterpret_cast<const char*>(opened->bytes().data()), "hello");

    // Asking for more than the object holds is refused rather than mapped past its end.
    EXPECT_FALSE(SharedMemory::Open(name, 8192, ec));
    EXPECT_EQ(ec, std::errc::invalid_argument);

    // Exclusive: a second creator fails while the first holds the name.
    EXPECT_FALSE(SharedMemory::Create(name, 4096, ec));
    EXPECT_EQ(ec, std::errc::file_exists);
  }
  EXPECT_FALSE(SharedMemory::Open(name, 4096, ec));
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

TEST(SharedMemory, OpenerKeepsItsViewAfterTheCreatorIsGone) {
  std::string name = Unique("KtwTestMap");
  std::error_code ec;
  auto created = SharedMemory::Create(name, 64, ec);
  ASSERT_TRUE(created);
  auto opened = SharedMemory::Open(name, 64, ec);
  ASSERT_TRUE(opened);
  created->bytes()[0] = 42;
  created.reset();
  EXPECT_EQ(opened->bytes()[0], 42);
  opened->bytes()[1] = 7;  // still writable, no crash
}

TEST(SharedMemory, LeftoverIsReplacedOnlyWhenAsked) {
  std::string name = Unique("KtwTestMap");
  int fd = ::shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 16), 0);
  ::close(fd);
  std::error_code ec;
  EXPECT_FALSE(SharedMemory::Create(name, 4096, ec));
  auto created = SharedMemory::Create(name, 4096, ec, /*replaceLeftover=*/true);
  ASSERT_TRUE(created) << ec.message();
  EXPECT_EQ(created->bytes().size(), 4096u);
}

TEST(NamedEvent, IsAutoResetAndSettingTwiceSignalsOnce) {
  std::error_code ec;
  auto ev = NamedEvent::Create(Unique("KtwTestEv"), ec);
  ASSERT_TRUE(ev) << ec.message();
  EXPECT_FALSE(ev->Wait(0));  // initially not signalled
  EXPECT_TRUE(ev->Set());
  EXPECT_TRUE(ev->Set());
  EXPECT_TRUE(ev->Wait(0));
  EXPECT_FALSE(ev->Wait(0));  // reset by the wait, and the second Set did not queue
  EXPECT_FALSE(ev->Wait(1));
}

TEST(NamedEvent, CreateIsExclusiveAndNameIsUnlinkedAfterwards) {
  std::string name = Unique("KtwTestEv");
  std::error_code ec;
  {
    auto ev = NamedEvent::Create(name, ec);
    ASSERT_TRUE(ev);
    struct stat st {};
    ASSERT_EQ(::stat(("/dev/shm/sem." + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(NamedEvent::Create(name, ec));
    EXPECT_EQ(ec, std::errc::file_exists);
  }
  EXPECT_FALSE(NamedEvent::Open(name, ec));
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

TEST(NamedEvent, PingPongsBetweenProcesses) {
  std::string go = Unique("KtwTestGo"), back = Unique("KtwTestBack");
  std::error_code ec;
  auto goEv = NamedEvent::Create(go, ec);
  auto backEv = NamedEvent::Create(back, ec);
  ASSERT_TRUE(goEv && backEv);
  Child child;
  StartChild(child, [&] {
    std::error_code cec;
    auto g = NamedEvent::Open(go, cec);
    auto b = NamedEvent::Open(back, cec);
    if (!g || !b) return 2;
    for (int i = 0; i < 100; ++i) {
      if (!g->Wait(-1)) return 3;
      b->Set();
    }
    return 0;
  });
  for (int i = 0; i < 100; ++i) {
    goEv->Set();
    ASSERT_TRUE(backEv->Wait(-1));
  }
  EXPECT_EQ(child.Join(), 0);
}

// A child that waits for "go", then sets "event" (when asked) and exits with 0.
struct WaitFixture : ::testing::Test {
  void SetUp() override {
    std::error_code ec;
    event = NamedEvent::Create(Unique("KtwTestEv"), ec);
    go = NamedEvent::Create(Unique("KtwTestGo"), ec);
    ASSERT_TRUE(event && go);
  }
  void Start(bool setEvent) {
    std::string evName = event->name().substr(1), goName = go->name().substr(1);
    StartChild(child, [=] {
      std::error_code ec;
      auto e = NamedEvent::Open(evName, ec);
      auto g = NamedEvent::Open(goName, ec);
      if (!e || !g || !g->Wait(-1)) return 2;
      if (setEvent) e->Set();
      return 0;
    });
  }
  std::optional<NamedEvent> event, go;
  Child child;
};

TEST_F(WaitFixture, EventWhileTheProcessRuns) {
  Start(true);
  int pumps = 0;
  // The child only sets the event after the pump has run a few times: the pump is called
  // while the wait goes on, and the wait then sees the event.
  auto pump = [&] {
    if (++pumps == 3) go->Set();
  };
  EXPECT_EQ(WaitForEventOrProcess(*event, child.pidfd, pump, 1), WaitResult::Event);
  EXPECT_GE(pumps, 3);
  EXPECT_EQ(child.Join(), 0);
}

TEST_F(WaitFixture, ProcessEndWithoutEvent) {
  Start(false);
  go->Set();
  EXPECT_EQ(WaitForEventOrProcess(*event, child.pidfd), WaitResult::ProcessEnded);
}

TEST_F(WaitFixture, WithoutAPidfdTheChildsEndIsSeenByItsPid) {
  // A kernel without process descriptors: the wait still ends when the child does, and the
  // child is left for its owner to reap.
  Start(false);
  go->Set();
  EXPECT_EQ(WaitForEventOrProcess(*event, -1, {}, 1, child.pid), WaitResult::ProcessEnded);
  EXPECT_EQ(child.Join(), 0);
  ::close(child.pidfd);
  // With the event set as well, the event wins as with a pidfd.
  Start(true);
  go->Set();
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(WaitForEventOrProcess(*event, -1, {}, 1, child.pid), WaitResult::Event);
  EXPECT_EQ(WaitForEventOrProcess(*event, -1, {}, 1, child.pid), WaitResult::ProcessEnded);
}

TEST_F(WaitFixture, EventWinsWhenBothHaveHappened) {
  Start(true);
  go->Set();
  // Let the child set the event and end before we wait at all.
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PIDFD, static_cast<id_t>(child.pidfd), &info, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(WaitForEventOrProcess(*event, child.pidfd), WaitResult::Event);
  EXPECT_EQ(WaitForEventOrProcess(*event, child.pidfd), WaitResult::ProcessEnded);
}

TEST(RemoveStaleObjects, RemovesObjectsOfDeadProcessesOnly) {
  // A process id that has certainly ended: a reaped child of ours.
  pid_t dead = ::fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);

  char deadMap[64], deadSem[64], liveMap[64];
  std::snprintf(deadMap, sizeof deadMap, "KtwStaleMap%08x05", static_cast<unsigned>(dead));
  std::snprintf(deadSem, sizeof deadSem, "KtwStaleEv%08x05", static_cast<unsigned>(dead));
  std::snprintf(liveMap, sizeof liveMap, "KtwStaleMap%08x05", static_cast<unsigned>(::getpid()));
  for (const char* n : {deadMap, liveMap}) {
    int fd = ::shm_open((std::string("/") + n).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << n;
    ::close(fd);
  }
  sem_t* s = ::sem_open((std::string("/") + deadSem).c_str(), O_CREAT | O_EXCL, 0600, 0);
  ASSERT_NE(s, SEM_FAILED);
  ::sem_close(s);

  EXPECT_TRUE(NamesDeadProcess(deadMap, "KtwStaleMap"));
  EXPECT_FALSE(NamesDeadProcess(liveMap, "KtwStaleMap"));
  EXPECT_FALSE(NamesDeadProcess("KtwStaleMapzz", "KtwStaleMap"));
  EXPECT_FALSE(NamesDeadProcess(deadMap, "Other"));

  std::string_view prefixes[] = {"KtwStaleMap", "KtwStaleEv"};
  EXPECT_GE(RemoveStaleObjects(prefixes), 2);
  namespace fs = std::filesystem;
  EXPECT_FALSE(fs::exists(std::string("/dev/shm/") + deadMap));
  EXPECT_FALSE(fs::exists(std::string("/dev/shm/sem.") + deadSem));
  EXPECT_TRUE(fs::exists(std::string("/dev/shm/") + liveMap));
  ::shm_unlink((std::string("/") + liveMap).c_str());
}

}  // namespace
}  // namespace ktw::platform
