// Compound files over libgsf: the whole tree is read into memory when a file is opened and
// written out whole by Commit (libgsf writes compound files only from scratch, which is exactly
// the transacted model: a new file renamed over the old one).
// Divisions: the in-memory tree and file state; reading a tree with libgsf; writing a tree
// with libgsf; the free functions (IsCompoundFile, open and create); CompoundStream;
// CompoundStorage; CompoundFile and its commit.
#include "platform/storage.h"

#include "platform/files.h"
#include "platform/text.h"

#include <fcntl.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace ktw::platform {
namespace fs = std::filesystem;

namespace storage_detail {

// One element of the tree, stream or storage as isStorage says: a stream uses data and streamOpen,
// a storage uses children and clsid. Nodes are shared, so an open stream or storage object keeps
// its node alive even after the tree has let go of it.
struct Node {
  std::string name;
  bool isStorage = false;
  std::vector<uint8_t> data;                    // stream bytes
  std::vector<std::shared_ptr<Node>> children;  // storage elements, in listing order
  std::array<uint8_t, 16> clsid{};
  bool streamOpen = false;  // a stream may be open once at a time
};

// Owns the descriptor that holds the file's lock.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  // The source is left with -1, so the descriptor is closed exactly once.
  Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd = o.fd;
      o.fd = -1;
    }
    return *this;
  }
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// The state that a CompoundFile shares with all storage and stream objects opened from it. They
// reach it through shared pointers, so it outlives the CompoundFile as long as one of them exists.
struct FileState {
  fs::path path;
  bool writable = false;
  StgShare share = StgShare::Exclusive;
  std::optional<File> file;  // holds the share-mode marks while the file is open
  // Each object notes this number when it is made and compares it in Check. Raising it invalidates
  // all of them at once, without a list of what is open.
  uint64_t generation = 1;
  // Set by every change to the tree; while it is false, Commit and Revert have nothing to do and
  // return at once.
  bool dirty = false;
  std::shared_ptr<Node> root;
};

}  // namespace storage_detail

using storage_detail::FileState;
using storage_detail::Node;

namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr size_t kHeaderSize = 512;
// Report files are small; a file beyond this is refused rather than read into memory.
constexpr uint64_t kMaxFileSize = 512ull << 20;
// Streams of the version-3 format hold at most 2^31 - 1 bytes in practice.
constexpr uint64_t kMaxStreamSize = 0x7FFFFFFF;
// Limits the recursion of ReadTree. The root is depth 0, so a storage at depth 64 is still read
// and one at 65 makes the file count as corrupt.
constexpr int kMaxDepth = 64;

void QuietLog(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// Called before each use of libgsf; call_once makes the setup run a single time even when threads
// arrive together.
void InitGsf() {
  static std::once_flag once;
  std::call_once(once, [] {
    gsf_init();
    // A damaged file is reported through our status; libgsf's own warnings are noise.
    auto levels =
        static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL |
                                    G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG);
    g_log_set_handler("libgsf:msole", levels, QuietLog, nullptr);
    g_log_set_handler("libgsf", levels, QuietLog, nullptr);
  });
}

// Unlisted errors become a read fault, the neutral choice for opening; ReplaceFile turns that into
// a write fault for its own use.
StgStatus StatusOfErrno(int err) {
  switch (err) {
    case ENOENT:
      return STG_E_FILENOTFOUND;
    case ENOTDIR:
      return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return STG_E_ACCESSDENIED;
    case EEXIST:
      return STG_E_FILEALREADYEXISTS;
    case EMFILE:
    case ENFILE:
      return STG_E_TOOMANYOPENFILES;
    case ENOSPC:
    case EDQUOT:
      return STG_E_MEDIUMFULL;
    case ENOMEM:
      return STG_E_INSUFFICIENTMEMORY;
    case ENAMETOOLONG:
      return STG_E_INVALIDNAME;
    case EWOULDBLOCK:
      return STG_E_SHAREVIOLATION;
    default:
      return STG_E_READFAULT;
  }
}

// A missing file whose directory is missing too is a missing path.
StgStatus MissingStatus(const fs::path& path) {
  std::error_code ec;
  fs::path dir = path.parent_path();
  if (!dir.empty() && !fs::is_directory(dir, ec)) return STG_E_PATHNOTFOUND;
  return STG_E_FILENOTFOUND;
}

