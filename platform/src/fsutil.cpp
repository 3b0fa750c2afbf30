/*
 * Finds names without regard to case, replaces or rewrites whole files, reads them back, and
 * renames or syncs directory entries. Replacement goes through a hidden temporary beside the
 * target, which is filled, synced, closed and then renamed over the name, in that order, so
 * whoever opens the name gets the old content or the new. RewriteFile first follows links, hands a
 * missing file to AtomicWriteFile, and writes in place where a new inode would lose hard links,
 * mode or owner.
 */
#include "platform/fsutil.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/text.h"

namespace ktw::platform {
namespace fs = std::filesystem;

// An exact spelling wins without a scan, and a dangling link counts as present because the link
// itself is looked at. An unreadable directory gives no hits and so nullopt.
std::optional<fs::path> FindCaseInsensitive(const fs::path& dir, std::string_view name) {
  std::error_code ec;
  fs::path exact = dir / fs::path(std::string(name));
  if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found && !ec) return exact;
  std::vector<std::string> hits;
  for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string n = it->path().filename().string();
    if (EqualsNoCaseAscii(n, name)) hits.push_back(std::move(n));
  }
  if (hits.empty()) return std::nullopt;
  // Directory order is arbitrary, so sorting makes the choice repeatable: of "Readme" and "README"
  // the latter wins, as 'E' sorts before 'e'.
  std::sort(hits.begin(), hits.end());
  return dir / hits.front();
}

// Walks the path one component at a time, taking the spelling found on disk: "/Data/a.TXT" becomes
// "/data/A.txt" if those are the names there. After the first component without a match the rest
// is appended as given, so a path still to be created keeps its own spelling.
fs::path ResolveCaseInsensitive(const fs::path& path) {
  std::error_code ec;
  if (fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec) return path;
  fs::path out = path.root_path();
  fs::path rel = path.relative_path();
  bool matching = true;
  for (const fs::path& part : rel) {
    std::string comp = part.string();
    if (comp.empty()) continue;
    if (matching && comp != "." && comp != "..") {
      if (auto hit = FindCaseInsensitive(out.empty() ? fs::path(".") : out, comp)) {
        // The search ran in "." here, so only the file name is kept and a relative path gains no
        // "./" in front.
        out = out.empty() ? hit->filename() : out / hit->filename();
        continue;
      }
      matching = false;
    }
    out /= part;
  }
  return out;
}

bool AtomicWriteFile(const fs::path& path, std::string_view content, std::error_code& ec) {
  ec.clear();
  fs::path dir = path.parent_path();
  // The temporary shares the target's directory because rename cannot cross file systems:
  // "/d/a.ini" gives "/d/.a.ini.XXXXXX".
  std::string tmpl =
      (dir.empty() ? fs::path(".") : dir).string() + "/." + path.filename().string() + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) {
    ec.assign(errno, std::generic_category());
    return false;
  }
  auto fail = [&](int err) {
    ec.assign(err, std::generic_category());
    close(fd);
    unlink(name.data());
    return false;
  };
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    fchmod(fd, st.st_mode & 07777);
  } else {
    // The umask can only be read by setting it, so it is put back at once. mkstemp makes the file
    // 0600; with a umask of 022 a new file ends up 0644.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  const char* p = content.data();
  size_t left = content.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) return fail(errno);
  // The descriptor is gone even when close reports an error, so fail(), which closes again, is not
  // used from here on.
  if (close(fd) != 0) {
    int err = errno;
    unlink(name.data());
    ec.assign(err, std::generic_category());
    return false;
  }
  if (rename(name.data(), path.c_str()) != 0) {
    int err = errno;
    unlink(name.data());
    ec.assign(err, std::generic_category());
    return false;
  }
  return true;
}

