#include "platform/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <system_error>
#include <unordered_set>

#include "platform/codepage.h"
#include "platform/fsutil.h"
#include "platform/paths.h"
#include "platform/roots.h"
#include "platform/text.h"

namespace ktw::platform {
namespace fs = std::filesystem;

namespace {

constexpr size_t npos = static_cast<size_t>(-1);

// One pair of matching enclosing quotes goes, as the original's string read does.
std::string_view StripQuotes(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

std::string_view View(const char* s) { return s ? std::string_view(s) : std::string_view(); }

IniDocument LoadDocument(const fs::path& path) {
  std::error_code ec;
  auto text = ReadWholeFile(path, ec);
  return text ? IniDocument::Parse(*text) : IniDocument();
}

// Copies a double-NUL list into out the way the original does: the whole list when it fits,
// else as much as fits closed with two NULs (result size - 2).
uint32_t CopyList(const std::vector<std::string>& names, char* out, uint32_t size) {
  if (size == 0 || !out) return 0;
  std::string list;
  for (const std::string& n : names) {
    list += n;
    list += '\0';
  }
  if (list.size() + 1 <= size) {
    std::memcpy(out, list.data(), list.size());
    out[list.size()] = '\0';
    if (list.empty() && size >= 2) out[1] = '\0';
    return static_cast<uint32_t>(list.size());
  }
  if (size < 2) {
    out[0] = '\0';
    return 0;
  }
  std::memcpy(out, list.data(), size - 2);
  out[size - 2] = '\0';
  out[size - 1] = '\0';
  return size - 2;
}

uint32_t CopyValue(std::string_view v, char* out, uint32_t size) {
  if (size == 0 || !out) return 0;
  // A NUL inside the value ends it, as it would end a C string.
  v = v.substr(0, std::min<size_t>(v.find('\0'), size - 1));
  CopyToBuffer(v, out, size);
  return static_cast<uint32_t>(v.size());
}

// The path a write goes to: through a symbolic link to the file it names, so the link stays.
fs::path WriteTarget(const fs::path& p) {
  std::error_code ec;
  if (fs::is_symlink(p, ec)) {
    fs::path t = fs::weakly_canonical(p, ec);
    if (!ec) return t;
  }
  return p;
}

// An exclusive flock on a directory, held for one read-change-write of a file in it. When the
// directory cannot be opened, nothing is held and the write that follows fails on its own.
class DirectoryLock {
 public:
  explicit DirectoryLock(const fs::path& dir) {
    fd_ = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    int rc;
    do rc = flock(fd_, LOCK_EX);
    while (rc != 0 && errno == EINTR);
  }
  ~DirectoryLock() {
    if (fd_ >= 0) close(fd_);
  }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

// ---- IniDocument ----------------------------------------------------------------------------

IniDocument::Line IniDocument::Classify(std::string text, bool inSection) {
  Line line;
  // A NUL ends what the reader sees of a line, as it would end a C string; the line itself is
  // written back whole.
  std::string_view t = text;
  if (size_t z = t.find('\0'); z != std::string_view::npos) t = t.substr(0, z);
  t = Trim(t);
  if (!t.empty() && t.front() == '[') {
    size_t close = t.rfind(']');
    if (close != std::string_view::npos) {
      line.kind = Line::Section;
      line.name = std::string(Trim(t.substr(1, close - 1)));
    }
  }
  if (line.kind == Line::Other && inSection && !t.empty() && t.front() != ';') {
    size_t eq = t.find('=');
    if (eq != std::string_view::npos) {
      std::string_view name = Trim(t.substr(0, eq));
      if (!name.empty()) {
        line.kind = Line::Key;
        line.name = std::string(name);
        line.value = std::string(Trim(t.substr(eq + 1)));
      }
    }
  }
  line.text = std::move(text);
  return line;
}

IniDocument IniDocument::Parse(std::string_view text) {
  IniDocument doc;
  // A UTF-8 byte-order mark would otherwise hide the first section header.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    text.remove_prefix(3);
    doc.bom_ = true;
  }
  bool inSection = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view raw = text.substr(pos, end - pos);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    Line line = Classify(std::string(raw), inSection);
    if (line.kind == Line::Section) inSection = true;
    doc.lines_.push_back(std::move(line));
    pos = end + 1;
  }
  return doc;
}

size_t IniDocument::FindSection(std::string_view section) const {
  section = Trim(section);
  for (size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].kind == Line::Section && EqualsNoCaseAscii(lines_[i].name, section)) return i;
  return npos;
}

size_t IniDocument::SectionEnd(size_t sec) const {
  for (size_t i = sec + 1; i < lines_.size(); ++i)
    if (lines_[i].kind == Line::Section) return i;
  return lines_.size();
}

size_t IniDocument::FindKey(size_t sec, std::string_view key) const {
  key = Trim(key);
  for (size_t i = sec + 1; i < lines_.size() && lines_[i].kind != Line::Section; ++i)
    if (lines_[i].kind == Line::Key && EqualsNoCaseAscii(lines_[i].name, key)) return i;
  return npos;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
  size_t sec = FindSection(section);
  if (sec == npos) return std::nullopt;
  size_t k = FindKey(sec, key);
  if (k == npos) return std::nullopt;
  return lines_[k].value;
}

bool IniDocument::HasSection(std::string_view section) const {
  return FindSection(section) != npos;
}

std::vector<std::string> IniDocument::SectionNames() const {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const Line& l : lines_)
    if (l.kind == Line::Section && !l.name.empty() && seen.insert(FoldCaseAscii(l.name)).second)
      out.push_back(l.name);
  return out;
}