FileShare ShareOf(StgShare share) {
  switch (share) {
    case StgShare::Exclusive:
      return FileShare::Exclusive;
    case StgShare::DenyWrite:
      return FileShare::DenyWrite;
    // The last case leaves the switch instead of returning, so that every path ends in a return.
    case StgShare::DenyNone:
      break;
  }
  return FileShare::DenyNone;
}

StgStatus StatusOfFileError(FileError e, const fs::path& path) {
  switch (e) {
    case FileError::None:
      return STG_OK;
    case FileError::NotFound:
      return MissingStatus(path);
    case FileError::AccessDenied:
      return STG_E_ACCESSDENIED;
    case FileError::SharingViolation:
      return STG_E_SHAREVIOLATION;
    case FileError::AlreadyExists:
      return STG_E_FILEALREADYEXISTS;
    case FileError::DiskFull:
      return STG_E_MEDIUMFULL;
    case FileError::BadPath:
      return STG_E_PATHNOTFOUND;
    case FileError::Generic:
      break;
  }
  return STG_E_READFAULT;
}

// Opens through the platform's files, so that share modes hold against every opener.
std::optional<File> OpenShared(const fs::path& path, bool writable, StgShare share,
                               StgStatus* status) {
  // The status is written without a null test, so callers pass the address of a real variable and
  // hand it on through SetStatus.
  FileError err = FileError::None;
  auto f = File::Open(path, writable ? FileAccess::ReadWrite : FileAccess::Read, ShareOf(share),
                      FileCreate::OpenExisting, &err);
  *status = f ? STG_OK : StatusOfFileError(err, path);
  return f;
}

// Element names: 1 to 31 UTF-16 units, valid UTF-8, none of the reserved characters.
bool ValidName(std::string_view name) {
  // The UTF-8 check has to come first, because the g_utf8 calls below rely on valid text and would
  // otherwise step past the end.
  if (name.empty() || !g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
    return false;
  size_t units = 0;
  for (const char* p = name.data(); p < name.data() + name.size(); p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    if (c == '\\' || c == '/' || c == ':' || c == '!' || c < 0x20) return false;
    // Characters above U+FFFF take a surrogate pair. Fifteen of them and one letter make 31 units
    // and pass; sixteen make 32 and fail.
    units += c > 0xFFFF ? 2 : 1;
  }
  return units <= 31;
}

// Compares without regard to ASCII case; other letters must match exactly. The returned pointer
// shares ownership of the node, and is null when there is none.
std::shared_ptr<Node> FindChild(const Node& dir, std::string_view name) {
  for (const auto& c : dir.children)
    if (EqualsNoCaseAscii(c->name, name)) return c;
  return nullptr;
}

// Like FindChild, but gives the place in the list, so that the caller can replace or erase the
// element there.
std::vector<std::shared_ptr<Node>>::iterator ChildSlot(Node& dir, std::string_view name) {
  return std::find_if(dir.children.begin(), dir.children.end(),
                      [&](const auto& c) { return EqualsNoCaseAscii(c->name, name); });
}

// Puts a new element under `dir`: an element of the same name is replaced in place, keeping
// the listing order, unless it is a stream that is open.
StgStatus PlaceChild(Node& dir, const std::shared_ptr<Node>& node) {
  auto it = ChildSlot(dir, node->name);
  if (it == dir.children.end()) {
    dir.children.push_back(node);
  } else {
    // An open stream would go on writing into a node that is no longer in the tree, so replacing
    // it is refused.
    if ((*it)->streamOpen) return STG_E_ACCESSDENIED;
    *it = node;
  }
  return STG_OK;
}

void SetStatus(StgStatus* out, StgStatus s) {
  if (out) *out = s;
}

// ---- reading a tree with libgsf ----

struct GsfRef {
  gpointer obj = nullptr;
  explicit GsfRef(gpointer o) : obj(o) {}
  ~GsfRef() {
    if (obj) g_object_unref(obj);
  }
  GsfRef(const GsfRef&) = delete;
  GsfRef& operator=(const GsfRef&) = delete;
};

// Passed by reference through the whole recursion, so the limits apply to the tree as a whole and
// not to each storage.
struct ReadBudget {
  uint64_t bytesLeft;  // stream bytes cannot add up to more than the file holds
  size_t elementsLeft;
};

// Fills `out` from a libgsf directory, depth first. On failure it leaves the children read so far;
// ParseBytes clears them.
StgStatus ReadTree(GsfInfile* dir, Node& out, int depth, ReadBudget& budget) {
  if (depth > kMaxDepth) return STG_E_DOCFILECORRUPT;
  if (GSF_IS_INFILE_MSOLE(dir)) {
    guint8 id[16];
    if (gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(dir), id))
      std::memcpy(out.clsid.data(), id, 16);
  }
  int n = gsf_infile_num_children(dir);
  for (int i = 0; i < n; ++i) {
    // A damaged directory may claim far more entries than the file has room for, or refer back to
    // itself; the count ends such a walk.
    if (budget.elementsLeft == 0) return STG_E_DOCFILECORRUPT;
    --budget.elementsLeft;
    GsfInput* child = gsf_infile_child_by_index(dir, i);
    if (!child) return STG_E_DOCFILECORRUPT;
    GsfRef hold(child);
    auto node = std::make_shared<Node>();
    const char* name = gsf_infile_name_by_index(dir, i);
    node->name = name ? name : "";
    // Streams in a compound file are GsfInfile objects too, so the type alone does not tell them
    // apart. The child count does: it is negative for an element that cannot have children.
    if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
      node->isStorage = true;
      if (StgStatus s = ReadTree(GSF_INFILE(child), *node, depth + 1, budget)) return s;
    } else {
      gsf_off_t size = gsf_input_size(child);
      // Compared before the resize, so a false size in the file cannot cause a huge allocation.
      if (size < 0 || static_cast<uint64_t>(size) > budget.bytesLeft) return STG_E_DOCFILECORRUPT;
      budget.bytesLeft -= static_cast<uint64_t>(size);
      node->data.resize(static_cast<size_t>(size));
      size_t at = 0;
      while (at < node->data.size()) {
        // Read in pieces of at most 64 KiB: a stream of 100000 bytes takes one of 65536 and one of
        // 34464. An empty stream skips the loop.
        size_t chunk = std::min<size_t>(node->data.size() - at, 65536);
        if (!gsf_input_read(child, chunk, node->data.data() + at)) return STG_E_DOCFILECORRUPT;
        at += chunk;
      }
    }
    out.children.push_back(std::move(node));
  }
  return STG_OK;
}

