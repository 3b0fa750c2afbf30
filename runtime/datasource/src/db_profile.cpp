// DBMS profiles: what the driver says of itself, the ktwsql.ini platform that fits it, and the
// platform's options, loaded once for every new connection; and the queries on the active one.
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "outside/qe/odbc_api.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "runtime/datasource/datasource.h"

using namespace ktw::rt;

using ktw::qe::Odbc;

namespace {

// The size counts the terminator, so size 20 keeps at most 19 characters of a driver name. A
// driver that cuts a long answer reports success with information, which SQL_SUCCEEDED accepts, so
// the shortened text is kept. A null handle and a failed call both give "", which callers can't
// tell from an empty answer.
std::string InfoText(SQLHDBC dbc, SQLUSMALLINT type, size_t size) {
  std::string buf(size, '\0');
  SQLSMALLINT len = 0;
  if (!dbc ||
      !SQL_SUCCEEDED(Odbc().GetInfo(dbc, type, buf.data(), static_cast<SQLSMALLINT>(size), &len)))
    return "";
  // Forcing the last byte to zero bounds the text even when the driver filled the whole buffer
  // without a terminator. The reported length is not used, because after a cut it can be larger
  // than the buffer.
  buf[size - 1] = '\0';
  buf.resize(strnlen(buf.data(), size));
  return buf;
}

// T must have the width ODBC defines for the info type, since the driver writes through the
// pointer by that type: SQLUINTEGER for the literal length, SQLUSMALLINT for the others read here.
// A mismatch would overrun value or leave part of it unset.
template <class T>
T InfoNumber(SQLHDBC dbc, SQLUSMALLINT type, T fallback) {
  T value = 0;
  SQLSMALLINT len = 0;
  if (!dbc || !SQL_SUCCEEDED(Odbc().GetInfo(dbc, type, &value, sizeof value, &len)))
    return fallback;
  return value;
}

// Two bytes hold the one-letter answer and its terminator. "N", an empty answer and a failed call
// all read as false.
bool InfoYes(SQLHDBC dbc, SQLUSMALLINT type) {
  std::string v = InfoText(dbc, type, 2);
  return v == "Y" || v == "y";
}

// A text cut at its first blank (a driver answering with a blank has no such character).
std::string UpToBlank(std::string s) {
  // ODBC drivers answer a single blank for the quote character when they cannot quote, so " "
  // becomes "" here and an empty quoteChar then means that there is no quoting.
  size_t p = s.find(' ');
  if (p != std::string::npos) s.resize(p);
  return s;
}

// The argument is the value of a [Platforms] entry, not the platform's section name. The whole
// text must match, apart from ASCII case; an empty or unknown type gives None.
PlatformKind KindOf(std::string_view type) {
  static const std::pair<const char*, PlatformKind> kinds[] = {
      {"NetWare SQL", PlatformKind::NetWareSql},
      {"dBASE", PlatformKind::Dbase},
      {"SQL Server", PlatformKind::SqlServer},
      {"Btrieve", PlatformKind::Btrieve},
      {"Oracle", PlatformKind::Oracle},
      {"Paradox", PlatformKind::Paradox},
      {"Excel", PlatformKind::Excel},
      {"Text", PlatformKind::Text},
      {"Access", PlatformKind::Access},
  };
  for (auto& [name, kind] : kinds)
    if (ktw::platform::EqualsNoCaseAscii(type, name)) return kind;
  return PlatformKind::None;
}

// Holds only the file name and looks up each key when asked. Text keeps a missing key (nullopt)
// apart from an empty value, which platform matching relies on; TextOr merges the two.
class IniReader {
 public:
  explicit IniReader(const std::string& file) : file_(file) {}
  std::optional<std::string> Text(const std::string& section, const char* key, size_t max) const {
    auto v = ktw::platform::ReadProfileString(file_, section, key);
    if (v && v->size() > max) v->resize(max);
    return v;
  }
  std::string TextOr(const std::string& section, const char* key, size_t max) const {
    return Text(section, key, max).value_or("");
  }
  // Number keys count as set when not 0.
  bool Flag(const std::string& section, const char* key, bool def) const {
    return ktw::platform::GetPrivateProfileInt(section.c_str(), key, def ? 1 : 0, file_.c_str()) !=
           0;
  }
  int Number(const std::string& section, const char* key, int def) const {
    return ktw::platform::GetPrivateProfileInt(section.c_str(), key, def, file_.c_str());
  }

