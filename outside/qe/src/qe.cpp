// The qe functions over unixODBC. Handles are slots in two process-wide tables; every call sets
// the last error code and text that qeErr and qeErrMsg report.
#include "outside/qe/qe_odbc.h"

#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "outside/qe/odbc_api.h"
#include "platform/codepage.h"
#include "platform/text.h"

using ktw::qe::Odbc;

namespace {

// One result column as Describe found it. The two optional names cost a driver call each, so they
// stay unset until qeColNameBuf or qeColDBType needs them; once set they are not asked for again.
struct Column {
  std::string label;  // the name the result presents (an alias when there is one)
  SQLSMALLINT sqlType = 0;
  SQLULEN size = 0;
  SQLSMALLINT digits = 0;
  std::optional<std::string> baseName;  // read on demand
  std::optional<std::string> typeName;  // read on demand
};

// The kind decides where rows come from. Query rows pass through as the driver gives them, Tables
// rows are filtered by type mask and get a type number in column 4, and Sources rows are held in
// memory without an ODBC statement.
enum class StatementKind { Query, Tables, Sources };

// Owns its ODBC statement through h, so it can be moved into the table but not copied.
struct Statement {
  ktw::qe::OdbcStmtHandle h;  // null for lists the library builds itself
  // Stays 0 for a data-source list. No connection is ever numbered 0, so EndStatementsOf leaves
  // such lists alone.
  qeHANDLE conn = 0;
  StatementKind kind = StatementKind::Query;
  int32_t typeMask = 0;
  bool described = false;
  std::vector<Column> cols;
  // The current row, read as texts in column order on the first value request.
  bool onRow = false;
  bool rowRead = false;
  std::vector<std::optional<std::string>> row;
  // Rows of a list built by the library (data sources); position of the next one.
  std::vector<std::vector<std::string>> rows;
  // Already advanced when a row is current, so that row is rows[next - 1].
  size_t next = 0;
};

// The handle is raw: qeDisconnect or qeLibTerm must free it, because erasing the entry alone does
// not.
struct Connection {
  SQLHDBC h = nullptr;
  std::string pendingSql;
};

// A std::map keeps its elements in place while others come and go, so a pointer from FindConn or
// FindStmt stays good until that very entry is erased or qeLibTerm runs.
struct Library {
  SQLHENV env = nullptr;
  std::map<qeHANDLE, Connection> conns;
  std::map<qeHANDLE, Statement> stmts;
  qeHANDLE lastConn = 0, lastStmt = 0;
  qeRETURN err = 0;
  std::string msg;
  std::string multi;  // qeValMultiChar's text
};

// Made by the first call and freed only by qeLibTerm, never by a static destructor: a caller
// ends its connections in its own unload, which may run after this file's statics are gone.
Library* g_lib = nullptr;

Library& Lib() {
  if (!g_lib) g_lib = new Library;
  return *g_lib;
}

void Ok() {
  Lib().err = QE_OK;
  Lib().msg.clear();
}

// Returns the code it stored, so a caller can record and return in one statement. The end of rows
// goes through here too, with an empty text.
qeRETURN Fail(qeRETURN code, std::string text) {
  Lib().err = code;
  Lib().msg = std::move(text);
  return code;
}

// The driver's first diagnostic for a handle, or a text naming the call.
qeRETURN FailOdbc(SQLSMALLINT type, SQLHANDLE h, const char* what) {
  char state[8] = {};
  char text[SQL_MAX_MESSAGE_LENGTH + 1] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  std::string msg;
  // Diagnostics belong to the handle, so this has to run before the handle is freed or used for
  // another call. Only the first record is read.
  if (h && SQL_SUCCEEDED(Odbc().GetDiagRec(type, h, 1, state, &native, text, sizeof text, &len)))
    msg.assign(text, strnlen(text, sizeof text));
  if (msg.empty()) msg = std::string(what) + " failed";
  return Fail(QE_ERR_DRIVER, std::move(msg));
}

// A free handle number in 1..65535 after the last one given, so a stale handle is unlikely to
// name a new object at once.
template <class Map>
qeHANDLE NewHandle(Map& map, qeHANDLE& last) {
  // There are 65535 numbers other than 0. Refusing when all are taken is what guarantees that the
  // loop below ends.
  if (map.size() >= std::numeric_limits<qeHANDLE>::max()) return 0;
  qeHANDLE h = last;
  do {
    // After 65535 the sum wraps to 0, which callers read as failure, so the loop steps on to 1.
    h = static_cast<qeHANDLE>(h + 1);
  } while (h == 0 || map.count(h));
  last = h;
  return h;
}

Connection* FindConn(qeHANDLE h) {
  auto it = Lib().conns.find(h);
  if (it == Lib().conns.end()) {
    Fail(QE_ERR_BAD_CONNECTION, "Invalid connection handle");
    return nullptr;
  }
  return &it->second;
}

Statement* FindStmt(qeHANDLE h) {
  auto it = Lib().stmts.find(h);
  if (it == Lib().stmts.end()) {
    Fail(QE_ERR_BAD_STATEMENT, "Invalid statement handle");
    return nullptr;
  }
  return &it->second;
}

// Gives the driver's statement back now rather than when the object dies. The handle is null
// afterwards, so the destructor does not free it twice.
void FreeStatement(Statement& s) { s.h.reset(); }

// A statement handle on connection c for st; false with the driver's reason recorded.
bool AllocStatement(Connection& c, Statement& st) {
  // When this fails there is no statement to ask, so the reason is read from the connection.
  if (SQL_SUCCEEDED(Odbc().AllocHandle(SQL_HANDLE_STMT, c.h, st.h.out()))) return true;
  FailOdbc(SQL_HANDLE_DBC, c.h, "SQLAllocHandle");
  return false;
}

// A name from a driver's buffer: up to its NUL, at most QE_NAME_CHARS whole characters.
std::string NameOf(const std::string& buf) {
  std::string_view text(buf.data(), strnlen(buf.data(), buf.size()));
  return std::string(ktw::platform::Utf8Head(text, QE_NAME_CHARS));
}

// Describes the columns once and answers from s.cols after that. They are gathered in a local list
// and moved over only when every column succeeded, so a failure leaves the statement undescribed
// and a later call tries again.
bool Describe(Statement& s) {
  if (s.described) return true;
  if (s.kind == StatementKind::Sources) {
    s.cols = {{"DSN", SQL_VARCHAR, SQL_MAX_DSN_LENGTH, 0, {}, {}},
              {"DESCRIPTION", SQL_VARCHAR, 255, 0, {}, {}}};
    s.described = true;
    return true;
  }
  SQLSMALLINT n = 0;
  if (!SQL_SUCCEEDED(Odbc().NumResultCols(s.h, &n))) {
    FailOdbc(SQL_HANDLE_STMT, s.h, "SQLNumResultCols");
    return false;
  }
  // A statement without a result set, such as an UPDATE, reports 0 columns and gets an empty list.
  // A negative count would become a huge vector size, hence the max.
  std::vector<Column> cols(std::max<SQLSMALLINT>(n, 0));
  for (SQLSMALLINT i = 0; i < n; ++i) {
    // 129 characters of up to 4 bytes and a NUL make 517 bytes.
    std::string name(QE_NAME_MAX + 1, '\0');
    SQLSMALLINT nameLen = 0, nullable = 0;
    Column& c = cols[i];
    SQLRETURN rc =
        Odbc().DescribeCol(s.h, i + 1, name.data(), static_cast<SQLSMALLINT>(name.size()), &nameLen,
                           &c.sqlType, &c.size, &c.digits, &nullable);
    // A driver that cut the name (at a byte, perhaps inside a character) is asked again with
    // room for all of it, so the cut below is the only one.
    if (rc == SQL_SUCCESS_WITH_INFO && nameLen >= static_cast<SQLSMALLINT>(name.size())) {
      // nameLen is the full length without the NUL: a name of 600 bytes does not fit in 517, so
      // the second call gets 601.
      name.assign(static_cast<size_t>(nameLen) + 1, '\0');
      rc = Odbc().DescribeCol(s.h, i + 1, name.data(), static_cast<SQLSMALLINT>(name.size()),
                              &nameLen, &c.sqlType, &c.size, &c.digits, &nullable);
    }
    if (!SQL_SUCCEEDED(rc)) {
      FailOdbc(SQL_HANDLE_STMT, s.h, "SQLDescribeCol");
      return false;
    }
    c.label = NameOf(name);
  }
  // With these values qeColType answers QE_INTEGER and qeColWidth 11 for the fourth column, in
  // step with the number that ReadRow puts there in place of the driver's text.
  if (s.kind == StatementKind::Tables && cols.size() >= 4) {
    cols[3].sqlType = SQL_INTEGER;  // the type column carries the library's type numbers
    cols[3].size = 10;
    cols[3].digits = 0;
  }
  s.cols = std::move(cols);
  s.described = true;
  return true;
}

// Statement and column for the column functions; null with the error set when either is bad.
const Column* FindCol(qeHANDLE stmt, int16_t col, Statement** out = nullptr) {
  Statement* s = FindStmt(stmt);
  if (!s || !Describe(*s)) return nullptr;
  // Columns count from 1. Testing for less than 1 first keeps a negative number from turning into
  // a large unsigned one in the cast.
  if (col < 1 || static_cast<size_t>(col) > s->cols.size()) {
    Fail(QE_ERR_BAD_COLUMN, "Invalid column number");
    return nullptr;
  }
  if (out) *out = s;
  return &s->cols[col - 1];
}

// The name is set to empty before the driver is asked, so a failed question is not repeated on
// each call. It is stored case-folded because qeColDBType compares it with lower-case words.
const std::string& TypeName(Statement& s, Column& c, int16_t col) {
  if (!c.typeName) {
    char text[130] = {};
    SQLSMALLINT len = 0;
    SQLLEN num = 0;
    c.typeName = "";
    if (s.h && SQL_SUCCEEDED(Odbc().ColAttribute(s.h, col, SQL_DESC_TYPE_NAME, text, sizeof text,
                                                 &len, &num)))
      c.typeName = ktw::platform::FoldCaseAscii(std::string(text, strnlen(text, sizeof text)));
  }
  return *c.typeName;
}

// A GUID counts as character data because values are fetched as text; its width therefore includes
// the NUL as well.
bool IsCharType(SQLSMALLINT t) {
  switch (t) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_GUID:
      return true;
    default:
      return false;
  }
}