StgStatus ParseBytes(const std::vector<uint8_t>& bytes, Node& root) {
  // Size and signature are tested first, so that a file of another kind gets its own status,
  // distinct from a damaged compound file.
  if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kSignature, 8) != 0)
    return STG_E_NOTFILEBASEDSTORAGE;
  InitGsf();
  // FALSE means libgsf does not take over the buffer, so `bytes` must outlive the input; here both
  // references end before the function returns.
  GsfInput* input = gsf_input_memory_new(bytes.data(), static_cast<gsf_off_t>(bytes.size()), FALSE);
  if (!input) return STG_E_INSUFFICIENTMEMORY;
  GsfRef holdInput(input);
  GError* err = nullptr;
  GsfInfile* ole = gsf_infile_msole_new(input, &err);
  // Only the status is reported, so the error object is freed at once, whether or not an object
  // was returned.
  if (err) g_error_free(err);
  if (!ole) return STG_E_DOCFILECORRUPT;
  GsfRef holdOle(ole);
  root = Node{};
  root.isStorage = true;
  // For a file of 1536 bytes this allows 1536 stream bytes in all and 1536 / 128 + 1 = 13
  // elements.
  ReadBudget budget{bytes.size(), bytes.size() / 128 + 1};
  StgStatus s = ReadTree(ole, root, 0, budget);
  // The caller gets either the full tree or an empty node, not a part of one.
  if (s) root = Node{};
  return s;
}

StgStatus ReadAll(File& file, std::vector<uint8_t>& out) {
  auto size = file.Size();
  if (!size) return STG_E_READFAULT;
  // Refused before anything is allocated.
  if (*size > kMaxFileSize) return STG_E_INSUFFICIENTMEMORY;
  out.resize(static_cast<size_t>(*size));
  size_t at = 0;
  while (at < out.size()) {
    int64_t n = file.ReadAt(at, std::span<uint8_t>(out.data() + at, out.size() - at));
    if (n < 0) return STG_E_READFAULT;
    // The file ended before the size reported above; the buffer is cut to what was really read,
    // and ParseBytes decides whether that will do.
    if (n == 0) break;
    at += static_cast<size_t>(n);
  }
  out.resize(at);
  return STG_OK;
}

