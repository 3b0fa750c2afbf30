// Statements, column kinds and table field lists on a SQLite data source.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/datasource/table_selection.h"
#include "runtime/datasource/testing/datasource_fixture.h"
#include "runtime/datasource/testing/filing.h"

namespace ktw::rt::testing {
namespace {

// Runs statements, table field lists and name normalising against SQLite sources, checking return
// values, caller buffers and error texts. The selection works on the same ds_ as the tests, so a
// connection made by SelectTable or dropped by a test changes what both see. Failures returned by
// the selection reach recorded_ only when FileThrough passes them to record_, whereas errors of
// direct ds_ calls are read with LastError(). A field list has to be built before it can be
// walked. Two later tests use the plain fixture, one for a selection with a layer of its own and
// one with a faked driver.
class TablesTest : public DataSourceTest {
 protected:
  void SetUp() override {
    DataSourceTest::SetUp();
    UseSqlite("tables");
    // Ten columns, of which the field list keeps eight: memo and pic are the ones left out.
    Exec(
        "create table orders (name char(10), memo text, qty integer, small smallint, "
        "price double, paid bit, due date, at time, stamp timestamp, pic blob)");
  }
  std::vector<std::pair<char, std::string>> recorded_;
  // Declared between recorded_ and sel_ because members are initialised in that order and sel_ is
  // constructed from this recorder.
  ErrorRecorder record_ = [this](ktw::rt::ErrorLetter e, const std::string& m) {
    recorded_.emplace_back(ktw::rt::LetterChar(e), m);
  };
  TableSelection sel_{ds_, record_};
};

TEST_F(TablesTest, FieldListGivesLettersAndWidthsAndSkipsUnusableColumns) {
  ASSERT_TRUE(FileThrough(record_, sel_.BuildFieldList("orders"))) << LastError();
  // Integer widths leave room for the sign: -2147483648 takes 11 characters and -32768 takes 6.
  // The case of a letter matters, as 'D' is a date and 'd' a timestamp.
  struct Want {
    const char* name;
    char type;
    uint32_t width;
  } want[] = {{"name", 'C', 10}, {"qty", 'N', 11}, {"small", 'N', 6}, {"price", 'N', 24},
              {"paid", 'L', 1},  {"due", 'D', 8},  {"at", 'T', 8},    {"stamp", 'd', 19}};
  // An ASSERT, because the loop indexes the field list by the length of the expected table.
  ASSERT_EQ(sel_.fields().size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(sel_.fields()[i].name, want[i].name);
    EXPECT_EQ(sel_.fields()[i].type, want[i].type) << want[i].name;
    EXPECT_EQ(sel_.fields()[i].width, want[i].width) << want[i].name;
  }
}

TEST_F(TablesTest, FieldWalkAndItsErrors) {
  // Just large enough for "name" and its NUL; the longer column names are cut.
  char name[5];
  char type = 0;
  // dec starts at 9 so that the 0 expected later shows it was written.
  uint32_t width = 0, dec = 9;
  // Flattens a result to letter and text; success becomes a NUL letter with an empty text.
  auto said = [](const Result<void>& r) {
    return r ? std::make_pair('\0', std::string())
             : std::make_pair(LetterChar(r.failure().letter), r.failure().text);
  };
  // Before a list is built the walk is already at its end.
  EXPECT_EQ(said(sel_.GetFieldInfo(false, name, sizeof name, &type, &width, &dec)),
            std::make_pair('I', std::string("No more fields")));
  ASSERT_TRUE(FileThrough(record_, sel_.BuildFieldList("orders")));
  EXPECT_EQ(said(sel_.GetFieldInfo(true, nullptr, 5, &type, &width, &dec)),
            std::make_pair('S', std::string("Missing result-buffer argument")));
  // The pointer is good this time, so the size alone causes the error.
  EXPECT_EQ(said(sel_.GetFieldInfo(true, name, 0, &type, &width, &dec)).second,
            "Invalid result-buffer size");
  ASSERT_TRUE(sel_.GetFieldInfo(true, name, sizeof name, &type, &width, &dec));
  EXPECT_STREQ(name, "name");
  EXPECT_EQ(type, 'C');
  EXPECT_EQ(dec, 0u);
  // Passing false moves on to the second column, qty. The type, width and decimals pointers may be
  // null; size 3 leaves two characters and the NUL.
  ASSERT_TRUE(sel_.GetFieldInfo(false, name, 3, nullptr, nullptr, nullptr));
  EXPECT_STREQ(name, "qt");  // cut to size - 1
  int more = 0;
  // Declared outside the loop so that the failure that ends the walk can be examined afterwards.
  Result<void> step = Success();
  while ((step = sel_.GetFieldInfo(false, name, sizeof name, &type, &width, &dec))) ++more;
  // Eight fields less name and qty, which were already read.
  EXPECT_EQ(more, 6);
  EXPECT_EQ(said(step).first, 'I');
  EXPECT_TRUE(sel_.GetFieldInfo(true, name, sizeof name, &type, &width, &dec));  // again
  // The walk files nothing itself: the caller records what it returns.
  EXPECT_TRUE(recorded_.empty());
}

// A legal name of 64 CJK letters is 192 bytes of UTF-8: it arrives whole, and a caller's
// buffer too small for it receives whole characters only.
TEST_F(TablesTest, NonAsciiColumnNamesAreNeverCutInsideACharacter) {
  std::string name;
  for (int i = 0; i < 64; ++i) name += "\xE5\x88\x97";  // U+5217
  // The second name is one byte longer, 193 bytes, so a list that cut names at 192 bytes would
  // make the two equal.
  Exec("create table wide (\"" + name + "\" integer, \"" + name + "x\" integer)");
  ASSERT_TRUE(FileThrough(record_, sel_.BuildFieldList("wide"))) << LastError();
  ASSERT_EQ(sel_.fields().size(), 2u);
  EXPECT_EQ(sel_.fields()[0].name, name);
  EXPECT_EQ(sel_.fields()[1].name, name + "x");
  // One byte goes to the NUL and the rest is rounded down to whole three-byte characters: size 128
  // leaves 127 bytes, which hold 42 characters or 126 bytes. Size 3 leaves two bytes, too few for
  // even one character.
  struct Cut {
    int32_t size;
    size_t bytes;
  } cuts[] = {{1, 0}, {3, 0}, {4, 3}, {128, 126}, {193, 192}};
  for (const Cut& c : cuts) {
    std::vector<char> buf(static_cast<size_t>(c.size), '?');
    ASSERT_TRUE(sel_.GetFieldInfo(true, buf.data(), c.size, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::string(buf.data()), name.substr(0, c.bytes)) << c.size;
  }
}

TEST_F(TablesTest, TableNamesAreQuotedNeverPasted) {
  // Written as SQL, with the inner quote doubled; the table's actual name is we"ird; t.
  Exec("create table \"we\"\"ird; t\" (a integer)");
  EXPECT_EQ(ds_.QuoteIdentifier("we\"ird; t"), "\"we\"\"ird; t\"");
  ASSERT_TRUE(FileThrough(record_, sel_.BuildFieldList("we\"ird; t"))) << LastError();
  ASSERT_EQ(sel_.fields().size(), 1u);
  // An attempt to run a second statement only names a table that does not exist.
  EXPECT_FALSE(FileThrough(record_, sel_.BuildFieldList("orders; drop table orders")));
  EXPECT_EQ(recorded_.back().first, 'D');
  EXPECT_EQ(recorded_.back().second.rfind("DB access: ", 0), 0u);
  // The list can still be built, so the drop in the name above was not run.
  EXPECT_TRUE(FileThrough(record_, sel_.BuildFieldList("orders")));
  // An unquoted dot separates owner and table, and each part gets its own quotes.
  EXPECT_EQ(ds_.QuoteIdentifier("main.orders"), "\"main\".\"orders\"");
}

TEST_F(TablesTest, ExtensionsDropOnlyFromTheLastPathPartWhenTheProfileSaysSo) {
  Exec("create table cust (a integer)");
  EXPECT_FALSE(FileThrough(record_, sel_.BuildFieldList("cust.dbf")));  // kept under the default
  WriteSqlIni("[Platforms]\nLite=dBASE\n[Lite]\nDataSourceDBMS=SQLite\nUseFileExt=0\n");
  // The new profile is picked up by a new connection, so the old one is dropped first. The tables2
  // source has a database of its own, hence cust is created again.
  ds_.DropDataSource();
  UseSqlite("tables2");
  Exec("create table cust (a integer)");
  Exec("create table \"my.dir\\cust\" (a integer)");
  EXPECT_TRUE(FileThrough(record_, sel_.BuildFieldList("cust.dbf"))) << recorded_.back().second;
  // The extension goes from inside the quotes as well.
  EXPECT_TRUE(FileThrough(record_, sel_.BuildFieldList("\"cust.dbf\""))) << recorded_.back().second;
  // The only dot is in the directory part. Cutting at the last dot of the whole name would leave
  // "my" and miss the table.
  EXPECT_TRUE(FileThrough(record_, sel_.BuildFieldList("my.dir\\cust"))) << recorded_.back().second;
}

TEST_F(TablesTest, NormalisedNames) {
  char buf[64];
  ds_.DBInormaliseName("\"ord\"\"ers\"", buf);
  EXPECT_STREQ(buf, "orders");  // without directory prefixes every quote goes
  WriteSqlIni(
      "[Platforms]\nLite=dBASE\n[Lite]\nDataSourceDBMS=SQLite\n"
      "DataSourceUsesDirPrefix=1\nDataSourceUsesDOSFile=1\n");
  ds_.DropDataSource();
  UseSqlite("tables3");
  // An unquoted path loses its directory and its extension; the quoted one below loses its quotes
  // and extension but keeps the directory.
  ds_.DBInormaliseName("D:\\DATA\\CUST.DBF", buf);
  EXPECT_STREQ(buf, "CUST");
  strcpy(buf, "\"D:\\DATA\\CUST.DBF\"");
  ds_.DBInormaliseName(buf, buf);  // in place
  EXPECT_STREQ(buf, "D:\\DATA\\CUST");
}

TEST_F(TablesTest, SelectTableConnectsNamesAndNormalises) {
  // A source without an orders table, so connecting to it succeeds while the table lookup fails.
  sandbox_.AddSqlite("other");
  // Writable arrays, since SelectTable copies normalised names back into the caller's buffers.
  char table[32] = "orders", full[64] = "", dsn[33] = "tables";
  ASSERT_EQ(FileThrough(record_, sel_.SelectTable(table, sizeof table, full, sizeof full, "", "",
                                                  dsn, sizeof dsn)),
            1)
      << (recorded_.empty() ? "" : recorded_.back().second);
  EXPECT_STREQ(full, "orders");
  EXPECT_EQ(sel_.fields().size(), 8u);
  // Another data source replaces the active one.
  char t2[32] = "orders", ds2[33] = "other";
  EXPECT_EQ(FileThrough(record_, sel_.SelectTable(t2, sizeof t2, nullptr, 0, nullptr, nullptr, ds2,
                                                  sizeof ds2)),
            0);
  // The data source is switched before the table is looked up, so the failed call still leaves the
  // new connection active.
  EXPECT_EQ(ds_.DBIactiveConnection()->name, "other");
  EXPECT_EQ(ds_.DBIisConnected("tables"), 0);
  EXPECT_EQ(recorded_.back().first, 'D');  // no such table there

  char t3[32] = "x", ds3[33] = "nowhere";
  EXPECT_EQ(FileThrough(record_, sel_.SelectTable(t3, sizeof t3, nullptr, 0, nullptr, nullptr, ds3,
                                                  sizeof ds3)),
            0);
  EXPECT_EQ(recorded_.back(),
            std::make_pair('S', std::string("Cannot connect to data source 'nowhere'")));
  // ds3 still names the unreachable source, yet the error is about the buffer: arguments are
  // checked before any connecting.
  EXPECT_EQ(FileThrough(record_, sel_.SelectTable(nullptr, 1, nullptr, 0, nullptr, nullptr, ds3,
                                                  sizeof ds3)),
            0);
  EXPECT_EQ(recorded_.back().second, "Missing result-buffer argument");
  EXPECT_EQ(
      FileThrough(record_, sel_.SelectTable(t3, 0, nullptr, 0, nullptr, nullptr, ds3, sizeof ds3)),
      0);
  EXPECT_EQ(recorded_.back().second, "Invalid result-buffer size");
  // No table named: the table dialog, which ends as cancelled for now.
  char t4[32] = "", ds4[33] = "";
  EXPECT_EQ(FileThrough(record_, sel_.SelectTable(t4, sizeof t4, nullptr, 0, nullptr, nullptr, ds4,
                                                  sizeof ds4)),
            0);
  EXPECT_EQ(recorded_.back(), std::make_pair('C', std::string("User canceled")));
  // Nothing active and no data source named: the data-source dialog, cancelled.
  ds_.DropDataSource();
  EXPECT_EQ(FileThrough(record_, sel_.SelectTable(t4, sizeof t4, nullptr, 0, nullptr, nullptr, ds4,
                                                  sizeof ds4)),
            0);
  EXPECT_EQ(recorded_.back(), std::make_pair('C', std::string("User canceled")));
}

TEST_F(TablesTest, StatementsRowsAndTheirErrors) {
  Exec("insert into orders (name, qty) values ('.5', 1)");
  ASSERT_EQ(ds_.DBIexecSQL("select name, qty from orders", nullptr), 0);
  ASSERT_EQ(ds_.DBIfetchNextRecord(), 0);
  // The separator the library puts first goes; the value keeps its own first character.
  EXPECT_STREQ(ds_.DBIgetRecordText(1, 1, '.'), ".5");
  // A last column of -1 means through to the final column, here 1 to 2.
  EXPECT_STREQ(ds_.DBIgetRecordText(1, -1, '|'), ".5|1");
  // Only one row was inserted, so the second fetch reports the end with 1; -1 is what a fetch
  // returns without an active connection.
  EXPECT_EQ(ds_.DBIfetchNextRecord(), 1);
  EXPECT_EQ(ds_.DBIcolType(99), kColTypeError);  // an error, never a column kind
  EXPECT_EQ(LastError().rfind("DB access: ", 0), 0u);
  ds_.DBIendSQL();

  ASSERT_EQ(ds_.DBItables(""), 0);
  std::vector<std::string> rows;
  while (ds_.DBIfetchNextRecord() == 0) rows.push_back(ds_.DBIgetRecordText(2, 4, '\x01'));
  ds_.DBIendSQL();
  // Columns 2 to 4 joined by \x01: an empty owner, the table name, then "1". The literal is split
  // because a hex escape takes in the hex digits that follow it, so "\x011" would be read as a
  // single character.
  EXPECT_EQ(rows, (std::vector<std::string>{"\x01orders\x01"
                                            "1"}));  // no owner: empty first

  char db[261];
  EXPECT_EQ(ds_.DBIcurrentDatabase(db, sizeof db), 0);
  // For SQLite the current database is the path of its file.
  EXPECT_EQ(std::string(db), (sandbox_.dir() / "tables.db").string());
  EXPECT_EQ(ds_.DBIuseDatabase(nullptr), 0);
  EXPECT_STREQ(KvDataSourceState::DBIdatabaseListSQL(), "select name from master..sysdatabases");

  ds_.DropDataSource();
  // Each call reports the missing connection by its own failure value. DBIgetRecordText returns a
  // pointer, so its lambda turns null into 7 to fit the common int result.
  struct NoActive {
    std::function<int()> call;
    int result;
    const char* text;
  } cases[] = {
      {[&] { return ds_.DBIexecSQL("select 1", nullptr); }, 1, "DBIexecSQL"},
      {[&] { return ds_.DBIfetchNextRecord(); }, -1, "DBIfetchNextRecord"},
      {[&] { return ds_.DBIgetRecordText(1, 1, ',') ? 0 : 7; }, 7, "DBIgetRecordText"},
      {[&] { return ds_.DBInumCols(); }, 0, "DBInumCols"},
      {[&] { return ds_.DBItables(nullptr); }, 1, "DBItables"},
      {[&] { return ds_.DBIuseDatabase("x"); }, 1, "DBIuseDatabase"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(c.call(), c.result) << c.text;
    // The text carries the name of the call, so an error left by the previous case cannot satisfy
    // this check.
    EXPECT_EQ(LastError(), std::string("Program error: ") + c.text + ": no active Data Source");
  }
  ds_.DBIendSQL();  // does nothing
}

}  // namespace
}  // namespace ktw::rt::testing

namespace ktw::rt::testing {
namespace {

// A selection without a document's layer keeps its own; its database errors come back as "D".
TEST_F(DataSourceTest, SelectionWithALayerOfItsOwn) {
  sandbox_.AddSqlite("own");
  // Declared outside the block so that it outlives the recorder, which holds a reference to it,
  // and the selection.
  std::vector<std::pair<char, std::string>> recorded;
  {
    ErrorRecorder record = [&](ktw::rt::ErrorLetter e, const std::string& m) {
      recorded.emplace_back(ktw::rt::LetterChar(e), m);
    };
    // The null takes the place of a data-source layer and makes the selection create its own.
    TableSelection sel(nullptr, record);
    char table[32] = "missing", dsn[33] = "own";
    EXPECT_EQ(FileThrough(record, sel.SelectTable(table, sizeof table, nullptr, 0, nullptr, nullptr,
                                                  dsn, sizeof dsn)),
              0);
    ASSERT_FALSE(recorded.empty());
    EXPECT_EQ(recorded.back().first, 'D');
    EXPECT_NE(recorded.back().second.find("missing"), std::string::npos);
  }
  EXPECT_EQ(ds_.DBIconnectionCount(), 0);  // the test's own layer was never touched
}

}  // namespace
}  // namespace ktw::rt::testing

namespace ktw::rt::testing {
namespace {

// Describes columns named after ODBC types the SQLite driver never reports.
struct TypeFake : ktw::qe::OdbcApi {
  SQLRETURN DescribeCol(SQLHSTMT stmt, SQLUSMALLINT col, char* name, SQLSMALLINT nameMax,
                        SQLSMALLINT* nameLen, SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits,
                        SQLSMALLINT* nullable) override {
    // The real driver answers first; its column name then decides which answers are replaced, and
    // other columns keep theirs.
    SQLRETURN rc =
        OdbcApi::DescribeCol(stmt, col, name, nameMax, nameLen, type, size, digits, nullable);
    std::string n = name;
    if (n == "guid") *type = SQL_GUID, *size = 36;
    // The comma operator puts all three assignments under the if. These columns share one type,
    // size and scale, so only the type name tells them apart.
    if (n == "money" || n == "smallmoney" || n == "dec")
      *type = SQL_DECIMAL, *size = 19, *digits = 4;
    if (n == "wide") *type = SQL_WLONGVARCHAR;
    if (n == "nowidth") *type = SQL_VARCHAR, *size = 0;
    return rc;
  }
  SQLRETURN ColAttribute(SQLHSTMT stmt, SQLUSMALLINT col, SQLUSMALLINT field, char* text,
                         SQLSMALLINT max, SQLSMALLINT* len, SQLLEN* num) override {
    // A column called money thus reports the type name "money", although SQLite knows it as an
    // integer.
    if (field == SQL_DESC_TYPE_NAME) {
      char label[64] = {};
      SQLSMALLINT l = 0;
      OdbcApi::ColAttribute(stmt, col, SQL_DESC_LABEL, label, sizeof label, &l, nullptr);
      snprintf(text, max, "%s", label);  // the column is named after its type
      return SQL_SUCCESS;
    }
    return OdbcApi::ColAttribute(stmt, col, field, text, max, len, num);
  }
};

TEST_F(DataSourceTest, ColumnKindRulesByDatabaseTypeAndPlatform) {
  TypeFake fake;
  ktw::qe::SetOdbcApi(&fake);
  // The type name money gives kind 10 in all three cases, while smallmoney gives 10 only for SQL
  // Server at revision 1 and otherwise 3, like dec. The guid column has kind 1 under Text and -1
  // under SQL Server.
  struct Case {
    const char* platform;  // ktwsql.ini platform type for SQLite
    int revision;
    std::vector<int> kinds;  // guid, money, smallmoney, dec, wide, nowidth
  } cases[] = {
      {"Text", 0, {1, 10, 3, 3, -1, -1}},
      {"SQL Server", 0, {-1, 10, 3, 3, -1, -1}},
      {"SQL Server", 1, {-1, 10, 10, 3, -1, -1}},
  };
  int i = 0;
  for (const Case& c : cases) {
    WriteSqlIni(std::string("[Platforms]\nLite=") + c.platform +
                "\n[Lite]\nDataSourceDBMS=SQLite\n");
    ds_.libraryRevision = c.revision;
    // A new source name for each case gives a database in which table k does not exist yet.
    UseSqlite("kinds" + std::to_string(i++));
    Exec(
        "create table k (guid integer, money integer, smallmoney integer, dec integer, "
        "wide integer, nowidth integer)");
    ASSERT_EQ(ds_.DBIexecSQL("select * from k", nullptr), 0);
    std::vector<int> kinds;
    // Columns are numbered from 1, so the last is DBInumCols() itself.
    for (int col = 1; col <= ds_.DBInumCols(); ++col) kinds.push_back(ds_.DBIcolType(col));
    EXPECT_EQ(kinds, c.kinds) << c.platform << " " << c.revision;
    ds_.DBIendSQL();
    // Dropped so that the next case connects afresh under the profile it writes.
    ds_.DropDataSource();
  }
}

}  // namespace
}  // namespace ktw::rt::testing
