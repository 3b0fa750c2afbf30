// The data-source layer's connections against unixODBC and the SQLite ODBC driver.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include <odbcinst.h>

#include "runtime/datasource/testing/datasource_fixture.h"

namespace ktw::rt::testing {
namespace {

// Exercises connecting, activating, switching, listing and describing data sources through the
// fixture's ds_, with SQLite files as the databases. Recorded errors collect in errors_, so a test
// can tell a reported failure from a silent one. Where the driver's behaviour must be observed or
// forced, a test installs an OdbcApi subclass with SetOdbcApi; it overrides one call and notes
// what the layer passed. Connecting and activating are separate steps, and several calls give 0
// until a connection is active.
TEST_F(DataSourceTest, ConnectsOnceAndWalksTheTable) {
  sandbox_.AddSqlite("alpha");
  sandbox_.AddSqlite("beta");
  EXPECT_EQ(ds_.DBIconnect("alpha", false, true), 1) << LastError();
  EXPECT_EQ(ds_.DBIconnect("alpha", false, true), 1);  // already there: no second connection
  EXPECT_EQ(ds_.DBIconnect("beta", false, true), 1);
  EXPECT_EQ(ds_.DBIconnectionCount(), 2);
  EXPECT_EQ(ds_.DBIactiveConnection(), nullptr);  // connecting does not activate
  EXPECT_EQ(ds_.DBIisConnected("alpha"), 1);
  EXPECT_EQ(ds_.DBIfindConnection("ALPHA"), nullptr);  // names compare exactly

  // The walk goes on from a stored position, so it is rewound first; connections come back in the
  // order they were made.
  ds_.DBIrewindConnections();
  std::vector<std::string> walk;
  while (auto* c = ds_.DBInextConnection()) walk.push_back(c->name);
  EXPECT_EQ(walk, (std::vector<std::string>{"alpha", "beta"}));

  EXPECT_EQ(ds_.DBIdisconnect("alpha"), 1);
  // Disconnecting an unknown or null name gives 0 but is no error: errors_ is still empty at the
  // end.
  EXPECT_EQ(ds_.DBIdisconnect("alpha"), 0);
  EXPECT_EQ(ds_.DBIdisconnect(nullptr), 0);
  EXPECT_EQ(ds_.DBIconnectionCount(), 1);
  EXPECT_TRUE(errors_.empty()) << LastError();
}

TEST_F(DataSourceTest, ConnectFailuresAreDatabaseErrorsWithTheDriversText) {
  EXPECT_EQ(ds_.DBIconnect("no-such-source", false, true), 0);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].rfind("DB access: ", 0), 0u) << errors_[0];
  EXPECT_NE(errors_[0].find("Data source name not found"), std::string::npos) << errors_[0];
  // Silent when asked to be.
  EXPECT_EQ(ds_.DBIconnect("no-such-source", false, false), 0);
  EXPECT_EQ(errors_.size(), 1u);
  // A name that would add attributes to the connect string is refused before the driver.
  EXPECT_EQ(ds_.DBIconnect("alpha;Database=/etc/passwd", false, true), 0);
  EXPECT_EQ(ds_.DBIconnectionCount(), 0);
}

// Stands between the layer and the driver manager. lastIn is set before any of the forced
// outcomes, so an empty lastIn proves that the layer refused the request itself and never reached
// the driver.
struct ConnectSpy : ktw::qe::OdbcApi {
  std::string lastIn;
  std::string answer;  // replaces the driver's completed connect string when set
  bool cancel = false;
  bool refuse = false;
  SQLRETURN DriverConnect(SQLHDBC dbc, SQLHWND w, const char* in, char* out, SQLSMALLINT max,
                          SQLSMALLINT* len, SQLUSMALLINT mode) override {
    lastIn = in;
    if (cancel) return SQL_NO_DATA;
    if (refuse) return SQL_ERROR;
    SQLRETURN rc = OdbcApi::DriverConnect(dbc, w, in, out, max, len, mode);
    // The real connection is made first and only its reported string is replaced, so the layer
    // works with any connect string a test needs while SQLite stays behind it.
    if (SQL_SUCCEEDED(rc) && !answer.empty()) snprintf(out, max, "%s", answer.c_str());
    return rc;
  }
};

