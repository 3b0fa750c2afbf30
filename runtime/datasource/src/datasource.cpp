// Connections, the active connection, the database-name cache, the data-source list, the ODBC
// settings lookups and the "DB access: " texts of a document's data-source layer.
// Divisions: helpers and the database library's start and end; error texts; connections and
// the active connection; the database-name cache and the current names; the data-source
// list; the ODBC settings lookups and tools.
#include "runtime/datasource/datasource.h"

#include <odbcinst.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <type_traits>

#include "outside/qe/odbc_api.h"
#include "outside/qe/qe_odbc.h"
#include "platform/codepage.h"
#include "platform/roots.h"
#include "platform/text.h"

using namespace ktw::rt;

using ktw::qe::Odbc;

// Keeps one document's database connections and answers questions about them. DBIconnect and
// DBIconnectDirectory build a DataSourceConnection, have LoadDbmsProfile fill in its profile and
// pass it to EnterConnection, which puts it in a slot. Making it active is a separate step:
// DBIsetActive points connections_.active at the object in its slot, and the directory connect,
// driver and compatibility lookups read through that pointer. Failures are reported through
// Record, from the library by way of handleDBerr and from ODBC by way of handleODBCerr. The
// library's ready flag and the buffer of DBInextSource belong to the process, so documents share
// them.
static_assert(std::is_same_v<OdbcEnvironment, SQLHENV> && std::is_same_v<OdbcConnection, SQLHDBC>,
              "the header's opaque handles must be the driver manager's");

