// Statements, fetches, record texts, column kinds, table lists and database switches on the
// active connection's single current statement, and the table names that statements carry.
//
// Divisions, in order:
//   statements and fetches     DBIexecSQL, DBIendSQL, DBIfetchNextRecord, DBIgetRecordText
//   column descriptions        DBInumCols, DBIcolType, DBIcolName, widths, date parts
//   catalog queries            DBItables, DBIcatalogs, DBIuseDatabase, DBIcurrentDatabase
//   table names                DBInormaliseName, QuoteIdentifier (split by the driver's naming,
//                              each part quoted), SplitCatalogName, QualifyWithCatalog
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/text.h"
#include "runtime/datasource/datasource.h"

using namespace ktw::rt;

bool KvDataSourceState::NeedActive(const char* operation) {
  if (connections_.active) return true;
  Record(std::string("Program error: ") + operation + ": no active Data Source");
  return false;
}

int KvDataSourceState::DBIexecSQL(const char* text, std::string* errorBuffer) {
  if (!connections_.active) {
    std::string msg = "Program error: DBIexecSQL: no active Data Source";
    if (errorBuffer)
      *errorBuffer = msg;
    else
      Record(msg);
    return 1;
  }
  DBIendSQL();
  if (qeSetSQL(connections_.active->libConn, text ? text : "") != QE_OK) {
    handleDBerr(errorBuffer, nullptr);
    return 1;
  }
  connections_.active->stmt = qeExecSQL(connections_.active->libConn, "");
  if (qeErr() != QE_OK || !connections_.active->stmt) {
    handleDBerr(errorBuffer, nullptr);
    if (connections_.active->stmt) qeEndSQL(connections_.active->stmt);
    connections_.active->stmt = 0;
    return 1;
  }
  return 0;
}

void KvDataSourceState::DBIendSQL() {
  if (connections_.active && connections_.active->stmt) {
    qeEndSQL(connections_.active->stmt);
    connections_.active->stmt = 0;
  }
}

int KvDataSourceState::DBIfetchNextRecord() {
  if (!NeedActive("DBIfetchNextRecord")) return -1;
  if (qeFetchNext(connections_.active->stmt) == QE_OK) return 0;
  switch (qeRETURN code = qeErr()) {
    case QE_END_OF_DATA:
    case 2:
      return 1;
    case -1:
    case -2:
    case QE_ROW_WITH_INFO:
      return 0;
    default:
      (void)code;
      handleDBerr(nullptr, nullptr);
      return -1;
  }
}

const char* KvDataSourceState::DBIgetRecordText(int firstColumn, int lastColumn, char separator) {
  if (!NeedActive("DBIgetRecordText")) return nullptr;
  if (lastColumn < 0) lastColumn = qeNumCols(connections_.active->stmt);
  char sep[2] = {separator, '\0'};
  const char* text = qeValMultiChar(connections_.active->stmt, static_cast<int16_t>(firstColumn),
                                    static_cast<int16_t>(lastColumn), "", "", sep);
  // The library puts the separator before every value; the first one goes.
  if (separator && text[0] == separator) ++text;
  return text;
}

int KvDataSourceState::DBInumCols() {
  if (!NeedActive("DBInumCols")) return 0;
  int n = qeNumCols(connections_.active->stmt);
  if (qeErr() != QE_OK) {
    handleDBerr(nullptr, nullptr);
    return 0;
  }
  return n;
}

int KvDataSourceState::DBIcolType(int column) {
  if (!NeedActive("DBIcolType")) return kColTypeError;
  qeHANDLE s = connections_.active->stmt;
  int16_t col = static_cast<int16_t>(column);
  int k = qeColType(s, col);
  // An error is reported as one, never as a kind a caller could take for a column.
  if (qeErr() != QE_OK) {
    handleDBerr(nullptr, nullptr);
    return kColTypeError;
  }
  if (k < 1 || k > 8) return -1;
  int d = qeColDBType(s, col);
  if (qeErr() != QE_OK) {
    handleDBerr(nullptr, nullptr);
    return kColTypeError;
  }
  switch (k) {
    case QE_CHAR:
    case QE_VARCHAR:
      if (d == QE_DB_LONGVARCHAR || d == QE_DB_WLONGVARCHAR || d == QE_DB_CLOB) return -1;
      if (IsSqlServerPlatform() && d == QE_DB_GUID) return -1;
      return k;
    case QE_DECIMAL:
      if (d == QE_DB_MONEY) return 10;
      if (IsSqlServerPlatform() && libraryRevision == 1 && d == QE_DB_SMALLMONEY) return 10;
      return 3;
    case QE_SMALLINT:
      if (d == QE_DB_BIT) return 9;
      if (IsNetWareSqlPlatform() && libraryRevision == 1 && d == QE_DB_LOGICAL) return 9;
      return 5;
    default:
      return k;
  }
}

