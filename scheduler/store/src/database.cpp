// Opening the store: its place and modes, WAL and the busy timeout, the schema, the checks,
// and the secretbox that seals passwords.
#include "database.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/roots.h"
#include "scheduler/store/store_place.h"

namespace ktw::scheduler {

// Opens one SQLite connection to the scheduler store and holds the key that seals its passwords.
// Open works in a fixed order: cipher library, folder, file, connection, then Configure, which
// creates the schema at version 0 and compares the columns in either case. A failing step leaves
// its reason in a string that Open wraps, and the half-built Database is destroyed on the way out.
// Prepared statements are cached by SQL text, so callers using the same text share one statement.
// The key is read from its own file when first needed and stays in memory until the destructor
// wipes it.
std::filesystem::path StoreDir() { return platform::Root() / "scheduler"; }
std::filesystem::path StoreFile() { return StoreDir() / "scheduler.db"; }
std::filesystem::path KeyFile() { return StoreDir() / "secret.key"; }

namespace {

// Bumped whenever the tables change; a store written by a newer build is refused rather
// than guessed at.
constexpr int kSchemaVersion = 1;
constexpr mode_t kDirMode = 0700;
constexpr mode_t kFileMode = 0600;
constexpr size_t kOwnerKeyBytes = 16;

// Reads errno, so it has to run straight after the failed call, before another call can overwrite
// the code.
std::string Errno(const char* what, const std::filesystem::path& p) {
  return std::string(what) + " " + p.string() + ": " + std::strerror(errno);
}

// A descriptor closed on every path out.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  // A copy would close the same descriptor number twice, the second time perhaps on a file opened
  // since.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

bool PlaceDirectory(std::string* error) {
  // The root comes first because mkdir below makes only the last level of the path.
  if (!platform::EnsureRoots()) {
    *error = "the settings root " + platform::Root().string() + " cannot be created";
    return false;
  }
  const auto dir = StoreDir();
  // EEXIST is the normal case after the first run. It is also what a plain file of that name
  // gives, so the type is checked next.
  if (::mkdir(dir.c_str(), kDirMode) != 0 && errno != EEXIST) {
    *error = Errno("cannot create", dir);
    return false;
  }
  struct stat st {};
  // lstat looks at the entry itself, so a symbolic link is refused here even when it points to a
  // folder.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error = dir.string() + " is not a folder";
    return false;
  }
  // A folder made by an older build or by hand may be open to others; it holds the key.
  if ((st.st_mode & 07777) != kDirMode && ::chmod(dir.c_str(), kDirMode) != 0) {
    *error = Errno("cannot restrict", dir);
    return false;
  }
  return true;
}

// Made by us with 0600 before SQLite sees it, since SQLite would create it 0644 less the
// umask; the -wal and -shm files then copy this mode.
bool PlaceFile(const std::filesystem::path& file, std::string* error) {
  // O_CREAT without O_EXCL opens an existing store or makes an empty one, which SQLite takes as a
  // database with no tables and user_version 0. O_NOFOLLOW makes the open fail when the last part
  // of the path is a symbolic link.
  Fd f(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kFileMode));
  if (f.fd < 0) {
    *error = Errno("cannot open", file);
    return false;
  }
  struct stat st {};
  if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = file.string() + " is not a file";
    return false;
  }
  // The mode given to open counts only for a new file and is cut by the umask, so an existing file
  // with, say, 0644 is brought to 0600 here.
  if ((st.st_mode & 07777) != kFileMode && ::fchmod(f.fd, kFileMode) != 0) {
    *error = Errno("cannot restrict", file);
    return false;
  }
  return true;
}

std::string HexOf(const unsigned char* bytes, size_t n) {
  // sodium_bin2hex also writes a closing NUL and needs room for it: 16 bytes take a buffer of 33,
  // and pop_back leaves the 32 digits.
  std::string hex(n * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes, n);
  hex.pop_back();
  return hex;
}

// Builds the columns from kEventColumns, the same list CheckColumns later compares with the file,
// so names and order agree. EventKey is written by hand in front, which fits only while it is the
// first entry of that list. The defaults let an insert leave fields out without storing NULL.
std::string CreateEventsSql() {
  std::string sql =
      "CREATE TABLE events(EventKey INTEGER PRIMARY KEY CHECK (EventKey BETWEEN 1 AND 32767)";
  for (const char* c : kEventColumns) {
    const std::string_view name = c;
    if (name == "EventKey") continue;
    sql += ", ";
    sql += name;
    if (name == "RunAsync")
      sql += " INTEGER NOT NULL DEFAULT 0";
    else if (name == "Password")
      sql += " BLOB NOT NULL DEFAULT x''";
    else
      sql += " TEXT NOT NULL DEFAULT ''";
  }
  return sql + ")";
}