namespace {

constexpr size_t kNameMax = 32;
constexpr size_t kConnectStringMax = 255;
const char* const kOdbcIni = "odbc.ini";
const char* const kOdbcInstIni = "odbcinst.ini";

// Names, texts and connect strings are kept within their widths, never cut inside a character.
std::string Cut(std::string_view s, size_t max) {
  return std::string(ktw::platform::Utf8HeadBytes(s, max));
}

// The attributes of a connect string, split at ";" outside braced values.
std::vector<std::string> SplitAttributes(std::string_view cs) {
  std::vector<std::string> out;
  std::string cur;
  // A brace opens a quoted value only directly after "=", and a doubled "}" inside it is kept
  // doubled, so the pieces can be joined again with ";" unchanged. "DSN=a;PWD={x;y}}z};UID=u"
  // gives "DSN=a", "PWD={x;y}}z}" and "UID=u".
  bool braced = false;
  for (size_t i = 0; i < cs.size(); ++i) {
    char c = cs[i];
    if (braced) {
      cur += c;
      if (c == '}') {
        if (i + 1 < cs.size() && cs[i + 1] == '}') {
          cur += cs[++i];
        } else {
          braced = false;
        }
      }
    } else if (c == ';') {
      out.push_back(std::move(cur));
      // A moved-from string holds an unspecified value, so it is emptied before the next attribute
      // is gathered.
      cur.clear();
    } else {
      if (c == '{' && !cur.empty() && cur.back() == '=') braced = true;
      cur += c;
    }
  }
  // A closing ";" adds no empty attribute at the end; an empty one between two ";" is kept.
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

// The data-source name last returned by DBInextSource (33 bytes, as callers expect).
char g_sourceName[33];
// Set by a successful qeLibInit and cleared by EndDatabaseLibrary.
bool g_libraryReady = false;
bool g_jetSupportLoaded = false;

}  // namespace

// The flag alone is not enough: the library must still have its ODBC environment, else it is
// initialised again. A failed start leaves the flag false, so the next call tries once more.
bool ktw::rt::EnsureDatabaseLibrary() {
  if (g_libraryReady && qeGetODBCHenv()) return true;
  g_libraryReady = qeLibInit() == QE_OK;
  return g_libraryReady;
}

void ktw::rt::EndDatabaseLibrary() {
  qeLibTerm();
  g_libraryReady = false;
}

// Entries are compared whole, so "para" does not match in "dbase:paradox" but "PARADOX" does.
// Empty entries are skipped, so an empty text matches nothing, not even in "a::b".
bool ktw::rt::IsInColonList(std::string_view text, std::string_view list) {
  while (!list.empty()) {
    size_t p = list.find(':');
    std::string_view entry = list.substr(0, p);
    if (!entry.empty() && ktw::platform::EqualsNoCaseAscii(entry, text)) return true;
    if (p == std::string_view::npos) break;
    list.remove_prefix(p + 1);
  }
  return false;
}

bool ktw::rt::IsValidDataSourceName(std::string_view name) {
  return !name.empty() && name.find_first_of("[]{}(),;?*=!@\\") == std::string_view::npos;
}

bool ktw::rt::IsSafeConnectValue(std::string_view value) {
  // The length is given because the set itself contains a NUL; without it the set would end after
  // the ";".
  return value.find_first_of(std::string_view(";\0", 2)) == std::string_view::npos;
}

std::string ktw::rt::BraceConnectValue(std::string_view value) {
  // An empty value is not plain and becomes "{}". Blanks at either end also force braces, and
  // "a}b" becomes "{a}}b}".
  bool plain = !value.empty() && value.find_first_of(";{}=") == std::string_view::npos &&
               value.front() != ' ' && value.back() != ' ';
  if (plain) return std::string(value);
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  out += '}';
  return out;
}

DataSourceConnection::~DataSourceConnection() {
  // The completed connect string may carry a password: leave nothing of it behind.
  volatile char* p = connectString.data();
  // The volatile pointer keeps the compiler from dropping these writes to memory that is about to
  // be freed.
  for (size_t i = 0; i < connectString.size(); ++i) p[i] = 0;
}

KvDataSourceState::KvDataSourceState() {
  std::error_code ec;
  // The address of a function in this module finds the module's own directory, which need not be
  // that of the running program.
  const void* here = reinterpret_cast<const void*>(&ktw::rt::EnsureDatabaseLibrary);
  auto beside = ktw::platform::ModuleDirOf(here) / "ktwsql.ini";
  // With the error code passed in, a failed check does not throw but falls back to the bare name.
  sqlIniPath = std::filesystem::exists(beside, ec) ? beside.string() : "ktwsql.ini";
}

// The list statement ends before the connections close. Each connection is closed here explicitly,
// because the destructor of DataSourceConnection wipes its connect string but disconnects nothing.
KvDataSourceState::~KvDataSourceState() {
  if (cursor_.sourcesStmt) qeEndSQL(cursor_.sourcesStmt);
  connections_.active = nullptr;
  for (auto& slot : connections_.slots) {
    if (slot && slot->libConn) qeDisconnect(slot->libConn);
    slot.reset();
  }
  for (auto* s : {&login_.password}) {
    if (*s) std::fill(s->value().begin(), s->value().end(), '\0');
  }
}

// ---- Error texts --------------------------------------------------------------------------

void KvDataSourceState::Record(const std::string& text) {
  // Stored before it is routed, so lastMessage() has the text even when no routeError is set.
  lastMessage_ = text;
  if (routeError) routeError(lastMessage_);
}

void KvDataSourceState::handleDBerr(std::string* out, const char* context) {
  // Takes the library's current message, so call this straight after the failing call, before
  // another library call can replace it.
  std::string msg = Cut(qeErrMsg(), 599);
  if (out) {
    *out = "DB access: " + msg;
    return;
  }
  std::string text = "DB access: ";
  if (context && *context) text += std::string(context) + ": ";
  text += msg;
  Record(text == "DB access: " ? "Database error (no message from database)" : text);
}

// Reads the first diagnostic record of the connection handle, so it must run while that handle
// still exists. Without a handle or a record, *out receives the bare prefix, while the recording
// path uses the fallback text.
void KvDataSourceState::handleODBCerr(std::string* out, SQLHDBC dbc) {
  char state[8] = {};
  char msg[512] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  if (!dbc || !SQL_SUCCEEDED(
                  Odbc().GetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, msg, sizeof msg, &len)))
    msg[0] = '\0';
  std::string text = "DB access: " + std::string(msg, strnlen(msg, sizeof msg));
  if (out) {
    *out = text;
  } else {
    Record(msg[0] ? text : "Database error (no message from database)");
  }
}

// ---- Connections ----------------------------------------------------------------------------

DataSourceConnection* KvDataSourceState::DBIfindConnection(const char* name) {
  // Names are compared with regard to case, and stored names are already cut to kNameMax, so a
  // longer name has to be cut before it can match. The table keeps ownership: the pointer is good
  // only until that connection is disconnected.
  if (!name) return nullptr;
  for (auto& slot : connections_.slots)
    if (slot && slot->name == name) return slot.get();
  return nullptr;
}

int KvDataSourceState::DBIisConnected(const char* name) {
  DataSourceConnection* c = DBIfindConnection(name);
  return c && c->libConn ? 1 : 0;
}

DataSourceConnection* KvDataSourceState::DBInextConnection() {
  // The walk stands one past the slot last returned and skips empty ones. Slots do not move, so
  // disconnecting the returned connection does not upset the walk. At the end it keeps answering
  // null until DBIrewindConnections.
  while (connections_.walk < ktw::rt::ConnectionTable::kSlots) {
    auto& slot = connections_.slots[connections_.walk++];
    if (slot) return slot.get();
  }
  return nullptr;
}

