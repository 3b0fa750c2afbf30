// A data-source test over a MariaDB server of the suite's own, started once per suite in a
// temporary directory with the databases below. Without the server binaries (or the MariaDB
// ODBC driver) every test of the suite is skipped with the reason; a derived SetUp calls
// MariaDbDataSourceTest::SetUp() and returns when IsSkipped().
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "outside/qe/testing/mariadb_server.h"
#include "outside/qe/testing/odbc_sandbox.h"
#include "runtime/datasource/testing/datasource_fixture.h"

namespace ktw::rt::testing {

// Letters of U+5217 (3 bytes each in UTF-8). 64 make the longest legal column name;
// the server keeps a table as a file whose name spends 5 bytes on each such letter, so 48
// (144 bytes in UTF-8, past the 128 bytes that used to cut names) make a long table name.
inline constexpr int kLongestColumnLetters = 64;
inline constexpr int kLongTableLetters = 48;
inline std::string LongCjkName(int letters = kLongestColumnLetters) {
  std::string name;
  for (int i = 0; i < letters; ++i) name += "\xE5\x88\x97";
  return name;
}
// A database named in CJK letters (U+6570 U+636E).
inline constexpr char kCjkDatabase[] = "\xE6\x95\xB0\xE6\x8D\xAE";

// Tables of database "other" whose names hold quotes, separators or SQL, and their one field.
inline constexpr std::pair<const char*, const char*> kHostileTables[] = {
    {"x\"y", "h1"},     {"a`b", "h2"}, {"semi;colon", "h3"}, {"sp ace", "h4"},
    {"per%cent", "h5"}, {"--x", "h6"}, {"a.b", "dotted"}};

class MariaDbDataSourceTest : public DataSourceTest {
 protected:
  // The data sources' default database, another one, and one whose name needs quoting; the
  // same table name in two of them tells which one a statement reached.
  static constexpr const char* kDefaultDb = "ktwdb";
  static constexpr const char* kOtherDb = "other";
  static constexpr const char* kSpacedDb = "other db";

  static void SetUpTestSuite() {
    if (access(ktw::qe::testing::kMariaDbDriver, R_OK) != 0) {
      whyNot_ = std::string("the MariaDB ODBC driver is not installed (") +
                ktw::qe::testing::kMariaDbDriver + ")";
      return;
    }
    server_ = new ktw::qe::testing::MariaDbServer;
    whyNot_ = server_->Start({kDefaultDb, kOtherDb, kSpacedDb, kCjkDatabase});
    if (!whyNot_.empty()) return;
    const std::string cjk = LongCjkName();
    if (!server_->Sql(
            "CREATE TABLE ktwdb.plain_small (home INT);"
            "CREATE TABLE ktwdb.`we``ird` (w INT);"
            "CREATE TABLE ktwdb.wide (`" +
            cjk +
            "` INT, n VARCHAR(10));"
            "CREATE TABLE other.plain_small (away INT, note VARCHAR(20));"
            "CREATE TABLE other.`a.b` (dotted INT);"
            // Names that only quoting keeps whole (see kHostileTables).
            "CREATE TABLE other.`x\"y` (h1 INT); CREATE TABLE other.`a``b` (h2 INT);"
            "CREATE TABLE other.`semi;colon` (h3 INT); CREATE TABLE other.`sp ace` (h4 INT);"
            "CREATE TABLE other.`per%cent` (h5 INT); CREATE TABLE other.`--x` (h6 INT);"
            "CREATE TABLE `other db`.Orders (id INT, total DECIMAL(9,2));"
            "CREATE TABLE `" +
            std::string(kCjkDatabase) + "`.`" + LongCjkName(kLongTableLetters) + "` (c INT);"))
      whyNot_ = "cannot create the test tables: " + server_->SqlLog();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (!whyNot_.empty()) GTEST_SKIP() << whyNot_;
    DataSourceTest::SetUp();
  }
  void TearDown() override {
    DataSourceTest::TearDown();
    for (const std::string& dsn : added_) sandbox_.RemoveSource(dsn);
  }

  // A data source on the suite's server: database "" names none; ansiQuotes runs the session
  // in ANSI_QUOTES mode, where the driver's quote character is the double quote.
  void AddMariaDb(const std::string& dsn, const std::string& database, bool ansiQuotes = false) {
    std::map<std::string, std::string> attrs = {
        {"Server", "127.0.0.1"},
        {"Port", std::to_string(server_->port())},
        {"User", ktw::qe::testing::MariaDbServer::kUser},
        {"Password", ktw::qe::testing::MariaDbServer::kPassword},
        {"CHARSET", "utf8mb4"},
        {"Description", dsn + " test data"}};
    if (!database.empty()) attrs["Database"] = database;
    if (ansiQuotes) attrs["InitStmt"] = "SET SESSION sql_mode=CONCAT(@@sql_mode, ',ANSI_QUOTES')";
    sandbox_.AddSource(dsn, "MariaDB", std::move(attrs));
    added_.push_back(dsn);
  }
  // A MariaDB data source, connected and active.
  void UseMariaDb(const std::string& dsn, const std::string& database, bool ansiQuotes = false) {
    AddMariaDb(dsn, database, ansiQuotes);
    ASSERT_EQ(ds_.DBIconnect(dsn.c_str(), false, true), 1) << LastError();
    ds_.DBIsetActive(dsn.c_str());
  }

  static inline ktw::qe::testing::MariaDbServer* server_ = nullptr;
  static inline std::string whyNot_;
  std::vector<std::string> added_;
};

}  // namespace ktw::rt::testing