 private:
  std::string file_;
};

// LoginTimeout of a profile section; a value below one second (which ODBC would take as no
// limit at all) counts as not given.
int LoginTimeoutOf(const IniReader& ini, const std::string& section) {
  int seconds = ini.Number(section, "LoginTimeout", kDefaultLoginTimeoutSeconds);
  return seconds >= 1 ? seconds : kDefaultLoginTimeoutSeconds;
}

}  // namespace

// Works from the data source name alone, with no connection to ask for its DBMS name or version.
// It therefore matches on DataSourceDriver only, and a platform without that list is passed over
// even if LoadDbmsProfile would later choose it by DBMS name.
int KvDataSourceState::LoginTimeoutFor(const std::string& dsn) const {
  std::string driver = DriverFileOf(dsn);
  if (driver.empty()) return kDefaultLoginTimeoutSeconds;
  IniReader ini(sqlIniPath);
  for (const std::string& raw : ktw::platform::ProfileKeyNames(sqlIniPath, "Platforms")) {
    std::string name = raw.substr(0, 31);
    auto drivers = ini.Text(name, "DataSourceDriver", 127);
    if (drivers && IsInColonList(driver, *drivers)) return LoginTimeoutOf(ini, name);
  }
  return kDefaultLoginTimeoutSeconds;
}