std::string KvDataSourceState::ConnectStringFor(const std::string& dsn) const {
  // Login rule: a user name and password given with the report or table are used for the
  // connection (nothing can prompt for them here); without them the data source's own apply.
  std::string cs = "DSN=" + dsn;
  // The name goes in unbraced because DBIconnect has checked it with IsValidDataSourceName. Source
  // "Sales", user "ann" and password "p=1" give "DSN=Sales;UID=ann;PWD={p=1}". The password is in
  // clear text, so the caller must wipe the string after use.
  if (login_.user) cs += ";UID=" + BraceConnectValue(*login_.user);
  if (login_.password) cs += ";PWD=" + BraceConnectValue(*login_.password);
  return cs;
}

void KvDataSourceState::GiveUp(std::unique_ptr<DataSourceConnection>& conn) {
  // How to close depends on how far the connect got. Once the library has the connection it does
  // the closing, and the ODBC handle is freed here only if that fails. Before that, the handle is
  // disconnected first, because ODBC refuses to free a connected one. In both cases conn ends up
  // null.
  if (!conn) return;
  if (conn->libConn) {
    if (qeDisconnect(conn->libConn) != QE_OK && conn->hdbc) {
      Odbc().FreeHandle(SQL_HANDLE_DBC, conn->hdbc);
    }
  } else if (conn->hdbc) {
    Odbc().Disconnect(conn->hdbc);
    Odbc().FreeHandle(SQL_HANDLE_DBC, conn->hdbc);
  }
  conn.reset();
}

int KvDataSourceState::EnterConnection(std::unique_ptr<DataSourceConnection> conn) {
  // The first empty slot is taken, so slots freed by DBIdisconnect are used again. Count must
  // change together with the slots, here and in DBIdisconnect.
  for (auto& slot : connections_.slots) {
    if (!slot) {
      slot = std::move(conn);
      ++connections_.count;
      return 1;
    }
  }
  // A connection that cannot be entered is closed, and the connect fails.
  Record("Program error: too many connections");
  GiveUp(conn);
  return 0;
}

int KvDataSourceState::DBIconnect(const char* name, bool prompt, bool reportErrors) {
  // Answers 1 when connected, 0 on failure and -1 when the login was cancelled, so callers must
  // not test for non-zero. A connection already open is reused as it stands, with the login it was
  // opened with.
  if (name && *name && DBIisConnected(name)) return 1;
  std::string dsn = Cut((name && *name) ? name : "Default", kNameMax);
  // A name that could carry further attributes into the connect string is no data source.
  if (!IsValidDataSourceName(dsn)) {
    if (reportErrors) Record("DB access: invalid data source name '" + dsn + "'");
    return 0;
  }
  if (!EnsureDatabaseLibrary()) {
    handleDBerr(nullptr, nullptr);
    return 0;
  }
  // The owner may replace the login copies here, so this must come before they are checked and put
  // into the connect string.
  if (refreshLogin) refreshLogin(*this);
  std::unique_ptr<DataSourceConnection> conn;
  try {
    conn = std::make_unique<DataSourceConnection>();
  } catch (const std::bad_alloc&) {
    Record("Insufficient memory");
    return 0;
  }
  // Some drivers ignore braces, so a ";" in a login value could still add attributes.
  if ((login_.user && !IsSafeConnectValue(*login_.user)) ||
      (login_.password && !IsSafeConnectValue(*login_.password))) {
    if (reportErrors) Record("DB access: the user name or password holds a \";\"");
    return 0;
  }
  std::string in = ConnectStringFor(dsn);
  // The wrapper owns the handle until release() below, so the returns in between do not leak it.
  ktw::qe::OdbcDbcHandle dbc;
  if (!SQL_SUCCEEDED(Odbc().AllocHandle(SQL_HANDLE_DBC, qeGetODBCHenv(), dbc.out()))) return 0;
  // A driver that has no such attribute simply waits as it always does.
  Odbc().SetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                        reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(LoginTimeoutFor(dsn))),
                        SQL_IS_UINTEGER);
  char out[1024] = {};
  SQLSMALLINT outLen = 0;
  SQLRETURN rc = Odbc().DriverConnect(dbc, nullptr, in.c_str(), out, sizeof out, &outLen,
                                      prompt ? SQL_DRIVER_COMPLETE : SQL_DRIVER_NOPROMPT);
  // The string holds the password in clear text and is wiped as soon as the driver has read it,
  // before any of the returns that follow.
  std::fill(in.begin(), in.end(), '\0');
  // The driver manager's answer for a cancelled login, kept apart from a failure so that
  // OpenDataSource does not ask a second time.
  if (rc == SQL_NO_DATA) return -1;
  if (!SQL_SUCCEEDED(rc)) {
    if (reportErrors) handleODBCerr(nullptr, dbc);
    return 0;
  }
  // The driver's completed string is kept because DBIconnectDirectory builds further connections
  // from it and DBIconnectStringNoLogin gives it out without the login.
  conn->connectString = Cut(std::string_view(out, strnlen(out, sizeof out)), kConnectStringMax);
  std::fill(std::begin(out), std::end(out), '\0');
  conn->hdbc = dbc.release();  // the connection owns it from here (GiveUp frees it)
  // Hands the connected ODBC handle over to the library. hdbc is set first, so GiveUp can close
  // the handle even when the library did not take it.
  conn->libConn = qeSetODBCHdbc(conn->hdbc);
  conn->name = dsn;
  // Cancellations are not recorded as errors. A cancelled login gives -1 in either mode, a general
  // cancellation only when prompting was allowed; anything else gives 0.
  if (qeRETURN code = qeErr(); code != QE_OK) {
    if (reportErrors && code != QE_CANCELLED && code != QE_LOGIN_CANCELLED)
      handleDBerr(nullptr, dsn.c_str());
    GiveUp(conn);
    return (code == QE_LOGIN_CANCELLED || (code == QE_CANCELLED && prompt)) ? -1 : 0;
  }
  conn->hdbc = qeGetODBCHdbc(conn->libConn);
  conn->henv = qeGetODBCHenv();
  // The profile is a condition here: without it the connection is closed again, unlike in
  // DBIconnectDirectory.
  if (LoadDbmsProfile(*conn) != 0) {
    GiveUp(conn);
    return 0;
  }
  // Must be read before the move below, after which conn is null.
  bool jet = ktw::platform::EqualsNoCaseAscii(conn->driverName, "ODBCJT32.DLL");
  if (!EnterConnection(std::move(conn))) return 0;
  // The Jet support library of Windows has no counterpart here; only the once-per-process
  // state is kept.
  if (jet) g_jetSupportLoaded = true;
  return 1;
}