TEST_F(DataSourceTest, CancelledLoginGivesMinusOneAndRecordsNothing) {
  sandbox_.AddSqlite("gamma");
  ConnectSpy spy;
  spy.cancel = true;
  ktw::qe::SetOdbcApi(&spy);
  // SQL_NO_DATA is ODBC's answer for a dialog the user cancelled. It gives -1, which callers can
  // tell from the 0 of a failed connection.
  EXPECT_EQ(ds_.DBIconnect("gamma", true, true), -1);
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(ds_.DBIconnectionCount(), 0);
}

TEST_F(DataSourceTest, LoginCopiesGoIntoTheConnectStringAndCannotAddAttributes) {
  sandbox_.AddSqlite("delta");
  ConnectSpy spy;
  ktw::qe::SetOdbcApi(&spy);
  // The SQLite driver ignores braces, so a ";" would still reach it as a separator: refused.
  ds_.SetLoginUser("bob");
  ds_.SetLoginPassword("p;Database=/tmp/other.db");
  EXPECT_EQ(ds_.DBIconnect("delta", false, true), 0);
  EXPECT_EQ(spy.lastIn, "");
  EXPECT_NE(LastError().find("password"), std::string::npos);
  // Braces and "=" are allowed in a password, unlike ";", because quoting can carry them.
  ds_.SetLoginPassword("p{w}=");
  ASSERT_EQ(ds_.DBIconnect("delta", false, true), 1) << LastError();
  // The password is wrapped in braces and its own "}" doubled, so p{w}= becomes {p{w}}=}. The
  // plain user name bob needs no braces.
  EXPECT_EQ(spy.lastIn, "DSN=delta;UID=bob;PWD={p{w}}=}");
  ds_.DBIsetActive("delta");
  char db[261];
  ASSERT_EQ(ds_.DBIactiveDatabaseName(db, sizeof db), 1);
  EXPECT_EQ(std::string(db), (sandbox_.dir() / "delta.db").string());
  EXPECT_EQ(BraceConnectValue("a}b"), "{a}}b}");
  // A leading blank is reason enough for braces, even with no special character in the value.
  EXPECT_EQ(BraceConnectValue(" x"), "{ x}");
}

TEST_F(DataSourceTest, ConnectStringWithoutLoginDropsEverySpellingOfUserAndPassword) {
  sandbox_.AddSqlite("eps");
  ConnectSpy spy;
  // Keys must match whatever their case and surrounding blanks, so " uid ", "Pwd", "password" and
  // "PWD" all go. The ";" inside {a;b} is part of the value; splitting there would leave "b}"
  // behind.
  spy.answer = "DSN=eps; uid =bob;Pwd=secret;DATABASE=sales;password=x;PWD={a;b}";
  ktw::qe::SetOdbcApi(&spy);
  ASSERT_EQ(ds_.DBIconnect("eps", false, true), 1);
  char buf[256];
  EXPECT_EQ(ds_.DBIconnectStringNoLogin(buf), 0);  // nothing active
  EXPECT_STREQ(buf, "");
  ds_.DBIsetActive("eps");
  // Returns the length of the text written, here 22.
  int n = ds_.DBIconnectStringNoLogin(buf);
  EXPECT_STREQ(buf, "DSN=eps;DATABASE=sales");
  EXPECT_EQ(n, static_cast<int>(strlen(buf)));
}

// A data source that needs a login: the silent try fails, the prompting one gets through.
struct LoginNeeded : ktw::qe::OdbcApi {
  std::vector<SQLUSMALLINT> modes;
  bool cancelPrompt = false;
  SQLRETURN DriverConnect(SQLHDBC dbc, SQLHWND w, const char* in, char* out, SQLSMALLINT max,
                          SQLSMALLINT* len, SQLUSMALLINT mode) override {
    // Noted before any outcome is chosen, so failed and cancelled attempts are counted too.
    modes.push_back(mode);
    if (mode == SQL_DRIVER_NOPROMPT) return SQL_ERROR;
    if (cancelPrompt) return SQL_NO_DATA;
    return OdbcApi::DriverConnect(dbc, w, in, out, max, len, mode);
  }
};

