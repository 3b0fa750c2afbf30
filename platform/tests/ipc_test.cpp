#include "platform/ipc.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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
  for (std::string_view bad :
       {std::string_view(""), std::string_view("a/b"), std::string_view("a\0b", 3),
        std::string_view(".."), std::string_view(tooLong)})
    EXPECT_EQ(KernelObjectName(bad), "") << bad.size();
}

std::string ReadText(const SharedMemory& m, std::size_t at, std::size_t n) {
  std::string out(n, '\0');
  std::error_code ec;
  EXPECT_TRUE(m.ReadAt(at, std::span(reinterpret_cast<std::uint8_t*>(out.data()), n), ec))
      << ec.message();
  return out;
}

std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

mode_t ModeOf(const std::string& hostFile) {
  struct stat st {};
  EXPECT_EQ(::stat(hostFile.c_str(), &st), 0) << hostFile;
  return st.st_mode & 07777;
}

TEST(SharedMemory, CreatorAndOpenerShareBytesAndNameGoesWithCreator) {
  std::string name = Unique("KtwTestMap");
  std::error_code ec;
  {
    auto created = SharedMemory::Create(name, 4096, ec);
    ASSERT_TRUE(created) << ec.message();
    EXPECT_EQ(created->size(), 4096u);
    EXPECT_TRUE(created->bytes().empty());                        // the creator never maps it
    EXPECT_EQ(ReadText(*created, 100, 4), std::string(4, '\0'));  // zero-filled
    EXPECT_EQ(ModeOf("/dev/shm/" + name), 0600u);

    auto opened = SharedMemory::Open(name, 4096, ec);
    ASSERT_TRUE(opened) << ec.message();
    ASSERT_TRUE(created->WriteAt(0, Bytes(std::string_view("hello", 6)), ec));
    EXPECT_STREQ(reinterpret_cast<const char*>(opened->bytes().data()), "hello");
    std::memcpy(opened->bytes().data() + 4090, "back", 4);
    EXPECT_EQ(ReadText(*created, 4090, 4), "back");

    // Ranges past the end are refused, not cut.
    std::uint8_t two[2];
    EXPECT_FALSE(created->ReadAt(4095, two, ec));
    EXPECT_EQ(ec, std::errc::invalid_argument);
    EXPECT_FALSE(created->WriteAt(4097, {}, ec));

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
  const std::uint8_t one[] = {42};
  ASSERT_TRUE(created->WriteAt(0, one, ec));
  created.reset();
  EXPECT_EQ(opened->bytes()[0], 42);
  opened->bytes()[1] = 7;  // still writable, no crash
}

// A peer may cut or grow the object under the creator: every access then fails, none faults.
TEST(SharedMemory, CreatorSurvivesAPeerThatResizesTheObject) {
  std::string name = Unique("KtwTestMap");
  std::error_code ec;
  auto created = SharedMemory::Create(name, 4096, ec);
  ASSERT_TRUE(created) << ec.message();
  int peer = ::shm_open(("/" + name).c_str(), O_RDWR, 0);
  ASSERT_GE(peer, 0);
  std::uint8_t buf[16];
  for (off_t size : {off_t{0}, off_t{100}, off_t{8192}}) {
    ASSERT_EQ(::ftruncate(peer, size), 0);
    EXPECT_FALSE(created->ReadAt(0, buf, ec)) << size;
    EXPECT_EQ(ec, std::errc::io_error);
    EXPECT_FALSE(created->WriteAt(0, buf, ec)) << size;
    struct stat st {};
    ASSERT_EQ(::fstat(peer, &st), 0);
    EXPECT_EQ(st.st_size, size);  // a refused write does not put the size back
  }
  ::close(peer);
}

// A name that is already there is refused, whoever left it: a leftover is no proof that its
// owner has gone (RemoveStaleObjects decides that).
TEST(SharedMemory, NeverTakesOverAnExistingName) {
  std::string name = Unique("KtwTestMap");
  int fd = ::shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 16), 0);
  ::close(fd);
  std::error_code ec;
  EXPECT_FALSE(SharedMemory::Create(name, 4096, ec));
  EXPECT_EQ(ec, std::errc::file_exists);
  struct stat st {};
  ASSERT_EQ(::stat(("/dev/shm/" + name).c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 16);
  ::shm_unlink(("/" + name).c_str());
}

// Restores the umask when it goes.
struct ScopedUmask {
  explicit ScopedUmask(mode_t m) : old(::umask(m)) {}
  ~ScopedUmask() { ::umask(old); }
  mode_t old;
};