int KvDataSourceState::DBIconnectDirectory(const char* directory, const char* newName,
                                           DataSourceConnection** out) {
  // Cleared first, so that the failure returns leave the caller with null. On success *out is a
  // pointer the table owns, and the active connection is still the old one.
  if (out) *out = nullptr;
  if (!connections_.active || !directory || !newName) return 0;
  if (!IsSafeConnectValue(directory)) {
    Record("DB access: the directory name holds a \";\"");
    return 0;
  }
  std::string term = Cut(connections_.active->profile.dbTerm, 29);
  const std::string& old = connections_.active->connectString;
  // The directory is braced, so that a ";" in it cannot add attributes.
  std::string value = BraceConnectValue(directory);
  std::string cs;
  std::string key = ";" + term + "=";
  // Found without regard to case; ASCII upper-casing keeps byte positions, so the result also
  // holds in old. With term "DBQ" and directory "/y", "DSN=a;DBQ=/x;UID=u" has its key at 5 and
  // the old value ending at 12, which gives "DSN=a;DBQ=/y;UID=u". If the key is missing, the
  // attribute is appended at the end.
  size_t at = term.empty()
                  ? std::string::npos
                  : ktw::platform::UpperCaseAscii(old).find(ktw::platform::UpperCaseAscii(key));
  if (at != std::string::npos) {
    cs = old.substr(0, at) + old.substr(at, key.size()) + value;
    size_t next = old.find(';', at + key.size());
    // A braced old value may hold a ";" of its own: skip to the end of the attribute.
    auto attrs = SplitAttributes(old.substr(at + 1));
    if (!attrs.empty()) {
      size_t attrEnd = at + 1 + attrs.front().size();
      next = attrEnd < old.size() ? attrEnd : std::string::npos;
    }
    if (next != std::string::npos) cs += old.substr(next);
  } else {
    cs = old + key + value;
  }
  std::unique_ptr<DataSourceConnection> conn;
  try {
    conn = std::make_unique<DataSourceConnection>();
  } catch (const std::bad_alloc&) {
    Record("Insufficient memory");
    return 0;
  }
  // The same server as the active connection's, so the same patience.
  conn->libConn = qeConnect(cs.c_str(), connections_.active->profile.loginTimeout);
  conn->name = Cut(newName, kNameMax);
  if (qeRETURN code = qeErr(); code != QE_OK || !conn->libConn) {
    if (code != QE_CANCELLED && code != QE_LOGIN_CANCELLED) handleDBerr(nullptr, newName);
    GiveUp(conn);
    return 0;
  }
  conn->connectString = Cut(cs, kConnectStringMax);
  // The string was built from the active connection's and may carry its password.
  std::fill(cs.begin(), cs.end(), '\0');
  conn->hdbc = qeGetODBCHdbc(conn->libConn);
  conn->henv = qeGetODBCHenv();
  LoadDbmsProfile(*conn);  // its failure does not stop this operation
  // Moving the unique_ptr leaves the object where it is, so this pointer stays good once the table
  // owns it.
  DataSourceConnection* raw = conn.get();
  if (!EnterConnection(std::move(conn))) return 0;
  if (out) *out = raw;
  return 1;
}