namespace {

// Short writes are continued from where they stopped; on false, errno holds the cause of a failed
// write.
bool WriteAll(int fd, std::string_view content) {
  const char* p = content.data();
  size_t left = content.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// The same file, its content replaced without a new inode.
bool RewriteInPlace(const fs::path& target, std::string_view content, std::error_code& ec) {
  int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    ec.assign(errno, std::generic_category());
    return false;
  }
  // The old tail is cut only after the new bytes are in: 4 bytes written over 10 leave 10 until
  // ftruncate drops the last 6. The chain stops at the first failure, so errno is still that
  // step's when it is saved below, before close can change it.
  bool ok = WriteAll(fd, content) && ftruncate(fd, static_cast<off_t>(content.size())) == 0 &&
            fsync(fd) == 0;
  int err = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) ec.assign(err, std::generic_category());
  return ok;
}

}  // namespace

bool RewriteFile(const fs::path& path, std::string_view content, std::error_code& ec) {
  ec.clear();
  // Through a link to the file it names (a link to a missing file creates that file).
  fs::path target = path;
  // A relative link counts from its own directory. The limit ends link loops; a target that is
  // still a link then fails the regular-file test below.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code lec;
    if (!fs::is_symlink(fs::symlink_status(target, lec))) break;
    fs::path next = fs::read_symlink(target, lec);
    if (lec) break;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  struct stat st {};
  if (lstat(target.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      ec.assign(errno, std::generic_category());
      return false;
    }
    return AtomicWriteFile(target, content, ec);
  }
  if (!S_ISREG(st.st_mode)) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return false;
  }
  // A file that is not ours to write is refused before anything is made.
  if (access(target.c_str(), W_OK) != 0) {
    ec.assign(errno, std::generic_category());
    return false;
  }
  // A rename would tie only this name to the new content and leave the other hard links on the old
  // inode.
  if (st.st_nlink > 1) return RewriteInPlace(target, content, ec);

  fs::path dir = target.parent_path();
  std::string tmpl =
      (dir.empty() ? fs::path(".") : dir).string() + "/." + target.filename().string() + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return RewriteInPlace(target, content, ec);  // the directory takes none
  auto dropTemp = [&] {
    close(fd);
    unlink(name.data());
  };
  if (fchmod(fd, st.st_mode & 07777) != 0 || ((st.st_uid != geteuid() || st.st_gid != getegid()) &&
                                              fchown(fd, st.st_uid, st.st_gid) != 0)) {
    // The new file could not be the old one's equal: keep the old one and rewrite it.
    dropTemp();
    return RewriteInPlace(target, content, ec);
  }
  if (!WriteAll(fd, content) || fsync(fd) != 0) {
    // Taken before dropTemp, whose close and unlink may overwrite errno.
    ec.assign(errno, std::generic_category());
    dropTemp();
    return false;
  }
  if (close(fd) != 0 || rename(name.data(), target.c_str()) != 0) {
    ec.assign(errno, std::generic_category());
    unlink(name.data());
    return false;
  }
  return true;
}

// Reads until end of file rather than trusting a reported size; an empty file gives an empty
// string, not nullopt.
std::optional<std::string> ReadWholeFile(const fs::path& path, std::error_code& ec) {
  ec.clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ec.assign(errno, std::generic_category());
    return std::nullopt;
  }
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ec.assign(errno, std::generic_category());
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

bool RenameNoReplace(const fs::path& from, const fs::path& to, std::error_code& ec) {
  ec.clear();
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  int err = errno;
  // Only these three mean the flag is not supported here; others, such as EEXIST, are the final
  // answer.
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP) {
    ec.assign(err, std::generic_category());
    return false;
  }
  // link(2) never replaces either; the old name goes only once the new one is there.
  if (link(from.c_str(), to.c_str()) != 0) {
    ec.assign(errno, std::generic_category());
    return false;
  }
  unlink(from.c_str());
  return true;
}

// Syncing a file does not cover its directory entry, so a rename that must survive a crash needs
// this on the parent; an empty path means the current directory.
bool SyncDirectory(const fs::path& dir) {
  int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

}  // namespace ktw::platform
