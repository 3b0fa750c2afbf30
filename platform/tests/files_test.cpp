/*
 * Checks File::Open and the File it returns on real files in a scratch directory: share modes,
 * read-only files, create dispositions, error codes, and reads and writes by position. The share
 * rules are tried with two opens in one process and then between a parent and a forked child. A
 * File keeps its share marks for as long as it lives, so object lifetimes are part of the tests:
 * one held in a variable still blocks others, while a temporary is closed at the end of its
 * statement.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/fsutil.h"
#include "testing/scratch.h"

namespace fs = std::filesystem;
using namespace ktw::platform;

namespace {

using ktw::testing::TempDir;

void Put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
// A failed read yields the text "<missing>", so a comparison fails with a readable value instead
// of dereferencing an empty optional.
std::string Slurp(const fs::path& p) {
  std::error_code ec;
  return ReadWholeFile(p, ec).value_or("<missing>");
}

// Only a view: the text must outlive the call that uses it. No terminating NUL is counted, so
// "hello world" is 11 bytes.
std::span<const uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

using A = FileAccess;
using S = FileShare;

const char* Name(A a) { return a == A::Read ? "Read" : "ReadWrite"; }
const char* Name(S s) {
  switch (s) {
    case S::DenyNone:
      return "DenyNone";
    case S::DenyWrite:
      return "DenyWrite";
    case S::DenyRead:
      return "DenyRead";
    case S::Exclusive:
      return "Exclusive";
  }
  return "?";
}

}  // namespace

// The check runs both ways: the second open's access against the first's share mode, and the
// first's access against the second's share mode. ReadWrite/DenyNone then Read/DenyWrite fails
// although the first denies nothing, because the second asks for no writers and one is already
// there.
TEST(Files, ShareModesBetweenTwoOpens) {
  TempDir t;
  fs::path f = t.path / "REPORTS.RP6";
  Put(f, "data");
  struct Case {
    A firstAccess;
    S firstShare;
    A secondAccess;
    S secondShare;
    bool ok;
  } cases[] = {
      {A::Read, S::DenyNone, A::Read, S::DenyNone, true},
      {A::Read, S::DenyWrite, A::Read, S::DenyWrite, true},  // readers that keep writers out
      {A::ReadWrite, S::DenyNone, A::ReadWrite, S::DenyNone, true},
      {A::ReadWrite, S::DenyWrite, A::Read, S::DenyNone, true},
      {A::Read, S::DenyWrite, A::ReadWrite, S::DenyNone, false},  // the second would write
      {A::ReadWrite, S::DenyNone, A::Read, S::DenyWrite, false},  // the first already writes
      {A::ReadWrite, S::DenyWrite, A::Read, S::DenyWrite, false},
      {A::Read, S::DenyRead, A::Read, S::DenyNone, false},
      {A::Read, S::DenyNone, A::ReadWrite, S::DenyRead, false},
      {A::ReadWrite, S::DenyRead, A::Read, S::DenyNone, false},
      {A::Read, S::Exclusive, A::Read, S::DenyNone, false},
      {A::Read, S::DenyNone, A::Read, S::Exclusive, false},
      {A::ReadWrite, S::Exclusive, A::ReadWrite, S::Exclusive, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Name(c.firstAccess) << "/" << Name(c.firstShare) << " then "
                                    << Name(c.secondAccess) << "/" << Name(c.secondShare));
    FileError e1, e2;
    // Must stay in a variable: its marks are what the second open runs into.
    auto first = File::Open(f, c.firstAccess, c.firstShare, FileCreate::OpenExisting, &e1);
    ASSERT_TRUE(first) << static_cast<int>(e1);
    auto second = File::Open(f, c.secondAccess, c.secondShare, FileCreate::OpenExisting, &e2);
    EXPECT_EQ(second.has_value(), c.ok);
    // A successful open is expected to store None, not to leave the variable untouched.
    EXPECT_EQ(e2, c.ok ? FileError::None : FileError::SharingViolation);
    // A refused open leaves the first one's marks alone, and closing the first frees the file.
    if (!c.ok) {
      first.reset();
      EXPECT_TRUE(File::Open(f, c.secondAccess, c.secondShare, FileCreate::OpenExisting, &e2));
    }
  }
}

TEST(Files, ShareModesHoldBetweenProcesses) {
  TempDir t;
  fs::path f = t.path / "locked.ktw";
  Put(f, "data");
  // Both pipes are made before the fork so that each process inherits the ends it needs: toParent
  // reports that the child has the file, toChild tells it to let go.
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto held = File::Open(f, A::ReadWrite, S::Exclusive, FileCreate::OpenExisting, nullptr);
    char c = held ? 'y' : 'n';
    (void)!write(toParent[1], &c, 1);
    (void)!read(toChild[0], &c, 1);  // hold until told
    // _exit runs no destructors, so the child does not run the cleanup of its copy of the TempDir.
    // The hold on the file ends with the process.
    _exit(0);
  }
  char c = 0;
  // Blocks until the child has tried its open; without this the parent could get to the file
  // first.
  ASSERT_EQ(read(toParent[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  FileError e;
  EXPECT_FALSE(File::Open(f, A::Read, S::DenyNone, FileCreate::OpenExisting, &e));
  EXPECT_EQ(e, FileError::SharingViolation);
  // CreateAlways must not cut a file that someone else holds.
  EXPECT_FALSE(File::Open(f, A::ReadWrite, S::DenyNone, FileCreate::CreateAlways, &e));
  EXPECT_EQ(Slurp(f), "data");
  ASSERT_EQ(write(toChild[1], "x", 1), 1);
  int status = 0;
  // The child must be gone before the next open, since its end is what releases the exclusive
  // hold.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(File::Open(f, A::Read, S::DenyNone, FileCreate::OpenExisting, &e));
  for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
}

// Root passes the kernel's permission check even with no write bit set, so the refusal has to come
// from Open looking at the mode itself.
TEST(Files, ReadOnlyHoldsEvenForRoot) {
  TempDir t;
  fs::path f = t.path / "RO.INI";
  Put(f, "keep");
  fs::permissions(f, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_TRUE(IsReadOnlyFile(f));
  FileError e;
  // The last pair asks only for read access but is refused too, because CreateAlways would empty
  // the file.
  for (auto [access, create] : {std::pair{A::ReadWrite, FileCreate::OpenExisting},
                                std::pair{A::ReadWrite, FileCreate::OpenAlways},
                                std::pair{A::Read, FileCreate::CreateAlways}}) {
    EXPECT_FALSE(File::Open(f, access, S::DenyNone, create, &e));
    EXPECT_EQ(e, FileError::AccessDenied);
  }
  EXPECT_EQ(Slurp(f), "keep");
  auto r = File::Open(f, A::Read, S::DenyNone, FileCreate::OpenExisting, &e);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Write(Bytes("x")), -1);  // a read open never writes

  // One write bit anywhere is enough; a missing file is not read-only.
  fs::permissions(f, fs::perms::group_write, fs::perm_options::add);
  EXPECT_FALSE(IsReadOnlyFile(f));
  EXPECT_TRUE(File::Open(f, A::ReadWrite, S::DenyNone, FileCreate::OpenExisting, &e));
  EXPECT_FALSE(IsReadOnlyFile(t.path / "none"));
}

// The steps build on each other: CreateNew makes the file with 11 bytes, a second CreateNew is
// refused, OpenAlways keeps the content and CreateAlways empties it.
TEST(Files, CreateDispositionsAndErrors) {
  TempDir t;
  fs::path f = t.path / "out.txt";
  FileError e;
  EXPECT_FALSE(File::Open(f, A::Read, S::DenyNone, FileCreate::OpenExisting, &e));
  EXPECT_EQ(e, FileError::NotFound);
  // Here the directory is missing, not just the file, and that gives BadPath instead of NotFound.
  EXPECT_FALSE(File::Open(t.path / "no" / "dir.txt", A::ReadWrite, S::DenyNone,
                          FileCreate::CreateAlways, &e));
  EXPECT_EQ(e, FileError::BadPath);

  {
    // The inner block closes w before the following opens, which its DenyWrite would otherwise
    // refuse.
    auto w = File::Open(f, A::ReadWrite, S::DenyWrite, FileCreate::CreateNew, &e);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Write(Bytes("hello world")), 11);
  }
  EXPECT_FALSE(File::Open(f, A::ReadWrite, S::DenyNone, FileCreate::CreateNew, &e));
  EXPECT_EQ(e, FileError::AlreadyExists);
  EXPECT_TRUE(File::Open(f, A::ReadWrite, S::DenyNone, FileCreate::OpenAlways, &e));
  EXPECT_EQ(Slurp(f), "hello world");
  EXPECT_TRUE(File::Open(f, A::ReadWrite, S::DenyNone, FileCreate::CreateAlways, &e));
  EXPECT_EQ(Slurp(f), "");
  EXPECT_TRUE(File::Open(t.path / "new.txt", A::Read, S::DenyNone, FileCreate::OpenAlways, &e));
  EXPECT_TRUE(fs::exists(t.path / "new.txt"));

  // Not files: a directory, a FIFO (which must not block the open), a socket.
  ASSERT_EQ(mkfifo((t.path / "fifo").c_str(), 0600), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string sp = (t.path / "sock").string();
  // sun_path is a fixed array, and the copy below includes the NUL, so the path must be strictly
  // shorter than it.
  ASSERT_LT(sp.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sp.c_str(), sp.size() + 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The empty name stands for the scratch directory itself: appending "" to a path adds only a
  // trailing separator.
  for (const char* name : {"", "fifo", "sock"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(File::Open(t.path / name, A::Read, S::DenyNone, FileCreate::OpenExisting, &e));
    EXPECT_EQ(e, FileError::AccessDenied);
  }
  close(sock);
  EXPECT_FALSE(File::Open("", A::Read, S::DenyNone, FileCreate::OpenExisting, &e));
  EXPECT_EQ(e, FileError::BadPath);
  // The error pointer may be null.
  EXPECT_FALSE(
      File::Open(t.path / "none", A::Read, S::DenyNone, FileCreate::OpenExisting, nullptr));
}

TEST(Files, ReadWriteAndPositions) {
  TempDir t;
  fs::path f = t.path / "data.bin";
  FileError e;
  auto file = File::Open(f, A::ReadWrite, S::Exclusive, FileCreate::CreateNew, &e);
  ASSERT_TRUE(file);
  // The descriptor must not leak into programs started with exec.
  EXPECT_TRUE(fcntl(file->fd(), F_GETFD) & FD_CLOEXEC);
  EXPECT_EQ(file->Write(Bytes("0123456789")), 10);
  // Overwrites two bytes in the middle: the content becomes "01ab456789" and the size stays 10.
  EXPECT_EQ(file->WriteAt(2, Bytes("ab")), 2);
  EXPECT_EQ(file->Size(), 10u);
  uint8_t buf[16] = {};
  EXPECT_EQ(file->ReadAt(1, std::span(buf, 4)), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "1ab4");
  // Reading past the end is not an error: it gives 0 bytes, while failures give -1.
  EXPECT_EQ(file->ReadAt(100, std::span(buf, 4)), 0);
  ASSERT_TRUE(file->Seek(8));
  // Only two bytes remain after position 8, so a request for 16 comes back short.
  EXPECT_EQ(file->Read(std::span(buf, 16)), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 2), "89");
  EXPECT_TRUE(file->Truncate(4));
  EXPECT_TRUE(file->Sync());
  EXPECT_EQ(file->Size(), 4u);
  // Offsets this large do not fit the signed off_t of the system calls and must be refused, not
  // wrapped to a negative position.
  EXPECT_EQ(file->WriteAt(UINT64_MAX - 1, Bytes("x")), -1);
  EXPECT_FALSE(file->Seek(UINT64_MAX));

  // The optional still holds a File after the move, so the reset below really runs the destructor
  // of the moved-from object.
  File moved = std::move(*file);
  file.reset();  // the moved-from object no longer owns the descriptor or its marks
  EXPECT_EQ(moved.ReadAt(0, std::span(buf, 4)), 4);
  EXPECT_FALSE(File::Open(f, A::Read, S::DenyNone, FileCreate::OpenExisting, &e));
  // The content is readable although moved still holds the file exclusively: the share marks do
  // not stop ReadWholeFile.
  EXPECT_EQ(Slurp(f), "01ab");
}
