// A driver stand-in for the table dialogs' tests: a real driver (SQLite) does the work, and
// only the answers no driver here gives are put in front of it: SQL Server's database list,
// DB_NAME() and catalog switch, a catalog column naming other databases (Jet), per-database
// table lists, and the driver's setup library. The fake answers are still real result sets
// (literal selects run by the real driver), so the library reads them as it reads any other.
#pragma once
#include <gtest/gtest.h>
#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "outside/qe/odbc_api.h"

namespace ktw::rt::testing {

// One row of a table list: catalog, owner, table name, table type ("TABLE", "SYSTEM TABLE").
struct CatalogRow {
  std::string catalog, owner, table, type = "TABLE";
};

class FakeServerApi : public ktw::qe::OdbcApi {
 public:
  // ---- SQL Server ----
  std::vector<std::string> databases;  // the answer to the database-list query
  bool databaseListFails = false;
  std::string current;                 // the connection's database: DB_NAME() and the switch
  std::set<std::string> refuseSwitch;  // databases the catalog switch fails for
  std::vector<std::string> switches;   // every switch asked for, in order (refused ones too)
  // ---- Table lists ----
  // Per database (the current one); a database not in the map gets the real driver's list.
  std::map<std::string, std::vector<CatalogRow>> tables;
  std::set<std::string> tablesFail;  // databases whose table list cannot be had
  std::set<std::string> fetchFails;  // databases whose table list fails on its first row
  // ---- Driver information ----
  // A driver of file-based data sources reports no owners (SQLite reports some).
  bool noOwners = false;
  // ---- The driver's setup library ----
  // Unset: the real installer call. Set: its answer, after whatever it does.
  std::function<bool(const std::string& driver, const std::string& attributes)> configure;
  std::vector<std::string> configured;  // "driver|attributes" of every call

  SQLRETURN ExecDirect(SQLHSTMT stmt, const char* text) override {
    std::string sql = text ? text : "";
    if (sql == "select name from master..sysdatabases") {
      if (databaseListFails) return SQL_ERROR;
      std::string literal;
      for (const std::string& n : databases)
        literal +=
            (literal.empty() ? "" : " union all ") + std::string("select '") + n + "' as name";
      return OdbcApi::ExecDirect(stmt,
                                 literal.empty() ? "select 'x' as name where 0" : literal.c_str());
    }
    if (sql == "select DB_NAME()")
      return OdbcApi::ExecDirect(stmt, ("select '" + current + "'").c_str());
    return OdbcApi::ExecDirect(stmt, text);
  }

  SQLRETURN SetConnectAttr(SQLHDBC dbc, SQLINTEGER attr, SQLPOINTER value,
                           SQLINTEGER len) override {
    if (attr != SQL_ATTR_CURRENT_CATALOG) return OdbcApi::SetConnectAttr(dbc, attr, value, len);
    std::string name(static_cast<const char*>(value),
                     len == SQL_NTS ? std::strlen(static_cast<const char*>(value)) : len);
    switches.push_back(name);
    if (refuseSwitch.count(name)) return SQL_ERROR;
    current = name;
    return SQL_SUCCESS;
  }

  SQLRETURN Tables(SQLHSTMT stmt, const char* catalog, const char* schema, const char* table,
                   const char* types) override {
    if (tablesFail.count(current)) return SQL_ERROR;
    if (fetchFails.count(current)) failingFetch_.insert(stmt);
    auto it = tables.find(current);
    if (it == tables.end()) return OdbcApi::Tables(stmt, catalog, schema, table, types);
    std::string literal;
    auto text = [](const std::string& v) {
      return v.empty() ? std::string("NULL") : "'" + v + "'";
    };
    for (const CatalogRow& r : it->second) {
      if (!literal.empty()) literal += " union all ";
      literal += "select " + text(r.catalog) + " as TABLE_CAT, " + text(r.owner) +
                 " as TABLE_SCHEM, " + text(r.table) + " as TABLE_NAME, " + text(r.type) +
                 " as TABLE_TYPE, NULL as REMARKS";
    }
    if (literal.empty())
      literal =
          "select NULL as TABLE_CAT, NULL as TABLE_SCHEM, NULL as TABLE_NAME, "
          "NULL as TABLE_TYPE, NULL as REMARKS where 0";
    return OdbcApi::ExecDirect(stmt, literal.c_str());
  }

  SQLRETURN GetInfo(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT max,
                    SQLSMALLINT* len) override {
    if (noOwners && type == SQL_MAX_OWNER_NAME_LEN && value) {
      *static_cast<SQLUSMALLINT*>(value) = 0;
      return SQL_SUCCESS;
    }
    return OdbcApi::GetInfo(dbc, type, value, max, len);
  }
  SQLRETURN Fetch(SQLHSTMT stmt) override {
    if (failingFetch_.count(stmt)) return SQL_ERROR;
    return OdbcApi::Fetch(stmt);
  }
  SQLRETURN FreeHandle(SQLSMALLINT type, SQLHANDLE h) override {
    if (type == SQL_HANDLE_STMT) failingFetch_.erase(h);
    return OdbcApi::FreeHandle(type, h);
  }

  bool ConfigDataSource(SQLHWND window, unsigned short request, const char* driver,
                        const char* attributes) override {
    if (!configure) return OdbcApi::ConfigDataSource(window, request, driver, attributes);
    EXPECT_EQ(request, ODBC_CONFIG_DSN);
    std::string attrs;
    for (const char* p = attributes; p && *p; p += std::strlen(p) + 1)
      attrs += (attrs.empty() ? "" : ";") + std::string(p);
    configured.push_back(std::string(driver ? driver : "") + "|" + attrs);
    return configure(driver ? driver : "", attrs);
  }

 private:
  std::set<SQLHANDLE> failingFetch_;
};

// Runs one statement on a data source over a connection of its own, past the layer under
// test (as the driver's setup would change the database behind the layer's back).
inline bool ExecOnDataSource(const std::string& dsn, const std::string& sql) {
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  SQLHSTMT stmt = nullptr;
  bool ok = SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)) &&
            SQL_SUCCEEDED(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                        reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)) &&
            SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
  std::string cs = "DSN=" + dsn;
  ok = ok && SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)cs.c_str(), SQL_NTS, nullptr, 0,
                                            nullptr, SQL_DRIVER_NOPROMPT));
  bool connected = ok;
  ok = ok && SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)) &&
       SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS));
  if (stmt) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  if (connected) SQLDisconnect(dbc);
  if (dbc) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
  return ok;
}

}  // namespace ktw::rt::testing
