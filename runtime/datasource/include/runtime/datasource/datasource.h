// The data-source layer of a report document: its connections over the database library, the
// active one with its DBMS profile, the database-name cache, the data-source list, the ODBC
// settings lookups, statements and catalog queries, and the "DB access: " error texts.
// One KvDataSourceState belongs to one document (CKvComposite's m_dataSource).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "outside/qe/qe.h"

namespace ktw::rt {

// A connection's ODBC handles as this header's users see them: opaque. They are the driver
// manager's SQLHENV and SQLHDBC (datasource.cpp checks that the types agree), so that only the
// code in this module that talks ODBC includes <sql.h>, and no dialog does.
using OdbcEnvironment = void*;
using OdbcConnection = void*;

// Platform kinds of ktwsql.ini's platform types.
enum class PlatformKind {
  None,
  NetWareSql,
  Dbase,
  SqlServer,
  Btrieve,
  Oracle,
  Paradox,
  Excel,
  Text,
  Access
};

// How long a connection waits for the server to answer its login, when the DBMS profile does
// not say (ktwsql.ini, key LoginTimeout): a server that has stopped answering fails the connect
// instead of holding the caller for ever.
inline constexpr int kDefaultLoginTimeoutSeconds = 30;

// DBIcolType's answer for a failure of the library (recorded); no column kind.
inline constexpr int kColTypeError = -2;

// Message box types of the runtime message dialog, and its answers.
enum : int { kMsgInformation = 4, kMsgQuestion = 8, kAnswerOk = 1, kAnswerYes = 6, kAnswerNo = 7 };

// True when text equals one of the ":"-separated entries of list, without regard to case.
bool IsInColonList(std::string_view text, std::string_view list);
// False for a value with a ";" (or NUL): drivers that ignore braces would read further
// attributes from it, so such values are never put into connect strings.
bool IsSafeConnectValue(std::string_view value);
// A value for a connect string: as it is when plain, else braced as ODBC requires ("}"
// doubled). (Drivers read plain values as data-source names, so plain values stay unbraced.)
std::string BraceConnectValue(std::string_view value);
// True for a data-source name ODBC allows: not empty, none of []{}(),;?*=!@\ in it.
bool IsValidDataSourceName(std::string_view name);
// The database library is initialised once per process; false when it cannot be.
bool EnsureDatabaseLibrary();
// Closes the database library at unload: its statements and the connections still open in it,
// then its environment. The documents' states must be gone first (their handles ended); a
// later EnsureDatabaseLibrary starts it afresh.
void EndDatabaseLibrary();

// What ktwsql.ini and the driver say about one connection's DBMS.
struct DbmsProfile {
  std::string platformName;  // matched platform, "" when none
  ktw::rt::PlatformKind kind = ktw::rt::PlatformKind::None;
  // Driver answers.
  bool expressionsInOrderBy = false;
  uint32_t maxCharLiteralLen = 0;
  bool supportsOwners = false;
  bool outerJoinsSupported = false;
  int identifierCase = 3;          // SQL_IDENTIFIER_CASE less one
  std::string quoteChar;           // identifier quote character, at most 9 characters
  std::string qualifierSeparator;  // between a catalog (database) and the rest of a name
  // Catalogs in table names (SQL_CATALOG_NAME "Y") and where they stand: SQL_CL_START before
  // the owner and table, SQL_CL_END after them, 0 not at all.
  bool supportsCatalogs = false;
  int catalogLocation = 0;
  // Profile options (defaults as when no section is found).
  bool addWhereFalse = true;
  bool useFileExt = true;
  bool usesDirPrefix = false;
  bool usesDosFile = false;
  bool listSystemTables = true;
  bool jetDbFilter = false;
  bool dbAnsi = true;
  std::string driverId;  // DataSourceDriverID, at most 29 characters
  std::string dbTerm;    // DataSourceDBTerm, at most 29 characters
  bool joinAcrossDir = false;
  bool errorOnMissingQedde = true;
  int outerJoinStyle = 0;  // 0, 1 or 2
  bool alwaysQualifyColList = false, alwaysUseTableAlias = false, alwaysQualifySortList = false,
       alwaysEngineEval = false, qSwitch = false, selectSortFields = false;
  bool supportsMaxRows = true, approx = true, modifySelect = true, likeWithExpression = true,
       passExec = true;
  bool alwaysPreFetch = false;
  std::string procVerb;  // DataSourceProcVerb, at most 20 characters
  int loginTimeout = ktw::rt::kDefaultLoginTimeoutSeconds;  // LoginTimeout, seconds (>= 1)
};

// One open connection.
struct DataSourceConnection {
  std::string name;               // at most 32 characters
  std::string dbmsName;           // at most 31
  std::string dbmsVersion;        // at most 19
  std::string driverName;         // driver file name, at most 19
  std::string connectString;      // as the driver completed it (may hold a password: never shown)
  std::string driverDescription;  // at most 79
  qeHANDLE libConn = 0;
  qeHANDLE stmt = 0;
  ktw::rt::OdbcConnection hdbc = nullptr;
  ktw::rt::OdbcEnvironment henv = nullptr;
  DbmsProfile profile;
  ~DataSourceConnection();
};

// The connections of one document's layer: up to 100 named connections, the active one, the
// walk over them, and the database-name cache beside them.
struct ConnectionTable {
  static constexpr int kSlots = 100;
  struct CacheEntry {
    std::string name, database;
  };
  std::array<std::unique_ptr<DataSourceConnection>, kSlots> slots;
  DataSourceConnection* active = nullptr;
  int count = 0;
  int walk = 0;
  std::array<std::optional<CacheEntry>, kSlots> cache;
};

// The walk over the data-source list and the text of the current record.
struct CatalogCursor {
  qeHANDLE sourcesStmt = 0;
  std::string recordText;  // of DBIgetRecordText
};

// What the layer connects to and as: the current names and the login copies (none when given
// none), and whether the data source speaks ANSI.
struct LoginState {
  std::string currentDataSource, currentDatabase;
  std::optional<std::string> user, password;
  bool ansi = false;
};

}  // namespace ktw::rt

