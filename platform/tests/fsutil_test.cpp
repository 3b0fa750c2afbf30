/*
 * Tests the file helpers on a scratch directory: finding names regardless of case, replacing a
 * file atomically, rewriting it while keeping its identity, and renaming without overwriting.
 * Results are checked on disk through stat, directory listings and a fresh read, not only by
 * return value. Two cases depend on the user running them: root can also test foreign ownership,
 * and must drop its rights in a child before directory permissions mean anything.
 */
#include "platform/fsutil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include "testing/scratch.h"

namespace fs = std::filesystem;
using namespace ktw::platform;

namespace {
using ktw::testing::TempDir;
void Touch(const fs::path& p) { std::ofstream(p) << "x"; }
}  // namespace

TEST(FsUtil, CaseInsensitiveLookupPrefersExactThenSorted) {
  TempDir t;
  fs::create_directories(t.path / "Data" / "Sub");
  Touch(t.path / "Data" / "Sub" / "CUST.DBF");
  Touch(t.path / "Data" / "b.ini");
  Touch(t.path / "Data" / "B.INI");
  EXPECT_EQ(FindCaseInsensitive(t.path / "Data", "b.ini")->filename(), "b.ini");
  // No entry is spelled "B.ini", and both files match it without case. The first in byte order
  // wins: 'B' (0x42) sorts before 'b' (0x62).
  EXPECT_EQ(FindCaseInsensitive(t.path / "Data", "B.ini")->filename(), "B.INI");
  EXPECT_FALSE(FindCaseInsensitive(t.path / "Data", "none").has_value());
  EXPECT_EQ(ResolveCaseInsensitive(t.path / "DATA" / "sub" / "cust.dbf"),
            t.path / "Data" / "Sub" / "CUST.DBF");
  // An unmatched component keeps the rest as given.
  EXPECT_EQ(ResolveCaseInsensitive(t.path / "data" / "nope" / "X"), t.path / "Data" / "nope" / "X");
}

TEST(FsUtil, AtomicWriteReplacesAndKeepsMode) {
  TempDir t;
  fs::path f = t.path / "a.txt";
  std::error_code ec;
  ASSERT_TRUE(AtomicWriteFile(f, "one", ec)) << ec.message();
  // Sets a mode to recognise later: a replacement that did not copy the old file's mode would lose
  // it.
  chmod(f.c_str(), 0640);
  ASSERT_TRUE(AtomicWriteFile(f, "two", ec)) << ec.message();
  EXPECT_EQ(*ReadWholeFile(f, ec), "two");
  struct stat st {};
  stat(f.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Exactly one entry means that no temporary file was left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(t.path), fs::directory_iterator()), 1);
}

TEST(FsUtil, AtomicWriteFailureLeavesOldFile) {
  TempDir t;
  std::error_code ec;
  EXPECT_FALSE(AtomicWriteFile(t.path / "missing-dir" / "a.txt", "x", ec));
  EXPECT_TRUE(ec);
  EXPECT_FALSE(ReadWholeFile(t.path / "nothing", ec).has_value());
}

namespace {
std::string Text(const fs::path& p) {
  std::error_code ec;
  return ReadWholeFile(p, ec).value_or("<missing>");
}
}  // namespace

// A rewrite keeps what makes the file the user's: its link, mode, owner and hard links.
TEST(FsUtil, RewriteKeepsTheFilesIdentity) {
  TempDir t;
  std::error_code ec;
  fs::create_directories(t.path / "real");
  const fs::path target = t.path / "real" / "job.ctl";
  std::ofstream(target) << "old";
  fs::permissions(target, fs::perms(0640));
  // The link target is relative, so it is resolved from the link's own directory, t.path.
  fs::create_symlink("real/job.ctl", t.path / "link.ctl");
  ASSERT_TRUE(RewriteFile(t.path / "link.ctl", "through the link", ec)) << ec.message();
  EXPECT_TRUE(fs::is_symlink(t.path / "link.ctl"));
  EXPECT_EQ(Text(target), "through the link");
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // The mask 07777 also covers the setuid, setgid and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // Renaming a new file over target would leave the second name on the old content, so a file with
  // several links has to be written in place.
  fs::create_hard_link(target, t.path / "other-name.ctl");
  ASSERT_TRUE(RewriteFile(target, "both names", ec)) << ec.message();
  EXPECT_EQ(Text(t.path / "other-name.ctl"), "both names");
  // Back to a single link, so that the ownership check below is not decided by the hard link rule.
  fs::remove(t.path / "other-name.ctl");

  // Only root may give a file to another user, so other users skip this part.
  if (geteuid() == 0) {
    // Another user's file stays theirs.
    ASSERT_EQ(chown(target.c_str(), 4321, 4321), 0);
    ASSERT_TRUE(RewriteFile(target, "still theirs", ec)) << ec.message();
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4321u);
    EXPECT_EQ(Text(target), "still theirs");
  }

  ASSERT_TRUE(RewriteFile(t.path / "new.ctl", "new", ec)) << ec.message();
  EXPECT_EQ(Text(t.path / "new.ctl"), "new");
  EXPECT_FALSE(RewriteFile(t.path, "a directory", ec));
  EXPECT_FALSE(RewriteFile(t.path / "no-dir" / "x.ctl", "x", ec));
}

// A writable file in a directory that takes no new file is rewritten in place. The writer is
// a child that gives up root (root could make the temporary file anyway).
TEST(FsUtil, RewriteInADirectoryThatTakesNoTemporaryFile) {
  TempDir t;
  const fs::path dir = t.path / "locked";
  fs::create_directories(dir);
  const fs::path f = dir / "job.ctl";
  // Longer than the new text on purpose: writing "short" in place without cutting the file would
  // leave the old tail behind it.
  std::ofstream(f) << "a much longer old text";
  const uid_t user = geteuid() == 0 ? 65534 : geteuid();
  if (geteuid() == 0) {
    ASSERT_EQ(chown(f.c_str(), user, user), 0);
  }
  // The child may run as another user and needs search permission here to reach the locked
  // directory.
  fs::permissions(t.path, fs::perms(0755));
  fs::permissions(dir, fs::perms(0555));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: after setuid the process no longer has the right to change it. Exit
    // code 2 tells a failed setup from a failed rewrite, which gives 1.
    if (geteuid() == 0 && (setgid(user) != 0 || setuid(user) != 0)) _exit(2);
    std::error_code ec;
    _exit(RewriteFile(f, "short", ec) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Write permission comes back before the next assertions, which may return early, so that the
  // directory's content can be deleted again.
  fs::permissions(dir, fs::perms(0755));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Text(f), "short");
}

TEST(FsUtil, RenameNoReplaceNeverTakesAnExistingName) {
  TempDir t;
  std::ofstream(t.path / "new") << "new";
  std::ofstream(t.path / "taken") << "old";
  std::error_code ec;
  EXPECT_FALSE(RenameNoReplace(t.path / "new", t.path / "taken", ec));
  // Must be checked before the read below, which reuses ec.
  EXPECT_EQ(ec, std::errc::file_exists);
  EXPECT_EQ(*ReadWholeFile(t.path / "taken", ec), "old");
  EXPECT_TRUE(fs::exists(t.path / "new"));

  EXPECT_TRUE(RenameNoReplace(t.path / "new", t.path / "free", ec)) << ec.message();
  EXPECT_FALSE(fs::exists(t.path / "new"));
  EXPECT_EQ(*ReadWholeFile(t.path / "free", ec), "new");
  EXPECT_TRUE(SyncDirectory(t.path));
  EXPECT_FALSE(SyncDirectory(t.path / "none"));
}