// Both the older ODBC 2 codes, such as SQL_DATE, and the ODBC 3 ones, such as SQL_TYPE_DATE, are
// accepted, since drivers may report either.
bool IsDateTimeType(SQLSMALLINT t) {
  switch (t) {
    case SQL_TYPE_DATE:
    case SQL_DATE:
    case SQL_TYPE_TIME:
    case SQL_TIME:
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
      return true;
    default:
      return false;
  }
}

// A driver size cut to what a signed 32-bit width can carry, leaving room for the NUL.
int32_t SizeOf(const Column& c) {
  // The cap is 2147483646, so the 1 that qeColWidth adds to a character column still fits in 32
  // bits.
  constexpr SQLULEN cap = std::numeric_limits<int32_t>::max() - 1;
  return static_cast<int32_t>(std::min(c.size, cap));
}

// A timestamp with 3 fraction digits ends at 18 + 1 + 3 = 22; without a fraction it ends at 18.
// More than 9 digits count as 9, which puts the last possible position at 28.
int16_t LastDatePart(const Column& c) {
  switch (c.sqlType) {
    case SQL_TYPE_DATE:
    case SQL_DATE:
      return QE_DATE_LAST;
    case SQL_TYPE_TIME:
    case SQL_TIME:
      return QE_TIME_LAST;
    default:  // timestamp: the seconds, then a point and the digits of the fraction
      return static_cast<int16_t>(QE_TIME_LAST +
                                  (c.digits > 0 ? 1 + std::min<int>(c.digits, 9) : 0));
  }
}

