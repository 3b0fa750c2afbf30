// The data-source layer against a MariaDB server of the suite's own, through MariaDB's ODBC
// driver: a DBMS with databases as catalogs and no owners. Tables of the default and of other
// databases, with and without a default database, in both of the server's quote modes; the
// shipped profile; names that are not ASCII. Skipped with a message without the server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/datasource/table_selection.h"
#include "runtime/datasource/testing/filing.h"
#include "runtime/datasource/testing/mariadb_fixture.h"

namespace ktw::rt::testing {
namespace {

class MariaDbTest : public MariaDbDataSourceTest {
 protected:
  void SetUp() override {
    MariaDbDataSourceTest::SetUp();
    if (IsSkipped()) return;
    ds_.sqlIniPath = KTW_SOURCE_DIR "/runtime/ktwsql.ini";
  }
  // The first field of the table the name reaches, "" when it cannot be opened.
  std::string FirstField(const std::string& name) {
    if (!FileThrough(record_, sel_.BuildFieldList(name)) || sel_.fields().empty()) return "";
    return sel_.fields().front().name;
  }
  // name with every Q replaced by the quote character q.
  static std::string Quoted(std::string name, char q) {
    for (char& c : name)
      if (c == 'Q') c = q;
    return name;
  }

  std::vector<std::pair<char, std::string>> recorded_;
  ErrorRecorder record_ = [this](ErrorLetter e, const std::string& m) {
    recorded_.emplace_back(LetterChar(e), m);
  };
  TableSelection sel_{ds_, record_};
};

TEST_F(MariaDbTest, TablesOfEveryDatabaseOpenInBothQuoteModes) {
  struct Mode {
    bool ansi;
    char quote;
  } modes[] = {{false, '`'}, {true, '"'}};
  // The same names with and without a default database; only a bare name needs one.
  struct Name {
    const char* text;  // Q stands for the mode's quote character
    const char* firstField;
    bool needsDefault = false;
  } names[] = {
      {"plain_small", "home", true},   {"ktwdb.plain_small", "home"},
      {"other.plain_small", "away"},   {"QotherQ.Qplain_smallQ", "away"},
      {"other.Qplain_smallQ", "away"}, {"Qother dbQ.QOrdersQ", "id"},
      {"other db.Orders", "id"},       {"other.Qa.bQ", "dotted"},
      {"ktwdb.we`ird", "w"},
  };
  int n = 0;
  for (const Mode& m : modes) {
    for (const char* database : {kDefaultDb, ""}) {
      SCOPED_TRACE(std::string(m.ansi ? "ANSI_QUOTES" : "backticks") + ", default database '" +
                   database + "'");
      ds_.DropDataSource();
      UseMariaDb("maria" + std::to_string(++n), database, m.ansi);
      if (HasFatalFailure()) return;
      const DbmsProfile& p = ds_.DBIactiveConnection()->profile;
      // The shipped profile knows the family; the driver gives the quote character.
      EXPECT_EQ(p.platformName, "MySQL");
      EXPECT_EQ(p.dbTerm, "Database");
      EXPECT_FALSE(p.listSystemTables);
      EXPECT_EQ(ds_.DBIquoteChar(), std::string(1, m.quote));
      EXPECT_FALSE(ds_.DriverSupportsOwners());
      EXPECT_TRUE(ds_.CatalogsWithoutOwners());
      for (const Name& name : names) {
        std::string text = Quoted(name.text, m.quote);
        bool reachable = *database || !name.needsDefault;
        EXPECT_EQ(FirstField(text), reachable ? name.firstField : "") << text;
        if (!reachable) {
          ASSERT_FALSE(recorded_.empty());
          EXPECT_EQ(recorded_.back().first, 'D');
        }
      }
      // What a dialog hands back for a table of another database opens exactly that table,
      // whatever its name holds.
      for (const auto& [table, field] : kHostileTables)
        EXPECT_EQ(FirstField(ds_.QualifyWithCatalog(kOtherDb, table)), field) << table;
      EXPECT_EQ(FirstField(ds_.QualifyWithCatalog(kSpacedDb, "Orders")), "id");
      // A name the server would read differently is refused before it gets there.
      recorded_.clear();
      EXPECT_EQ(FirstField(Quoted("Qother.plain_small", m.quote)), "");
      ASSERT_EQ(recorded_.size(), 1u);
      EXPECT_EQ(recorded_.back().second.rfind("DB access: invalid table name", 0), 0u);
    }
  }
}

// tabChooseTable's work with a table of another database: the data source is connected, the
// fields read, and the full name kept while the table buffer gets the normalised one.
TEST_F(MariaDbTest, SelectTableOpensATableOfAnotherDatabase) {
  AddMariaDb("mariasel", kDefaultDb);
  char table[64] = "`other db`.`Orders`", full[64] = {}, dsn[33] = "mariasel";
  ASSERT_EQ(FileThrough(record_, sel_.SelectTable(table, sizeof table, full, sizeof full, nullptr,
                                                  nullptr, dsn, sizeof dsn)),
            1)
      << (recorded_.empty() ? "" : recorded_.back().second);
  EXPECT_STREQ(full, "`other db`.`Orders`");
  EXPECT_STREQ(table, "other db.Orders");
  ASSERT_EQ(sel_.fields().size(), 2u);
  EXPECT_EQ(sel_.fields()[1].name, "total");
  EXPECT_EQ(sel_.fields()[1].type, 'N');
}

// Names of CJK letters longer than 128 bytes arrive whole: a column, a table; and a database.
TEST_F(MariaDbTest, NonAsciiNamesArriveWhole) {
  const std::string cjk = LongCjkName(), table = LongCjkName(kLongTableLetters);
  UseMariaDb("mariacjk", kCjkDatabase);
  if (HasFatalFailure()) return;
  char db[300] = {};
  ASSERT_EQ(ds_.DBIactiveDatabaseName(db, sizeof db), 1);
  EXPECT_EQ(std::string(db), kCjkDatabase);
  ASSERT_TRUE(FileThrough(record_, sel_.BuildFieldList(table))) << recorded_.back().second;
  EXPECT_EQ(sel_.fields().front().name, "c");
  ASSERT_TRUE(FileThrough(record_, sel_.BuildFieldList("ktwdb.wide"))) << recorded_.back().second;
  ASSERT_EQ(sel_.fields().size(), 2u);
  EXPECT_EQ(sel_.fields()[0].name, cjk);
  EXPECT_EQ(sel_.fields()[0].type, 'N');
  // The catalog list names the database as it is.
  ASSERT_EQ(ds_.DBItables(nullptr), 0);
  bool found = false;
  while (ds_.DBIfetchNextRecord() == 0) {
    std::string row = ds_.DBIgetRecordText(1, 3, '\x01');
    if (row == std::string(kCjkDatabase) + "\x01\x01" + table) found = true;
  }
  ds_.DBIendSQL();
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace ktw::rt::testing