// ---- writing a tree with libgsf ----

bool WriteTree(GsfOutfile* dir, const Node& node) {
  // An all-zero class id is the same as none, so it is left out; reading the file back gives zeros
  // again.
  bool zero = std::all_of(node.clsid.begin(), node.clsid.end(), [](uint8_t b) { return b == 0; });
  if (!zero && GSF_IS_OUTFILE_MSOLE(dir))
    gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(dir), node.clsid.data());
  for (const auto& c : node.children) {
    GsfOutput* out = gsf_outfile_new_child(dir, c->name.c_str(), c->isStorage ? TRUE : FALSE);
    if (!out) return false;
    GsfRef hold(out);
    bool ok = true;
    if (c->isStorage) {
      ok = WriteTree(GSF_OUTFILE(out), *c);
    } else if (!c->data.empty()) {
      // An empty stream needs no write; creating and closing its child is enough to list it.
      ok = gsf_output_write(out, c->data.size(), c->data.data());
    }
    // Closed even when the write failed, and before the next sibling is begun. Closing can fail
    // too, and then the whole tree counts as not written.
    if (!gsf_output_close(out)) ok = false;
    if (!ok) return false;
  }
  return true;
}

// Builds the complete file in memory. `bytes` is assigned only after everything has succeeded, so
// on failure it keeps what it held.
bool Serialise(const Node& root, std::vector<uint8_t>& bytes) {
  InitGsf();
  GsfOutput* sink = gsf_output_memory_new();
  if (!sink) return false;
  GsfRef holdSink(sink);
  GsfOutfile* ole = gsf_outfile_msole_new(sink);
  if (!ole) return false;
  bool ok;
  {
    // The scope ends the container before the sink is read: libgsf completes the file's tables
    // when the container is closed, so the bytes are not whole until then.
    GsfRef holdOle(ole);
    ok = WriteTree(ole, root);
    if (!gsf_output_close(GSF_OUTPUT(ole))) ok = false;
  }
  if (!ok) return false;
  const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink));
  gsf_off_t size = gsf_output_size(sink);
  if (!data || size <= 0) return false;
  // Copied out because `data` points into a buffer that belongs to the sink and goes away with it.
  bytes.assign(data, data + size);
  if (!gsf_output_is_closed(sink)) gsf_output_close(sink);
  return true;
}

// Writes bytes into a new file beside `path`, opens it with the share mode asked for and
// renames it over `path`; the open file (holding the share marks) is returned in `file`.
StgStatus ReplaceFile(const fs::path& path, const std::vector<uint8_t>& bytes, StgShare share,
                      std::optional<File>& file) {
  // The new file is made in the same directory, because a rename works only within one file
  // system. For "docs/a.bin" the template is "docs/.a.bin.XXXXXX".
  fs::path dir = path.parent_path();
  std::string tmpl =
      (dir.empty() ? fs::path(".") : dir).string() + "/." + path.filename().string() + ".XXXXXX";
  // mkostemp puts the final name into the buffer it is given, so it needs a writable copy with a
  // closing NUL. From here on, name.data() is the temporary file's real name.
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int raw = mkostemp(name.data(), O_CLOEXEC);
  if (raw < 0) {
    StgStatus s = StatusOfErrno(errno);
    return s == STG_E_READFAULT ? STG_E_WRITEFAULT : s;
  }
  storage_detail::Fd tmp(raw);
  // Every failure after this point must go through here, or the temporary file stays behind in the
  // directory.
  auto fail = [&](StgStatus s) {
    unlink(name.data());
    return s;
  };
  struct stat st {};
  // mkostemp creates the file for its owner only. A replaced file passes its permission bits on; a
  // new one gets the usual default, for example 0644 with a umask of 022.
  if (stat(path.c_str(), &st) == 0) {
    fchmod(tmp.fd, st.st_mode & 07777);
  } else {
    // The mask can be read only by setting it, so it is put back at once.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(tmp.fd, 0666 & ~mask);
  }
  size_t at = 0;
  while (at < bytes.size()) {
    ssize_t n = write(tmp.fd, bytes.data() + at, bytes.size() - at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno == ENOSPC || errno == EDQUOT ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT);
    }
    // A write may take fewer bytes than asked, so the loop goes on from where it stopped.
    at += static_cast<size_t>(n);
  }
  // The bytes must reach the disk before the rename gives them the real name; otherwise a crash
  // could leave a file with that name and incomplete contents.
  if (fsync(tmp.fd) != 0) return fail(STG_E_WRITEFAULT);
  StgStatus s = STG_OK;
  // Opened under the temporary name, before the rename, so that the share mode already holds when
  // the file appears at `path`.
  auto opened = OpenShared(name.data(), true, share, &s);
  if (!opened) return fail(STG_E_LOCKVIOLATION);
  if (rename(name.data(), path.c_str()) != 0) return fail(StatusOfErrno(errno));
  // Changed only after the rename, so on any failure the caller keeps the file it had open,
  // together with its marks.
  file = std::move(opened);
  return STG_OK;
}

}  // namespace