// Exact names are tried before the looser searches, so "system view" becomes a system table and
// not a view. "temporary" is searched before "view" and "table" for the same reason. An unknown
// type gives 0, which no mask lets through.
int32_t TypeFromTableType(const std::string& text) {
  std::string t = ktw::platform::FoldCaseAscii(text);
  if (t == "table" || t == "base table") return QE_TABLE;
  if (t == "view") return QE_VIEW;
  if (t == "system table" || t == "system view") return QE_SYSTEM_TABLE;
  if (t == "alias" || t == "synonym") return QE_SYNONYM;
  if (t.find("temporary") != std::string::npos) return QE_TEMPORARY;
  if (t.find("view") != std::string::npos) return QE_VIEW;
  if (t.find("table") != std::string::npos) return QE_TABLE;
  return 0;
}

// Builds the quoted, comma-separated list that SQLTables takes: mask 3 gives 'TABLE','VIEW'. A
// mask with none of the known bits gives an empty list.
std::string TableTypeList(int32_t mask) {
  std::string list;
  auto add = [&](const char* t) {
    if (!list.empty()) list += ',';
    list += t;
  };
  if (mask & QE_TABLE) add("'TABLE'");
  if (mask & QE_VIEW) add("'VIEW'");
  if (mask & QE_TEMPORARY) add("'GLOBAL TEMPORARY','LOCAL TEMPORARY'");
  if (mask & QE_SYSTEM_TABLE) add("'SYSTEM TABLE'");
  if (mask & QE_SYNONYM) add("'ALIAS','SYNONYM'");
  return list;
}

// Reads the current row's values as texts, in column order (some drivers allow no other).
bool ReadRow(Statement& s) {
  if (!s.onRow) {
    Fail(QE_ERR_NO_ROW, "No current row");
    return false;
  }
  // SQLGetData need not deliver a column a second time, so the whole row is read once and later
  // requests for it are served from s.row.
  if (s.rowRead) return true;
  if (!Describe(s)) return false;
  // Every value starts unset, which stands for NULL; an empty string is a value of its own.
  s.row.assign(s.cols.size(), std::nullopt);
  if (s.kind == StatementKind::Sources) {
    const auto& r = s.rows[s.next - 1];
    for (size_t i = 0; i < s.row.size() && i < r.size(); ++i) s.row[i] = r[i];
    s.rowRead = true;
    return true;
  }
  // The most of one value that is read; a longer one is cut there.
  constexpr size_t kMaxValueBytes = size_t{64} << 20;
  for (size_t i = 0; i < s.cols.size(); ++i) {
    std::string value;
    char chunk[1024];
    // What the driver said it delivered, counted apart from what was kept: a chunk of NULs
    // adds nothing to the value but still counts against the bound.
    size_t delivered = 0;
    for (;;) {
      SQLLEN ind = 0;
      SQLRETURN rc = Odbc().GetData(s.h, static_cast<SQLUSMALLINT>(i + 1), SQL_C_CHAR, chunk,
                                    sizeof chunk, &ind);
      if (rc == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(rc)) {
        FailOdbc(SQL_HANDLE_STMT, s.h, "SQLGetData");
        return false;
      }
      // Leaves s.row[i] unset, so the callers can put their own text for NULL in its place.
      if (ind == SQL_NULL_DATA) break;
      // A value of 2500 bytes takes three rounds: the driver reports 2500, then 1477, then 454
      // bytes remaining, and 1023, 1023 and 454 are kept. SQL_NO_TOTAL is negative and must be
      // tested before the lower bound of 0 is applied.
      size_t got = (ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof chunk))
                       ? sizeof chunk - 1
                       : static_cast<size_t>(std::max<SQLLEN>(ind, 0));
      value.append(chunk, strnlen(chunk, got));
      delivered += std::max<size_t>(got, 1);
      if (!s.row[i]) s.row[i] = std::string();
      // SQL_SUCCESS_WITH_INFO with a filled chunk: truncated, more follows. Info on a value that
      // fitted is only a warning; and a driver that never stops answering is cut off.
      bool truncated = ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof chunk);
      if (rc == SQL_SUCCESS || !truncated || delivered >= kMaxValueBytes) break;
    }
    if (s.row[i]) *s.row[i] = std::move(value);
  }
  // Swaps the driver's type text for the library's number as text: "SYSTEM TABLE" becomes "8", and
  // a NULL or unknown type "0". qeFetchNext filters on this number.
  if (s.kind == StatementKind::Tables && s.row.size() >= 4)
    s.row[3] = std::to_string(TypeFromTableType(s.row[3].value_or("")));
  s.rowRead = true;
  return true;
}

