// The database library's qe functions, built over unixODBC: connections, statements, fetches,
// column descriptions and catalog lists under 16-bit handles, with the last error kept
// process-wide (qeErr, qeErrMsg). Single-threaded, as the runtime library is.
//
// The library's own codes are chosen here; the values the runtime library relies on are fixed
// and marked so.
#pragma once
#include <cstdint>

using qeHANDLE = uint16_t;  // connection or statement handle; 0 = none or failure
using qeRETURN = int32_t;

// ---- Error and fetch codes (qeErr) --------------------------------------------------------
// 0 means no error. qeFetchNext gives 0 for a row; a non-zero result is also the code that
// qeErr then reports. Codes -1, -2 and 1 still deliver a usable row, so no error ever uses them.
enum : qeRETURN {
  QE_OK = 0,
  QE_ROW_WITH_INFO = 1,       // row fetched, the driver added a warning (fixed: still a row)
  QE_END_OF_DATA = -5,        // no more rows (fixed)
  QE_CANCELLED = -4,          // the user cancelled a prompt (fixed)
  QE_LOGIN_CANCELLED = 2101,  // the user cancelled a login dialog (fixed)
  // Errors, all from 3000 on so that none can be taken for a row or the end of rows.
  QE_ERR_DRIVER = 3000,  // the driver or driver manager failed; qeErrMsg has its text
  QE_ERR_NOT_INITIALISED = 3001,
  QE_ERR_BAD_CONNECTION = 3002,
  QE_ERR_BAD_STATEMENT = 3003,
  QE_ERR_BAD_COLUMN = 3004,
  QE_ERR_NO_SQL = 3005,  // qeExecSQL without a text and no qeSetSQL before it
  QE_ERR_TOO_MANY_HANDLES = 3006,
  QE_ERR_NO_ROW = 3007,  // a value was asked for before the first or after the last row
  QE_ERR_NO_MEMORY = 3008,
};

// ---- Column type codes (qeColType) ----------------------------------------------------------
// 1 to 8 are the kinds the runtime library can use; anything else it skips.
enum : int16_t {
  QE_CHAR = 1,      // fixed-width character
  QE_VARCHAR = 2,   // variable-width character
  QE_DECIMAL = 3,   // exact numeric with precision and scale (DECIMAL, NUMERIC)
  QE_INTEGER = 4,   // 32- and 64-bit integers
  QE_SMALLINT = 5,  // 8- and 16-bit integers and bits
  QE_REAL = 6,      // single-precision floating point
  QE_FLOAT = 7,     // double-precision floating point
  QE_DATETIME = 8,  // date, time or timestamp (see the date parts below)
  QE_BINARY = 9,    // binary data: not usable
  QE_OTHER = 10,    // anything else the driver reports: not usable
};

// ---- Database type codes (qeColDBType) ------------------------------------------------------
// The database's own type of a column. The runtime library's rules fix 101-103, 110, 114, 116,
// 1001 and 1003; the rest follow the ODBC SQL type.
enum : int16_t {
  QE_DB_CHAR = 100,
  QE_DB_LONGVARCHAR = 101,   // long text (fixed: unusable as a character column)
  QE_DB_WLONGVARCHAR = 102,  // long wide text (fixed: unusable)
  QE_DB_CLOB = 103,          // character column without a usable width (fixed: unusable)
  QE_DB_VARCHAR = 104,
  QE_DB_WCHAR = 105,
  QE_DB_WVARCHAR = 106,
  QE_DB_DECIMAL = 107,
  QE_DB_NUMERIC = 108,
  QE_DB_INTEGER = 109,
  QE_DB_BIT = 110,  // bit column (fixed: a logical)
  QE_DB_SMALLINT = 111,
  QE_DB_TINYINT = 112,
  QE_DB_BIGINT = 113,
  QE_DB_GUID = 114,  // unique identifier (fixed: unusable on SQL Server)
  QE_DB_REAL = 115,
  QE_DB_MONEY = 116,  // money-like exact numeric (fixed: kind 10)
  QE_DB_FLOAT = 117,
  QE_DB_DOUBLE = 118,
  QE_DB_DATE = 119,
  QE_DB_TIME = 120,
  QE_DB_TIMESTAMP = 121,
  QE_DB_BINARY = 122,
  QE_DB_OTHER = 123,
  QE_DB_SMALLMONEY = 1001,  // small money of SQL Server (fixed: kind 10 with library revision 1)
  QE_DB_LOGICAL = 1003,     // logical of NetWare SQL (fixed: kind 9 with library revision 1)
};

// ---- Widths and date parts -----------------------------------------------------------------
// qeColWidth of a character column counts the terminating NUL (a column of 10 characters has
// width 11); numbers give their display width; date-time columns the width of their text.
// Date-time columns are read as the text "YYYY-MM-DD HH:MM:SS.fff"; qeColDateStart and
// qeColDateEnd give the first and last character position it covers: a date 0 to 9, a time 11
// to 18, a timestamp 0 to 18 (or further with fractions of a second).
enum : int16_t { QE_DATE_FIRST = 0, QE_DATE_LAST = 9, QE_TIME_FIRST = 11, QE_TIME_LAST = 18 };