// ---- free functions ----

bool IsCompoundFile(const fs::path& path) {
  // Looks only at the file type, the size and the first bytes. A true result does not promise that
  // Open will succeed, since the tree inside is not read.
  if (path.empty()) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  storage_detail::Fd hold(fd);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(kHeaderSize))
    return false;
  uint8_t head[8];
  return pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
         std::memcmp(head, kSignature, 8) == 0;
}

std::vector<uint8_t> BuildCompoundFileBytes(
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& streams) {
  // The streams lie directly under the root, in the order given. The caller answers for valid and
  // distinct names, since neither ValidName nor PlaceChild is used here.
  Node root;
  root.isStorage = true;
  for (const auto& [name, bytes] : streams) {
    auto n = std::make_shared<Node>();
    n->name = name;
    n->data = bytes;
    root.children.push_back(std::move(n));
  }
  std::vector<uint8_t> out;
  // When this fails, `out` is still empty, which is how the caller learns of it.
  Serialise(root, out);
  return out;
}

// ---- CompoundStream ----

CompoundStream::CompoundStream(std::shared_ptr<FileState> file, std::shared_ptr<Node> node,
                               bool writable)
    : file_(std::move(file)),
      node_(std::move(node)),
      generation_(file_->generation),
      writable_(writable) {
  // While this is set, the storage refuses to open, replace or destroy the stream; the destructor
  // clears it.
  node_->streamOpen = true;
}

CompoundStream::~CompoundStream() {
  // The stream owns a share of its node, so this works even after a revert or after the file was
  // closed.
  if (node_) node_->streamOpen = false;
}

// Must come before any use of the node in a call that reads or changes data. A reverted stream
// reports that first, whatever access was asked for.
StgStatus CompoundStream::Check(bool forWrite) const {
  if (file_->generation != generation_ || !file_->root) return STG_E_REVERTED;
  if (forWrite && !writable_) return STG_E_ACCESSDENIED;
  return STG_OK;
}

StgStatus CompoundStream::Read(std::span<uint8_t> out, size_t* done) {
  if (done) *done = 0;
  if (StgStatus s = Check(false)) return s;
  const auto& data = node_->data;
  // Reading at or past the end is no error and gives zero bytes. The test also keeps the
  // subtraction below from wrapping when the position lies beyond the data.
  if (position_ >= data.size()) return STG_OK;
  // With 10 bytes in the stream, the position at 8 and room for 5, this gives 2.
  size_t n = std::min<uint64_t>(out.size(), data.size() - position_);
  std::memcpy(out.data(), data.data() + position_, n);
  position_ += n;
  if (done) *done = n;
  return STG_OK;
}