// Takes the statement over in either case: it is moved into the table under a new handle, or freed
// when no number is left. Success clears the last error, so callers need no Ok of their own.
qeHANDLE AddStatement(Statement st) {
  Library& lib = Lib();
  qeHANDLE h = NewHandle(lib.stmts, lib.lastStmt);
  if (!h) {
    FreeStatement(st);
    Fail(QE_ERR_TOO_MANY_HANDLES, "Too many statements");
    return 0;
  }
  lib.stmts.emplace(h, std::move(st));
  Ok();
  return h;
}

// On failure the ODBC connection is neither stored nor freed, so it still belongs to the caller.
qeHANDLE AddConnection(SQLHDBC dbc) {
  Library& lib = Lib();
  qeHANDLE h = NewHandle(lib.conns, lib.lastConn);
  if (!h) {
    Fail(QE_ERR_TOO_MANY_HANDLES, "Too many connections");
    return 0;
  }
  lib.conns[h].h = dbc;
  Ok();
  return h;
}

// Erasing invalidates the iterator, so the loop goes on from the one that erase returns.
void EndStatementsOf(qeHANDLE conn) {
  auto& stmts = Lib().stmts;
  for (auto it = stmts.begin(); it != stmts.end();) {
    if (it->second.conn == conn) {
      FreeStatement(it->second);
      it = stmts.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

qeRETURN qeLibInit() {
  Library& lib = Lib();
  // A repeated call keeps the first environment, since existing connections hang from it.
  if (lib.env) {
    Ok();
    return QE_OK;
  }
  SQLHENV env = nullptr;
  if (!SQL_SUCCEEDED(Odbc().AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
    return Fail(QE_ERR_DRIVER, "Cannot allocate the ODBC environment");
  // ODBC wants the version declared before a connection is allocated on the environment. The
  // number travels in the pointer argument itself.
  Odbc().SetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  lib.env = env;
  Ok();
  return QE_OK;
}

// Goes from statements to connections to the environment because ODBC does not free a handle that
// still has others below it. Results are not examined here, as the tables are dropped in any case.
void qeLibTerm() {
  Library& lib = Lib();
  for (auto& [h, s] : lib.stmts) FreeStatement(s);
  lib.stmts.clear();
  for (auto& [h, c] : lib.conns) {
    Odbc().Disconnect(c.h);
    Odbc().FreeHandle(SQL_HANDLE_DBC, c.h);
  }
  lib.conns.clear();
  if (lib.env) Odbc().FreeHandle(SQL_HANDLE_ENV, lib.env);
  // Texts handed out by qeErrMsg or qeValMultiChar die here. The next call makes a new Library
  // without an environment, so qeConnect is refused until qeLibInit has run again.
  delete g_lib;
  g_lib = nullptr;
}

qeRETURN qeErr() { return Lib().err; }
// Points into the library's own string, so a caller that needs the text later must copy it before
// the next qe call.
const char* qeErrMsg() { return Lib().msg.c_str(); }
char* qeErrMsgBuf(char* buf) {
  ktw::platform::CopyToBuffer(Lib().msg, buf, 600);
  return buf;
}
SQLHENV qeGetODBCHenv() { return Lib().env; }

qeHANDLE qeConnect(const char* connectString, int32_t loginTimeoutSeconds) {
  Library& lib = Lib();
  if (!lib.env) {
    Fail(QE_ERR_NOT_INITIALISED, "Database library not initialised");
    return 0;
  }
  // Owns the new handle through every early return below. FailOdbc still finds its diagnostics
  // because the destructor runs only after it.
  ktw::qe::OdbcDbcHandle dbc;
  if (!SQL_SUCCEEDED(Odbc().AllocHandle(SQL_HANDLE_DBC, lib.env, dbc.out()))) {
    FailOdbc(SQL_HANDLE_ENV, lib.env, "SQLAllocHandle");
    return 0;
  }
  // A login timeout has an effect only when it is set before the connection is made.
  if (loginTimeoutSeconds > 0)
    Odbc().SetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(loginTimeoutSeconds)),
                          SQL_IS_UINTEGER);
  char out[1024] = {};
  SQLSMALLINT outLen = 0;
  SQLRETURN rc = Odbc().DriverConnect(dbc, nullptr, connectString ? connectString : "", out,
                                      sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
  // SQL_NO_DATA is how ODBC reports a cancelled connect dialog. It gets a code of its own so that
  // a caller can tell it from a driver failure.
  if (!SQL_SUCCEEDED(rc)) {
    if (rc == SQL_NO_DATA)
      Fail(QE_CANCELLED, "Connection cancelled");
    else
      FailOdbc(SQL_HANDLE_DBC, dbc, "SQLDriverConnect");
    return 0;
  }
  // dbc keeps ownership until release, so a full table leaves the handle with it: the connection
  // is closed here and freed by the destructor. Disconnect's result is not recorded, so the "Too
  // many connections" error stays in place.
  qeHANDLE h = AddConnection(dbc);
  if (h)
    dbc.release();  // the registry owns it now
  else
    Odbc().Disconnect(dbc);
  return h;
}

// A result of 0 means that nothing was taken over, and the caller still has to close the
// connection.
qeHANDLE qeSetODBCHdbc(SQLHDBC dbc) {
  if (!dbc) {
    Fail(QE_ERR_BAD_CONNECTION, "No ODBC connection given");
    return 0;
  }
  return AddConnection(dbc);
}

SQLHDBC qeGetODBCHdbc(qeHANDLE conn) {
  Connection* c = FindConn(conn);
  if (!c) return nullptr;
  Ok();
  return c->h;
}

// Statements go first because they live on the connection. If the driver then refuses to
// disconnect, for instance over an open transaction, the connection stays registered and the call
// can be repeated, but its statements are gone.
qeRETURN qeDisconnect(qeHANDLE conn) {
  Connection* c = FindConn(conn);
  if (!c) return QE_ERR_BAD_CONNECTION;
  EndStatementsOf(conn);
  SQLRETURN rc = Odbc().Disconnect(c->h);
  if (!SQL_SUCCEEDED(rc)) return FailOdbc(SQL_HANDLE_DBC, c->h, "SQLDisconnect");
  Odbc().FreeHandle(SQL_HANDLE_DBC, c->h);
  Lib().conns.erase(conn);
  Ok();
  return QE_OK;
}

qeRETURN qeSetDB(qeHANDLE conn, const char* database) {
  Connection* c = FindConn(conn);
  if (!c) return QE_ERR_BAD_CONNECTION;
  std::string name = database ? database : "";
  // The name goes with its length in bytes, without the NUL. A null database is sent as an empty
  // name.
  SQLRETURN rc = Odbc().SetConnectAttr(c->h, SQL_ATTR_CURRENT_CATALOG, name.data(),
                                       static_cast<SQLINTEGER>(name.size()));
  if (!SQL_SUCCEEDED(rc)) return FailOdbc(SQL_HANDLE_DBC, c->h, "SQLSetConnectAttr");
  Ok();
  return QE_OK;
}

qeRETURN qeSetSQL(qeHANDLE conn, const char* text) {
  Connection* c = FindConn(conn);
  if (!c) return QE_ERR_BAD_CONNECTION;
  c->pendingSql = text ? text : "";
  Ok();
  return QE_OK;
}

qeHANDLE qeExecSQL(qeHANDLE conn, const char* text) {
  Connection* c = FindConn(conn);
  if (!c) return 0;
  // A text given here does not replace the kept one, and running the kept one does not clear it,
  // so another call without a text runs it again.
  std::string sql = (text && *text) ? std::string(text) : c->pendingSql;
  if (sql.empty()) {
    Fail(QE_ERR_NO_SQL, "No SQL statement to run");
    return 0;
  }
  Statement st;
  st.conn = conn;
  if (!AllocStatement(*c, st)) return 0;
  SQLRETURN rc = Odbc().ExecDirect(st.h, sql.c_str());
  // ODBC 3 answers SQL_NO_DATA for an UPDATE or DELETE that touched no row. That is a success, and
  // the statement gets a handle like any other.
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
    FailOdbc(SQL_HANDLE_STMT, st.h, "SQLExecDirect");
    FreeStatement(st);
    return 0;
  }
  return AddStatement(std::move(st));
}

qeRETURN qeEndSQL(qeHANDLE stmt) {
  Statement* s = FindStmt(stmt);
  if (!s) return QE_ERR_BAD_STATEMENT;
  FreeStatement(*s);
  Lib().stmts.erase(stmt);
  Ok();
  return QE_OK;
}

// Moves to the next row without reading its values, except for table lists, where the type must be
// known to filter. Dropping rowRead makes the next value request read afresh instead of repeating
// the previous row.
qeRETURN qeFetchNext(qeHANDLE stmt) {
  Statement* s = FindStmt(stmt);
  if (!s) return QE_ERR_BAD_STATEMENT;
  s->rowRead = false;
  s->onRow = false;
  if (s->kind == StatementKind::Sources) {
    if (s->next >= s->rows.size()) return Fail(QE_END_OF_DATA, "");
    ++s->next;
    s->onRow = true;
    Ok();
    return QE_OK;
  }
  for (;;) {
    SQLRETURN rc = Odbc().Fetch(s->h);
    if (rc == SQL_NO_DATA) return Fail(QE_END_OF_DATA, "");
    if (!SQL_SUCCEEDED(rc)) return FailOdbc(SQL_HANDLE_STMT, s->h, "SQLFetch");
    s->onRow = true;
    if (s->kind == StatementKind::Tables) {
      // Rows of types outside the mask are passed over.
      if (!ReadRow(*s)) return Lib().err;
      // With mask 1 (tables only) a view has type 2, and 2 & 1 is 0, so it is skipped.
      int32_t type = s->row.size() >= 4 ? std::atoi(s->row[3].value_or("0").c_str()) : 0;
      if (!(type & s->typeMask)) {
        // Without this, ReadRow would take the skipped row's cached values for those of the next
        // one.
        s->rowRead = false;
        continue;
      }
    }
    // The row is usable, so callers must not treat every non-zero result as the end of the data.
    if (rc == SQL_SUCCESS_WITH_INFO) {
      Lib().err = QE_ROW_WITH_INFO;
      return QE_ROW_WITH_INFO;
    }
    Ok();
    return QE_OK;
  }
}

qeHANDLE qeSources(int32_t which) {
  Library& lib = Lib();
  if (!lib.env) {
    Fail(QE_ERR_NOT_INITIALISED, "Database library not initialised");
    return 0;
  }
  // The first call chooses user, system or all sources, and SQL_FETCH_NEXT then continues within
  // that choice. An unknown value of which lists all.
  SQLUSMALLINT first = which == QE_SOURCES_USER     ? SQL_FETCH_FIRST_USER
                       : which == QE_SOURCES_SYSTEM ? SQL_FETCH_FIRST_SYSTEM
                                                    : SQL_FETCH_FIRST;
  Statement st;
  st.kind = StatementKind::Sources;
  SQLUSMALLINT dir = first;
  for (;;) {
    char name[SQL_MAX_DSN_LENGTH + 1] = {}, desc[256] = {};
    SQLSMALLINT nameLen = 0, descLen = 0;
    SQLRETURN rc =
        Odbc().DataSources(lib.env, dir, name, sizeof name, &nameLen, desc, sizeof desc, &descLen);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) {
      FailOdbc(SQL_HANDLE_ENV, lib.env, "SQLDataSources");
      // The rows gathered so far are dropped with st, so a failure never looks like a shorter
      // list.
      return 0;
    }
    st.rows.push_back({std::string(name, strnlen(name, sizeof name)),
                       std::string(desc, strnlen(desc, sizeof desc))});
    dir = SQL_FETCH_NEXT;
  }
  return AddStatement(std::move(st));
}

qeHANDLE qeTables(qeHANDLE conn, const char* qualifier, const char* owner, const char* name,
                  int32_t typeMask) {
  Connection* c = FindConn(conn);
  if (!c) return 0;
  // "%" and empty patterns mean every catalog, owner and name.
  auto pattern = [](const char* p) -> const char* {
    return (!p || !*p || std::strcmp(p, "%") == 0) ? nullptr : p;
  };
  Statement st;
  st.conn = conn;
  st.kind = StatementKind::Tables;
  st.typeMask = typeMask;
  if (!AllocStatement(*c, st)) return 0;
  // The list lets the driver narrow the result; qeFetchNext still applies the mask to each row.
  std::string types = TableTypeList(typeMask);
  const char* schema = pattern(owner);
  SQLRETURN rc = Odbc().Tables(st.h, pattern(qualifier), schema ? schema : "%",
                               pattern(name) ? pattern(name) : "%", types.c_str());
  if (!SQL_SUCCEEDED(rc)) {
    FailOdbc(SQL_HANDLE_STMT, st.h, "SQLTables");
    FreeStatement(st);
    return 0;
  }
  return AddStatement(std::move(st));
}

// The kind stays Query, so qeFetchNext does not filter these rows by table type and ReadRow leaves
// their fourth column as the driver gave it.
qeHANDLE qeCatalogs(qeHANDLE conn) {
  Connection* c = FindConn(conn);
  if (!c) return 0;
  Statement st;
  st.conn = conn;
  if (!AllocStatement(*c, st)) return 0;
  // ODBC's form for the catalog list: every catalog, empty owner and table names.
  SQLRETURN rc = Odbc().Tables(st.h, SQL_ALL_CATALOGS, "", "", "");
  if (!SQL_SUCCEEDED(rc)) {
    FailOdbc(SQL_HANDLE_STMT, st.h, "SQLTables");
    FreeStatement(st);
    return 0;
  }
  return AddStatement(std::move(st));
}

qeRETURN qeValCharBuf(qeHANDLE stmt, char* buf, int16_t col, const char* nullText, int32_t size) {
  Statement* s = nullptr;
  // FindCol and ReadRow have already recorded their error, so it only needs passing on.
  if (!FindCol(stmt, col, &s)) return Lib().err;
  if (!ReadRow(*s)) return Lib().err;
  const auto& v = s->row[col - 1];
  ktw::platform::CopyToBuffer(v ? *v : std::string(nullText ? nullText : ""), buf,
                              ktw::platform::BufferRoom(size));
  Ok();
  return QE_OK;
}

// With first 1, last 3, sep ",", quote "'" and nullText "?", the values a, NULL and an empty
// string give ",'a',?,". NULL text is not quoted, and an empty value leaves only its separator. On
// failure the text is empty and qeErr has the reason.
const char* qeValMultiChar(qeHANDLE stmt, int16_t first, int16_t last, const char* nullText,
                           const char* quote, const char* sep) {
  Library& lib = Lib();
  lib.multi.clear();
  Statement* s = FindStmt(stmt);
  if (!s || !Describe(*s)) return lib.multi.c_str();
  if (first < 1 || last < first || static_cast<size_t>(last) > s->cols.size()) {
    Fail(QE_ERR_BAD_COLUMN, "Invalid column number");
    return lib.multi.c_str();
  }
  if (!ReadRow(*s)) return lib.multi.c_str();
  std::string q = quote ? quote : "";
  for (int16_t i = first; i <= last; ++i) {
    lib.multi += sep ? sep : "";
    const auto& v = s->row[i - 1];
    if (!v) {
      lib.multi += nullText ? nullText : "";
    } else if (!v->empty()) {
      lib.multi += q + *v + q;
    }
  }
  Ok();
  return lib.multi.c_str();
}

// 0 can mean a failure or a statement without a result set; qeErr tells the two apart.
int16_t qeNumCols(qeHANDLE stmt) {
  Statement* s = FindStmt(stmt);
  if (!s || !Describe(*s)) return 0;
  Ok();
  return static_cast<int16_t>(
      std::min<size_t>(s->cols.size(), std::numeric_limits<int16_t>::max()));
}

int16_t qeColType(qeHANDLE stmt, int16_t col) {
  const Column* c = FindCol(stmt, col);
  if (!c) return 0;
  Ok();
  switch (c->sqlType) {
    case SQL_CHAR:
    case SQL_WCHAR:
    case SQL_GUID:
      return QE_CHAR;
    case SQL_VARCHAR:
    case SQL_WVARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
      return QE_VARCHAR;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      return QE_DECIMAL;
    case SQL_INTEGER:
    case SQL_BIGINT:
      return QE_INTEGER;
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIT:
      return QE_SMALLINT;
    case SQL_REAL:
      return QE_REAL;
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return QE_FLOAT;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return QE_BINARY;
    default:
      return IsDateTimeType(c->sqlType) ? QE_DATETIME : QE_OTHER;
  }
}

int16_t qeColDBType(qeHANDLE stmt, int16_t col) {
  Statement* s = nullptr;
  const Column* cc = FindCol(stmt, col, &s);
  if (!cc) return 0;
  Column& c = s->cols[col - 1];
  // Set before the type name is read, because TypeName records no error: if the driver gives no
  // name, the column is simply reported as decimal or numeric.
  Ok();
  switch (c.sqlType) {
    case SQL_CHAR:
      // A size of 0 means that the driver gave no usable width, so the column is reported as a
      // CLOB here and in the three cases below.
      return c.size == 0 ? QE_DB_CLOB : QE_DB_CHAR;
    case SQL_VARCHAR:
      return c.size == 0 ? QE_DB_CLOB : QE_DB_VARCHAR;
    case SQL_WCHAR:
      return c.size == 0 ? QE_DB_CLOB : QE_DB_WCHAR;
    case SQL_WVARCHAR:
      return c.size == 0 ? QE_DB_CLOB : QE_DB_WVARCHAR;
    case SQL_LONGVARCHAR:
      return QE_DB_LONGVARCHAR;
    case SQL_WLONGVARCHAR:
      return QE_DB_WLONGVARCHAR;
    case SQL_GUID:
      return QE_DB_GUID;
    case SQL_DECIMAL:
    case SQL_NUMERIC: {
      // Money columns arrive under the exact numeric types, so only the driver's type name tells
      // them from an ordinary decimal.
      const std::string& t = TypeName(*s, c, col);
      if (t == "money") return QE_DB_MONEY;
      if (t == "smallmoney") return QE_DB_SMALLMONEY;
      return c.sqlType == SQL_DECIMAL ? QE_DB_DECIMAL : QE_DB_NUMERIC;
    }
    case SQL_INTEGER:
      return QE_DB_INTEGER;
    case SQL_BIGINT:
      return QE_DB_BIGINT;
    case SQL_SMALLINT:
      return QE_DB_SMALLINT;
    case SQL_TINYINT:
      return QE_DB_TINYINT;
    case SQL_BIT:
      return QE_DB_BIT;
    case SQL_REAL:
      return QE_DB_REAL;
    case SQL_FLOAT:
      return QE_DB_FLOAT;
    case SQL_DOUBLE:
      return QE_DB_DOUBLE;
    case SQL_TYPE_DATE:
    case SQL_DATE:
      return QE_DB_DATE;
    case SQL_TYPE_TIME:
    case SQL_TIME:
      return QE_DB_TIME;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
      return QE_DB_TIMESTAMP;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return QE_DB_BINARY;
    default:
      return QE_DB_OTHER;
  }
}

qeRETURN qeColAliasBuf(qeHANDLE stmt, char* buf, int16_t col) {
  const Column* c = FindCol(stmt, col);
  if (!c) return Lib().err;
  ktw::platform::CopyToBuffer(c->label, buf, QE_NAME_MAX + 1);
  Ok();
  return QE_OK;
}

qeRETURN qeColNameBuf(qeHANDLE stmt, char* buf, int16_t col) {
  Statement* s = nullptr;
  if (!FindCol(stmt, col, &s)) return Lib().err;
  Column& c = s->cols[col - 1];
  // The name of the underlying table column is asked for once. A computed column has none, and a
  // data-source list has no ODBC statement to ask; both fall back to the label.
  if (!c.baseName) {
    std::string text(QE_NAME_MAX + 1, '\0');
    SQLSMALLINT len = 0;
    SQLLEN num = 0;
    c.baseName = "";
    SQLRETURN rc = s->h ? Odbc().ColAttribute(s->h, col, SQL_DESC_BASE_COLUMN_NAME, text.data(),
                                              static_cast<SQLSMALLINT>(text.size()), &len, &num)
                        : SQL_ERROR;
    if (rc == SQL_SUCCESS_WITH_INFO && len >= static_cast<SQLSMALLINT>(text.size())) {
      // As in Describe, a cut name is read again with room for all of it, and NameOf then shortens
      // it at a whole character.
      text.assign(static_cast<size_t>(len) + 1, '\0');
      rc = Odbc().ColAttribute(s->h, col, SQL_DESC_BASE_COLUMN_NAME, text.data(),
                               static_cast<SQLSMALLINT>(text.size()), &len, &num);
    }
    if (SQL_SUCCEEDED(rc)) c.baseName = NameOf(text);
    if (c.baseName->empty()) c.baseName = c.label;
  }
  ktw::platform::CopyToBuffer(*c.baseName, buf, QE_NAME_MAX + 1);
  Ok();
  return QE_OK;
}

// Integer widths are the longest text with its sign: "-2147483648" has 11 characters, "-32768" has
// 6 and "-128" has 4. A DECIMAL of precision 10 gives 12.
int32_t qeColWidth(qeHANDLE stmt, int16_t col) {
  const Column* c = FindCol(stmt, col);
  if (!c) return 0;
  Ok();
  if (IsCharType(c->sqlType)) return SizeOf(*c) + 1;
  switch (c->sqlType) {
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      return SizeOf(*c) + 2;  // sign and decimal point
    case SQL_INTEGER:
      return 11;
    case SQL_BIGINT:
      return 20;
    case SQL_SMALLINT:
      return 6;
    case SQL_TINYINT:
      return 4;
    case SQL_BIT:
      return 1;
    case SQL_REAL:
      return 14;
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return 24;
    default:
      if (IsDateTimeType(c->sqlType)) {
        // The width follows from the positions covered: a date gives 9 - 0 + 1 = 10, a time 18 -
        // 11 + 1 = 8, and a timestamp with 3 fraction digits 22 - 0 + 1 = 23.
        int16_t first = (c->sqlType == SQL_TYPE_TIME || c->sqlType == SQL_TIME) ? QE_TIME_FIRST : 0;
        return LastDatePart(*c) - first + 1;
      }
      return SizeOf(*c);
  }
}

int16_t qeColPrecision(qeHANDLE stmt, int16_t col) {
  const Column* c = FindCol(stmt, col);
  if (!c) return 0;
  Ok();
  // Long text columns can report sizes far beyond 16 bits, so anything larger is given as 32767.
  return static_cast<int16_t>(std::min<SQLULEN>(c->size, std::numeric_limits<int16_t>::max()));
}

int16_t qeColScale(qeHANDLE stmt, int16_t col) {
  const Column* c = FindCol(stmt, col);
  if (!c) return 0;
  Ok();
  // A negative scale is reported as 0.
  return std::max<int16_t>(c->digits, 0);
}

// 0 is also the true start of a date or timestamp, so only qeErr shows whether the call failed.
int16_t qeColDateStart(qeHANDLE stmt, int16_t col) {
  const Column* c = FindCol(stmt, col);
  if (!c) return 0;
  if (!IsDateTimeType(c->sqlType)) {
    Fail(QE_ERR_BAD_COLUMN, "Not a date-time column");
    return 0;
  }
  Ok();
  return (c->sqlType == SQL_TYPE_TIME || c->sqlType == SQL_TIME) ? QE_TIME_FIRST : QE_DATE_FIRST;
}

int16_t qeColDateEnd(qeHANDLE stmt, int16_t col) {
  const Column* c = FindCol(stmt, col);
  if (!c) return 0;
  if (!IsDateTimeType(c->sqlType)) {
    Fail(QE_ERR_BAD_COLUMN, "Not a date-time column");
    return 0;
  }
  Ok();
  return LastDatePart(*c);
}
