// The real ODBC calls behind OdbcApi, and the switch that lets tests put a fake in front.
#include "outside/qe/odbc_api.h"

#include <odbcinst.h>

#include <cstdlib>
#include <new>

// unixODBC's own answer to where its system files are (its extension header cannot be included
// beside odbcinst.h).
extern "C" {
// Declared by hand with C linkage, so the name matches the symbol that the unixODBC installer
// library exports.
char* odbcinst_system_file_path(char* buffer);
}

namespace ktw::qe {

namespace {
// The real calls, in storage of their own that no static destructor ends: connections are
// still closed through them while a library that uses this one is unloaded.
OdbcApi& Real() {
  // A plain byte array and a pointer have no destructors to run at exit, so the object built here
  // stays usable to the end. The static pointer makes the construction happen once, on the first
  // call.
  alignas(OdbcApi) static unsigned char storage[sizeof(OdbcApi)];
  static OdbcApi* const real = new (storage) OdbcApi;
  return *real;
}
// Not owned. Whoever installs a fake must keep it alive until SetOdbcApi is called again, since
// Odbc() looks here on each call.
OdbcApi* g_current = nullptr;
// ODBC declares its input strings as non-const unsigned characters, so the const is cast away only
// to fit the signature. A null pointer passes through as null.
SQLCHAR* U(const char* s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s)); }
SQLCHAR* U(char* s) { return reinterpret_cast<SQLCHAR*>(s); }
}  // namespace

// Looked up per call rather than once, so handles opened under one interface are freed through
// whichever is installed at that moment.
OdbcApi& Odbc() { return g_current ? *g_current : Real(); }
void SetOdbcApi(OdbcApi* api) { g_current = api; }

SQLRETURN OdbcApi::AllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* out) {
  return SQLAllocHandle(type, input, out);
}
SQLRETURN OdbcApi::FreeHandle(SQLSMALLINT type, SQLHANDLE h) { return SQLFreeHandle(type, h); }
SQLRETURN OdbcApi::SetEnvAttr(SQLHENV env, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER len) {
  return SQLSetEnvAttr(env, attr, value, len);
}
SQLRETURN OdbcApi::DriverConnect(SQLHDBC dbc, SQLHWND window, const char* in, char* out,
                                 SQLSMALLINT outMax, SQLSMALLINT* outLen, SQLUSMALLINT completion) {
  // SQL_NTS tells the driver manager to find the length of the input by its NUL, so the string
  // must be terminated.
  return SQLDriverConnect(dbc, window, U(in), SQL_NTS, U(out), outMax, outLen, completion);
}
SQLRETURN OdbcApi::Disconnect(SQLHDBC dbc) { return SQLDisconnect(dbc); }
SQLRETURN OdbcApi::GetInfo(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT max,
                           SQLSMALLINT* len) {
  return SQLGetInfo(dbc, type, value, max, len);
}
SQLRETURN OdbcApi::SetConnectAttr(SQLHDBC dbc, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER len) {
  return SQLSetConnectAttr(dbc, attr, value, len);
}
SQLRETURN OdbcApi::GetDiagRec(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT rec, char* state,
                              SQLINTEGER* native, char* msg, SQLSMALLINT msgMax,
                              SQLSMALLINT* msgLen) {
  // The state buffer needs 6 bytes, five characters and a NUL, because this call is given no size
  // for it.
  return SQLGetDiagRec(type, h, rec, U(state), native, U(msg), msgMax, msgLen);
}
SQLRETURN OdbcApi::ExecDirect(SQLHSTMT stmt, const char* text) {
  return SQLExecDirect(stmt, U(text), SQL_NTS);
}
SQLRETURN OdbcApi::NumResultCols(SQLHSTMT stmt, SQLSMALLINT* count) {
  return SQLNumResultCols(stmt, count);
}
SQLRETURN OdbcApi::DescribeCol(SQLHSTMT stmt, SQLUSMALLINT col, char* name, SQLSMALLINT nameMax,
                               SQLSMALLINT* nameLen, SQLSMALLINT* type, SQLULEN* size,
                               SQLSMALLINT* digits, SQLSMALLINT* nullable) {
  return SQLDescribeCol(stmt, col, U(name), nameMax, nameLen, type, size, digits, nullable);
}
SQLRETURN OdbcApi::ColAttribute(SQLHSTMT stmt, SQLUSMALLINT col, SQLUSMALLINT field, char* text,
                                SQLSMALLINT textMax, SQLSMALLINT* textLen, SQLLEN* number) {
  // Character attributes arrive in text, with their full length in textLen even when the text was
  // cut; numeric ones arrive in number.
  return SQLColAttribute(stmt, col, field, text, textMax, textLen, number);
}
SQLRETURN OdbcApi::Fetch(SQLHSTMT stmt) { return SQLFetch(stmt); }
SQLRETURN OdbcApi::GetData(SQLHSTMT stmt, SQLUSMALLINT col, SQLSMALLINT ctype, SQLPOINTER value,
                           SQLLEN max, SQLLEN* ind) {
  return SQLGetData(stmt, col, ctype, value, max, ind);
}
SQLRETURN OdbcApi::Tables(SQLHSTMT stmt, const char* catalog, const char* schema, const char* table,
                          const char* types) {
  // A null pattern goes out with length 0 and means no restriction. An empty string goes out as
  // SQL_NTS and stays an empty pattern, a difference that the catalog list relies on.
  auto len = [](const char* s) -> SQLSMALLINT { return s ? SQL_NTS : 0; };
  return SQLTables(stmt, U(catalog), len(catalog), U(schema), len(schema), U(table), len(table),
                   U(types), len(types));
}
SQLRETURN OdbcApi::DataSources(SQLHENV env, SQLUSMALLINT direction, char* name, SQLSMALLINT nameMax,
                               SQLSMALLINT* nameLen, char* desc, SQLSMALLINT descMax,
                               SQLSMALLINT* descLen) {
  return SQLDataSources(env, direction, U(name), nameMax, nameLen, U(desc), descMax, descLen);
}
int OdbcApi::GetPrivateProfileString(const char* section, const char* key, const char* def,
                                     char* out, int size, const char* file) {
  return SQLGetPrivateProfileString(section, key, def, out, size, file);
}
bool OdbcApi::WritePrivateProfileString(const char* section, const char* key, const char* value,
                                        const char* file) {
  // The installer functions answer with an integer truth value, which becomes a bool here.
  return SQLWritePrivateProfileString(section, key, value, file);
}
bool OdbcApi::ConfigDataSource(SQLHWND window, unsigned short request, const char* driver,
                               const char* attributes) {
  return SQLConfigDataSource(window, request, driver, attributes);
}

OdbcIniFiles OdbcIniLocations() {
  // The function may answer with a buffer of its own rather than the one given.
  char buf[4096] = {};
  OdbcIniFiles files;
  // The path is copied into the string at once, so nothing points into buf after the return. A
  // null answer leaves systemDir empty. An ODBCINI set to an empty value counts as unset below,
  // and without HOME as well userFile stays empty.
  if (const char* p = odbcinst_system_file_path(buf)) files.systemDir = p;
  // unixODBC's rule for the user's file: $ODBCINI, else ~/.odbc.ini.
  if (const char* ini = std::getenv("ODBCINI"); ini && *ini)
    files.userFile = ini;
  else if (const char* home = std::getenv("HOME"))
    files.userFile = std::string(home) + "/.odbc.ini";
  return files;
}

}  // namespace ktw::qe
