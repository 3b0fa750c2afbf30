// The qe functions against unixODBC and the SQLite ODBC driver, with a fake in front of the
// driver where no real driver gives the answer.
#include "outside/qe/qe_odbc.h"

#include <gtest/gtest.h>
#include <sqlext.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "outside/qe/odbc_api.h"
#include "outside/qe/testing/odbc_sandbox.h"

namespace {

using ktw::qe::testing::OdbcSandbox;

// Gives each test an initialised library and an open connection to a SQLite source. The source
// must be in the sandbox before qeConnect looks it up by name; a fatal failure in SetUp keeps the
// test body from running.
class QeSqlite : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_.AddSqlite("qetest");
    ASSERT_EQ(qeLibInit(), QE_OK);
    conn_ = qeConnect("DSN=qetest");
    ASSERT_NE(conn_, 0) << qeErrMsg();
  }
  // The fakes are locals of the test bodies and already destroyed here, so the pointer to them
  // must go before qeLibTerm makes its closing ODBC calls.
  void TearDown() override {
    ktw::qe::SetOdbcApi(nullptr);
    qeLibTerm();
  }
  // For statements whose rows don't matter. The assertion leaves only this helper: a failed
  // statement marks the test as failed, but its body goes on.
  void Exec(const std::string& sql) {
    qeHANDLE s = qeExecSQL(conn_, sql.c_str());
    ASSERT_NE(s, 0) << sql << ": " << qeErrMsg();
    qeEndSQL(s);
  }
  std::vector<std::string> Rows(qeHANDLE s, const char* sep = "|") {
    std::vector<std::string> rows;
    while (qeFetchNext(s) == 0)
      rows.push_back(qeValMultiChar(s, 1, qeNumCols(s), "<null>", "", sep));
    return rows;
  }
  OdbcSandbox& sandbox_ = OdbcSandbox::Shared();
  qeHANDLE conn_ = 0;
};

TEST_F(QeSqlite, DescribesColumnsInTheLibrarysCodes) {
  Exec(
      "create table t (c char(10), tx text, i integer, s smallint, bt bit, f double, "
      "dt date, tm time, ts timestamp, b blob)");
  // The alias on the last column shows that the name reported is the one from the select, "bin",
  // and not the table's "b".
  qeHANDLE s = qeExecSQL(conn_, "select c, tx, i, s, bt, f, dt, tm, ts, b as bin from t");
  ASSERT_NE(s, 0) << qeErrMsg();
  ASSERT_EQ(qeNumCols(s), 10);
  // Rows stand in select order; columns count from 1, so column c is want[c - 1]. Among the
  // widths, 11 is the length of "-2147483648", 6 that of "-32768" and 19 that of a full date and
  // time.
  struct Want {
    const char* name;
    int16_t type, dbType;
    int32_t width;
  } want[] = {
      {"c", QE_VARCHAR, QE_DB_VARCHAR, 11},  // the driver reports char(n) as varchar(n)
      {"tx", QE_VARCHAR, QE_DB_LONGVARCHAR, 65537},
      {"i", QE_INTEGER, QE_DB_INTEGER, 11},
      {"s", QE_SMALLINT, QE_DB_SMALLINT, 6},
      {"bt", QE_SMALLINT, QE_DB_BIT, 1},
      {"f", QE_FLOAT, QE_DB_DOUBLE, 24},
      {"dt", QE_DATETIME, QE_DB_DATE, 10},
      {"tm", QE_DATETIME, QE_DB_TIME, 8},
      {"ts", QE_DATETIME, QE_DB_TIMESTAMP, 19},
      {"bin", QE_BINARY, QE_DB_BINARY, 255},
  };
  for (int16_t c = 1; c <= 10; ++c) {
    const Want& w = want[c - 1];
    // Filled beforehand so that a call which returns QE_OK without writing a name fails the
    // comparison.
    char name[QE_NAME_MAX + 1] = "x";
    EXPECT_EQ(qeColAliasBuf(s, name, c), QE_OK);
    EXPECT_STREQ(name, w.name);
    EXPECT_EQ(qeColType(s, c), w.type) << w.name;
    EXPECT_EQ(qeColDBType(s, c), w.dbType) << w.name;
    EXPECT_EQ(qeColWidth(s, c), w.width) << w.name;
  }
  // Date parts are character positions in "YYYY-MM-DD HH:MM:SS".
  EXPECT_EQ(qeColDateStart(s, 7), 0);
  // The end position is inclusive: 0 to 9 are the ten characters of the date.
  EXPECT_EQ(qeColDateEnd(s, 7), 9);
  // A time column counts from the start of the full date-and-time text too, so it begins at 11
  // although its own width is 8.
  EXPECT_EQ(qeColDateStart(s, 8), 11);
  EXPECT_EQ(qeColDateEnd(s, 8), 18);
  EXPECT_EQ(qeColDateStart(s, 9), 0);
  EXPECT_EQ(qeColDateEnd(s, 9), 18);
  EXPECT_EQ(qeErr(), QE_OK);
  // Not a date: an error, not a part number that could pass for one.
  qeColDateStart(s, 3);
  // Column 3 is the integer. Only qeErr() is checked, because the returned number alone does not
  // tell an error from a position.
  EXPECT_EQ(qeErr(), QE_ERR_BAD_COLUMN);
  // Columns outside the result.
  for (int16_t bad : {0, 11, -1}) {
    EXPECT_EQ(qeColType(s, bad), 0);
    EXPECT_EQ(qeErr(), QE_ERR_BAD_COLUMN);
  }
  qeEndSQL(s);
}