// The id column stands before the kLogColumns fields, as CheckColumns expects. AUTOINCREMENT keeps
// SQLite from giving a deleted row's id to a later row.
std::string CreateLogSql() {
  std::string sql = "CREATE TABLE runlog(id INTEGER PRIMARY KEY AUTOINCREMENT";
  for (const char* c : kLogColumns) sql += std::string(", ") + c + " TEXT NOT NULL DEFAULT ''";
  return sql + ")";
}

}  // namespace

std::unique_ptr<Database> Database::Open(std::string* error) {
  std::string why;
  const auto file = StoreFile();
  // sodium_init returns 1 when the library was already started, so only a negative result is a
  // failure. It must precede the random bytes and the sealing used further on.
  if (sodium_init() < 0) {
    why = "the cipher library cannot start";
  } else if (PlaceDirectory(&why) && PlaceFile(file, &why)) {
    sqlite3* raw = nullptr;
    // Every connection belongs to one object whose own state (statements, snapshot, edit
    // buffer) is already for one thread at a time, so SQLite's own locking of each call would
    // guard nothing; a walk of the list makes a dozen calls per row.
    const int rc =
        sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Wrapped before rc is looked at, because SQLite usually hands back a handle even when opening
    // fails and that handle must still be closed. A null handle is harmless to sqlite3_close_v2.
    std::unique_ptr<Database> db(new Database(raw));
    if (rc != SQLITE_OK) {
      why = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    } else if (db->Configure(&why)) {
      return db;
    }
  }
  if (error) *error = "The scheduler store " + file.string() + " cannot be used: " + why;
  return nullptr;
}

Database::~Database() {
  // The statements are finalized while the connection is still open; otherwise sqlite3_close_v2
  // would put off the real close until the last of them was gone.
  statements_.clear();
  sqlite3_close_v2(db_);
  if (key_) sodium_memzero(key_->data(), key_->size());
}

bool Database::Configure(std::string* error) {
  // Set before the first statement, so that the switch to WAL and the schema work wait for another
  // program's lock instead of failing at once.
  sqlite3_busy_timeout(db_, kStoreBusyTimeoutMs);
  // The first reading statement is where a file that is no database shows itself.
  Statement* mode = Prepare("PRAGMA journal_mode=WAL");
  if (!mode || mode->Step() != SQLITE_ROW) {
    *error = LastError();
    return false;
  }
  const std::string journal = mode->Bytes(0);
  mode->Reset();
  if (journal != "wal") {
    *error = "the store cannot switch to write-ahead logging (journal mode " + journal + ")";
    return false;
  }
  // In WAL mode NORMAL keeps every commit atomic and durable against a crash of the program.
  if (!Exec("PRAGMA synchronous=NORMAL")) {
    *error = LastError();
    return false;
  }
  Statement* version = Prepare("PRAGMA user_version");
  if (!version || version->Step() != SQLITE_ROW) {
    *error = LastError();
    return false;
  }
  const int64_t v = version->Int(0);
  // CreateSchema prepares this same text and so receives this same Statement; the value is taken
  // and the read ended before that happens.
  version->Reset();
  if (v > kSchemaVersion) {
    *error = "the store was written by a newer version of the scheduler (schema " +
             std::to_string(v) + ")";
    return false;
  }
  // Version 0 is a file with no schema yet, version 1 goes straight to the column check, and 2 or
  // more was refused above.
  if (v == 0 && !CreateSchema(error)) return false;
  return CheckColumns(error);
}