TEST_F(DataSourceTest, OpenDataSourceTriesSilentlyThenWithThePrompt) {
  sandbox_.AddSqlite("login");
  LoginNeeded fake;
  ktw::qe::SetOdbcApi(&fake);
  EXPECT_EQ(ds_.OpenDataSource("login"), 1);
  EXPECT_EQ(fake.modes, (std::vector<SQLUSMALLINT>{SQL_DRIVER_NOPROMPT, SQL_DRIVER_COMPLETE}));
  ASSERT_TRUE(ds_.DBIactiveConnection());
  EXPECT_EQ(ds_.DBIactiveConnection()->name, "login");
  EXPECT_TRUE(errors_.empty()) << LastError();  // the silent failure records nothing

  // Drops the open connection and the noted modes, so that the second half counts only the
  // attempts of a fresh login.
  ds_.DropDataSource();
  fake.modes.clear();
  fake.cancelPrompt = true;
  // A cancelled prompt gives 0 here, not the -1 of DBIconnect, and is not recorded as an error.
  EXPECT_EQ(ds_.OpenDataSource("login"), 0);
  EXPECT_EQ(ds_.DBIactiveConnection(), nullptr);
  EXPECT_EQ(fake.modes.size(), 2u);
  EXPECT_TRUE(errors_.empty());
}

// Takes the place of the driver's setup dialog and reports success without opening one. The
// attributes arrive as strings that each end in a null, with an empty string closing the list; the
// loop joins them with "|", so DSN=conf alone becomes "DSN=conf|".
struct ConfigSpy : ktw::qe::OdbcApi {
  std::string driver, attrs;
  bool ConfigDataSource(SQLHWND, unsigned short request, const char* d, const char* a) override {
    EXPECT_EQ(request, ODBC_CONFIG_DSN);
    driver = d;
    for (const char* p = a; *p; p += strlen(p) + 1) attrs += std::string(p) + "|";
    return true;
  }
};

TEST_F(DataSourceTest, ConfigureAsksTheDriverSetupForTheNamedSource) {
  sandbox_.AddSqlite("conf");
  ConfigSpy spy;
  ktw::qe::SetOdbcApi(&spy);
  EXPECT_EQ(ds_.DBIconfigureDataSource("conf"), 0);  // nothing active
  ASSERT_EQ(ds_.DBIuseDataSource("conf"), 1);
  EXPECT_EQ(ds_.DBIconfigureDataSource("conf"), 1);
  EXPECT_EQ(spy.driver, "SQLite3");
  EXPECT_EQ(spy.attrs, "DSN=conf|");
}

TEST_F(DataSourceTest, FullTableRefusesTheHundredAndFirst) {
  sandbox_.AddSqlite("many");
  // Connecting without a name connects "Default" anew each time; here names differ instead.
  for (int i = 0; i < 100; ++i) {
    std::string name = "m" + std::to_string(i);
    sandbox_.AddSource(name, "SQLite3", {{"Database", (sandbox_.dir() / "many.db").string()}});
  }
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(ds_.DBIconnect(("m" + std::to_string(i)).c_str(), false, true), 1) << i;
  // m100 is set up exactly like the hundred before it, so only the limit can be what refuses it.
  sandbox_.AddSource("m100", "SQLite3", {{"Database", (sandbox_.dir() / "many.db").string()}});
  EXPECT_EQ(ds_.DBIconnect("m100", false, true), 0);
  EXPECT_EQ(LastError(), "Program error: too many connections");
  EXPECT_EQ(ds_.DBIconnectionCount(), 100);
  EXPECT_EQ(ds_.DBIfindConnection("m100"), nullptr);
  // The walk has to end after 100 entries too: a refused connection must leave no trace in the
  // table.
  int walked = 0;
  ds_.DBIrewindConnections();
  while (ds_.DBInextConnection()) ++walked;
  EXPECT_EQ(walked, 100);
}