std::vector<std::string> IniDocument::KeyNames(std::string_view section) const {
  std::vector<std::string> out;
  size_t sec = FindSection(section);
  if (sec == npos) return out;
  std::unordered_set<std::string> seen;
  for (size_t i = sec + 1; i < lines_.size() && lines_[i].kind != Line::Section; ++i)
    if (lines_[i].kind == Line::Key && seen.insert(FoldCaseAscii(lines_[i].name)).second)
      out.push_back(lines_[i].name);
  return out;
}

bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  size_t sec = FindSection(section);
  if (sec == npos) {
    lines_.push_back(Classify("[" + std::string(section) + "]", false));
    lines_.push_back(Classify(std::string(key) + "=" + std::string(value), true));
    return true;
  }
  if (size_t k = FindKey(sec, key); k != npos) {
    // The key keeps the spelling it has in the file.
    Line line = Classify(lines_[k].name + "=" + std::string(value), true);
    if (line.text == lines_[k].text) return false;
    lines_[k] = std::move(line);
    return true;
  }
  size_t at = sec + 1;
  for (size_t i = sec + 1, end = SectionEnd(sec); i < end; ++i)
    if (!Trim(lines_[i].text).empty()) at = i + 1;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                Classify(std::string(key) + "=" + std::string(value), true));
  return true;
}

bool IniDocument::DeleteKey(std::string_view section, std::string_view key) {
  size_t sec = FindSection(section);
  if (sec == npos) return false;
  size_t k = FindKey(sec, key);
  if (k == npos) return false;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(k));
  return true;
}

bool IniDocument::DeleteSection(std::string_view section) {
  size_t sec = FindSection(section);
  if (sec == npos) return false;
  size_t end = SectionEnd(sec);
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(sec),
               lines_.begin() + static_cast<std::ptrdiff_t>(end));
  // What follows starts with the next section header, so no line changes its meaning.
  return true;
}

std::string IniDocument::Text() const {
  std::string out = bom_ ? "\xEF\xBB\xBF" : "";
  for (const Line& l : lines_) {
    out += l.text;
    out += "\r\n";
  }
  return out;
}

// ---- File functions -------------------------------------------------------------------------

