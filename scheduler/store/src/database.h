// One open connection to the scheduler store, with its prepared statements, its write
// transactions and the key that seals passwords. Every store object owns one; nothing else in
// the system talks to SQLite.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ktw::scheduler {

// A prepared statement, reset (bindings cleared) each time it is handed out again.
class Statement {
 public:
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  // Parameters count from 1, as in SQLite.
  void BindText(int i, std::string_view text) {
    sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void BindBlob(int i, std::string_view bytes) {
    sqlite3_bind_blob(stmt_, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  }
  void BindInt(int i, int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return sqlite3_step(stmt_); }
  int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
  // Text or blob column as bytes (NULL gives "").
  std::string Bytes(int col) const {
    const void* p = sqlite3_column_blob(stmt_, col);
    const int n = sqlite3_column_bytes(stmt_, col);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
  }
  // The same, valid until the next Step or Reset.
  std::string_view View(int col) const {
    const void* p = sqlite3_column_blob(stmt_, col);
    const int n = sqlite3_column_bytes(stmt_, col);
    return p ? std::string_view(static_cast<const char*>(p), static_cast<size_t>(n))
             : std::string_view();
  }
  bool IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

 private:
  sqlite3_stmt* stmt_;
};

class Database {
 public:
  // Opens (creating when missing) the store of the current settings root: places the folder
  // and file with their modes, switches to WAL with a busy timeout, and creates or checks the
  // schema. nullptr with the reason in *error when the store cannot be used.
  static std::unique_ptr<Database> Open(std::string* error);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // The statement for this SQL text, prepared once per connection and reset for reuse.
  // nullptr (reason in LastError) when SQLite refuses it.
  Statement* Prepare(const char* sql);
  // Runs SQL without results. False with the reason in LastError.
  [[nodiscard]] bool Exec(const char* sql);
  // SQLite's message for the last failure on this connection.
  std::string LastError() const;
  sqlite3* handle() const { return db_; }

  // Schema and integrity of the whole file; the first problem in *problem.
  [[nodiscard]] bool Check(std::string* problem);

  // Passwords sealed with the store's key (libsodium secretbox: nonce, then the box).
  // The key file is made on first use.
  [[nodiscard]] bool Seal(std::string_view plain, std::string* sealed, std::string* error);
  [[nodiscard]] bool Unseal(std::string_view sealed, std::string* plain, std::string* error);

 private:
  explicit Database(sqlite3* db) : db_(db) {}
  [[nodiscard]] bool Configure(std::string* error);
  [[nodiscard]] bool CreateSchema(std::string* error);
  [[nodiscard]] bool CheckColumns(std::string* problem);
  [[nodiscard]] bool LoadKey(std::string* error);

  sqlite3* db_;
  std::map<std::string, std::unique_ptr<Statement>, std::less<>> statements_;
  std::optional<std::string> key_;
};

// BEGIN IMMEDIATE on construction, so a writer takes the write lock before it reads what it
// will change (no deadlock between two upgrading readers); rolled back unless committed.
class WriteTransaction {
 public:
  explicit WriteTransaction(Database& db) : db_(db), open_(db.Exec("BEGIN IMMEDIATE")) {}
  ~WriteTransaction() {
    if (open_) (void)db_.Exec("ROLLBACK");
  }
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  bool began() const { return open_; }
  [[nodiscard]] bool Commit() {
    if (!open_) return false;
    open_ = false;
    if (db_.Exec("COMMIT")) return true;
    (void)db_.Exec("ROLLBACK");
    return false;
  }

 private:
  Database& db_;
  bool open_;
};

// The columns of each table, in their stored order; CheckTable compares them with the file.
// Events: the event record's fields in its own order, then the three fields of the store.
inline constexpr const char* kEventColumns[] = {
    "EventKey", "RunAsync", "EventPath",  "EventName",   "Description", "SD",      "ST",
    "Freq",     "UFY",      "Days",       "ExDays",      "Ord",         "Des",     "OutputDest",
    "Status",   "Errors",   "OutputFile", "DateAndTime", "EventType",   "CmdLine", "Username",
    "Password", "LaunchDT", "OwnerKey",   "RunNowAt"};
inline constexpr const char* kLogColumns[] = {"Report",     "Path",         "Description",
                                              "Status",     "StartingDate", "StartingTime",
                                              "EndingDate", "EndingTime"};

}  // namespace ktw::scheduler
