// DBMS profiles: platform matching in ktwsql.ini, options, and the driver answers that the
// SQLite driver gives (with a fake in front where Windows drivers would answer otherwise).
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/datasource/testing/datasource_fixture.h"

namespace ktw::rt::testing {
namespace {

// Answers some information requests as another driver would; the rest go to SQLite.
struct InfoFake : ktw::qe::OdbcApi {
  std::map<SQLUSMALLINT, std::string> texts;
  SQLRETURN GetInfo(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT max,
                    SQLSMALLINT* len) override {
    auto it = texts.find(type);
    if (it == texts.end()) return OdbcApi::GetInfo(dbc, type, value, max, len);
    snprintf(static_cast<char*>(value), max, "%s", it->second.c_str());
    return SQL_SUCCESS;
  }
};

TEST(ColonList, MatchesWholeEntriesWithoutRegardToCase) {
  EXPECT_TRUE(IsInColonList("odbcjt32.dll", "ODBCJT32.DLL:ODBCJT16.DLL"));
  EXPECT_TRUE(IsInColonList("ODBCJT16.DLL", "ODBCJT32.DLL:ODBCJT16.DLL"));
  EXPECT_FALSE(IsInColonList("ODBCJT", "ODBCJT32.DLL:ODBCJT16.DLL"));
  EXPECT_FALSE(IsInColonList("", ""));
  EXPECT_FALSE(IsInColonList("x", ""));
}

TEST_F(DataSourceTest, MatchesThePlatformListedFirstThatFits) {
  struct Case {
    const char* ini;
    const char* platform;  // expected platform name, "" for none
  } cases[] = {
      // Named after the DBMS, with neither list.
      {"[Platforms]\nSQLite=Text\n", "SQLite"},
      // A driver list written in another case.
      {"[Platforms]\nLite=dBASE\n[Lite]\nDataSourceDriver=OTHER.SO:SQLITE3ODBC.SO\n", "Lite"},
      // Driver and version lists must both fit.
      {"[Platforms]\nA=Oracle\nB=Paradox\n[A]\nDataSourceDriver=sqlite3odbc.so\n"
       "DataSourceDBMSVersion=1.0\n[B]\nDataSourceDriver=sqlite3odbc.so\n"
       "DataSourceDBMSVersion=3.39.3:9\n",
       "B"},
      // Two fitting platforms: the first listed wins.
      {"[Platforms]\nFirst=Access\nSecond=Excel\n[First]\nDataSourceDBMS=SQLite\n"
       "[Second]\nDataSourceDBMS=SQLite\n",
       "First"},
      // A platform without lists and of another name fits nothing.
      {"[Platforms]\nStray=Oracle\n", ""},
      {"", ""},
  };
  int i = 0;
  for (const Case& c : cases) {
    WriteSqlIni(c.ini);
    UseSqlite("match" + std::to_string(i++));
    ASSERT_TRUE(ds_.DBIactiveConnection());
    EXPECT_EQ(ds_.DBIactiveConnection()->profile.platformName, c.platform) << c.ini;
    ds_.DropDataSource();
  }
}

TEST_F(DataSourceTest, ReadsOptionsAndAnswersQueries) {
  WriteSqlIni(
      "[Platforms]\nLite=Paradox\n[Lite]\nDataSourceDBMS=SQLite\nUseFileExt=0\n"
      "AddWhereFalse=0\nDataSourceUsesDirPrefix=1\nDataSourceOuterJoinStyle=3\n"
      "DataSourceDBTerm=Database\nJoinAcrossDir=1\nDBAnsi=0\n");
  UseSqlite("opts");
  const DbmsProfile& p = ds_.DBIactiveConnection()->profile;
  EXPECT_EQ(p.kind, PlatformKind::Paradox);
  EXPECT_TRUE(ds_.IsParadoxPlatform());
  EXPECT_TRUE(ds_.IsXbaseOrParadoxPlatform());
  EXPECT_FALSE(ds_.ProfileUseFileExt());
  EXPECT_FALSE(ds_.ProfileAddWhereFalse());
  EXPECT_TRUE(ds_.ProfileUsesDirPrefix());
  EXPECT_TRUE(ds_.ProfileListSystemTables());  // default
  EXPECT_EQ(p.outerJoinStyle, 0);              // 3 counts as 0
  EXPECT_FALSE(ds_.ansi());
  EXPECT_EQ(ds_.PlatformFileFilter(), 1135u);
  EXPECT_EQ(ds_.PlatformFileExtension(), "DB");
  EXPECT_EQ(ds_.ProfileSection(), "Lite");
  char term[30];
  EXPECT_EQ(ds_.ProfileDBTerm(term, sizeof term), 8);
  EXPECT_STREQ(term, "Database");
  EXPECT_EQ(ds_.ProfileJoinAcrossDir(), 1);
  EXPECT_EQ(p.quoteChar, "\"");
  EXPECT_TRUE(ds_.DriverSupportsOwners());
  ds_.DropDataSource();
  // Nothing active: every query is empty.
  EXPECT_FALSE(ds_.IsParadoxPlatform());
  EXPECT_EQ(ds_.ProfileSection(), "");
  EXPECT_EQ(ds_.ProfileDBTerm(term, sizeof term), 0);
  EXPECT_EQ(ds_.ProfileJoinAcrossDir(), 0);
  EXPECT_EQ(ds_.DBIquoteChar(), "");
}

TEST_F(DataSourceTest, ABlankQuoteCharacterMeansNone) {
  InfoFake fake;
  fake.texts[SQL_IDENTIFIER_QUOTE_CHAR] = " ";
  ktw::qe::SetOdbcApi(&fake);
  UseSqlite("blankq");
  EXPECT_EQ(ds_.DBIquoteChar(), "");
}

TEST_F(DataSourceTest, TextFileSourcesNeedTheDictionaryAttribute) {
  InfoFake fake;
  fake.texts[SQL_DRIVER_NAME] = "ODBCJT32.DLL";
  ktw::qe::SetOdbcApi(&fake);
  auto file = sandbox_.AddSqlite("texts");
  sandbox_.SetAttribute("texts", "FIL", "Text;");
  std::vector<std::pair<std::string, int>> asked;
  int answer = kAnswerNo;
  ds_.showMessage = [&](const std::string& text, int type) {
    asked.emplace_back(text, type);
    return answer;
  };
  EXPECT_EQ(ds_.DBIconnect("texts", false, true), 0);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].second, kMsgQuestion);
  EXPECT_NE(asked[0].first.find("QEDATADICTEXTENSIONS"), std::string::npos);
  EXPECT_NE(asked[0].first.find("\n\nAdd Registry string?"), std::string::npos);
  char v[8] = {};
  ktw::qe::Odbc().GetPrivateProfileString("texts", "QEDATADICTEXTENSIONS", "", v, sizeof v,
                                          "odbc.ini");
  EXPECT_STREQ(v, "");  // No writes nothing