int KvDataSourceState::DBIdisconnect(const char* name) {
  DataSourceConnection* c = DBIfindConnection(name);
  if (!c || !c->libConn) return 0;
  // The cached database name goes before the disconnect is tried, so it is dropped even when the
  // library then refuses.
  for (auto& e : connections_.cache)
    if (e && e->name == c->name) e.reset();
  // On failure the connection keeps its slot and, if it was active, stays active.
  if (qeDisconnect(c->libConn) != QE_OK) {
    handleDBerr(nullptr, nullptr);
    return 0;
  }
  c->libConn = 0;
  c->hdbc = nullptr;
  for (auto& slot : connections_.slots) {
    if (slot.get() == c) {
      if (connections_.active == c)
        connections_.active = nullptr;  // never keep a pointer to a freed connection
      slot.reset();
      --connections_.count;
      return 1;
    }
  }
  Record("Program error: data source pointer not found");
  return 0;
}

void KvDataSourceState::DBIsetActive(const char* name) {
  // Null means none active, and the name already active changes nothing. An unknown name leaves
  // the active connection as it is, but still resets the table selection.
  bool became = false;
  if (!name) {
    connections_.active = nullptr;
  } else {
    if (connections_.active && connections_.active->name == name) return;
    if (DataSourceConnection* c = DBIfindConnection(name)) {
      connections_.active = c;
      became = true;
    }
  }
  // The first activation of a connection enters its database name in the cache; the two names
  // excluded here get no entry. If the driver gives no name, db stays empty and is cached that
  // way.
  if (became && !CacheFind(connections_.active->name) &&
      connections_.active->name != "KV EDIT JOIN" && connections_.active->name != "KV SET JOIN") {
    char db[261] = {};
    DBIactiveDatabaseName(db, sizeof db);
    if (!CacheAdd(connections_.active->name, db)) Record("Insufficient memory");
  }
  if (resetTableSelection) resetTableSelection();
  // Worked out last, from whichever connection is now active; false when there is none.
  login_.ansi = connections_.active && connections_.active->profile.dbAnsi;
}

int KvDataSourceState::DBIuseDataSource(const char* name) {
  // The new connection is opened before the old one is dropped, so a failed or cancelled connect
  // leaves the old one open and active.
  if (DBIconnect(name, true, true) != 1) return 0;
  // A copy, because the name is still needed after the switch, when the active pointer no longer
  // leads to it.
  std::string previous = connections_.active ? connections_.active->name : "";
  if (connections_.active && name && previous == name) return 1;
  DBIsetActive(name);
  if (!previous.empty() && (!name || previous != name)) DBIdisconnect(previous.c_str());
  return 1;
}

void KvDataSourceState::DropDataSource() {
  if (!connections_.active) return;
  // DBIdisconnect frees the object that holds this name, so it works from a copy.
  std::string name = connections_.active->name;
  DBIsetActive(nullptr);
  DBIdisconnect(name.c_str());
}

int KvDataSourceState::OpenDataSource(const char* name) {
  // The silent first try reports nothing, because the second one, with the prompt, reports the
  // failure if it persists.
  int rc = DBIconnect(name, false, false);
  if (rc == -1) {
    DBIsetActive(nullptr);
    return 0;
  }
  // Below 1 covers both a failure and a cancelled prompt.
  if (rc == 0 && DBIconnect(name, true, true) < 1) {
    DBIsetActive(nullptr);
    return 0;
  }
  DBIsetActive(name);
  return 1;
}

int KvDataSourceState::PickDataSource(bool leaveNoneActive) {
  // The dialogs record their own outcome (a cancellation is "C", not a database error).
  int rc = dataSourceDialog ? dataSourceDialog() : 2;
  if (rc != 0 && leaveNoneActive) DBIsetActive(nullptr);
  return rc;
}

ktw::rt::ConnectionTable::CacheEntry* KvDataSourceState::CacheFind(const std::string& name) {
  for (auto& e : connections_.cache)
    if (e && e->name == name) return &*e;
  return nullptr;
}