int KvDataSourceState::DBIcolName(int column, char* buf) {
  if (!buf) return -1;
  buf[0] = '\0';
  if (!NeedActive("DBIcolName")) return -1;
  int16_t col = static_cast<int16_t>(column);
  if (qeColAliasBuf(connections_.active->stmt, buf, col) != QE_OK && qeErr() != QE_OK) {
    handleDBerr(nullptr, nullptr);
    return -1;
  }
  if (!buf[0] && qeColNameBuf(connections_.active->stmt, buf, col) != QE_OK && qeErr() != QE_OK) {
    handleDBerr(nullptr, nullptr);
    return -1;
  }
  return 0;
}

namespace {
template <class F>
auto ColumnNumber(KvDataSourceState& ds, const char* op, F f) -> decltype(f()) {
  (void)op;
  auto v = f();
  if (qeErr() != QE_OK) {
    ds.handleDBerr(nullptr, nullptr);
    return 0;
  }
  return v;
}
}  // namespace

int32_t KvDataSourceState::DBIcolWidth(int column) {
  if (!NeedActive("DBIcolWidth")) return 0;
  return ColumnNumber(*this, "width", [&] {
    return qeColWidth(connections_.active->stmt, static_cast<int16_t>(column));
  });
}

int KvDataSourceState::DBIcolPrecision(int column) {
  if (!NeedActive("DBIcolPrecision")) return 0;
  return ColumnNumber(*this, "precision", [&] {
    return qeColPrecision(connections_.active->stmt, static_cast<int16_t>(column));
  });
}

int KvDataSourceState::DBIcolScale(int column) {
  if (!NeedActive("DBIcolScale")) return 0;
  return ColumnNumber(*this, "scale", [&] {
    return qeColScale(connections_.active->stmt, static_cast<int16_t>(column));
  });
}

int KvDataSourceState::DBIcolIsDate(int column) {
  if (!NeedActive("DBIcolIsDate")) return 0;
  int16_t col = static_cast<int16_t>(column);
  int16_t start = qeColDateStart(connections_.active->stmt, col);
  if (qeErr() != QE_OK) {
    handleDBerr(nullptr, nullptr);
    return 0;
  }
  int16_t end = qeColDateEnd(connections_.active->stmt, col);
  if (qeErr() != QE_OK) {
    handleDBerr(nullptr, nullptr);
    return 0;
  }
  return start == QE_DATE_FIRST && end == QE_DATE_LAST ? 1 : 0;
}

int KvDataSourceState::DBIcolIsTime(int column) {
  if (!NeedActive("DBIcolIsTime")) return 0;
  int16_t start = qeColDateStart(connections_.active->stmt, static_cast<int16_t>(column));
  if (qeErr() != QE_OK) {
    handleDBerr(nullptr, nullptr);
    return 0;
  }
  return start == QE_TIME_FIRST ? 1 : 0;
}

int KvDataSourceState::DBItables(const char* owner) {
  if (!NeedActive("DBItables")) return 1;
  DBIendSQL();
  int32_t mask = 0x13 | (connections_.active->profile.listSystemTables ? QE_SYSTEM_TABLE : 0);
  connections_.active->stmt =
      qeTables(connections_.active->libConn, "%", (owner && *owner) ? owner : "%", "%", mask);
  if (!connections_.active->stmt) {
    handleDBerr(nullptr, nullptr);
    return 1;
  }
  return 0;
}

int KvDataSourceState::DBIcatalogs() {
  if (!NeedActive("DBIcatalogs")) return 1;
  DBIendSQL();
  connections_.active->stmt = qeCatalogs(connections_.active->libConn);
  if (!connections_.active->stmt) {
    handleDBerr(nullptr, nullptr);
    return 1;
  }
  return 0;
}

int KvDataSourceState::DBIuseDatabase(const char* name) {
  if (!NeedActive("DBIuseDatabase")) return 1;
  DBIendSQL();
  if (!name || !*name) return 0;
  // The connection's catalog attribute, never a statement built from the name.
  if (qeSetDB(connections_.active->libConn, name) != QE_OK) {
    handleDBerr(nullptr, nullptr);
    return 1;
  }
  return 0;
}