fs::path ProfilePath(std::string_view fileName) {
  if (fileName.empty()) fileName = "WIN.INI";
  if (fileName.find_first_of("\\/") == std::string_view::npos) {
    fs::path dir = WindowsDir();
    std::string name = AnsiToUtf8(fileName);
    if (auto hit = FindCaseInsensitive(dir, name)) return *hit;
    return dir / name;
  }
  // Drive letters, separators and letter case as every other file the system opens.
  return HostPath(fileName);
}

std::optional<std::string> ReadProfileString(std::string_view fileName, std::string_view section,
                                             std::string_view key) {
  auto v = LoadDocument(ProfilePath(fileName)).Get(section, key);
  if (!v) return std::nullopt;
  return std::string(StripQuotes(*v));
}

std::vector<std::string> ProfileSectionNames(std::string_view fileName) {
  return LoadDocument(ProfilePath(fileName)).SectionNames();
}

std::vector<std::string> ProfileKeyNames(std::string_view fileName, std::string_view section) {
  return LoadDocument(ProfilePath(fileName)).KeyNames(section);
}

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* def, char* out,
                                 uint32_t size, const char* fileName) {
  if (size == 0 || !out) return 0;
  IniDocument doc = LoadDocument(ProfilePath(View(fileName)));
  if (!section) return CopyList(doc.SectionNames(), out, size);
  if (!key) return CopyList(doc.KeyNames(section), out, size);
  if (auto v = doc.Get(section, key)) return CopyValue(StripQuotes(*v), out, size);
  const std::string_view d = TrimRight(View(def), kSpaces);
  return CopyValue(d, out, size);
}

int32_t GetPrivateProfileInt(const char* section, const char* key, int32_t def,
                             const char* fileName) {
  if (!section || !key) return def;
  auto v = ReadProfileString(View(fileName), section, key);
  if (!v || v->empty()) return def;
  std::string_view s = *v;
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Unsigned arithmetic wraps the way the original's 32-bit conversion does, without overflow.
  uint32_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    n = n * 10u + static_cast<uint32_t>(c - '0');
  }
  if (negative) n = 0u - n;
  return static_cast<int32_t>(n);
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* fileName) {
  // All null only asks to flush a cache, which there is none of.
  if (!section) return !key && !value;
  std::string_view sec = section;
  if (HasLineBreak(sec)) return false;
  if (key) {
    std::string_view k = Trim(key);
    if (k.empty() || HasLineBreak(k) || k.find('=') != std::string_view::npos || k.front() == ';' ||
        k.front() == '[')
      return false;
    if (value && HasLineBreak(value)) return false;
  }
  fs::path path = ProfilePath(View(fileName));
  if (path.parent_path() == WindowsDir()) EnsureRoots();
  // Writers of one directory take turns, so that two programs changing the same file at once
  // keep each other's changes; the name is looked up again under the lock, so that two
  // spellings of a new file's name make one file.
  DirectoryLock lock(path.parent_path());
  path = WriteTarget(ProfilePath(View(fileName)));
  IniDocument doc = LoadDocument(path);
  bool changed = !key     ? doc.DeleteSection(sec)
                 : !value ? doc.DeleteKey(sec, key)
                          : doc.Set(sec, key, value);
  // Deleting what is not there, or setting the value already there, leaves the file alone.
  if (!changed) return true;
  std::error_code ec;
  return AtomicWriteFile(path, doc.Text(), ec);
}

uint32_t GetProfileString(const char* section, const char* key, const char* def, char* out,
                          uint32_t size) {
  return GetPrivateProfileString(section, key, def, out, size, "WIN.INI");
}

int32_t GetProfileInt(const char* section, const char* key, int32_t def) {
  return GetPrivateProfileInt(section, key, def, "WIN.INI");
}

bool WriteProfileString(const char* section, const char* key, const char* value) {
  return WritePrivateProfileString(section, key, value, "WIN.INI");
}

}  // namespace ktw::platform