bool Database::CreateSchema(std::string* error) {
  WriteTransaction tx(*this);
  if (!tx.began()) {
    *error = LastError();
    return false;
  }
  // The other program may have created it while this one waited for the lock.
  Statement* version = Prepare("PRAGMA user_version");
  if (!version || version->Step() != SQLITE_ROW) {
    *error = LastError();
    return false;
  }
  const int64_t v = version->Int(0);
  version->Reset();
  // Nothing is left to create, so the transaction is ended without changes. The comma expression
  // stores the message and yields false if that commit fails.
  if (v != 0) return tx.Commit() || (*error = LastError(), false);

  unsigned char owner[kOwnerKeyBytes];
  randombytes_buf(owner, sizeof owner);
  // The order matters where inserts need their tables. The version number is written in the same
  // transaction, so another connection sees either version 0 and no tables or version 1 with all
  // of them. A return on failure leaves the rollback to tx.
  const std::string statements[] = {
      CreateEventsSql(),
      CreateLogSql(),
      "CREATE TABLE settings(name TEXT PRIMARY KEY, value TEXT NOT NULL)",
      "CREATE TABLE change_stamp(id INTEGER PRIMARY KEY CHECK (id = 1), "
      "counter INTEGER NOT NULL, changed_at INTEGER NOT NULL)",
      "INSERT INTO change_stamp VALUES(1, 0, 0)",
      "INSERT INTO settings VALUES('OwnerKey', '" + HexOf(owner, sizeof owner) + "')",
      "PRAGMA user_version=" + std::to_string(kSchemaVersion),
  };
  for (const auto& sql : statements) {
    if (!Exec(sql.c_str())) {
      *error = LastError();
      return false;
    }
  }
  if (!tx.Commit()) {
    *error = LastError();
    return false;
  }
  return true;
}

// Compares names and order only, not types or constraints. An added, missing or moved column fails
// the check, so a change to a column list has to go with a change to the stored tables.
bool Database::CheckColumns(std::string* problem) {
  struct Expected {
    const char* table;
    std::vector<std::string> columns;
  };
  std::vector<std::string> events(std::begin(kEventColumns), std::end(kEventColumns));
  std::vector<std::string> log{"id"};
  log.insert(log.end(), std::begin(kLogColumns), std::end(kLogColumns));
  const Expected tables[] = {{"events", events},
                             {"runlog", log},
                             {"settings", {"name", "value"}},
                             {"change_stamp", {"id", "counter", "changed_at"}}};
  for (const auto& t : tables) {
    const std::string sql = std::string("PRAGMA table_info(") + t.table + ")";
    Statement* info = Prepare(sql.c_str());
    if (!info) {
      *problem = LastError();
      return false;
    }
    std::vector<std::string> found;
    int rc;
    while ((rc = info->Step()) == SQLITE_ROW) found.push_back(info->Bytes(1));
    info->Reset();
    // The loop ends on an error as well as on the last row, and only SQLITE_DONE means the list is
    // whole. A table that does not exist is no error: it gives zero rows, which the message below
    // reports as missing.
    if (rc != SQLITE_DONE) {
      *problem = LastError();
      return false;
    }
    if (found != t.columns) {
      *problem = std::string("the store's table ") + t.table +
                 (found.empty() ? " is missing" : " does not have the expected columns");
      return false;
    }
  }
  return true;
}

bool Database::Check(std::string* problem) {
  if (!CheckColumns(problem)) return false;
  Statement* integrity = Prepare("PRAGMA integrity_check");
  if (!integrity) {
    *problem = LastError();
    return false;
  }
  const int rc = integrity->Step();
  // integrity_check gives the single row "ok" for a sound file and otherwise one row per problem,
  // so the first row is enough. It is copied before Reset.
  const std::string verdict = rc == SQLITE_ROW ? integrity->Bytes(0) : LastError();
  integrity->Reset();
  if (verdict != "ok") {
    *problem = "the store is damaged: " + verdict;
    return false;
  }
  struct Row {
    const char* sql;
    const char* missing;
  };
  const Row rows[] = {
      {"SELECT count(*) FROM change_stamp WHERE id = 1", "the store has no change stamp"},
      {"SELECT count(*) FROM settings WHERE name = 'OwnerKey' AND value <> ''",
       "the store has no owner key"},
  };
  for (const auto& r : rows) {
    Statement* s = Prepare(r.sql);
    // The count must be exactly 1. A statement that cannot be prepared or stepped is reported like
    // a missing row.
    const bool present = s && s->Step() == SQLITE_ROW && s->Int(0) == 1;
    if (s) s->Reset();
    if (!present) {
      *problem = r.missing;
      return false;
    }
  }
  return true;
}

// The cache owns the statement and callers borrow it until the connection goes. Asking for the
// same text again resets it, so a caller still stepping through rows must not let other code
// prepare identical SQL.
Statement* Database::Prepare(const char* sql) {
  auto it = statements_.find(std::string_view(sql));
  if (it != statements_.end()) {
    it->second->Reset();
    return it->second.get();
  }
  sqlite3_stmt* stmt = nullptr;
  // The persistent flag tells SQLite that the statement will be kept for long. A refused text is
  // not cached, so the next call tries it again.
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
    return nullptr;
  auto owned = std::make_unique<Statement>(stmt);
  Statement* result = owned.get();
  statements_.emplace(sql, std::move(owned));
  return result;
}