struct KvDataSourceState {
  KvDataSourceState();
  ~KvDataSourceState();
  KvDataSourceState(const KvDataSourceState&) = delete;
  KvDataSourceState& operator=(const KvDataSourceState&) = delete;

  // ---- What the owning document provides -------------------------------------------------
  // Files a database failure as "D" on the handle owning the document (the document link's
  // database error hook).
  std::function<void(const std::string&)> routeError;
  // The runtime message dialog (type kMsgQuestion or kMsgInformation); unset = unattended,
  // which answers No to every question.
  std::function<int(const std::string& text, int type)> showMessage;
  // Resets the table-selection state of the table dialogs (on every change of the active one).
  std::function<void()> resetTableSelection;
  // Called before every connect, so the owner can hand over its current login copies.
  std::function<void(KvDataSourceState&)> refreshLogin;
  // Where ktwsql.ini is: beside the runtime library when it is there, else the bare name
  // (which the profile functions look up in the Windows directory).
  std::string sqlIniPath;
  int libraryRevision = 0;  // Revision of the database library's settings

  // ---- Connections -------------------------------------------------------------------------
  int DBIconnect(const char* name, bool prompt, bool reportErrors);
  int DBIconnectDirectory(const char* directory, const char* newName,
                          ktw::rt::DataSourceConnection** out);
  int DBIdisconnect(const char* name);
  void DBIsetActive(const char* name);
  int DBIuseDataSource(const char* name);
  ktw::rt::DataSourceConnection* DBIfindConnection(const char* name);
  int DBIisConnected(const char* name);
  ktw::rt::DataSourceConnection* DBIactiveConnection() { return connections_.active; }
  int DBIconnectionCount() const { return connections_.count; }
  void DBIrewindConnections() { connections_.walk = 0; }
  ktw::rt::DataSourceConnection* DBInextConnection();
  int DBIgetDatabaseName(const char* name, char* buf, int size, bool keepConnected);
  // The data source's position in the database-name cache, counted from 1; 0 when it has no
  // entry.
  int CachePosition(const std::string& name) const;
  int DBIactiveDatabaseName(char* buf, int size);
  // Drops the active connection: none active, then disconnected.
  void DropDataSource();
  // Connects without asking first, then with the driver's prompt; 1 connected and active,
  // 0 not (nothing active then). A cancelled first try is not repeated.
  int OpenDataSource(const char* name);
  // The data-source dialogs (configured sources without a connection, else the connected
  // ones): 0 connected, else not (2 cancelled). Unset, the result is 2: nothing was picked.
  // With leaveNoneActive, a non-zero result leaves no connection active.
  std::function<int()> dataSourceDialog;
  int PickDataSource(bool leaveNoneActive);