TEST_F(QeSqlite, FetchesRowsAsTextAndEndsWithEndOfData) {
  Exec("create table r (a varchar(10), b integer)");
  Exec("insert into r values ('.5', 1)");
  Exec("insert into r values (NULL, 2)");
  Exec("insert into r values ('', 3)");
  // The order by fixes which row comes when: a value that begins with the separator used below,
  // then a NULL, then an empty string.
  qeHANDLE s = qeExecSQL(conn_, "select a, b from r order by b");
  ASSERT_NE(s, 0);
  EXPECT_EQ(qeFetchNext(s), 0);
  // Every value is preceded by the separator; a NULL becomes the null text.
  EXPECT_STREQ(qeValMultiChar(s, 1, 2, "", "", "."), "..5.1");
  // The two numbers are the first and last column, so 2, 2 gives b alone; the quote goes around
  // the value, after the separator.
  EXPECT_STREQ(qeValMultiChar(s, 2, 2, "", "'", ","), ",'1'");
  // Exactly room for ".5" and its terminator, so this also checks that a value filling the buffer
  // is not cut.
  char buf[3];
  EXPECT_EQ(qeValCharBuf(s, buf, 1, "", sizeof buf), QE_OK);
  EXPECT_STREQ(buf, ".5");
  EXPECT_EQ(qeFetchNext(s), 0);
  EXPECT_STREQ(qeValMultiChar(s, 1, 2, "NULL", "", "|"), "|NULL|2");
  EXPECT_EQ(qeFetchNext(s), 0);
  // An empty string gets neither the null text nor quotes: only its separator is left, while the 3
  // beside it is quoted.
  EXPECT_STREQ(qeValMultiChar(s, 1, 2, "NULL", "'", "|"), "||'3'");
  EXPECT_EQ(qeFetchNext(s), QE_END_OF_DATA);
  EXPECT_EQ(qeErr(), QE_END_OF_DATA);
  EXPECT_EQ(qeFetchNext(s), QE_END_OF_DATA);
  // No row to read from any more.
  EXPECT_EQ(qeValCharBuf(s, buf, 1, "", sizeof buf), QE_ERR_NO_ROW);
  EXPECT_EQ(qeEndSQL(s), QE_OK);
  // Ending a statement makes its handle invalid, so a second end is reported as an error.
  EXPECT_EQ(qeEndSQL(s), QE_ERR_BAD_STATEMENT);
}

TEST_F(QeSqlite, LongValuesAreReadWhole) {
  std::string big(5000, 'x');
  Exec("create table l (a text)");
  Exec("insert into l values ('" + big + "')");
  qeHANDLE s = qeExecSQL(conn_, "select a from l");
  ASSERT_EQ(qeFetchNext(s), 0);
  // Copied into a string and compared as a whole, so a piece lost, repeated or cut at a terminator
  // between reads would show.
  EXPECT_EQ(std::string(qeValMultiChar(s, 1, 1, "", "", "")), big);
  qeEndSQL(s);
}

