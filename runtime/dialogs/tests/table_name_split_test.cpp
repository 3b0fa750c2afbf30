// The directory parts of a table name on a file-based data source (SQLite standing in for a
// driver without owners): a path
// part becomes the directory, and with JoinAcrossDir a bare name gets the directory in front.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/datasource/testing/datasource_fixture.h"
#include "runtime/dialogs/table_chooser.h"

namespace ktw::rt::testing {
namespace {

class SplitDirectoryTest : public DataSourceTest {
 protected:
  void Connect(bool joinAcrossDir) {
    WriteSqlIni(std::string("[Platforms]\nSQLite=SQLite\n[SQLite]\nDataSourceDBMS=SQLite\n"
                            "DataSourceDriver=sqlite3odbc.so:libsqlite3odbc.so\n") +
                (joinAcrossDir ? "JoinAcrossDir=1\n" : ""));
    dsn_ = joinAcrossDir ? "SplitDirJoin" : "SplitDir";
    UseSqlite(dsn_);
    added_.push_back(dsn_);
    // SQLite's driver reports owners; a file-based driver (dBase, text) does not.
    ds_.DBIactiveConnection()->profile.supportsOwners = false;
    ASSERT_FALSE(ds_.DriverSupportsOwners());
    ASSERT_EQ(ds_.ProfileJoinAcrossDir(), joinAcrossDir ? 1 : 0);
  }
  void TearDown() override {
    for (const std::string& n : added_) sandbox_.RemoveSource(n);
    DataSourceTest::TearDown();
  }
  std::string dsn_;
  std::vector<std::string> added_;
};

struct SplitCase {
  bool joinAcrossDir;
  std::string directoryBefore, name, table, directoryAfter;
};

TEST_F(SplitDirectoryTest, DirectoryAndTableOfAName) {
  const SplitCase cases[] = {
      // A path part becomes the directory; the table is the whole name.
      {false, "", "C:\\DATA\\X.DBF", "C:\\DATA\\X.DBF", "C:\\DATA"},
      {false, "", "/srv/data/t.db", "/srv/data/t.db", "/srv/data"},
      {false, "", "\"C:\\DATA\\X.DBF\"", "\"C:\\DATA\\X.DBF\"", "C:\\DATA"},
      {false, "OLD", "X.DBF", "X.DBF", "OLD"},
      {false, "C:\\DATA", "X.DBF", "X.DBF", "C:\\DATA"},  // no JoinAcrossDir: nothing in front
      // JoinAcrossDir with a directory of two characters or more puts it in front.
      {true, "C:\\DATA", "X.DBF", "C:\\DATA\\X.DBF", "C:\\DATA"},
      {true, "C:\\", "X.DBF", "C:\\X.DBF", "C:\\"},
      {true, "C", "X.DBF", "X.DBF", "C"},
      {true, "", "D:\\IN\\Y.DBF", "D:\\IN\\Y.DBF", "D:\\IN"},
      {true, std::string(120, 'd'), "LONGNAME.DBF", std::string(120, 'd') + "\\LONGNA",
       std::string(120, 'd')},
  };
  for (bool join : {false, true}) {
    Connect(join);
    for (const SplitCase& c : cases) {
      if (c.joinAcrossDir != join) continue;
      TableChooser s(ds_, nullptr);
      s.directory = c.directoryBefore;
      s.SplitTableName(c.name);
      EXPECT_EQ(s.table, c.table) << c.name << " in " << c.directoryBefore;
      EXPECT_EQ(s.directory, c.directoryAfter) << c.name << " in " << c.directoryBefore;
      EXPECT_TRUE(s.database.empty());
    }
    ds_.DBIsetActive(nullptr);
    ds_.DBIdisconnect(dsn_.c_str());
  }
}

}  // namespace
}  // namespace ktw::rt::testing