  void SetCurrentDataSource(const char* name);
  int GetCurrentDataSource(char* buf, int size) const;
  int UseCurrentDataSource();
  void SetCurrentDatabase(const char* name);
  const std::string& currentDataSource() const { return login_.currentDataSource; }
  const std::string& currentDatabase() const { return login_.currentDatabase; }
  // Login copies (none when given none). Used for connecting: see DBIconnect.
  void SetLoginUser(const char* user);
  void SetLoginPassword(const char* password);
  bool ansi() const { return login_.ansi; }

  // ---- Data-source list --------------------------------------------------------------------
  int DBIbeginSources();
  const char* DBInextSource();
  int DBIcountSources();

  // ---- ODBC settings lookups and tools -----------------------------------------------------
  int DBIgetDriverDescription(char* buf, int size);
  int DBIconfigureDataSource(const char* name);
  int DBIisCompatible(const char* name);
  int DBIconnectStringNoLogin(char* buf);  // buf holds at least 256 bytes

  // ---- Error texts -------------------------------------------------------------------------
  // With out: "DB access: " and the library's message into *out, nothing recorded. Without:
  // recorded (with "context: " before the message when a context is given).
  void handleDBerr(std::string* out, const char* context);
  void handleODBCerr(std::string* out, ktw::rt::OdbcConnection dbc);
  // Records a text of this layer through routeError, keeping the last one.
  void Record(const std::string& text);
  const std::string& lastMessage() const { return lastMessage_; }

  // ---- DBMS profile ------------------------------------------------------------------------
  int LoadDbmsProfile(ktw::rt::DataSourceConnection& conn);
  bool IsDbasePlatform() const { return Kind() == ktw::rt::PlatformKind::Dbase; }
  bool IsParadoxPlatform() const { return Kind() == ktw::rt::PlatformKind::Paradox; }
  bool IsSqlServerPlatform() const { return Kind() == ktw::rt::PlatformKind::SqlServer; }
  bool IsNetWareSqlPlatform() const { return Kind() == ktw::rt::PlatformKind::NetWareSql; }
  bool IsBtrievePlatform() const { return Kind() == ktw::rt::PlatformKind::Btrieve; }
  bool IsOraclePlatform() const { return Kind() == ktw::rt::PlatformKind::Oracle; }
  bool IsExcelPlatform() const { return Kind() == ktw::rt::PlatformKind::Excel; }
  bool IsAccessPlatform() const { return Kind() == ktw::rt::PlatformKind::Access; }
  bool IsXbaseOrParadoxPlatform() const { return IsDbasePlatform() || IsParadoxPlatform(); }
  uint32_t PlatformFileFilter() const;  // string id of the file-type filter
  std::string PlatformFileExtension() const;
  bool ProfileUsesDirPrefix() const {
    return connections_.active && connections_.active->profile.usesDirPrefix;
  }
  bool ProfileUsesDOSFile() const {
    return connections_.active && connections_.active->profile.usesDosFile;
  }
  bool ProfileAddWhereFalse() const {
    return connections_.active && connections_.active->profile.addWhereFalse;
  }
  bool ProfileUseFileExt() const {
    return connections_.active && connections_.active->profile.useFileExt;
  }
  bool ProfileListSystemTables() const {
    return connections_.active && connections_.active->profile.listSystemTables;
  }
  bool ProfileJetDBFilter() const {
    return connections_.active && connections_.active->profile.jetDbFilter;
  }
  bool DriverSupportsOwners() const {
    return connections_.active && connections_.active->profile.supportsOwners;
  }
  // Catalogs in table names, as the driver reports them; a SQL Server platform always has its
  // databases there.
  bool DriverSupportsCatalogs() const;
  // Databases as catalogs without owners (the MySQL family): the table dialog lists the
  // catalogs as databases and names a table by its database and name.
  bool CatalogsWithoutOwners() const {
    return connections_.active && !IsSqlServerPlatform() && DriverSupportsCatalogs() &&
           !DriverSupportsOwners();
  }
  std::string ProfileSection() const;
  int ProfileDBTerm(char* buf, int size) const;
  int ProfileJoinAcrossDir() const;

