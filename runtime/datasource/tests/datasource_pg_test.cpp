// The data-source layer against a PostgreSQL server of the test's own, through Debian's
// PostgreSQL ODBC driver: owners, schemas, catalogs, the current database and a table's
// field list. Skipped with a message when the server binaries are not installed.
#include <gtest/gtest.h>

#include <set>

#include "runtime/datasource/table_selection.h"
#include "runtime/datasource/testing/filing.h"
#include "runtime/datasource/testing/pg_fixture.h"

namespace ktw::rt::testing {
namespace {

// Checks table listings, database names and field lists on a real server whose database holds
// tables of two owners. SetUp registers two sources on the suite's server: pgadmin, used to create
// the database, and pgsales, which connects to it. Each test then starts with pgsales active,
// while the tables are made only the first time and shared from then on.
class PostgresTest : public PgDataSourceTest {
 protected:
  void SetUp() override {
    PgDataSourceTest::SetUp();
    if (IsSkipped()) return;
    ds_.sqlIniPath = KTW_SOURCE_DIR "/runtime/ktwsql.ini";
    auto source = [&](const std::string& dsn, const std::string& db) {
      sandbox_.AddSource(dsn, "PostgreSQL",
                         {{"Servername", "127.0.0.1"},
                          {"Port", std::to_string(server_->port())},
                          {"Database", db},
                          {"Username", "postgres"}});
    };
    source("pgadmin", "postgres");
    source("pgsales", "ktw");
    // A database with two owners' tables, made once per server.
    if (!created_) {
      // The database ktw cannot be connected to before it exists, so it is created through
      // pgadmin, which points at the postgres database.
      ASSERT_EQ(ds_.DBIuseDataSource("pgadmin"), 1) << LastError();
      Exec("create database ktw");
    }
    ASSERT_EQ(ds_.DBIuseDataSource("pgsales"), 1) << LastError();
    if (created_) return;
    created_ = true;
    Exec("create schema sales");
    Exec(
        "create table sales.orders (id integer, name varchar(20), amount numeric(10,2), "
        "due date, at time, stamp timestamp(0), note text, pic bytea)");
    Exec("create table public.cust (id integer)");
  }

  // Static because gtest builds a new fixture object for each test while the server lasts for the
  // suite; a second "create database ktw" would fail.
  static inline bool created_ = false;
};

TEST_F(PostgresTest, OwnersCatalogsAndTheCurrentDatabase) {
  DataSourceConnection* c = ds_.DBIactiveConnection();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->dbmsName, "PostgreSQL");
  EXPECT_EQ(c->profile.platformName, "PostgreSQL");
  EXPECT_TRUE(ds_.DriverSupportsOwners());
  EXPECT_EQ(ds_.DBIquoteChar(), "\"");

  // Joins result columns 2 to 4 with \x01, so a row reads owner, table, "1". The set makes the
  // comparison independent of the order in which the driver lists the tables.
  auto tables = [&](const char* owner) {
    std::set<std::string> rows;
    EXPECT_EQ(ds_.DBItables(owner), 0) << LastError();
    while (ds_.DBIfetchNextRecord() == 0) rows.insert(ds_.DBIgetRecordText(2, 4, '\x01'));
    ds_.DBIendSQL();
    return rows;
  };
  // The literals are split because a hex escape takes every hex digit that follows: "\x01cust"
  // would be read as \x01c and then "ust". An empty owner lists the tables of both owners.
  EXPECT_EQ(tables(""), (std::set<std::string>{"public\x01"
                                               "cust\x01"
                                               "1",
                                               "sales\x01"
                                               "orders\x01"
                                               "1"}));
  EXPECT_EQ(tables("sales"), (std::set<std::string>{"sales\x01"
                                                    "orders\x01"
                                                    "1"}));