bool Database::Exec(const char* sql) {
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string Database::LastError() const { return sqlite3_errmsg(db_); }

// ---- the password key ----

bool Database::LoadKey(std::string* error) {
  if (key_) return true;
  const auto path = KeyFile();
  Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  // Only a missing file leads to a new key. After any other failure a fresh key would be wrong,
  // since passwords sealed with the existing one could no longer be opened.
  if (f.fd < 0 && errno == ENOENT) {
    // Written whole under a temporary name and linked into place, so a program that races
    // this one either wins with its own complete key or reads ours; never half a key.
    std::string temp = (StoreDir() / "secret.key.XXXXXX").string();
    Fd t(::mkostemp(temp.data(), O_CLOEXEC));
    if (t.fd < 0) {
      *error = Errno("cannot create", temp);
      return false;
    }
    unsigned char fresh[crypto_secretbox_KEYBYTES];
    randombytes_buf(fresh, sizeof fresh);
    // The bytes are flushed to disk before the link below gives them their final name.
    const bool written = ::fchmod(t.fd, kFileMode) == 0 &&
                         ::write(t.fd, fresh, sizeof fresh) == static_cast<ssize_t>(sizeof fresh) &&
                         ::fsync(t.fd) == 0;
    sodium_memzero(fresh, sizeof fresh);
    // link, unlike rename, does not replace an existing file. EEXIST therefore means another
    // program's key is in place, and that one is used.
    const bool linked = written && (::link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST);
    ::unlink(temp.c_str());
    if (!linked) {
      *error = Errno("cannot write", path);
      return false;
    }
    // Read back from the final path even when this program wrote it, so both sides of a race end
    // up with the key that is on disk.
    f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  }
  if (f.fd < 0) {
    *error = Errno("cannot open", path);
    return false;
  }
  struct stat st {};
  // A key of another length is refused here, before secretbox, which reads a fixed number of
  // bytes, is given it.
  if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size != static_cast<off_t>(crypto_secretbox_KEYBYTES)) {
    *error = "the key file " + path.string() + " is damaged";
    return false;
  }
  if ((st.st_mode & 07777) != kFileMode) (void)::fchmod(f.fd, kFileMode);
  std::string key(crypto_secretbox_KEYBYTES, '\0');
  if (::read(f.fd, key.data(), key.size()) != static_cast<ssize_t>(key.size())) {
    sodium_memzero(key.data(), key.size());
    *error = Errno("cannot read", path);
    return false;
  }
  key_ = std::move(key);
  return true;
}

// The result is a 24-byte nonce, a 16-byte tag and the encrypted text, so a 10-byte password
// becomes 50 bytes. The nonce is drawn afresh on each call, as secretbox needs under one key, so
// equal passwords give different results.
bool Database::Seal(std::string_view plain, std::string* sealed, std::string* error) {
  if (!LoadKey(error)) return false;
  std::string out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(out.data());
  randombytes_buf(bytes, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(bytes + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), bytes,
                        reinterpret_cast<const unsigned char*>(key_->data()));
  *sealed = std::move(out);
  return true;
}

bool Database::Unseal(std::string_view sealed, std::string* plain, std::string* error) {
  // An empty value is the column's default, a password never set. It is answered without a key, so
  // reading such a row does not create the key file.
  if (sealed.empty()) {
    plain->clear();
    return true;
  }
  if (!LoadKey(error)) return false;
  constexpr size_t kOverhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  if (sealed.size() < kOverhead) {
    *error = "a stored password is damaged";
    return false;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.data());
  std::string out(sealed.size() - kOverhead, '\0');
  // The tag is checked as part of opening, so changed bytes or another key fail here, and *plain
  // keeps its earlier content.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(out.data()),
                                 bytes + crypto_secretbox_NONCEBYTES,
                                 sealed.size() - crypto_secretbox_NONCEBYTES, bytes,
                                 reinterpret_cast<const unsigned char*>(key_->data())) != 0) {
    *error = "a stored password cannot be opened with this store's key";
    return false;
  }
  *plain = std::move(out);
  return true;
}

}  // namespace ktw::scheduler
