/*
 * Keeps a registry of keys and values in a text file: the text is parsed into a tree in memory,
 * looked up and edited there, and written back whole. Load and the public calls reach nodes
 * through the same path splitting, so a path means the same in the file and in a call. Lookups
 * ignore ASCII case, while listings keep the order of insertion and the first spelling. Edits stay
 * in memory until Save writes them out, or Update does the whole cycle of locking, rereading,
 * editing and writing, which keeps concurrent updates from undoing one another.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <unordered_map>

#include "platform/fsutil.h"
#include "platform/text.h"

namespace ktw::platform {
namespace fs = std::filesystem;

namespace {

// Windows' own limits: a key name of at most 255 characters, at most 512 levels deep. They also
// bound every walk of the tree.
constexpr size_t kMaxKeyName = 255;
// Counts the root key as a level: SplitKey accepts a path of 512 components and refuses the 513th.
// WriteNode and Clone recurse once per level, so this also limits their stack use.
constexpr size_t kMaxDepth = 512;

// The file's lines keep a form feed or vertical tab as text; only these pad them.
constexpr std::string_view kLineBlanks = " \t\r";

// Tells whether a name holds a character that the line-based file cannot carry inside a name.
bool HasControlBreak(std::string_view s) {
  // The length is given because the set contains a NUL; without it the view would end before that
  // character and a NUL would pass.
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The canonical spelling of a root key, or "" when `name` is none.
std::string_view RootName(std::string_view name) {
  // Aliases are in lower case, since they are compared with the folded name. The canonical names
  // are literals, so the returned view stays valid after the call.
  static const std::pair<const char*, const char*> kRoots[] = {
      {"hkey_local_machine", "HKEY_LOCAL_MACHINE"},
      {"hklm", "HKEY_LOCAL_MACHINE"},
      {"hkey_current_user", "HKEY_CURRENT_USER"},
      {"hkcu", "HKEY_CURRENT_USER"},
      {"hkey_classes_root", "HKEY_CLASSES_ROOT"},
      {"hkcr", "HKEY_CLASSES_ROOT"},
      {"hkey_users", "HKEY_USERS"},
      {"hku", "HKEY_USERS"},
      {"hkey_current_config", "HKEY_CURRENT_CONFIG"},
      {"hkcc", "HKEY_CURRENT_CONFIG"},
      {"hkey_dyn_data", "HKEY_DYN_DATA"},
  };
  std::string low = FoldCaseAscii(name);
  for (const auto& [alias, canonical] : kRoots)
    if (low == alias) return canonical;
  return {};
}

// Splits a key path into its components, the root in canonical spelling. Empty when the path
// has no root key, a component is too long or holds a line break, or it is too deep.
std::vector<std::string> SplitKey(std::string_view path) {
  // Empty components are skipped, so doubled, leading and trailing backslashes do no harm:
  // "hklm\Software\\Foo\" gives HKEY_LOCAL_MACHINE, Software, Foo.
  std::vector<std::string> parts;
  size_t pos = 0;
  // The last component ends at path.size(), which sets pos one beyond it and stops the loop; pos
  // equal to the size is still a valid start for find and substr.
  while (pos <= path.size()) {
    size_t bs = path.find('\\', pos);
    size_t end = bs == std::string_view::npos ? path.size() : bs;
    std::string_view part = path.substr(pos, end - pos);
    if (!part.empty()) {
      // The depth is tested before the component is added, so parts never grows past kMaxDepth.
      // One bad component rejects the whole path rather than shortening it, which would address
      // another key.
      if (part.size() > kMaxKeyName || HasControlBreak(part) || parts.size() >= kMaxDepth)
        return {};
      parts.emplace_back(part);
    }
    pos = end + 1;
  }
  if (parts.empty()) return {};
  std::string_view root = RootName(parts.front());
  if (root.empty()) return {};
  parts.front() = std::string(root);
  return parts;
}

// Returns 0 to 15, or -1 for a character that is no hex digit; callers must test for -1 before
// they add the digit in.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = FoldCaseAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A quoted text from s[pos] == '"', with "\\" and "\"" undone; pos ends after the closing quote.
bool ReadQuoted(std::string_view s, size_t& pos, std::string& out) {
  // On failure pos stays where it was, but `out` may already hold part of the text, so callers
  // drop it.
  if (pos >= s.size() || s[pos] != '"') return false;
  out.clear();
  for (size_t i = pos + 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      pos = i + 1;
      return true;
    }
    // Only a backslash before another backslash or a quote is an escape. Before anything else it
    // stays as text, so "C:\Temp" written with a single backslash still reads as C:\Temp.
    if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
      out += s[++i];
      continue;
    }
    out += c;
  }
  return false;
}

// The reverse of ReadQuoted. It leaves line breaks alone, which is why names with them are refused
// and texts with control characters are written as hex.
std::string Escape(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// "41,42,00" (blanks allowed, empty allowed) into bytes.
std::optional<std::string> ParseHexBytes(std::string_view s) {
  std::string out;
  s = Trim(s, kLineBlanks);
  if (s.empty()) return out;
  size_t pos = 0;
  while (true) {
    // A comma must be followed by another byte: for "41," the second round sees an empty token and
    // the whole list is refused.
    size_t comma = s.find(',', pos);
    std::string_view tok =
        Trim(s.substr(pos, comma == std::string_view::npos ? s.npos : comma - pos), kLineBlanks);
    // One digit is enough for a byte, so "a" reads as 0x0a; the limit of two keeps v within 0 to
    // 255.
    if (tok.empty() || tok.size() > 2) return std::nullopt;
    int v = 0;
    for (char c : tok) {
      int d = HexDigit(c);
      if (d < 0) return std::nullopt;
      v = v * 16 + d;
    }
    out += static_cast<char>(v);
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return out;
}

std::string HexBytes(std::string_view bytes) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The cast matters where char is signed: the byte 0x80 would otherwise be widened as a
    // negative number and print as ffffff80. Two digits and the NUL fit in buf.
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(bytes[i]));
    if (i) out += ',';
    out += buf;
  }
  return out;
}

// A filled `raw` marks a value whose type is neither text nor DWORD; `value` then means nothing.
// Since raw includes the type and its colon, it is not empty even when the data is, as in "hex:".
struct Value {
  std::string name;
  RegValue value;
  std::string raw;  // the data text of a value of another type; empty for texts and DWORDs
};

// One key with its subkeys and values. The index maps hold positions in the vectors, so whatever
// changes a vector must update its map too. Subkeys are held by pointer, so a Node keeps its
// address when its siblings are added to or removed.
struct Node {
  std::string name;
  std::vector<std::unique_ptr<Node>> kids;
  std::unordered_map<std::string, size_t> kidIndex;  // lower-case name -> position in kids
  std::vector<Value> values;
  std::unordered_map<std::string, size_t> valueIndex;

  Node* Kid(std::string_view n) const {
    auto it = kidIndex.find(FoldCaseAscii(n));
    return it == kidIndex.end() ? nullptr : kids[it->second].get();
  }
  Node* AddKid(std::string_view n) {
    // An existing key is returned as it is, so opening a key under another spelling does not
    // rename it.
    if (Node* k = Kid(n)) return k;
    kidIndex.emplace(FoldCaseAscii(n), kids.size());
    kids.push_back(std::make_unique<Node>());
    kids.back()->name = std::string(n);
    return kids.back().get();
  }
  bool RemoveKid(std::string_view n) {
    auto it = kidIndex.find(FoldCaseAscii(n));
    if (it == kidIndex.end()) return false;
    kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(it->second));
    // Every position after the erased one has moved down, so the index is rebuilt. This costs time
    // in proportion to the number of siblings.
    kidIndex.clear();
    for (size_t i = 0; i < kids.size(); ++i) kidIndex.emplace(FoldCaseAscii(kids[i]->name), i);
    return true;
  }
  // The pointer goes into the values vector and may dangle after the next PutValue or RemoveValue
  // on this key.
  const Value* FindValue(std::string_view n) const {
    auto it = valueIndex.find(FoldCaseAscii(n));
    return it == valueIndex.end() ? nullptr : &values[it->second];
  }
  void PutValue(Value v) {
    // Folded before `v` is moved from, because the key is needed both for the lookup and for the
    // new index entry.
    std::string low = FoldCaseAscii(v.name);
    if (auto it = valueIndex.find(low); it != valueIndex.end()) {
      // A value keeps its place and its first spelling, as a registry value does.
      v.name = values[it->second].name;
      values[it->second] = std::move(v);
      return;
    }
    valueIndex.emplace(std::move(low), values.size());
    values.push_back(std::move(v));
  }
  bool RemoveValue(std::string_view n) {
    auto it = valueIndex.find(FoldCaseAscii(n));
    if (it == valueIndex.end()) return false;
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(it->second));
    valueIndex.clear();
    for (size_t i = 0; i < values.size(); ++i) valueIndex.emplace(FoldCaseAscii(values[i].name), i);
    return true;
  }
  // Copies the whole subtree. The index maps can be copied as they are, because kids and values
  // keep the same order in the copy.
  std::unique_ptr<Node> Clone() const {
    auto n = std::make_unique<Node>();
    n->name = name;
    n->kidIndex = kidIndex;
    n->values = values;
    n->valueIndex = valueIndex;
    for (const auto& k : kids) n->kids.push_back(k->Clone());
    return n;
  }
};

// The exclusive lock writers hold on "<file>.lock"; released when it goes out of scope.
class WriteLock {
 public:
  // Waits until no one else holds the lock. A failure is not thrown but shows in held(), which
  // callers must ask before they write.
  explicit WriteLock(const fs::path& file) {
    std::error_code ec;
    // The error is ignored here: if the directory is still missing, opening the lock file fails as
    // well.
    if (!file.parent_path().empty()) fs::create_directories(file.parent_path(), ec);
    fs::path lock = file;
    lock += ".lock";
    fd_ = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    int rc;
    // A signal can interrupt the wait, which is no failure, so the call is repeated.
    do rc = flock(fd_, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~WriteLock() {
    // Closing the descriptor gives up the lock. The lock file itself stays on disk for the next
    // writer.
    if (fd_ >= 0) close(fd_);
  }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace

// The state behind a Registry: the file it is saved to and an unnamed top node. Paths start with a
// root key, so the top node itself is not addressable.
struct Registry::Impl {
  fs::path file;
  Node top;  // its kids are the root keys

  // The node of a path, or null; `create` makes the missing ones.
  Node* Find(std::string_view path, bool create) {
    std::vector<std::string> parts = SplitKey(path);
    if (parts.empty()) return nullptr;
    Node* n = &top;
    for (const std::string& p : parts) {
      // With `create`, a path that SplitKey accepts cannot fail, and all missing levels are made.
      // Without it, the tree is left unchanged, which is what lets the const overload below cast
      // const away.
      Node* k = create ? n->AddKid(p) : n->Kid(p);
      if (!k) return nullptr;
      n = k;
    }
    return n;
  }
  const Node* Find(std::string_view path) const {
    return const_cast<Impl*>(this)->Find(path, false);
  }
  void Load(std::string_view text);
};

// Applies the text to the tree in file order, so later lines win over earlier ones. A line that
// cannot be understood is skipped and the rest is still read.
void Registry::Impl::Load(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t pos = 0; pos < text.size();) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    lines.push_back(Trim(text.substr(pos, end - pos), kLineBlanks));
    pos = end + 1;
  }
  Node* current = nullptr;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      // Cleared before the header is examined, so that the values after a malformed or deleting
      // header are not put into the key before it.
      current = nullptr;
      // The last bracket is taken, so a key name may itself contain "]".
      size_t close = line.rfind(']');
      if (close == std::string_view::npos) continue;
      std::string_view path = line.substr(1, close - 1);
      // "[-HKLM\Software\Foo]" deletes Foo with all below it. The parents are looked up without
      // being created, so deleting an unknown key changes nothing.
      if (!path.empty() && path.front() == '-') {
        std::vector<std::string> parts = SplitKey(path.substr(1));
        if (parts.size() < 2) continue;  // a root key cannot be deleted
        std::string last = parts.back();
        parts.pop_back();
        Node* parent = &top;
        for (const std::string& p : parts)
          if (parent) parent = parent->Kid(p);
        if (parent) parent->RemoveKid(last);
        continue;
      }
      current = Find(path, true);
      continue;
    }
    if (!current) continue;  // the header line, or values of a key that was not accepted
    std::string name;
    size_t pos = 0;
    // "@" stands for the key's default value, which is stored under the empty name.
    if (line.front() == '@') {
      pos = 1;
    } else if (!ReadQuoted(line, pos, name)) {
      continue;
    }
    std::string_view rest = Trim(line.substr(pos), kLineBlanks);
    if (rest.empty() || rest.front() != '=') continue;
    std::string_view data = Trim(rest.substr(1), kLineBlanks);
    if (data == "-") {
      current->RemoveValue(name);
      continue;
    }
    if (!data.empty() && data.front() == '"') {
      std::string s;
      size_t p = 0;
      // Anything but blanks after the closing quote makes the line invalid.
      if (!ReadQuoted(data, p, s) || !Trim(data.substr(p), kLineBlanks).empty()) continue;
      if (size_t z = s.find('\0'); z != std::string::npos) s.resize(z);
      current->PutValue({name, std::move(s), {}});
      continue;
    }
    if (StartsWithNoCaseAscii(data, "dword:")) {
      std::string_view digits = data.substr(6);
      // At most eight digits, so v cannot overflow 32 bits; "dword:1f" gives 31. A blank among the
      // digits fails like any other wrong character.
      if (digits.empty() || digits.size() > 8) continue;
      uint32_t v = 0;
      bool ok = true;
      for (char c : digits) {
        int d = HexDigit(c);
        if (d < 0) ok = false;
        v = v * 16 + static_cast<uint32_t>(d < 0 ? 0 : d);
      }
      if (ok) current->PutValue({name, v, {}});
      continue;
    }
    if (StartsWithNoCaseAscii(data, "hex")) {
      size_t colon = data.find(':');
      if (colon == std::string_view::npos) continue;
      std::string type = FoldCaseAscii(data.substr(0, colon));
      bool known = type == "hex";
      // Needs at least one hex digit between the parentheses: "hex(7)" has six characters and
      // substr(4, 1) yields "7", while "hex()" has five and is refused.
      if (!known && type.size() > 5 && type.compare(0, 4, "hex(") == 0 && type.back() == ')') {
        known = true;
        for (char c : type.substr(4, type.size() - 5))
          if (HexDigit(c) < 0) known = false;
      }
      if (!known) continue;
      // Long binary data continues on the next lines after a trailing "\".
      std::string bytes(data.substr(colon + 1));
      // Lines are already trimmed, so a continuation backslash is the last character. Advancing i
      // here keeps the continued lines from being read as entries of their own. A backslash on the
      // last line stays in place and makes ParseHexBytes refuse the value.
      while (!bytes.empty() && bytes.back() == '\\' && i + 1 < lines.size()) {
        bytes.pop_back();
        bytes += lines[++i];
      }
      auto parsed = ParseHexBytes(bytes);
      if (!parsed) continue;
      // Type 1 is text in byte form, as WriteNode writes it for control characters, so it becomes
      // a normal text again. Other types keep their data as text in one uniform spelling:
      // "HEX(7):41, B" is stored as "hex(7):41,0b".
      if (type == "hex(1)") {
        std::string s = std::move(*parsed);
        if (size_t z = s.find('\0'); z != std::string::npos) s.resize(z);
        current->PutValue({name, std::move(s), {}});
      } else {
        current->PutValue({name, std::string(), type + ":" + HexBytes(*parsed)});
      }
      continue;
    }
  }
}

Registry::Registry() : impl_(std::make_unique<Impl>()) { impl_->file = RegistryFile(); }
Registry::Registry(const Registry& o) : impl_(std::make_unique<Impl>()) {
  impl_->file = o.impl_->file;
  // The tree is cloned in depth, so the two registries share no nodes; both still save to the same
  // file.
  auto copy = o.impl_->top.Clone();
  impl_->top = std::move(*copy);
}
Registry& Registry::operator=(const Registry& o) {
  // The copy is complete before it is moved in, so an exception while copying leaves this registry
  // as it was.
  if (this != &o) *this = Registry(o);
  return *this;
}
// A registry that was moved from has no Impl left; it may only be destroyed or assigned to.
Registry::Registry(Registry&&) noexcept = default;
Registry& Registry::operator=(Registry&&) noexcept = default;
Registry::~Registry() = default;

Registry Registry::Parse(std::string_view text, const fs::path& file) {
  Registry r;
  r.impl_->file = file;
  r.impl_->Load(text);
  return r;
}

// A file that cannot be read gives an empty registry instead of an error, so a first run needs no
// file.
Registry Registry::Open(const fs::path& file) {
  std::error_code ec;
  auto text = ReadWholeFile(file, ec);
  return Parse(text ? std::string_view(*text) : std::string_view(), file);
}

bool Registry::KeyExists(std::string_view key) const { return impl_->Find(key) != nullptr; }

std::optional<RegValue> Registry::GetValue(std::string_view key, std::string_view name) const {
  const Node* n = impl_->Find(key);
  if (!n) return std::nullopt;
  const Value* v = n->FindValue(name);
  // A value of another type is reported as absent, although it exists and is written back on
  // saving.
  if (!v || !v->raw.empty()) return std::nullopt;
  return v->value;
}

std::optional<std::string> Registry::GetString(std::string_view key, std::string_view name) const {
  auto v = GetValue(key, name);
  if (!v) return std::nullopt;
  if (auto* s = std::get_if<std::string>(&*v)) return *s;
  // A DWORD comes back in decimal, not in the hex form of the file: dword:0000001f gives "31".
  return std::to_string(std::get<uint32_t>(*v));
}

std::vector<std::string> Registry::SubKeyNames(std::string_view key) const {
  std::vector<std::string> out;
  if (const Node* n = impl_->Find(key))
    for (const auto& k : n->kids) out.push_back(k->name);
  return out;
}

std::vector<std::pair<std::string, RegValue>> Registry::Values(std::string_view key) const {
  std::vector<std::pair<std::string, RegValue>> out;
  if (const Node* n = impl_->Find(key))
    for (const Value& v : n->values)
      if (v.raw.empty()) out.emplace_back(v.name, v.value);
  return out;
}

bool Registry::CreateKey(std::string_view key) { return impl_->Find(key, true) != nullptr; }

bool Registry::SetValue(std::string_view key, std::string_view name, RegValue value) {
  // Tested before Find, so that a refused name does not leave a newly created key behind.
  if (HasControlBreak(name)) return false;
  Node* n = impl_->Find(key, true);
  if (!n) return false;
  // A text ends at its first NUL, as a registry text does.
  if (auto* s = std::get_if<std::string>(&value))
    if (size_t z = s->find('\0'); z != std::string::npos) s->resize(z);
  n->PutValue({std::string(name), std::move(value), {}});
  return true;
}

bool Registry::DeleteValue(std::string_view key, std::string_view name) {
  Node* n = impl_->Find(key, false);
  return n && n->RemoveValue(name);
}

bool Registry::DeleteKey(std::string_view key) {
  std::vector<std::string> parts = SplitKey(key);
  // Root keys cannot be deleted, the same rule as in Load. Anything deeper goes with its whole
  // subtree.
  if (parts.size() < 2) return false;
  Node* parent = &impl_->top;
  for (size_t i = 0; i + 1 < parts.size() && parent; ++i) parent = parent->Kid(parts[i]);
  return parent && parent->RemoveKid(parts.back());
}

namespace {
void WriteNode(const Node& n, std::string& path, std::string& out) {
  // `path` is one buffer shared by the whole recursion; each call appends its own name and cuts
  // back to this mark at the end, so the next sibling starts from the parent's path.
  size_t mark = path.size();
  if (!path.empty()) path += '\\';
  path += n.name;
  // The header is written even for a key with no values, so empty keys survive a save.
  out += "\r\n[" + path + "]\r\n";
  for (const Value& v : n.values) {
    out += v.name.empty() ? std::string("@") : "\"" + Escape(v.name) + "\"";
    out += '=';
    if (!v.raw.empty()) {
      out += v.raw;
    } else if (auto* d = std::get_if<uint32_t>(&v.value)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "dword:%08x", *d);
      out += buf;
    } else {
      const std::string& s = std::get<std::string>(v.value);
      // A raw line break inside quotes would end the line for Load, so a text with a control
      // character is written as bytes with a closing NUL: "a", line feed, "b" becomes
      // hex(1):61,0a,62,00.
      bool control = false;
      for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20) control = true;
      if (control)
        out += "hex(1):" + HexBytes(s + std::string(1, '\0'));
      else
        out += "\"" + Escape(s) + "\"";
    }
    out += "\r\n";
  }
  for (const auto& k : n.kids) WriteNode(*k, path, out);
  path.resize(mark);
}
}  // namespace

std::string Registry::Text() const {
  std::string out = "REGEDIT4\r\n";
  std::string path;
  for (const auto& root : impl_->top.kids) WriteNode(*root, path, out);
  return out;
}

// The caller must hold the WriteLock of this file; taking it here again would block on the
// caller's own lock.
bool Registry::WriteLocked() {
  std::error_code ec;
  return AtomicWriteFile(impl_->file, Text(), ec);
}

// Writes this tree as it stands, without rereading the file: what others saved since it was opened
// is replaced. Update is the call for changes that must be merged.
bool Registry::Save() {
  WriteLock lock(impl_->file);
  return lock.held() && WriteLocked();
}

bool Registry::Update(const std::function<void(Registry&)>& edit, const fs::path& file) {
  WriteLock lock(file);
  if (!lock.held()) return false;
  // Read only after the lock is held, so the edit starts from the last update. `edit` must not
  // call Save or Update for the same file, since the lock does not nest and the call would wait
  // for itself.
  Registry r = Open(file);
  edit(r);
  return r.WriteLocked();
}

std::optional<std::string> AppPathsValue(std::string_view exeName, std::string_view valueName) {
  // A separator in the name would be split into further key levels and address another key.
  if (exeName.empty() || exeName.find_first_of("\\/") != std::string_view::npos)
    return std::nullopt;
  std::string key = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
  key += exeName;
  return Registry::Open().GetString(key, valueName);
}

}  // namespace ktw::platform