int KvDataSourceState::DBIcurrentDatabase(char* buf, int size) {
  if (!buf || size <= 0) return 1;
  std::string err;
  if (DBIexecSQL("select DB_NAME()", &err) != 0) {
    // Servers without DB_NAME(): the driver's own answer.
    if (connections_.active && DBIactiveDatabaseName(buf, size)) return 0;
    Record(err);
    return 1;
  }
  if (DBIfetchNextRecord() == 0) {
    const std::string record = DBIgetRecordText(1, 1, '.');
    const std::string_view name = ktw::platform::TrimRight(record, ktw::platform::kSpaces);
    ktw::platform::CopyUtf8ToBuffer(name, buf, ktw::platform::BufferRoom(size));
    DBIendSQL();
    return 0;
  }
  DBIendSQL();
  Record("No database names found");
  return 1;
}

const char* KvDataSourceState::DBIdatabaseListSQL() {
  return "select name from master..sysdatabases";
}

std::string KvDataSourceState::DBIquoteChar() const {
  return connections_.active ? connections_.active->profile.quoteChar : std::string();
}

char* KvDataSourceState::DBInormaliseName(const char* name, char* result) {
  if (!result) return result;
  std::string s = name ? name : "";
  std::string q = DBIquoteChar();
  char qc = q.empty() ? '\0' : q[0];
  if (ProfileUsesDirPrefix()) {
    size_t cut = std::string::npos;
    if (qc && !s.empty() && s.back() == qc) {
      s.pop_back();
      cut = s.rfind(qc);
    } else {
      cut = s.find_last_of("\\/");
    }
    if (cut != std::string::npos) s = s.substr(cut + 1);
    if (ProfileUsesDOSFile()) {
      size_t dot = s.rfind('.');
      if (dot != std::string::npos) s.resize(dot);
    }
  } else if (qc) {
    s.erase(std::remove(s.begin(), s.end(), qc), s.end());
  }
  // Never longer than the name, so the name's own buffer holds it.
  memmove(result, s.data(), s.size());
  result[s.size()] = '\0';
  return result;
}

namespace {

// True when part is one identifier wholly enclosed in q with every inner q doubled.
bool IsQuotedIdentifier(std::string_view part, char q) {
  if (part.size() < 2 || part.front() != q || part.back() != q) return false;
  for (size_t i = 1; i + 1 < part.size(); ++i) {
    if (part[i] != q) continue;
    if (i + 2 < part.size() && part[i + 1] == q) {
      ++i;
      continue;
    }
    return false;
  }
  return true;
}

std::string QuotePart(std::string_view part, char q) {
  if (IsQuotedIdentifier(part, q)) return std::string(part);
  std::string out(1, q);
  for (char c : part) {
    out += c;
    if (c == q) out += q;
  }
  out += q;
  return out;
}

// One part of a qualified name and the separator that follows it ("" after the last).
struct NamePart {
  std::string_view text;
  std::string_view separatorAfter;
};

// Splits name at the separators outside quoted parts. A part that opens with q runs to its
// closing q (a doubled q inside stays in it) and must be followed by a separator or the end;
// any other part runs to the next separator. nullopt for an unclosed quote, text after a
// closing quote, or an empty part (quoted or not).
std::optional<std::vector<NamePart>> SplitQualifiedName(std::string_view name, char q,
                                                        const std::vector<std::string>& seps) {
  std::vector<NamePart> parts;
  auto separatorAt = [&](size_t i) -> std::string_view {
    for (const std::string& sep : seps)
      if (!sep.empty() && name.compare(i, sep.size(), sep) == 0) return name.substr(i, sep.size());
    return {};
  };
  size_t i = 0;
  for (;;) {
    size_t start = i;
    if (i < name.size() && name[i] == q) {
      for (++i;; ++i) {
        if (i >= name.size()) return std::nullopt;  // never closed
        if (name[i] != q) continue;
        if (i + 1 < name.size() && name[i + 1] == q) {
          ++i;
          continue;
        }
        ++i;
        break;
      }
      if (i - start == 2) return std::nullopt;  // an empty identifier
    } else {
      while (i < name.size() && separatorAt(i).empty()) ++i;
    }
    if (i == start) return std::nullopt;
    std::string_view sep = i < name.size() ? separatorAt(i) : std::string_view();
    if (i < name.size() && sep.empty()) return std::nullopt;  // text after a closing quote
    parts.push_back({name.substr(start, i - start), sep});
    if (sep.empty()) return parts;
    i += sep.size();
    if (i == name.size()) return std::nullopt;  // a separator ends the name
  }
}

// True when the separators between the parts fit a name the driver can have: catalog (before
// or after, by its location), owner and table, each of them only when the driver has it.
bool FitsDriverNaming(const std::vector<NamePart>& parts, bool catalogs, bool catalogAtEnd,
                      bool owners, std::string_view catalogSep) {
  constexpr std::string_view kOwnerSep = ".";
  switch (parts.size()) {
    case 1:
      return true;
    case 2: {
      std::string_view sep = parts[0].separatorAfter;
      // With "." for both, two parts are owner and table (owner.table is the common name).
      if (owners && sep == kOwnerSep) return true;
      return catalogs && sep == catalogSep;
    }
    case 3:
      if (!catalogs || !owners) return false;
      return catalogAtEnd
                 ? parts[0].separatorAfter == kOwnerSep && parts[1].separatorAfter == catalogSep
                 : parts[0].separatorAfter == catalogSep && parts[1].separatorAfter == kOwnerSep;
    default:
      return false;
  }
}

}  // namespace

