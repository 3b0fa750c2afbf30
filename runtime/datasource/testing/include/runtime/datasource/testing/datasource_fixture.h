// Shared fixture of the data-source layer's tests: the process's ODBC sandbox, a ktwsql.ini
// of the test's own, and a layer whose recorded errors are kept for the test to read.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "outside/qe/odbc_api.h"
#include "outside/qe/testing/odbc_sandbox.h"
#include "runtime/datasource/datasource.h"

namespace ktw::rt::testing {

using ktw::qe::testing::OdbcSandbox;

// Settings that make SQLite a file-based platform whose tables may come from other
// databases (JoinAcrossDir), each database file standing for a directory.
inline constexpr char kSqliteJoinAcrossDirIni[] =
    "[Platforms]\nSQLite=SQLite\n[SQLite]\nDataSourceDBMS=SQLite\n"
    "DataSourceDriver=sqlite3odbc.so:libsqlite3odbc.so\nDataSourceDBTerm=Database\n"
    "JoinAcrossDir=1\n";

class DataSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sqlIni_ = sandbox_.dir() / ("ktwsql-" + std::to_string(++counter_) + ".ini");
    WriteSqlIni("");
    ds_.sqlIniPath = sqlIni_.string();
    ds_.routeError = [this](const std::string& m) { errors_.push_back(m); };
  }
  void TearDown() override { ktw::qe::SetOdbcApi(nullptr); }

  void WriteSqlIni(const std::string& text) { std::ofstream(sqlIni_, std::ios::trunc) << text; }
  // Runs one statement on the active connection and ends it.
  void Exec(const std::string& sql) {
    ASSERT_EQ(ds_.DBIexecSQL(sql.c_str(), nullptr), 0) << sql << ": " << LastError();
    ds_.DBIendSQL();
  }
  // A fresh SQLite data source, connected and active.
  void UseSqlite(const std::string& dsn) {
    sandbox_.AddSqlite(dsn);
    ASSERT_EQ(ds_.DBIconnect(dsn.c_str(), false, true), 1) << LastError();
    ds_.DBIsetActive(dsn.c_str());
  }
  std::string LastError() const { return errors_.empty() ? "" : errors_.back(); }

  OdbcSandbox& sandbox_ = OdbcSandbox::Shared();
  std::filesystem::path sqlIni_;
  KvDataSourceState ds_;
  std::vector<std::string> errors_;
  static inline int counter_ = 0;
};

}  // namespace ktw::rt::testing