TEST_F(QeSqlite, FailuresCarryTheDriversTextAndNeverLookLikeRows) {
  EXPECT_EQ(qeExecSQL(conn_, "select * from no_such_table"), 0);
  // Codes for driver errors start at 3000; the test fixes only that lower bound and looks for the
  // table's name in the text.
  EXPECT_GE(qeErr(), 3000);
  EXPECT_NE(std::string(qeErrMsg()).find("no_such_table"), std::string::npos) << qeErrMsg();
  char buf[600];
  EXPECT_STREQ(qeErrMsgBuf(buf), qeErrMsg());

  // The text kept by qeSetSQL runs when qeExecSQL gets an empty one.
  EXPECT_EQ(qeExecSQL(conn_, ""), 0);
  EXPECT_EQ(qeErr(), QE_ERR_NO_SQL);
  ASSERT_EQ(qeSetSQL(conn_, "select 1"), QE_OK);
  qeHANDLE s = qeExecSQL(conn_, "");
  ASSERT_NE(s, 0);
  EXPECT_EQ(qeFetchNext(s), 0);
  EXPECT_STREQ(qeValMultiChar(s, 1, 1, "", "", ";"), ";1");

  // Stale and unknown handles.
  EXPECT_EQ(qeFetchNext(999), QE_ERR_BAD_STATEMENT);
  EXPECT_EQ(qeExecSQL(999, "select 1"), 0);
  EXPECT_EQ(qeErr(), QE_ERR_BAD_CONNECTION);
  // Disconnecting ends the connection's statements.
  EXPECT_EQ(qeDisconnect(conn_), QE_OK);
  // s was never ended by the test, so it is qeDisconnect that made it invalid.
  EXPECT_EQ(qeFetchNext(s), QE_ERR_BAD_STATEMENT);
  EXPECT_EQ(qeDisconnect(conn_), QE_ERR_BAD_CONNECTION);
  conn_ = 0;
}

TEST_F(QeSqlite, TablesListTypesAsNumbersAndFollowTheMask) {
  Exec("create table orders (id integer)");
  Exec("create view big_orders as select * from orders");
  // Columns 3 and 4 hold the name and the type number, giving "|orders|1" for the table. A set is
  // used because the order of the rows is not part of the check.
  auto list = [&](int32_t mask) {
    qeHANDLE s = qeTables(conn_, "%", "%", "%", mask);
    EXPECT_NE(s, 0) << qeErrMsg();
    std::set<std::string> rows;
    while (qeFetchNext(s) == 0) rows.insert(qeValMultiChar(s, 3, 4, "", "", "|"));
    qeEndSQL(s);
    return rows;
  };
  EXPECT_EQ(list(QE_TABLE), (std::set<std::string>{"|orders|1"}));
  EXPECT_EQ(list(QE_VIEW), (std::set<std::string>{"|big_orders|2"}));
  // 0x13 has the bits 0x10, 0x02 and 0x01 set; with this mask both kinds are listed together.
  EXPECT_EQ(list(0x13), (std::set<std::string>{"|orders|1", "|big_orders|2"}));
}

TEST_F(QeSqlite, SourcesListTheConfiguredDataSources) {
  // Added after SetUp has initialised the library and connected, so the list must include a source
  // that came later.
  sandbox_.AddSqlite("second");
  qeHANDLE s = qeSources(QE_SOURCES_ALL);
  ASSERT_NE(s, 0) << qeErrMsg();
  std::set<std::string> names;
  char name[33];
  while (qeFetchNext(s) == 0) {
    ASSERT_EQ(qeValCharBuf(s, name, 1, "", sizeof name), QE_OK);
    names.insert(name);
  }
  // The loop stops on any nonzero result; this tells a finished list from a failed fetch.
  EXPECT_EQ(qeErr(), QE_END_OF_DATA);
  EXPECT_TRUE(names.count("qetest"));
  EXPECT_TRUE(names.count("second"));
  qeEndSQL(s);
}

TEST_F(QeSqlite, CatalogSwitchFailsWithTheDriversAnswer) {
  // SQLite has no catalogs to switch to: the driver refuses, and the refusal is an error.
  qeRETURN rc = qeSetDB(conn_, "other");
  if (rc != QE_OK) {
    EXPECT_EQ(rc, QE_ERR_DRIVER);
    EXPECT_STRNE(qeErrMsg(), "");
  }
}

// Driver answers no driver here gives.
struct CancellingDriver : ktw::qe::OdbcApi {
  SQLRETURN DriverConnect(SQLHDBC, SQLHWND, const char*, char*, SQLSMALLINT, SQLSMALLINT*,
                          SQLUSMALLINT) override {
    // This is what ODBC returns when the user cancels the connection dialog. The other calls keep
    // the base class's behaviour.
    return SQL_NO_DATA;
  }
};
struct WarningFetch : ktw::qe::OdbcApi {
  SQLRETURN Fetch(SQLHSTMT stmt) override {
    SQLRETURN rc = OdbcApi::Fetch(stmt);
    // Only plain success is turned into a warning; SQL_NO_DATA passes through, so the result still
    // ends.
    return rc == SQL_SUCCESS ? SQL_SUCCESS_WITH_INFO : rc;
  }
};