bool KvDataSourceState::DriverSupportsCatalogs() const {
  if (!connections_.active) return false;
  if (IsSqlServerPlatform()) return true;
  return connections_.active->profile.supportsCatalogs &&
         connections_.active->profile.catalogLocation != 0 &&
         !connections_.active->profile.qualifierSeparator.empty();
}

std::optional<std::string> KvDataSourceState::QuoteIdentifier(std::string_view name) const {
  if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
  std::string q = DBIquoteChar();
  if (q.empty()) {
    // No way to quote: only plain names pass.
    for (char c : name)
      if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("_.$#@\\/:-", c))
        return std::nullopt;
    return std::string(name);
  }
  char qc = q[0];
  const bool catalogs = DriverSupportsCatalogs();
  const bool owners = DriverSupportsOwners();
  std::string catalogSep =
      connections_.active ? connections_.active->profile.qualifierSeparator : "";
  if (catalogs && catalogSep.empty()) catalogSep = ".";
  const bool catalogAtEnd = catalogs && connections_.active->profile.catalogLocation == SQL_CL_END;
  // A file path names one table of a file-based source, whatever its dots and separators.
  bool path = name.find_first_of("\\/") != std::string_view::npos;
  if ((path && name.front() != qc) || (!catalogs && !owners)) {
    if (name.front() == qc && !IsQuotedIdentifier(name, qc)) return std::nullopt;
    return QuotePart(name, qc);
  }
  std::vector<std::string> seps;
  if (owners) seps.push_back(".");
  if (catalogs && catalogSep != ".") seps.push_back(catalogSep);
  if (catalogs && catalogSep == "." && !owners) seps.push_back(".");
  auto parts = SplitQualifiedName(name, qc, seps);
  if (!parts || !FitsDriverNaming(*parts, catalogs, catalogAtEnd, owners, catalogSep))
    return std::nullopt;
  std::string out;
  for (const NamePart& p : *parts) out += QuotePart(p.text, qc) + std::string(p.separatorAfter);
  return out;
}

bool KvDataSourceState::SplitCatalogName(std::string_view name, std::string* database,
                                         std::string* table) const {
  if (!CatalogsWithoutOwners() || name.empty()) return false;
  std::string q = DBIquoteChar();
  std::string sep = connections_.active->profile.qualifierSeparator.empty()
                        ? "."
                        : connections_.active->profile.qualifierSeparator;
  auto parts = SplitQualifiedName(name, q.empty() ? '\0' : q[0], {sep});
  if (!parts || parts->size() > 2) return false;
  // A quoted part loses its quotes and the doubling inside.
  auto bare = [&](std::string_view p) {
    if (q.empty() || !IsQuotedIdentifier(p, q[0])) return std::string(p);
    std::string out;
    for (size_t i = 1; i + 1 < p.size(); ++i) {
      out += p[i];
      if (p[i] == q[0]) ++i;
    }
    return out;
  };
  bool atEnd = connections_.active->profile.catalogLocation == SQL_CL_END;
  if (parts->size() == 1) {
    database->clear();
    *table = bare((*parts)[0].text);
  } else {
    *database = bare((*parts)[atEnd ? 1 : 0].text);
    *table = bare((*parts)[atEnd ? 0 : 1].text);
  }
  return true;
}

std::string KvDataSourceState::QualifyWithCatalog(const std::string& database,
                                                  const std::string& table) const {
  if (database.empty() || !DriverSupportsCatalogs()) return table;
  std::string sep = connections_.active->profile.qualifierSeparator.empty()
                        ? "."
                        : connections_.active->profile.qualifierSeparator;
  std::string q = DBIquoteChar();
  // A part holding a separator or a quote travels quoted, so that the name splits back into
  // exactly these two parts.
  auto part = [&](const std::string& p) {
    bool plain = p.find(sep) == std::string::npos && p.find('.') == std::string::npos &&
                 (q.empty() || p.find(q[0]) == std::string::npos);
    return plain || q.empty() ? p : QuotePart(p, q[0]);
  };
  return connections_.active->profile.catalogLocation == SQL_CL_END
             ? part(table) + sep + part(database)
             : part(database) + sep + part(table);
}