TEST(KernelObjects, AreOwnerReadWriteWhateverTheUmask) {
  for (mode_t mask : {mode_t{0277}, mode_t{0777}, mode_t{0}}) {
    ScopedUmask um(mask);
    std::string map = Unique("KtwTestMap"), ev = Unique("KtwTestEv");
    std::error_code ec;
    auto m = SharedMemory::Create(map, 64, ec);
    ASSERT_TRUE(m) << ec.message();
    auto e = NamedEvent::Create(ev, ec);
    ASSERT_TRUE(e) << ec.message();
    EXPECT_EQ(ModeOf("/dev/shm/" + map), 0600u) << std::oct << mask;
    EXPECT_EQ(ModeOf("/dev/shm/sem." + ev), 0600u) << std::oct << mask;
    // The program's side can open both.
    EXPECT_TRUE(SharedMemory::Open(map, 64, ec)) << ec.message();
    EXPECT_TRUE(NamedEvent::Open(ev, ec)) << ec.message();
  }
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

bool ShmExists(const std::string& entry) { return std::filesystem::exists("/dev/shm/" + entry); }

// A forked child makes a run (block and both events) with the given suffix and tells the
// parent through a pipe; then it either lives on until told to end, or ends at once without
// cleaning up (_exit runs no destructors), as a crashed owner would.
struct RunOwner {
  Child child;
  int ready[2] = {-1, -1};
  int done[2] = {-1, -1};
  void Start(const std::string& suffix, bool dieAtOnce) {
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    StartChild(child, [=, this] {
      std::error_code ec;
      auto m = SharedMemory::Create("KtwStaleMap" + suffix, 64, ec);
      auto s = NamedEvent::Create("KtwStaleGo" + suffix, ec);
      auto e = NamedEvent::Create("KtwStaleEv" + suffix, ec);
      char ok = m && s && e ? 'y' : 'n';
      if (::write(ready[1], &ok, 1) != 1 || dieAtOnce) ::_exit(0);
      char c;
      if (::read(done[0], &c, 1) < 0) return 3;
      return 0;  // the objects go with their owners
    });
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
  }
  void End() {
    if (done[1] >= 0) {
      char c = 1;
      EXPECT_EQ(::write(done[1], &c, 1), 1);
    }
    child.Join();
  }
  ~RunOwner() {
    for (int fd : {ready[0], ready[1], done[0], done[1]})
      if (fd >= 0) ::close(fd);
  }
};

TEST(RemoveStaleObjects, RemovesRunsWhoseOwnerIsGoneAndNoOther) {
  // A process id that has certainly ended: a reaped child of ours. A live run may carry it
  // too (a caller in another PID namespace sharing /dev/shm): the id proves nothing.
  pid_t dead = ::fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  char buf[32];
  auto suffix = [&](unsigned handle) {
    std::snprintf(buf, sizeof buf, "%08x%02x", static_cast<unsigned>(dead), handle);
    return std::string(buf);
  };
  const std::string live = suffix(1), crashed = suffix(2), orphan = suffix(3), bare = suffix(4);
  const std::string mine = Unique("").substr(0, 8) + "05";

  RunOwner liveOwner, crashedOwner;
  liveOwner.Start(live, false);
  crashedOwner.Start(crashed, true);
  crashedOwner.child.Join();
  // Events left without their block, and a block that nobody holds.
  for (const char* p : {"/KtwStaleGo", "/KtwStaleEv"}) {
    sem_t* s = ::sem_open((p + orphan).c_str(), O_CREAT | O_EXCL, 0600, 0);
    ASSERT_NE(s, SEM_FAILED);
    ::sem_close(s);
  }
  int fd = ::shm_open(("/KtwStaleMap" + bare).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ::close(fd);
  // A run of this very process, and an object of another kind with a matching name.
  std::error_code ec;
  auto myMap = SharedMemory::Create("KtwStaleMap" + mine, 64, ec);
  auto myEv = NamedEvent::Create("KtwStaleEv" + mine, ec);
  ASSERT_TRUE(myMap && myEv);
  auto other = NamedEvent::Create("KtwOtherEv" + crashed, ec);
  ASSERT_TRUE(other);

  const std::string_view events[] = {"KtwStaleGo", "KtwStaleEv"};
  EXPECT_EQ(RemoveStaleObjects("KtwStaleMap", events), 3 + 2 + 1);

  for (const std::string& gone : {crashed, orphan, bare}) {
    EXPECT_FALSE(ShmExists("KtwStaleMap" + gone)) << gone;
    EXPECT_FALSE(ShmExists("sem.KtwStaleGo" + gone)) << gone;
    EXPECT_FALSE(ShmExists("sem.KtwStaleEv" + gone)) << gone;
  }
  for (const std::string& kept :
       {"KtwStaleMap" + live, "sem.KtwStaleGo" + live, "sem.KtwStaleEv" + live,
        "KtwStaleMap" + mine, "sem.KtwStaleEv" + mine, "sem.KtwOtherEv" + crashed})
    EXPECT_TRUE(ShmExists(kept)) << kept;

  // The live run is still usable by its program, and cleans up after itself.
  EXPECT_TRUE(SharedMemory::Open("KtwStaleMap" + live, 64, ec)) << ec.message();
  liveOwner.End();
  EXPECT_FALSE(ShmExists("KtwStaleMap" + live));
  EXPECT_FALSE(ShmExists("sem.KtwStaleEv" + live));
  EXPECT_EQ(RemoveStaleObjects("KtwStaleMap", events), 0);
}

}  // namespace
}  // namespace ktw::platform