TEST_F(DataSourceTest, ActivationCachesTheDatabaseNameExceptForJoinNames) {
  auto file = sandbox_.AddSqlite("zeta");
  sandbox_.AddSource("KV SET JOIN", "SQLite3", {{"Database", file.string()}});
  int resets = 0;
  // Counts how often the layer resets the table selection, which has to happen when the active
  // connection changes but not when the same one is set again.
  ds_.resetTableSelection = [&] { ++resets; };
  ASSERT_EQ(ds_.DBIconnect("zeta", false, true), 1);
  ASSERT_EQ(ds_.DBIconnect("KV SET JOIN", false, true), 1) << LastError();
  ds_.DBIsetActive("zeta");
  EXPECT_EQ(resets, 1);
  ds_.DBIsetActive("zeta");  // already active: nothing happens
  EXPECT_EQ(resets, 1);
  EXPECT_TRUE(ds_.ansi());
  // The cache answers without asking the driver.
  char db[300];
  ASSERT_EQ(ds_.DBIgetDatabaseName("zeta", db, sizeof db, false), 1);
  EXPECT_EQ(std::string(db), file.string());
  // Five bytes hold four characters and the terminating null. The name is cut to fit, and the call
  // still returns 1.
  char small[5];
  ASSERT_EQ(ds_.DBIgetDatabaseName("zeta", small, sizeof small, false), 1);
  EXPECT_EQ(std::string(small), file.string().substr(0, 4));

  ds_.DBIsetActive("KV SET JOIN");
  ds_.DBIsetActive(nullptr);
  EXPECT_EQ(ds_.DBIactiveConnection(), nullptr);
  EXPECT_FALSE(ds_.ansi());
  // Not cached: found by connecting, then disconnected again.
  ASSERT_EQ(ds_.DBIdisconnect("KV SET JOIN"), 1);
  ASSERT_EQ(ds_.DBIgetDatabaseName("KV SET JOIN", db, sizeof db, false), 1);
  // The last argument was false, so the connection made for the lookup must be gone again.
  EXPECT_EQ(ds_.DBIisConnected("KV SET JOIN"), 0);
  ASSERT_EQ(ds_.DBIgetDatabaseName("KV SET JOIN", db, sizeof db, true), 1);  // cached now
  EXPECT_EQ(ds_.DBIgetDatabaseName("no-such", db, sizeof db, false), 0);
}

TEST_F(DataSourceTest, DatabaseNameOfALongNameLeavesNoConnectionBehind) {
  // A connection is known by the first 32 characters of its name: one made to answer is
  // found and dropped again under that name.
  const std::string dsn(32, 'L');
  std::filesystem::path file = sandbox_.AddSqlite(dsn);
  char db[300];
  // The name asked for has 41 characters, of which the first 32 are the source's name. Looking for
  // the temporary connection under all 41 would miss it and leave the count at 1.
  ASSERT_EQ(ds_.DBIgetDatabaseName((dsn + "-and-more").c_str(), db, sizeof db, false), 1)
      << LastError();
  EXPECT_EQ(std::string(db), file.string());
  EXPECT_EQ(ds_.DBIisConnected(dsn.c_str()), 0);
  EXPECT_EQ(ds_.DBIconnectionCount(), 0);
  sandbox_.RemoveSource(dsn);
}