// ---- Table lists (qeTables) ----------------------------------------------------------------
// The type mask selects table types; the list's fourth column gives each row's type as one of
// these numbers (as text), so 8 marks a system table.
enum : int32_t {
  QE_TABLE = 0x01,
  QE_VIEW = 0x02,
  QE_TEMPORARY = 0x04,
  QE_SYSTEM_TABLE = 0x08,
  QE_SYNONYM = 0x10,  // synonyms and aliases
};

// ---- qeSources -----------------------------------------------------------------------------
// Argument of qeSources: which configured data sources to list (name in column 1, driver
// description in column 2).
enum : int32_t { QE_SOURCES_ALL = 1, QE_SOURCES_USER = 2, QE_SOURCES_SYSTEM = 3 };

// ---- Library -------------------------------------------------------------------------------
qeRETURN qeLibInit();          // 0 = initialised (allocates the ODBC environment)
qeRETURN qeErr();              // code of the last call, 0 = none
const char* qeErrMsg();        // text of the last error, "" when none
char* qeErrMsgBuf(char* buf);  // the same text copied into buf (room for 600 bytes)

// ---- Connections ---------------------------------------------------------------------------
// Opens a connection without prompting. A login timeout above 0 bounds the wait for the
// server's answer (a timeout fails as any failed connect, with the driver's text); 0 leaves
// the driver's own.
qeHANDLE qeConnect(const char* connectString, int32_t loginTimeoutSeconds = 0);
qeRETURN qeDisconnect(qeHANDLE conn);                   // 0 = disconnected; ends its statements
qeRETURN qeSetDB(qeHANDLE conn, const char* database);  // switches the current catalog

// ---- Statements ----------------------------------------------------------------------------
qeRETURN qeSetSQL(qeHANDLE conn, const char* text);  // keeps the text for the next qeExecSQL
// Runs text, or the text kept by qeSetSQL when text is empty; the result set's statement.
qeHANDLE qeExecSQL(qeHANDLE conn, const char* text);
qeRETURN qeEndSQL(qeHANDLE stmt);
qeRETURN qeFetchNext(qeHANDLE stmt);  // 0 = row; else the qeErr code
// Lists the configured data sources (see QE_SOURCES_ALL).
qeHANDLE qeSources(int32_t which);
// Lists tables (catalog, owner, name, type code, remarks); "%" or empty patterns match all.
qeHANDLE qeTables(qeHANDLE conn, const char* qualifier, const char* owner, const char* name,
                  int32_t typeMask);

// Lists the catalogs (databases) the connection's server offers, one a row, the name in
// column 1; for a driver without catalogs the list is empty or the call fails.
qeHANDLE qeCatalogs(qeHANDLE conn);

// ---- Values of the current row -------------------------------------------------------------
// Column col as text into buf (at most size - 1 characters and a NUL); a NULL value gives
// nullText. 0 = done.
qeRETURN qeValCharBuf(qeHANDLE stmt, char* buf, int16_t col, const char* nullText, int32_t size);
// Columns first to last, each preceded by sep (so the text starts with sep), a NULL value
// written as nullText, each value enclosed in quote when it is not empty. The text is the
// library's and stays valid until the next call on any statement.
const char* qeValMultiChar(qeHANDLE stmt, int16_t first, int16_t last, const char* nullText,
                           const char* quote, const char* sep);

// ---- Column descriptions -------------------------------------------------------------------
int16_t qeNumCols(qeHANDLE stmt);
int16_t qeColType(qeHANDLE stmt, int16_t col);
int16_t qeColDBType(qeHANDLE stmt, int16_t col);
qeRETURN qeColNameBuf(qeHANDLE stmt, char* buf, int16_t col);  // buf: QE_NAME_MAX + 1 bytes
// buf: QE_NAME_MAX + 1 bytes; "" without alias
qeRETURN qeColAliasBuf(qeHANDLE stmt, char* buf, int16_t col);
int32_t qeColWidth(qeHANDLE stmt, int16_t col);
int16_t qeColPrecision(qeHANDLE stmt, int16_t col);
int16_t qeColScale(qeHANDLE stmt, int16_t col);
int16_t qeColDateStart(qeHANDLE stmt, int16_t col);
int16_t qeColDateEnd(qeHANDLE stmt, int16_t col);

// The longest column name the library gives: QE_NAME_CHARS characters, never cut inside one,
// in at most QE_NAME_MAX bytes: the drivers' texts are UTF-8, up to 4 bytes a character
// (buffers: QE_NAME_MAX + 1).
enum : int { QE_NAME_CHARS = 129, QE_NAME_MAX = QE_NAME_CHARS * 4 };

// Ends every statement, then every connection, then frees the environment and the library's
// handle tables and last error; qeLibInit starts afresh. Nothing of the library is destroyed
// by the process's static destructors: a caller that is unloaded calls this at its unload,
// after it has ended its own users of the connections.
void qeLibTerm();