  answer = kAnswerYes;
  EXPECT_EQ(ds_.DBIconnect("texts", false, true), 0);  // still fails this time
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[2],
            std::make_pair(std::string("You can now connect by reselecting this data source"),
                           int(kMsgInformation)));
  EXPECT_EQ(ds_.DBIconnectionCount(), 0);

  // Unattended, the answer is No.
  ds_.showMessage = nullptr;
  sandbox_.AddSource("texts2", "SQLite3", {{"Database", file.string()}, {"FIL", "text;"}});
  EXPECT_EQ(ds_.DBIconnect("texts2", false, true), 0);
}

}  // namespace
}  // namespace ktw::rt::testing

namespace ktw::rt::testing {
namespace {

// The shipped ktwsql.ini fits the SQLite driver.
TEST_F(DataSourceTest, ShippedProfilesFitSqlite) {
  ds_.sqlIniPath = KTW_SOURCE_DIR "/runtime/ktwsql.ini";
  UseSqlite("shipped");
  EXPECT_EQ(ds_.DBIactiveConnection()->profile.platformName, "SQLite");
  EXPECT_FALSE(ds_.ProfileListSystemTables());
  char term[30];
  ds_.ProfileDBTerm(term, sizeof term);
  EXPECT_STREQ(term, "Database");
}

}  // namespace
}  // namespace ktw::rt::testing