// Returns 0 when the profile is loaded and 1 when a text-file source lacks its attribute; in that
// case driverDescription has not been set. The driver's answers must come first, as the names read
// from it select the ini section.
int KvDataSourceState::LoadDbmsProfile(DataSourceConnection& conn) {
  SQLHDBC dbc = conn.hdbc;
  DbmsProfile& p = conn.profile;
  // Clears what an earlier load left, so that anything not set below holds the defaults of
  // DbmsProfile.
  p = DbmsProfile();
  conn.dbmsName = InfoText(dbc, SQL_DBMS_NAME, 32);
  conn.dbmsVersion = InfoText(dbc, SQL_DBMS_VER, 20);
  conn.driverName = InfoText(dbc, SQL_DRIVER_NAME, 20);
  p.expressionsInOrderBy = InfoYes(dbc, SQL_EXPRESSIONS_IN_ORDERBY);
  p.maxCharLiteralLen = InfoNumber<SQLUINTEGER>(dbc, SQL_MAX_CHAR_LITERAL_LEN, 0);
  p.supportsOwners = InfoNumber<SQLUSMALLINT>(dbc, SQL_MAX_OWNER_NAME_LEN, 0) != 0;
  p.outerJoinsSupported = InfoYes(dbc, SQL_OUTER_JOINS);
  SQLUSMALLINT idCase = InfoNumber<SQLUSMALLINT>(dbc, SQL_IDENTIFIER_CASE, 4);
  // ODBC numbers the identifier cases 1 to 4 and the profile stores them as 0 to 3. An answer of 1
  // is stored as 0, while 0 or 7 is first taken as 4 (mixed case) and stored as 3.
  if (idCase < 1 || idCase > 4) idCase = 4;
  p.identifierCase = idCase - 1;
  p.quoteChar = UpToBlank(InfoText(dbc, SQL_IDENTIFIER_QUOTE_CHAR, 10));
  p.qualifierSeparator = UpToBlank(InfoText(dbc, SQL_QUALIFIER_NAME_SEPARATOR, 10));
  p.supportsCatalogs = InfoYes(dbc, SQL_CATALOG_NAME);
  p.catalogLocation = InfoNumber<SQLUSMALLINT>(dbc, SQL_CATALOG_LOCATION, 0);

  IniReader ini(sqlIniPath);
  // Platforms are tried in file order; a missing file gives no platform and every default.
  for (const std::string& raw : ktw::platform::ProfileKeyNames(sqlIniPath, "Platforms")) {
    std::string name = raw.substr(0, 31);
    std::string type = ini.TextOr("Platforms", name.c_str(), 79);
    auto dbms = ini.Text(name, "DataSourceDBMS", 127);
    auto version = ini.Text(name, "DataSourceDBMSVersion", 127);
    auto driver = ini.Text(name, "DataSourceDriver", 127);
    // An empty list counts as no list.
    for (auto* list : {&dbms, &version, &driver})
      if (*list && (*list)->empty()) list->reset();
    // A version list alone does not select a platform: without DBMS names or drivers the name
    // comparison decides and the version list is ignored. Otherwise each list given must contain
    // the connection's value, so a matching driver with an unlisted version does not fit.
    bool fits;
    if (!dbms && !driver) {
      // A platform that lists neither DBMS names nor drivers fits only the DBMS of its name
      // (read literally, absent lists would let it fit every connection).
      fits = ktw::platform::EqualsNoCaseAscii(name, conn.dbmsName);
    } else {
      fits = (!driver || IsInColonList(conn.driverName, *driver)) &&
             (!dbms || IsInColonList(conn.dbmsName, *dbms)) &&
             (!version || IsInColonList(conn.dbmsVersion, *version));
    }
    // The first fit ends the search, so in the ini file a narrow platform has to stand before a
    // broader one that would also fit.
    if (fits) {
      p.platformName = name;
      p.kind = KindOf(type);
      break;
    }
  }

  // A DBMS can have an options section under its own name without being listed in [Platforms]; its
  // options are then read, but platformName stays empty and kind is not set. ProfileSection
  // repeats this choice and must stay in step with it.
  std::string section = p.platformName.empty() ? conn.dbmsName : p.platformName;
  if (!section.empty()) {
    p.addWhereFalse = ini.Flag(section, "AddWhereFalse", true);
    p.useFileExt = ini.Flag(section, "UseFileExt", true);
    p.usesDirPrefix = ini.Flag(section, "DataSourceUsesDirPrefix", false);
    p.usesDosFile = ini.Flag(section, "DataSourceUsesDOSFile", false);
    p.listSystemTables = ini.Flag(section, "ListSystemTables", true);
    p.jetDbFilter = ini.Flag(section, "JetDBFilter", false);
    p.dbAnsi = ini.Flag(section, "DBAnsi", true);
    p.driverId = ini.TextOr(section, "DataSourceDriverID", 29);
    p.dbTerm = ini.TextOr(section, "DataSourceDBTerm", 29);
    p.joinAcrossDir = ini.Flag(section, "JoinAcrossDir", false);
    p.errorOnMissingQedde = ini.Flag(section, "ErrorOnMissingQEDDE", true);
    int style = ini.Number(section, "DataSourceOuterJoinStyle", 0);
    // Only styles 0, 1 and 2 are accepted; a 3 or a -1 in the file becomes 0.
    p.outerJoinStyle = (style >= 0 && style <= 2) ? style : 0;
    p.alwaysQualifyColList = ini.Flag(section, "AlwaysQualifyColList", false);
    p.alwaysUseTableAlias = ini.Flag(section, "AlwaysUseTableAlias", false);
    p.alwaysQualifySortList = ini.Flag(section, "AlwaysQualifySortList", false);
    p.alwaysEngineEval = ini.Flag(section, "AlwaysEngineEval", false);
    p.qSwitch = ini.Flag(section, "QSwitch", false);
    p.selectSortFields = ini.Flag(section, "SelectSortFields", false);
    p.supportsMaxRows = ini.Flag(section, "DataSourceSupportsMaxRows", true);
    p.approx = ini.Flag(section, "DataSourceApprox", true);
    p.modifySelect = ini.Flag(section, "DataSourceModifySelect", true);
    p.likeWithExpression = ini.Flag(section, "DataSourceLikeWithExpression", true);
    p.passExec = ini.Flag(section, "PassExec", true);
    p.alwaysPreFetch = ini.Flag(section, "AlwaysPreFetch", false);
    p.procVerb = ini.TextOr(section, "DataSourceProcVerb", 20);
    p.loginTimeout = LoginTimeoutOf(ini, section);
  }

  // Text-file data sources need the library's data-dictionary attribute.
  bool simba = ktw::platform::EqualsNoCaseAscii(conn.driverName, "SIMBA.DLL");
  // Has to follow the option loading, because ErrorOnMissingQEDDE=0 in the chosen section switches
  // this check off.
  if (p.errorOnMissingQedde &&
      (simba || ktw::platform::EqualsNoCaseAscii(conn.driverName, "ODBCJT16.DLL") ||
       ktw::platform::EqualsNoCaseAscii(conn.driverName, "ODBCJT32.DLL"))) {
    // The drivers record the file type differently: FileType with "text" for one, FIL with "text;"
    // (semicolon included) for the others.
    std::string fileType = OdbcIniValue(conn.name, simba ? "FileType" : "FIL", 19);
    if (ktw::platform::EqualsNoCaseAscii(fileType, simba ? "text" : "text;")) {
      std::string ext = OdbcIniValue(conn.name, "QEDATADICTEXTENSIONS", 19);
      // A missing or non-numeric value converts to 0 and so counts as not set.
      if (std::atoi(ext.c_str()) != 1) {
        // With no message handler the answer is No, so nothing is written without consent and the
        // load still ends with 1.
        int answer = showMessage ? showMessage(
                                       "This data source's section of the Windows Registry should "
                                       "include a string value named QEDATADICTEXTENSIONS with "
                                       "data '1'.\n\nAdd Registry string?",
                                       kMsgQuestion)
                                 : kAnswerNo;
        if (answer == kAnswerYes) {
          Odbc().WritePrivateProfileString(conn.name.c_str(), "QEDATADICTEXTENSIONS", "1",
                                           "odbc.ini");
          if (showMessage)
            showMessage("You can now connect by reselecting this data source", kMsgInformation);
        }
        // Reached after Yes as well: this connection was opened without the attribute, so the
        // source has to be selected again.
        return 1;
      }
    }
  }

  conn.driverDescription = OdbcIniValue("ODBC Data Sources", conn.name.c_str(), 79);
  if (conn.driverDescription.empty())
    conn.driverDescription = OdbcIniValue(conn.name, "Driver", 79);
  return 0;
}