  char db[261];
  ASSERT_EQ(ds_.DBIactiveDatabaseName(db, sizeof db), 1);
  EXPECT_STREQ(db, "ktw");
  // Success is 0 here but 1 for DBIactiveDatabaseName and DBIgetDatabaseName, so the return values
  // cannot be checked alike.
  ASSERT_EQ(ds_.DBIcurrentDatabase(db, sizeof db), 0) << LastError();
  EXPECT_STREQ(db, "ktw");
  // Asks about a source that is not the active one, so the answer must be postgres and not ktw.
  ASSERT_EQ(ds_.DBIgetDatabaseName("pgadmin", db, sizeof db, false), 1);
  EXPECT_STREQ(db, "postgres");

  // The database switch goes through the connection's catalog attribute; this driver cannot
  // switch, and says so through the layer's error.
  size_t before = errors_.size();
  // A return of 0 is accepted without further checks; any other value must come with a newly
  // recorded error.
  if (ds_.DBIuseDatabase("postgres") != 0) {
    ASSERT_GT(errors_.size(), before);
    EXPECT_EQ(LastError().rfind("DB access: ", 0), 0u);
  }
}

TEST_F(PostgresTest, TableFieldListOfAnOwnersTable) {
  std::vector<std::pair<char, std::string>> recorded;
  ErrorRecorder record = [&](ktw::rt::ErrorLetter e, const std::string& m) {
    recorded.emplace_back(ktw::rt::LetterChar(e), m);
  };
  TableSelection sel(ds_, record);
  // table is both input and output: SelectTable writes the normalised name back into it, while
  // full receives the name as it was given.
  char table[64] = "sales.orders", full[64] = "", dsn[33] = "pgsales";
  ASSERT_EQ(FileThrough(record, sel.SelectTable(table, sizeof table, full, sizeof full, "", "", dsn,
                                                sizeof dsn)),
            1)
      << (recorded.empty() ? "" : recorded.back().second);
  EXPECT_STREQ(full, "sales.orders");
  EXPECT_STREQ(table, "sales.orders");
  // Long text and binary columns are left out.
  struct Want {
    const char* name;
    // The letter's case matters: 'D' is the date column and 'd' the timestamp. Width and decimals
    // follow the declaration where it has them: varchar(20) gives 20 and 0, numeric(10,2) gives 10
    // and 2.
    char type;
    uint32_t width, decimals;
  } want[] = {{"id", 'N', 11, 0}, {"name", 'C', 20, 0}, {"amount", 'N', 10, 2},
              {"due", 'D', 8, 0}, {"at", 'T', 8, 0},    {"stamp", 'd', 19, 0}};
  // Stops the test on a wrong count, since the loop indexes both lists together. Six of the eight
  // columns remain, without note and pic.
  ASSERT_EQ(sel.fields().size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    const TableField& f = sel.fields()[i];
    EXPECT_EQ(f.name, want[i].name);
    EXPECT_EQ(f.type, want[i].type) << f.name;
    EXPECT_EQ(f.width, want[i].width) << f.name;
    EXPECT_EQ(f.decimals, want[i].decimals) << f.name;
  }
  // A quoted owner and table name reach the server as one identifier each.
  char quoted[64] = "\"sales\".\"orders\"";
  // A null buffer of size 0 is accepted for the full name when the caller does not want it.
  ASSERT_EQ(FileThrough(record, sel.SelectTable(quoted, sizeof quoted, nullptr, 0, "", "", dsn,
                                                sizeof dsn)),
            1);
  EXPECT_STREQ(quoted, "sales.orders");
  char missing[64] = "sales.none";
  EXPECT_EQ(FileThrough(record, sel.SelectTable(missing, sizeof missing, nullptr, 0, "", "", dsn,
                                                sizeof dsn)),
            0);
  // The failure is filed under the letter 'D', and its text has to name the table that was not
  // found.
  EXPECT_EQ(recorded.back().first, 'D');
  EXPECT_NE(recorded.back().second.find("none"), std::string::npos) << recorded.back().second;
}

}  // namespace
}  // namespace ktw::rt::testing