TEST_F(DataSourceTest, UseDataSourceSwitchesAndDropsThePreviousOne) {
  sandbox_.AddSqlite("one");
  sandbox_.AddSqlite("two");
  ASSERT_EQ(ds_.DBIuseDataSource("one"), 1);
  EXPECT_EQ(ds_.DBIactiveConnection()->name, "one");
  ASSERT_EQ(ds_.DBIuseDataSource("two"), 1);
  EXPECT_EQ(ds_.DBIactiveConnection()->name, "two");
  EXPECT_EQ(ds_.DBIisConnected("one"), 0);
  // A failed switch must not cost the user the working connection: two stays active.
  EXPECT_EQ(ds_.DBIuseDataSource("missing"), 0);
  EXPECT_EQ(ds_.DBIactiveConnection()->name, "two");
  ds_.DropDataSource();
  EXPECT_EQ(ds_.DBIactiveConnection(), nullptr);
  EXPECT_EQ(ds_.DBIconnectionCount(), 0);

  // These setters only remember names. Nothing is connected until UseCurrentDataSource, which is
  // why the connections were dropped first.
  ds_.SetCurrentDataSource("two");
  ds_.SetCurrentDatabase("db1");
  ds_.SetCurrentDataSource("");  // empty changes nothing
  char buf[33];
  ASSERT_EQ(ds_.GetCurrentDataSource(buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "two");
  // A buffer of size 0 has no room even for the terminating null, so the call gives 0.
  EXPECT_EQ(ds_.GetCurrentDataSource(buf, 0), 0);
  EXPECT_EQ(ds_.UseCurrentDataSource(), 1);
  EXPECT_EQ(ds_.DBIactiveConnection()->name, "two");
  // Null and the empty string differ: null clears the source and the database with it, and
  // UseCurrentDataSource then has nothing to open.
  ds_.SetCurrentDataSource(nullptr);  // none clears both
  EXPECT_EQ(ds_.currentDatabase(), "");
  EXPECT_EQ(ds_.UseCurrentDataSource(), 0);
}

TEST_F(DataSourceTest, ListsConfiguredSources) {
  sandbox_.AddSqlite("listed");
  ASSERT_EQ(ds_.DBIbeginSources(), 1);
  std::set<std::string> names;
  while (const char* n = ds_.DBInextSource()) names.insert(n);
  EXPECT_TRUE(names.count("listed"));
  EXPECT_EQ(ds_.DBInextSource(), nullptr);  // the list has ended
  // The set folds repeated names, so the count must be that of the distinct ones.
  EXPECT_EQ(ds_.DBIcountSources(), static_cast<int>(names.size()));
  EXPECT_TRUE(errors_.empty()) << LastError();
}

TEST_F(DataSourceTest, DriverDescriptionAndCompatibility) {
  auto file = sandbox_.AddSqlite("comp1");
  sandbox_.AddSource("comp2", ktw::qe::testing::kSqliteDriver, {{"Database", file.string()}});
  sandbox_.AddSource("pg", "PostgreSQL", {{"Servername", "127.0.0.1"}});
  char buf[80];
  EXPECT_EQ(ds_.DBIgetDriverDescription(buf, sizeof buf), 0);  // nothing active
  ASSERT_EQ(ds_.DBIuseDataSource("comp1"), 1);
  ASSERT_EQ(ds_.DBIgetDriverDescription(buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "SQLite3");
  // Letter case does not matter here, whereas DBIfindConnection compares names exactly.
  EXPECT_EQ(ds_.DBIisCompatible("COMP1"), 1);
  // The same driver library, named by its odbcinst.ini section or by its path.
  EXPECT_EQ(ds_.DBIisCompatible("comp2"), 1);
  EXPECT_EQ(ds_.DBIisCompatible("pg"), 0);
  EXPECT_EQ(ds_.DBIisCompatible("unknown"), 0);

  // A driver attribute that must agree, and is missing for the active source.
  WriteSqlIni("[Platforms]\nSQLite=SQLite\n[SQLite]\nDataSourceDriverID=Share\n");
  // The new settings apply to connections made after the file was written, so comp1 is dropped and
  // connected again. The pair that was compatible above now is not.
  ds_.DropDataSource();
  ASSERT_EQ(ds_.DBIuseDataSource("comp1"), 1);
  EXPECT_EQ(ds_.DBIisCompatible("comp2"), 0);
}

TEST_F(DataSourceTest, ConnectDirectoryReplacesOnlyTheTermsValue) {
  auto oldFile = sandbox_.AddSqlite("dir1");
  // Written before connecting, so that the connection knows Database is the key whose value
  // DBIconnectDirectory has to replace.
  WriteSqlIni("[Platforms]\nSQLite=SQLite\n[SQLite]\nDataSourceDBTerm=Database\n");
  ASSERT_EQ(ds_.DBIuseDataSource("dir1"), 1);
  auto newFile = sandbox_.dir() / "dir-new.db";
  DataSourceConnection* conn = nullptr;
  ASSERT_EQ(ds_.DBIconnectDirectory(newFile.c_str(), "dir2", &conn), 1) << LastError();
  ASSERT_TRUE(conn);
  EXPECT_EQ(conn->name, "dir2");
  const std::string& before = ds_.DBIactiveConnection()->connectString;
  std::string expected = before;
  // The expected string is the active one with the old path exchanged, which shows that every
  // other attribute is carried over unchanged.
  expected.replace(expected.find(oldFile.string()), oldFile.string().size(), newFile.string());
  EXPECT_EQ(conn->connectString, expected);
  // dir1 stays connected beside the new connection, which becomes active only through the call
  // below.
  EXPECT_EQ(ds_.DBIconnectionCount(), 2);
  ds_.DBIsetActive("dir2");
  char db[261];
  ASSERT_EQ(ds_.DBIactiveDatabaseName(db, sizeof db), 1);
  EXPECT_EQ(std::string(db), newFile.string());
}

TEST_F(DataSourceTest, ConnectDirectoryStrings) {
  sandbox_.AddSqlite("dir3");
  WriteSqlIni("[Platforms]\nSQLite=SQLite\n[SQLite]\nDataSourceDBTerm=DBQ\n");
  ConnectSpy spy;
  ktw::qe::SetOdbcApi(&spy);
  // The cases replace a plain value, append the key when it is absent, replace a braced value as a
  // whole despite the ";" in it, and refuse a directory whose ";" would add UID=sa. In the third
  // case the "=" in the new directory makes it braced again.
  struct Case {
    const char* old;
    const char* dir;
    const char* expected;  // "" when refused before the driver
  } cases[] = {
      {"DSN=X;DBQ=E:\\OLD;FIL=dBase", "F:\\NEW", "DSN=X;DBQ=F:\\NEW;FIL=dBase"},
      {"DSN=X", "F:\\NEW", "DSN=X;DBQ=F:\\NEW"},
      {"DSN=X;DBQ={E:\\A;B};FIL=dBase", "F:\\N=W", "DSN=X;DBQ={F:\\N=W};FIL=dBase"},
      {"DSN=X;DBQ=E:\\OLD", "F:\\NEW;UID=sa", ""},
  };
  for (const Case& c : cases) {
    spy.answer = c.old;
    spy.refuse = false;
    ASSERT_EQ(ds_.DBIuseDataSource("dir3"), 1) << LastError();
    // The first connect had to succeed to supply the old string. The second only needs to be seen,
    // and refusing it avoids opening a Windows path. lastIn is cleared because it still holds the
    // first connect's string, which would hide the refusal in the last case.
    spy.refuse = true;
    spy.lastIn.clear();
    DataSourceConnection* conn = nullptr;
    EXPECT_EQ(ds_.DBIconnectDirectory(c.dir, "dir4", &conn), 0);
    EXPECT_EQ(spy.lastIn, c.expected) << c.old;
    EXPECT_EQ(conn, nullptr);
    // Without this the next case would find dir3 still connected and keep the old answer.
    ds_.DropDataSource();
  }
}

TEST_F(DataSourceTest, ErrorTextsAreOwnedAndNamed) {
  // Recorded texts outlive the library's next message.
  sandbox_.AddSqlite("err");
  ASSERT_EQ(ds_.DBIuseDataSource("err"), 1);
  // DBIexecSQL returns 1 when the statement fails.
  EXPECT_EQ(ds_.DBIexecSQL("select * from missing_one", nullptr), 1);
  std::string first = LastError();
  EXPECT_EQ(ds_.DBIexecSQL("select * from missing_two", nullptr), 1);
  EXPECT_NE(first.find("missing_one"), std::string::npos) << first;
  EXPECT_NE(LastError().find("missing_two"), std::string::npos);
  std::string out;
  // Given a buffer, the call puts the error text there instead, so three failures leave two
  // recorded errors.
  EXPECT_EQ(ds_.DBIexecSQL("select * from missing_three", &out), 1);
  EXPECT_EQ(out.rfind("DB access: ", 0), 0u);
  EXPECT_EQ(errors_.size(), 2u);  // with a buffer nothing is recorded
}

}  // namespace
}  // namespace ktw::rt::testing