int KvDataSourceState::CachePosition(const std::string& name) const {
  // Removing an entry does not shift the others, so a position stays the same for as long as its
  // entry lives.
  for (size_t i = 0; i < connections_.cache.size(); ++i)
    if (connections_.cache[i] && connections_.cache[i]->name == name)
      return static_cast<int>(i) + 1;
  return 0;
}

bool KvDataSourceState::CacheAdd(const std::string& name, const std::string& database) {
  // Does not look for an entry of the same name, so callers try CacheFind first. False means that
  // all slots are taken.
  for (auto& e : connections_.cache) {
    if (!e) {
      e = ktw::rt::ConnectionTable::CacheEntry{Cut(name, kNameMax), Cut(database, 260)};
      return true;
    }
  }
  return false;
}

int KvDataSourceState::DBIactiveDatabaseName(char* buf, int size) {
  // Asks the driver on each call and does not consult the cache. On failure buf is left untouched.
  if (!connections_.active || !connections_.active->hdbc || !buf || size <= 0) return 0;
  char db[261] = {};
  SQLSMALLINT len = 0;
  if (!SQL_SUCCEEDED(
          Odbc().GetInfo(connections_.active->hdbc, SQL_DATABASE_NAME, db, sizeof db, &len)))
    return 0;
  ktw::platform::CopyUtf8ToBuffer(Cut(std::string_view(db, strnlen(db, sizeof db)), sizeof db - 1),
                                  buf, ktw::platform::BufferRoom(size));
  return 1;
}

int KvDataSourceState::DBIgetDatabaseName(const char* nameIn, char* buf, int size,
                                          bool keepConnected) {
  if (!nameIn || !buf || size <= 0) return 0;
  // The connection is known by the name DBIconnect gives it, so that one made here is found
  // and dropped again.
  const std::string name = Cut(*nameIn ? nameIn : "Default", kNameMax);
  // A cached name is answered without any connection.
  if (ktw::rt::ConnectionTable::CacheEntry* e = CacheFind(name)) {
    ktw::platform::CopyUtf8ToBuffer(e->database, buf, ktw::platform::BufferRoom(size));
    return 1;
  }
  // Remembers whether this call opened the connection, so that one already open is not closed
  // below.
  bool made = false;
  if (!DBIisConnected(name.c_str())) {
    if (DBIconnect(name.c_str(), false, false) != 1) return 0;
    made = true;
  }
  DataSourceConnection* c = DBIfindConnection(name.c_str());
  char db[261] = {};
  SQLSMALLINT len = 0;
  bool ok = c && SQL_SUCCEEDED(Odbc().GetInfo(c->hdbc, SQL_DATABASE_NAME, db, sizeof db, &len));
  if (ok && !CacheAdd(name, db)) {
    Record("Insufficient memory");
    ok = false;
  }
  // Only a connection opened here, not wanted afterwards and not active is dropped. DBIdisconnect
  // also removes the cache entry just added, which is why the answer below comes from db.
  if (made && !keepConnected && (!connections_.active || connections_.active->name != name))
    DBIdisconnect(name.c_str());
  if (!ok) return 0;
  ktw::platform::CopyUtf8ToBuffer(std::string_view(db, strnlen(db, sizeof db)), buf,
                                  ktw::platform::BufferRoom(size));
  return 1;
}

void KvDataSourceState::SetCurrentDataSource(const char* name) {
  // Null clears the database name too, while an empty string changes nothing. Setting a new source
  // leaves the database name as it was.
  if (!name) {
    login_.currentDataSource.clear();
    login_.currentDatabase.clear();
  } else if (*name) {
    login_.currentDataSource = Cut(name, kNameMax);
  }
}

int KvDataSourceState::GetCurrentDataSource(char* buf, int size) const {
  if (!buf || size <= 0) return 0;
  ktw::platform::CopyToBuffer(login_.currentDataSource, buf, ktw::platform::BufferRoom(size));
  return 1;
}

int KvDataSourceState::UseCurrentDataSource() {
  if (login_.currentDataSource.empty()) return 0;
  // A copy, because connecting calls refreshLogin with this state, which may change login_ while
  // the name is in use.
  std::string name = login_.currentDataSource;
  DBIuseDataSource(name.c_str());
  // Tells only that a current name was set, not whether the connect succeeded.
  return 1;
}

void KvDataSourceState::SetCurrentDatabase(const char* name) {
  if (!name) {
    login_.currentDatabase.clear();
  } else if (*name) {
    login_.currentDatabase = Cut(name, kNameMax);
  }
}