  // ---- Statements and catalog queries ------------------------------------------------------
  int DBIexecSQL(const char* text, std::string* errorBuffer);
  void DBIendSQL();
  int DBIfetchNextRecord();
  const char* DBIgetRecordText(int firstColumn, int lastColumn, char separator);
  int DBInumCols();
  int DBIcolType(int column);
  int DBIcolName(int column, char* buf);  // buf: QE_NAME_MAX + 1 bytes
  int32_t DBIcolWidth(int column);
  int DBIcolPrecision(int column);
  int DBIcolScale(int column);
  int DBIcolIsDate(int column);
  int DBIcolIsTime(int column);
  int DBItables(const char* owner);
  // The catalogs (databases) of the active connection as the current statement, the name in
  // column 1: 0 running, 1 failure (recorded).
  int DBIcatalogs();
  int DBIuseDatabase(const char* name);
  int DBIcurrentDatabase(char* buf, int size);
  static const char* DBIdatabaseListSQL();
  std::string DBIquoteChar() const;
  // The table name as the active data source expects it; result may be name's own buffer
  // (then it must hold the name; the result is never longer).
  char* DBInormaliseName(const char* name, char* result);
  // A table name quoted for a statement. The name is split into catalog, owner and table as
  // the driver names tables (its catalog separator and location, owners or none); each part is
  // quoted on its own with the active quote character (embedded quotes doubled), and a part
  // that arrives quoted is kept as given once its quotes are found balanced. A name with a path
  // is one part. nullopt refuses the name: unbalanced quotes, an empty part, more parts than
  // the driver has, a NUL; without a quote character, anything but a plain name.
  //   MariaDB (`, catalogs, no owners): other.t => `other`.`t`; `a.b`.t => `a.b`.`t`
  //   SQLite (", owners): main.orders => "main"."orders"; we"ird => "we""ird"
  std::optional<std::string> QuoteIdentifier(std::string_view name) const;
  // The table name a dialog hands back for a table of database on a catalog driver: the
  // catalog and the table joined by the driver's separator, on the side the driver names it.
  std::string QualifyWithCatalog(const std::string& database, const std::string& table) const;
  // The database and the table a name of a catalog driver gives (quotes taken off); false
  // when it is not such a name (then nothing is set). "other.`a.b`" => "other", "a.b".
  bool SplitCatalogName(std::string_view name, std::string* database, std::string* table) const;

 private:
  ktw::rt::PlatformKind Kind() const {
    return connections_.active ? connections_.active->profile.kind : ktw::rt::PlatformKind::None;
  }
  int EnterConnection(std::unique_ptr<ktw::rt::DataSourceConnection> conn);
  void GiveUp(std::unique_ptr<ktw::rt::DataSourceConnection>& conn);
  std::string ConnectStringFor(const std::string& dsn) const;
  // The login timeout for connecting to data source dsn, before anything is known of its DBMS:
  // LoginTimeout of the first platform whose DataSourceDriver list names the data source's
  // driver file, else the default.
  int LoginTimeoutFor(const std::string& dsn) const;
  std::string OdbcIniValue(const std::string& section, const char* key, int max) const;
  bool CacheAdd(const std::string& name, const std::string& database);
  bool NeedActive(const char* operation);

  ktw::rt::ConnectionTable::CacheEntry* CacheFind(const std::string& name);
  // The driver library file behind a data source, from odbc.ini and odbcinst.ini.
  std::string DriverFileOf(const std::string& dsn) const;

  ktw::rt::ConnectionTable connections_;
  ktw::rt::CatalogCursor cursor_;
  ktw::rt::LoginState login_;
  std::string lastMessage_;
};