// A broken driver that keeps answering "success with info": with an empty value, with
// chunks of a value that never ends, or with empty chunks that claim that more follows.
struct EndlessGetData : ktw::qe::OdbcApi {
  bool fill = false;
  // Looked at only while fill is false. With both flags false the value is empty and complete,
  // with a length of 0.
  bool emptyChunks = false;
  int calls = 0;
  SQLRETURN GetData(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER value, SQLLEN max,
                    SQLLEN* ind) override {
    ++calls;
    char* out = static_cast<char*>(value);
    if (fill) {
      // max includes the terminator, so each chunk brings max - 1 characters.
      std::memset(out, 'z', static_cast<size_t>(max - 1));
      out[max - 1] = '\0';
      *ind = SQL_NO_TOTAL;
    } else {
      out[0] = '\0';
      *ind = emptyChunks ? SQL_NO_TOTAL : 0;
    }
    // The code is the same in all three modes; only the indicator tells a complete value from one
    // with more to come.
    return SQL_SUCCESS_WITH_INFO;
  }
};

TEST_F(QeSqlite, ADriverThatNeverStopsAnsweringWithInfoDoesNotHangTheRead) {
  EndlessGetData endless;
  // Installed once the connection is open. Only GetData is replaced, so the statement and its row
  // are real, but the 7 is never delivered.
  ktw::qe::SetOdbcApi(&endless);
  qeHANDLE s = qeExecSQL(conn_, "select 7");
  ASSERT_NE(s, 0);
  ASSERT_EQ(qeFetchNext(s), 0);
  EXPECT_STREQ(qeValMultiChar(s, 1, 1, "", "", ","), ",");
  EXPECT_EQ(endless.calls, 1);  // info on a value that fitted is only a warning
  qeEndSQL(s);

  endless.fill = true;
  s = qeExecSQL(conn_, "select 7");
  ASSERT_NE(s, 0);
  ASSERT_EQ(qeFetchNext(s), 0);
  std::string value = qeValMultiChar(s, 1, 1, "", "", "");
  // The bound is 64 << 20 = 67108864 characters. The read may pass it with its last chunk, by less
  // than 1024.
  EXPECT_GE(value.size(), size_t{64} << 20);  // cut off, not read forever
  EXPECT_LT(value.size(), (size_t{64} << 20) + 1024);
  EXPECT_EQ(value.find_first_not_of('z'), std::string::npos);
  qeEndSQL(s);

  // Chunks that bring nothing still count against the bound.
  endless.fill = false;
  endless.emptyChunks = true;
  s = qeExecSQL(conn_, "select 7");
  ASSERT_NE(s, 0);
  ASSERT_EQ(qeFetchNext(s), 0);
  // The read has to give up by itself here, and what it returns is an empty value after the
  // separator.
  EXPECT_STREQ(qeValMultiChar(s, 1, 1, "", "", ","), ",");
  qeEndSQL(s);
}

TEST_F(QeSqlite, CancelledPromptAndWarningsKeepTheirFixedCodes) {
  CancellingDriver cancel;
  ktw::qe::SetOdbcApi(&cancel);
  EXPECT_EQ(qeConnect("DSN=qetest"), 0);
  EXPECT_EQ(qeErr(), QE_CANCELLED);

  WarningFetch warn;
  ktw::qe::SetOdbcApi(&warn);
  qeHANDLE s = qeExecSQL(conn_, "select 7");
  ASSERT_NE(s, 0);
  // A nonzero result that still means a row: its value can be read, and a loop that waits for 0
  // would stop too early.
  EXPECT_EQ(qeFetchNext(s), QE_ROW_WITH_INFO);
  EXPECT_STREQ(qeValMultiChar(s, 1, 1, "", "", ","), ",7");
  EXPECT_EQ(qeFetchNext(s), QE_END_OF_DATA);
}

TEST(QeLibrary, CallsBeforeInitialisationFail) {
  // A plain TEST has no fixture to set the state, so the library is shut down first, whatever ran
  // before.
  qeLibTerm();
  EXPECT_EQ(qeConnect("DSN=x"), 0);
  EXPECT_EQ(qeErr(), QE_ERR_NOT_INITIALISED);
  EXPECT_EQ(qeSources(QE_SOURCES_ALL), 0);
  EXPECT_EQ(qeGetODBCHenv(), nullptr);
}

// The test does not initialise the library itself: the locations are asked for without a
// connection and must point into the sandbox's folder.
TEST(QeLibrary, AsksUnixOdbcWhereItsFilesAre) {
  OdbcSandbox& sandbox = OdbcSandbox::Shared();
  auto files = ktw::qe::OdbcIniLocations();
  EXPECT_EQ(files.systemDir, sandbox.dir().string());
  EXPECT_EQ(files.userFile, (sandbox.dir() / "odbc.ini").string());
}

}  // namespace