void KvDataSourceState::SetLoginUser(const char* user) {
  // Null and empty differ: null sends no user at all, while an empty one is sent as "UID={}".
  if (user) {
    login_.user = user;
  } else {
    login_.user.reset();
  }
}

void KvDataSourceState::SetLoginPassword(const char* password) {
  // The old password is overwritten first, since assigning or resetting could release its memory
  // with the characters still in it.
  if (login_.password) std::fill(login_.password->begin(), login_.password->end(), '\0');
  if (password) {
    login_.password = password;
  } else {
    login_.password.reset();
  }
}

// ---- Data-source list ---------------------------------------------------------------------

int KvDataSourceState::DBIbeginSources() {
  if (!EnsureDatabaseLibrary()) {
    handleDBerr(nullptr, nullptr);
    return 0;
  }
  // Starting again ends a walk still under way, so one state has at most one open list.
  if (cursor_.sourcesStmt) qeEndSQL(cursor_.sourcesStmt);
  cursor_.sourcesStmt = qeSources(QE_SOURCES_ALL);
  if (qeErr() != QE_OK || !cursor_.sourcesStmt) {
    // The message is taken before the statement is ended, as ending it is another library call.
    handleDBerr(nullptr, nullptr);
    if (cursor_.sourcesStmt) qeEndSQL(cursor_.sourcesStmt);
    cursor_.sourcesStmt = 0;
    return 0;
  }
  return 1;
}

const char* KvDataSourceState::DBInextSource() {
  if (!cursor_.sourcesStmt) return nullptr;
  qeRETURN rc = qeFetchNext(cursor_.sourcesStmt);
  if (rc == QE_OK || rc == QE_ROW_WITH_INFO) {
    // The buffer is shared by the whole process and overwritten by the next call, so callers must
    // copy a name they want to keep.
    g_sourceName[0] = '\0';
    qeValCharBuf(cursor_.sourcesStmt, g_sourceName, 1, "", sizeof g_sourceName);
    return g_sourceName;
  }
  if (rc != QE_END_OF_DATA) handleDBerr(nullptr, nullptr);
  // The end of the list and an error both close the statement, so further calls give null until
  // DBIbeginSources.
  qeEndSQL(cursor_.sourcesStmt);
  cursor_.sourcesStmt = 0;
  return nullptr;
}

int KvDataSourceState::DBIcountSources() {
  // Uses the same cursor as the walk, so counting ends a walk in progress; count first, then
  // begin.
  if (!DBIbeginSources()) return 0;
  int n = 0;
  qeRETURN rc;
  while ((rc = qeFetchNext(cursor_.sourcesStmt)) == QE_OK) ++n;
  // Saved now, because qeEndSQL below could replace it.
  std::string msg = qeErrMsg();
  qeEndSQL(cursor_.sourcesStmt);
  cursor_.sourcesStmt = 0;
  if (rc != QE_END_OF_DATA)
    Record(msg.empty() ? "Database error (no message from database)" : "DB access: " + msg);
  // After a failed fetch this is the number of sources counted so far, with the error recorded.
  return n;
}

// ---- ODBC settings lookups ----------------------------------------------------------------

std::string KvDataSourceState::OdbcIniValue(const std::string& section, const char* key,
                                            int max) const {
  // max counts the characters without the closing NUL. A missing entry and a failed lookup both
  // come back as an empty string.
  std::vector<char> buf(static_cast<size_t>(max) + 1, '\0');
  int n = Odbc().GetPrivateProfileString(section.c_str(), key, "", buf.data(), max + 1, kOdbcIni);
  if (n < 0) return "";
  return std::string(buf.data(), strnlen(buf.data(), buf.size()));
}

int KvDataSourceState::DBIgetDriverDescription(char* buf, int size) {
  if (!connections_.active || !buf || size <= 0) return 0;
  std::string desc = OdbcIniValue("ODBC Data Sources", connections_.active->name.c_str(), 79);
  // unixODBC keeps a data source's driver in its own section rather than in the list.
  if (desc.empty()) desc = OdbcIniValue(connections_.active->name, "Driver", 79);
  if (desc.empty()) {
    char def[128] = {};
    // Last resort, when neither place names a driver: the default driver of the installation.
    Odbc().GetPrivateProfileString("Default", "Driver", "", def, sizeof def, kOdbcInstIni);
    desc = def;
  }
  ktw::platform::CopyToBuffer(desc, buf, ktw::platform::BufferRoom(size));
  return desc.empty() ? 0 : 1;
}