// Selects by platform kind, with 294 for kinds that have no case of their own, such as Oracle,
// Text or None. PlatformFileExtension covers the same five kinds, so a new file-based kind belongs
// in both.
uint32_t KvDataSourceState::PlatformFileFilter() const {
  switch (Kind()) {
    case PlatformKind::Paradox:
      return 1135;
    case PlatformKind::Dbase:
      return 206;
    case PlatformKind::Btrieve:
      return 291;
    case PlatformKind::Excel:
      return 293;
    case PlatformKind::Access:
      return 292;
    default:
      return 294;
  }
}

// The extension carries no dot. An empty result means the kind has none listed here.
std::string KvDataSourceState::PlatformFileExtension() const {
  switch (Kind()) {
    case PlatformKind::Paradox:
      return "DB";
    case PlatformKind::Dbase:
      return "DBF";
    case PlatformKind::Btrieve:
      return "DDF";
    case PlatformKind::Excel:
      return "XLS";
    case PlatformKind::Access:
      return "MDB";
    default:
      return "";
  }
}

std::string KvDataSourceState::ProfileSection() const {
  if (!connections_.active) return "";
  return connections_.active->profile.platformName.empty()
             ? connections_.active->dbmsName
             : connections_.active->profile.platformName;
}

// Looks the term up in the ini file again instead of using the loaded dbTerm. The result is the
// length that fits: a 12-character term with size 10 gives 9. A null buffer or a size below 1
// gives 0 and nothing is written.
int KvDataSourceState::ProfileDBTerm(char* buf, int size) const {
  if (!buf || size <= 0) return 0;
  std::string section = ProfileSection();
  std::string term =
      section.empty() ? "" : IniReader(sqlIniPath).TextOr(section, "DataSourceDBTerm", 29);
  ktw::platform::CopyToBuffer(term, buf, ktw::platform::BufferRoom(size));
  return static_cast<int>(std::min(term.size(), static_cast<size_t>(size) - 1));
}

// Gives 0 alike for no active connection, no section name, a missing key and a key set to 0.
int KvDataSourceState::ProfileJoinAcrossDir() const {
  std::string section = ProfileSection();
  return section.empty() ? 0 : IniReader(sqlIniPath).Flag(section, "JoinAcrossDir", false);
}
