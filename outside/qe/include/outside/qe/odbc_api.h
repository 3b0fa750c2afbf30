// The ODBC calls that the database library and the data-source layer make, behind one
// interface, so that tests can fake the few driver answers no real driver here gives (a login
// prompt cancelled by the user, the driver file names of Windows file-based drivers).
#pragma once
#include <sql.h>
#include <sqlext.h>

#include <string>

namespace ktw::qe {

// Every member forwards to the unixODBC function of the same name by default. A fake derives
// from this class and overrides only what it changes, so the rest still reaches a real driver.
class OdbcApi {
 public:
  virtual ~OdbcApi() = default;

  virtual SQLRETURN AllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* out);
  virtual SQLRETURN FreeHandle(SQLSMALLINT type, SQLHANDLE h);
  virtual SQLRETURN SetEnvAttr(SQLHENV env, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER len);
  virtual SQLRETURN DriverConnect(SQLHDBC dbc, SQLHWND window, const char* in, char* out,
                                  SQLSMALLINT outMax, SQLSMALLINT* outLen, SQLUSMALLINT completion);
  virtual SQLRETURN Disconnect(SQLHDBC dbc);
  virtual SQLRETURN GetInfo(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT max,
                            SQLSMALLINT* len);
  virtual SQLRETURN SetConnectAttr(SQLHDBC dbc, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER len);
  // The first diagnostic record of a handle: state (6 characters + NUL), native code, message.
  virtual SQLRETURN GetDiagRec(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT rec, char* state,
                               SQLINTEGER* native, char* msg, SQLSMALLINT msgMax,
                               SQLSMALLINT* msgLen);
  virtual SQLRETURN ExecDirect(SQLHSTMT stmt, const char* text);
  virtual SQLRETURN NumResultCols(SQLHSTMT stmt, SQLSMALLINT* count);
  virtual SQLRETURN DescribeCol(SQLHSTMT stmt, SQLUSMALLINT col, char* name, SQLSMALLINT nameMax,
                                SQLSMALLINT* nameLen, SQLSMALLINT* type, SQLULEN* size,
                                SQLSMALLINT* digits, SQLSMALLINT* nullable);
  virtual SQLRETURN ColAttribute(SQLHSTMT stmt, SQLUSMALLINT col, SQLUSMALLINT field, char* text,
                                 SQLSMALLINT textMax, SQLSMALLINT* textLen, SQLLEN* number);
  virtual SQLRETURN Fetch(SQLHSTMT stmt);
  virtual SQLRETURN GetData(SQLHSTMT stmt, SQLUSMALLINT col, SQLSMALLINT ctype, SQLPOINTER value,
                            SQLLEN max, SQLLEN* ind);
  virtual SQLRETURN Tables(SQLHSTMT stmt, const char* catalog, const char* schema,
                           const char* table, const char* types);
  virtual SQLRETURN DataSources(SQLHENV env, SQLUSMALLINT direction, char* name,
                                SQLSMALLINT nameMax, SQLSMALLINT* nameLen, char* desc,
                                SQLSMALLINT descMax, SQLSMALLINT* descLen);

  // Installer functions over odbc.ini and odbcinst.ini; unixODBC finds the files
  // (ODBCSYSINI, ODBCINI or its built-in places).
  virtual int GetPrivateProfileString(const char* section, const char* key, const char* def,
                                      char* out, int size, const char* file);
  virtual bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                                         const char* file);
  virtual bool ConfigDataSource(SQLHWND window, unsigned short request, const char* driver,
                                const char* attributes);
};

// The interface in use: a fake installed by SetOdbcApi, else the real one.
OdbcApi& Odbc();
// Installs a fake (null restores the real calls). The caller keeps ownership.
void SetOdbcApi(OdbcApi* api);

// The owner of one ODBC handle of one kind: freed through Odbc() when the owner goes, so a
// failure path cannot leave it behind. Converts to the raw handle for the calls; out() gives
// the slot an allocation fills (freeing what was there).
template <SQLSMALLINT Kind>
class OdbcHandle {
 public:
  OdbcHandle() = default;
  explicit OdbcHandle(SQLHANDLE h) : h_(h) {}
  ~OdbcHandle() { reset(); }
  OdbcHandle(OdbcHandle&& o) noexcept : h_(o.release()) {}
  OdbcHandle& operator=(OdbcHandle&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  OdbcHandle(const OdbcHandle&) = delete;
  OdbcHandle& operator=(const OdbcHandle&) = delete;

  operator SQLHANDLE() const { return h_; }
  SQLHANDLE get() const { return h_; }
  SQLHANDLE* out() {
    reset();
    return &h_;
  }
  // Hands the handle to another owner.
  SQLHANDLE release() {
    SQLHANDLE h = h_;
    h_ = nullptr;
    return h;
  }
  void reset(SQLHANDLE h = nullptr) {
    if (h_) Odbc().FreeHandle(Kind, h_);
    h_ = h;
  }

 private:
  SQLHANDLE h_ = nullptr;
};
using OdbcEnvHandle = OdbcHandle<SQL_HANDLE_ENV>;
using OdbcDbcHandle = OdbcHandle<SQL_HANDLE_DBC>;
using OdbcStmtHandle = OdbcHandle<SQL_HANDLE_STMT>;

// Where unixODBC keeps the system-wide driver and data-source files and the user's data-source
// file, as unixODBC itself reports them.
struct OdbcIniFiles {
  std::string systemDir;  // directory of odbcinst.ini and the system odbc.ini
  std::string userFile;   // the user's odbc.ini
};
OdbcIniFiles OdbcIniLocations();

}  // namespace ktw::qe