int KvDataSourceState::DBIconfigureDataSource(const char* name) {
  if (!connections_.active || !name) return 0;
  std::string dsn = name;
  std::string driver = OdbcIniValue("ODBC Data Sources", dsn.c_str(), 127);
  if (driver.empty()) driver = OdbcIniValue(dsn, "Driver", 127);
  if (driver.empty()) {
    char def[128] = {};
    Odbc().GetPrivateProfileString("Default", "Driver", "", def, sizeof def, kOdbcInstIni);
    driver = def;
    // With the default driver the data source to configure becomes "Default" too, not the name
    // passed in.
    dsn = "Default";
    if (driver.empty()) return 0;
  }
  std::string attrs = "DSN=" + dsn;
  // The ODBC installer expects a list of NUL-terminated entries closed by one more NUL, so
  // "DSN=Sales" is followed by two.
  attrs.push_back('\0');
  attrs.push_back('\0');
  return Odbc().ConfigDataSource(nullptr, ODBC_CONFIG_DSN, driver.c_str(), attrs.data()) ? 1 : 0;
}

std::string KvDataSourceState::DriverFileOf(const std::string& dsn) const {
  std::string driver = OdbcIniValue(dsn, "Driver", 260);
  if (driver.empty()) return "";
  bool isPath = driver.find_first_of("/\\") != std::string::npos;
  if (!isPath) {
    // A driver named by its odbcinst.ini section: that section's library.
    char lib[261] = {};
    Odbc().GetPrivateProfileString(driver.c_str(), "Driver", "", lib, sizeof lib, kOdbcInstIni);
    if (lib[0]) driver = lib;
  }
  std::error_code ec;
  if (driver.find('/') != std::string::npos) {
    // Follows symbolic links, so two names for one library compare equal. If the file cannot be
    // resolved, the path stays as written. "/usr/lib/libx.so" linked to "libx.so.3" ends up as
    // "libx.so.3".
    auto real = std::filesystem::canonical(driver, ec);
    if (!ec) driver = real.string();
  }
  size_t p = driver.find_last_of("/\\");
  // Covers a drive letter without a directory: "C:x.dll" gives "x.dll".
  if (p == std::string::npos) p = driver.find_last_of(':');
  return p == std::string::npos ? driver : driver.substr(p + 1);
}

int KvDataSourceState::DBIisCompatible(const char* name) {
  if (!connections_.active || !name) return 0;
  // Compatibility is settled in steps: the same name is enough; otherwise the driver files must be
  // equal, and where the profile names a driver-id key, both sources' settings must agree on its
  // value.
  if (ktw::platform::EqualsNoCaseAscii(name, connections_.active->name)) return 1;
  std::string driverId =
      ProfileSection().empty() ? "" : Cut(connections_.active->profile.driverId, 29);
  // Both sides are compared as library files named in the ODBC settings; the driver's own
  // file-name answer stands in for the active side when its settings do not name one.
  std::string mine = DriverFileOf(connections_.active->name);
  if (mine.empty()) mine = connections_.active->driverName;
  if (!ktw::platform::EqualsNoCaseAscii(DriverFileOf(name), mine)) return 0;
  if (driverId.empty()) return 1;
  std::string a = OdbcIniValue(connections_.active->name, driverId.c_str(), 31);
  std::string b = OdbcIniValue(name, driverId.c_str(), 31);
  // Without a value on the active side nothing shows that the two match, so even two missing
  // values count as not compatible.
  if (a.empty()) return 0;
  return ktw::platform::EqualsNoCaseAscii(a, b) ? 1 : 0;
}

int KvDataSourceState::DBIconnectStringNoLogin(char* buf) {
  if (!buf) return 0;
  // Emptied first, so buf is a valid string even when there is no active connection.
  buf[0] = '\0';
  if (!connections_.active) return 0;
  std::string out;
  for (const std::string& attr : SplitAttributes(connections_.active->connectString)) {
    // The key is everything before the first "=", trimmed and upper-cased, so " pwd =x" is caught
    // too. As the split respects braces, "DSN=a;UID=u;PWD={p;q};DBQ=/x" becomes "DSN=a;DBQ=/x"
    // with no "q}" left behind.
    std::string key = ktw::platform::UpperCaseAscii(ktw::platform::Trim(
        std::string_view(attr).substr(0, attr.find('=')), ktw::platform::kSpacesAndTabs));
    // Login attributes never reach a stored connect string, however they are spelled.
    if (key == "UID" || key == "PWD" || key == "PASSWORD") continue;
    if (!out.empty()) out += ';';
    out += attr;
  }
  ktw::platform::CopyToBuffer(out, buf,
                              ktw::platform::BufferRoom(static_cast<int>(kConnectStringMax) + 1));
  // Capped at what the caller's 256 bytes can hold beside the closing NUL.
  return static_cast<int>(std::min(out.size(), kConnectStringMax));
}