StgStatus CompoundStream::Write(std::span<const uint8_t> data, size_t* done) {
  if (done) *done = 0;
  if (StgStatus s = Check(true)) return s;
  if (data.empty()) return STG_OK;
  // Compared as room left rather than as a sum, so a very large size cannot overflow the test.
  if (position_ > kMaxStreamSize || data.size() > kMaxStreamSize - position_)
    return STG_E_MEDIUMFULL;
  auto& bytes = node_->data;
  size_t end = static_cast<size_t>(position_) + data.size();
  try {
    // If the position lies past the end, the gap is filled with zeros: writing 2 bytes at position
    // 10 of a 4-byte stream makes it 12 bytes long, with 4 to 9 zero.
    if (bytes.size() < end) bytes.resize(end);
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  std::memcpy(bytes.data() + position_, data.data(), data.size());
  // Moved only after the copy; a refused write leaves position, data and the dirty mark untouched.
  position_ = end;
  file_->dirty = true;
  if (done) *done = data.size();
  return STG_OK;
}

StgStatus CompoundStream::Seek(int64_t offset, Origin origin, uint64_t* newPosition) {
  if (StgStatus s = Check(false)) return s;
  // The base is not negative and at most kMaxStreamSize, which keeps the subtraction below from
  // wrapping.
  int64_t base = origin == Origin::Begin     ? 0
                 : origin == Origin::Current ? static_cast<int64_t>(position_)
                                             : static_cast<int64_t>(node_->data.size());
  // Seeking before the start or beyond the size limit is refused and the position stays. Past the
  // end of the data is allowed. With 100 bytes and origin End, -30 gives 70 and -101 fails.
  if ((offset < 0 && base + offset < 0) ||
      (offset > 0 && static_cast<uint64_t>(offset) > kMaxStreamSize - static_cast<uint64_t>(base)))
    return STG_E_INVALIDFUNCTION;
  position_ = static_cast<uint64_t>(base + offset);
  if (newPosition) *newPosition = position_;
  return STG_OK;
}

StgStatus CompoundStream::SetSize(uint64_t size) {
  if (StgStatus s = Check(true)) return s;
  if (size > kMaxStreamSize) return STG_E_MEDIUMFULL;
  try {
    // Growth adds zeros. The position is not adjusted, so after shrinking it may lie past the end,
    // where Read gives nothing and Write fills the gap.
    node_->data.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  file_->dirty = true;
  return STG_OK;
}

// Size and Name skip Check, so after a revert they still answer from the detached node.
uint64_t CompoundStream::Size() const { return node_->data.size(); }
const std::string& CompoundStream::Name() const { return node_->name; }

// ---- CompoundStorage ----

CompoundStorage::CompoundStorage(std::shared_ptr<FileState> file, std::shared_ptr<Node> node)
    : file_(std::move(file)), node_(std::move(node)), generation_(file_->generation) {}

CompoundStorage::~CompoundStorage() = default;

// Write access is a matter of the whole file here, whereas a stream also has its own flag from the
// way it was opened.
StgStatus CompoundStorage::Check(bool forWrite) const {
  if (file_->generation != generation_ || !file_->root) return STG_E_REVERTED;
  if (forWrite && !file_->writable) return STG_E_ACCESSDENIED;
  return STG_OK;
}

std::vector<StgElement> CompoundStorage::List() const {
  std::vector<StgElement> out;
  // A reverted storage gives an empty list, which looks the same as a storage with no elements.
  if (Check(false)) return out;
  for (const auto& c : node_->children)
    out.push_back({c->name, c->isStorage, c->isStorage ? 0 : c->data.size()});
  return out;
}

bool CompoundStorage::Has(std::string_view name) const {
  return !Check(false) && FindChild(*node_, name) != nullptr;
}

std::unique_ptr<CompoundStream> CompoundStorage::OpenStream(std::string_view name, StgAccess access,
                                                            StgStatus* status) {
  if (StgStatus s = Check(access == StgAccess::ReadWrite)) return SetStatus(status, s), nullptr;
  if (!ValidName(name)) return SetStatus(status, STG_E_INVALIDNAME), nullptr;
  auto node = FindChild(*node_, name);
  // A storage of that name is reported like a missing stream.
  if (!node || node->isStorage) return SetStatus(status, STG_E_FILENOTFOUND), nullptr;
  // One open stream per node: a second one is refused even if both would only read.
  if (node->streamOpen) return SetStatus(status, STG_E_ACCESSDENIED), nullptr;
  SetStatus(status, STG_OK);
  return std::unique_ptr<CompoundStream>(
      new CompoundStream(file_, std::move(node), access == StgAccess::ReadWrite));
}

std::unique_ptr<CompoundStream> CompoundStorage::CreateStream(std::string_view name,
                                                              StgStatus* status) {
  if (StgStatus s = Check(true)) return SetStatus(status, s), nullptr;
  if (!ValidName(name)) return SetStatus(status, STG_E_INVALIDNAME), nullptr;
  auto node = std::make_shared<Node>();
  node->name = std::string(name);
  // An element of the same name is replaced by the new empty one, whether it was a stream or a
  // storage, and its old contents leave the tree.
  if (StgStatus s = PlaceChild(*node_, node)) return SetStatus(status, s), nullptr;
  file_->dirty = true;
  SetStatus(status, STG_OK);
  return std::unique_ptr<CompoundStream>(new CompoundStream(file_, std::move(node), true));
}

std::unique_ptr<CompoundStorage> CompoundStorage::OpenStorage(std::string_view name,
                                                              StgStatus* status) {
  if (StgStatus s = Check(false)) return SetStatus(status, s), nullptr;
  if (!ValidName(name)) return SetStatus(status, STG_E_INVALIDNAME), nullptr;
  // Unlike streams, a storage may be opened several times; the objects share one node and see each
  // other's changes.
  auto node = FindChild(*node_, name);
  if (!node || !node->isStorage) return SetStatus(status, STG_E_FILENOTFOUND), nullptr;
  SetStatus(status, STG_OK);
  return std::unique_ptr<CompoundStorage>(new CompoundStorage(file_, std::move(node)));
}

std::unique_ptr<CompoundStorage> CompoundStorage::CreateStorage(std::string_view name,
                                                                StgStatus* status) {
  if (StgStatus s = Check(true)) return SetStatus(status, s), nullptr;
  if (!ValidName(name)) return SetStatus(status, STG_E_INVALIDNAME), nullptr;
  auto node = std::make_shared<Node>();
  node->name = std::string(name);
  node->isStorage = true;
  // An existing storage is not opened but replaced by an empty one. OpenStorage is the call that
  // keeps its elements.
  if (StgStatus s = PlaceChild(*node_, node)) return SetStatus(status, s), nullptr;
  file_->dirty = true;
  SetStatus(status, STG_OK);
  return std::unique_ptr<CompoundStorage>(new CompoundStorage(file_, std::move(node)));
}

StgStatus CompoundStorage::DestroyElement(std::string_view name) {
  if (StgStatus s = Check(true)) return s;
  if (!ValidName(name)) return STG_E_INVALIDNAME;
  auto& kids = node_->children;
  auto it = ChildSlot(*node_, name);
  if (it == kids.end()) return STG_E_FILENOTFOUND;
  if ((*it)->streamOpen) return STG_E_ACCESSDENIED;
  // Takes a storage's whole subtree out of the tree. The change reaches the disk with the next
  // Commit.
  kids.erase(it);
  file_->dirty = true;
  return STG_OK;
}

std::vector<uint8_t> CompoundStorage::ClassId() const {
  return std::vector<uint8_t>(node_->clsid.begin(), node_->clsid.end());
}

StgStatus CompoundStorage::SetClassId(std::span<const uint8_t, 16> clsid) {
  if (StgStatus s = Check(true)) return s;
  std::copy(clsid.begin(), clsid.end(), node_->clsid.begin());
  file_->dirty = true;
  return STG_OK;
}

// ---- CompoundFile ----

CompoundFile::CompoundFile(std::shared_ptr<FileState> file)
    : file_(std::move(file)), root_(new CompoundStorage(file_, file_->root)) {}

CompoundFile::~CompoundFile() {
  // Streams and storages still held by callers become reverted.
  ++file_->generation;
  // Check also treats a missing root as reverted. Nothing is committed here, so changes made since
  // the last Commit are lost; releasing the file then ends its share marks.
  file_->root.reset();
  file_->file.reset();
}

std::unique_ptr<CompoundFile> CompoundFile::Open(const fs::path& path, StgAccess access,
                                                 StgShare share, StgStatus* status) {
  if (path.empty()) return SetStatus(status, STG_E_INVALIDNAME), nullptr;
  bool rw = access == StgAccess::ReadWrite;
  StgStatus s = STG_OK;
  // A file without any write bit refuses a read-write open, also for root.
  auto file = OpenShared(path, rw, share, &s);
  if (!file) return SetStatus(status, s), nullptr;
  auto state = std::make_shared<FileState>();
  state->file = std::move(file);
  state->path = path;
  state->writable = rw;
  state->share = share;
  std::vector<uint8_t> bytes;
  // From here on the open file belongs to `state`, so each early return closes it and releases its
  // marks.
  if (StgStatus s = ReadAll(*state->file, bytes)) return SetStatus(status, s), nullptr;
  state->root = std::make_shared<Node>();
  if (StgStatus s = ParseBytes(bytes, *state->root)) return SetStatus(status, s), nullptr;
  SetStatus(status, STG_OK);
  return std::unique_ptr<CompoundFile>(new CompoundFile(std::move(state)));
}

std::unique_ptr<CompoundFile> CompoundFile::Create(const fs::path& path, bool replace,
                                                   StgShare share, StgStatus* status) {
  if (path.empty()) return SetStatus(status, STG_E_INVALIDNAME), nullptr;
  std::error_code ec;
  // The link itself is examined, not its target, so a dangling symbolic link counts as an existing
  // entry.
  auto type = fs::symlink_status(path, ec).type();
  if (type != fs::file_type::not_found && type != fs::file_type::none) {
    if (!replace) return SetStatus(status, STG_E_FILEALREADYEXISTS), nullptr;
    if (type == fs::file_type::directory) return SetStatus(status, STG_E_ACCESSDENIED), nullptr;
    struct stat st {};
    // A file without any write bit is protected from replacement, even though the rename itself
    // would need only a writable directory.
    if (stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0)
      return SetStatus(status, STG_E_ACCESSDENIED), nullptr;
    // Respect the share mode of another opener of the file being replaced.
    StgStatus s = STG_OK;
    // Only a probe: the file opened here is closed again at the end of the condition. Failures
    // other than a share violation are left for ReplaceFile to meet.
    if (!OpenShared(path, true, StgShare::Exclusive, &s) && s == STG_E_SHAREVIOLATION)
      return SetStatus(status, s), nullptr;
  } else {
    fs::path dir = path.parent_path();
    if (!dir.empty() && !fs::is_directory(dir, ec))
      return SetStatus(status, STG_E_PATHNOTFOUND), nullptr;
  }
  auto state = std::make_shared<FileState>();
  state->path = path;
  state->writable = true;
  state->share = share;
  state->root = std::make_shared<Node>();
  state->root->isStorage = true;
  std::vector<uint8_t> bytes;
  // An empty compound file is written at once, so the path exists, with the share mode held,
  // before the first Commit.
  if (!Serialise(*state->root, bytes)) return SetStatus(status, STG_E_INSUFFICIENTMEMORY), nullptr;
  if (StgStatus s = ReplaceFile(path, bytes, share, state->file))
    return SetStatus(status, s), nullptr;
  SetStatus(status, STG_OK);
  return std::unique_ptr<CompoundFile>(new CompoundFile(std::move(state)));
}

StgStatus CompoundFile::Commit() {
  if (!file_->writable) return STG_E_ACCESSDENIED;
  if (!file_->dirty) return STG_OK;
  std::vector<uint8_t> bytes;
  // The complete image is built before the disk is touched, so a failure here leaves the old file
  // as it is.
  if (!Serialise(*file_->root, bytes)) return STG_E_INSUFFICIENTMEMORY;
  // The file on disk is a new one afterwards, and file_->file now refers to it. The generation
  // does not change, so open streams and storages carry on after a commit.
  if (StgStatus s = ReplaceFile(file_->path, bytes, file_->share, file_->file)) return s;
  // Cleared only on success; after a failure the changes are still in memory and Commit can be
  // tried again.
  file_->dirty = false;
  return STG_OK;
}

StgStatus CompoundFile::Revert() {
  // With no changes there is nothing to undo, and open streams and storages stay valid.
  if (!file_->dirty) return STG_OK;
  std::vector<uint8_t> bytes;
  if (!file_->file) return STG_E_REVERTED;
  if (StgStatus s = ReadAll(*file_->file, bytes)) return s;
  // Parsed into a separate node first, so that a failed read leaves the current tree and its
  // changes in place.
  auto root = std::make_shared<Node>();
  if (StgStatus s = ParseBytes(bytes, *root)) return s;
  // The root storage object stays valid; everything opened below it is reverted.
  *file_->root = std::move(*root);
  // The root's contents were moved into the existing node, which root_ also holds. The new number
  // invalidates all other objects, and giving it to root_ as well keeps that one usable.
  ++file_->generation;
  root_->generation_ = file_->generation;
  file_->dirty = false;
  return STG_OK;
}

bool CompoundFile::Writable() const { return file_->writable; }
const fs::path& CompoundFile::Path() const { return file_->path; }

}  // namespace ktw::platform
