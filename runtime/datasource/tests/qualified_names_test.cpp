// Qualified table names as each kind of driver names its tables: the parts found by the
// driver's catalog separator and location and its owners, each quoted on its own. The driver's
// answers are set on a SQLite connection's profile, so every kind is tried without its server;
// the MariaDB suite runs the same names against the real one.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runtime/datasource/testing/datasource_fixture.h"

namespace ktw::rt::testing {
namespace {

// How a driver names tables.
struct Naming {
  const char* what;
  const char* quote;
  bool owners, catalogs;
  const char* catalogSeparator;
  int catalogLocation;  // SQL_CL_START or SQL_CL_END
  PlatformKind kind = PlatformKind::None;
};

const Naming kSqlite{"SQLite", "\"", true, false, ".", SQL_CL_START};
const Naming kSqlServer{"SQL Server", "\"", true, true, ".", SQL_CL_START, PlatformKind::SqlServer};
const Naming kMariaDb{"MariaDB", "`", false, true, ".", SQL_CL_START};
const Naming kMariaDbAnsi{"MariaDB ANSI_QUOTES", "\"", false, true, ".", SQL_CL_START};
const Naming kCatalogAtEnd{"catalog after the name", "\"", true, true, "@", SQL_CL_END};
const Naming kNoQuotes{"no quote character", "", true, false, ".", SQL_CL_START};

struct Case {
  const Naming* naming;
  std::string name;
  std::optional<std::string> quoted;  // nullopt: refused
};

const Case kCases[] = {
    // One part of a driver with owners, quotes doubled inside.
    {&kSqlite, "orders", "\"orders\""},
    {&kSqlite, "main.orders", "\"main\".\"orders\""},
    {&kSqlite, "we\"ird; t", "\"we\"\"ird; t\""},
    {&kSqlite, "\"main.orders\"", "\"main.orders\""},
    {&kSqlite, "\"we\"\"ird\".t", "\"we\"\"ird\".\"t\""},
    {&kSqlite, "C:\\data\\cust.dbf", "\"C:\\data\\cust.dbf\""},  // a path is one table
    {&kSqlite, "my.dir\\cust", "\"my.dir\\cust\""},
    {&kSqlite, "a.b.c", std::nullopt},  // no catalogs: at most owner and table
    {&kSqlite, "{fn x}", "\"{fn x}\""},
    {&kSqlite, "a\nb", "\"a\nb\""},
    {&kSqlite, "a\\\"b", "\"a\\\"\"b\""},  // a backslash escapes nothing in a name
    // SQL Server-like: database, owner and table.
    {&kSqlServer, "sales.dbo.orders", "\"sales\".\"dbo\".\"orders\""},
    {&kSqlServer, "dbo.orders", "\"dbo\".\"orders\""},
    {&kSqlServer, "\"sa.les\".dbo.t", "\"sa.les\".\"dbo\".\"t\""},
    {&kSqlServer, "a.b.c.d", std::nullopt},
    // MariaDB: a database and a table, never an owner.
    {&kMariaDb, "plain_small", "`plain_small`"},
    {&kMariaDb, "other.plain_small", "`other`.`plain_small`"},
    {&kMariaDb, "`other`.`plain_small`", "`other`.`plain_small`"},
    {&kMariaDb, "`other db`.`Orders`", "`other db`.`Orders`"},
    {&kMariaDb, "other db.Orders", "`other db`.`Orders`"},
    {&kMariaDb, "`a.b`.c", "`a.b`.`c`"},
    {&kMariaDb, "`we``ird`.t", "`we``ird`.`t`"},
    {&kMariaDb, "we`ird", "`we``ird`"},
    {&kMariaDb, "x; drop table y", "`x; drop table y`"},
    {&kMariaDb, "\"other\".t", "`\"other\"`.`t`"},  // not this mode's quote: part of the name
    {&kMariaDb, "a\\`b", "`a\\``b`"},
    {&kMariaDb, "a.b.c", std::nullopt},
    {&kMariaDb, "`unclosed.t", std::nullopt},
    {&kMariaDb, "`ab``", std::nullopt},
    {&kMariaDb, "`x`y.t", std::nullopt},
    {&kMariaDb, "`x` .t", std::nullopt},
    {&kMariaDb, ".t", std::nullopt},
    {&kMariaDb, "t.", std::nullopt},
    {&kMariaDb, "a..b", std::nullopt},
    {&kMariaDb, "``.t", std::nullopt},
    {&kMariaDb, "", std::nullopt},
    {&kMariaDb, std::string("a\0b", 3), std::nullopt},
    {&kMariaDbAnsi, "\"other\".\"plain_small\"", "\"other\".\"plain_small\""},
    {&kMariaDbAnsi, "other.plain_small", "\"other\".\"plain_small\""},
    {&kMariaDbAnsi, "\"other\".`t`", "\"other\".\"`t`\""},
    {&kMariaDbAnsi, "\"o\"\"q\".\"t\"", "\"o\"\"q\".\"t\""},
    {&kMariaDbAnsi, "\"other\".\"t", std::nullopt},
    // A catalog named after the owner and table.
    {&kCatalogAtEnd, "scott.emp@remote", "\"scott\".\"emp\"@\"remote\""},
    {&kCatalogAtEnd, "emp@remote", "\"emp\"@\"remote\""},
    {&kCatalogAtEnd, "scott.emp", "\"scott\".\"emp\""},
    {&kCatalogAtEnd, "remote@scott.emp", std::nullopt},
    // Without a quote character only plain names pass.
    {&kNoQuotes, "main.orders", "main.orders"},
    {&kNoQuotes, "x; drop table y", std::nullopt},
    {&kNoQuotes, "a\"b", std::nullopt},
    {&kNoQuotes, "{fn x}", std::nullopt},
    {&kNoQuotes, "a\nb", std::nullopt},
    {&kNoQuotes, "a b", std::nullopt},
};

class QualifiedNamesTest : public DataSourceTest {
 protected:
  void SetUp() override {
    DataSourceTest::SetUp();
    UseSqlite("qualified");
  }
  void Use(const Naming& n) {
    DbmsProfile& p = ds_.DBIactiveConnection()->profile;
    p.quoteChar = n.quote;
    p.supportsOwners = n.owners;
    p.supportsCatalogs = n.catalogs;
    p.qualifierSeparator = n.catalogSeparator;
    p.catalogLocation = n.catalogLocation;
    p.kind = n.kind;
  }
};

TEST_F(QualifiedNamesTest, EachPartQuotedOnItsOwnOrTheNameRefused) {
  for (const Case& c : kCases) {
    Use(*c.naming);
    EXPECT_EQ(ds_.QuoteIdentifier(c.name), c.quoted) << c.naming->what << ": " << c.name;
  }
}

// The dialogs name a table of another database by database and table; whatever the two
// hold, the name splits back into exactly those two parts.
TEST_F(QualifiedNamesTest, CatalogAndTableComeBackAsTheyWere) {
  struct Pair {
    const Naming* naming;
    std::string database, table, quoted;
  } pairs[] = {
      {&kMariaDb, "other db", "Orders", "`other db`.`Orders`"},
      {&kMariaDb, "a.b", "t.u", "`a.b`.`t.u`"},
      {&kMariaDb, "we`ird", "t", "`we``ird`.`t`"},
      {&kMariaDbAnsi, "o\"q", "x", "\"o\"\"q\".\"x\""},
      {&kCatalogAtEnd, "remote", "emp", "\"emp\"@\"remote\""},
  };
  for (const Pair& p : pairs) {
    Use(*p.naming);
    std::string name = ds_.QualifyWithCatalog(p.database, p.table);
    EXPECT_EQ(ds_.QuoteIdentifier(name), p.quoted) << p.naming->what << ": " << name;
  }
  Use(kSqlite);  // no catalogs: the bare table
  EXPECT_EQ(ds_.QualifyWithCatalog("main", "orders"), "orders");
}

// SQLite itself: the quoted forms name exactly the tables meant.
TEST_F(QualifiedNamesTest, SqliteFindsTheTablesTheNamesMean) {
  Exec("create table \"a.b\" (x integer)");
  Exec("create table \"we\"\"ird\" (y integer)");
  for (const char* name : {"main.\"a.b\"", "\"main\".\"we\"\"ird\"", "we\"ird", "\"a.b\""}) {
    auto quoted = ds_.QuoteIdentifier(name);
    ASSERT_TRUE(quoted) << name;
    std::string sql = "select * from " + *quoted;
    EXPECT_EQ(ds_.DBIexecSQL(sql.c_str(), nullptr), 0) << sql << ": " << LastError();
    ds_.DBIendSQL();
  }
}

}  // namespace
}  // namespace ktw::rt::testing
