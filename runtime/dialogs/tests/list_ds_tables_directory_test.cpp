// "LISTDSTABLES" → "&Directory...": the tables of a directory chosen in the folder browser,
// reached through "KV SET JOIN", and the data source's database-name cache position.
//
// A directory-based driver is stood in for by SQLite: a connection whose database names a
// directory is opened on the file "catalog.db" inside it, so the real driver lists that
// directory's tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/core/failure.h"
#include "runtime/core/runtime_app.h"
#include "runtime/datasource/testing/datasource_fixture.h"
#include "runtime/dialogs/directory.h"
#include "runtime/dialogs/list_ds_tables.h"
#include "runtime/dialogs/message.h"
#include "testing/scratch.h"
#include "ui/testing/scripted_gtest.h"

namespace ktw::rt::testing {
namespace {

using namespace ktw::ui;
namespace fs = std::filesystem;

// Lets SQLite play a directory-based driver and tests the folder button against it. The wrapper
// sits between the runtime and the ODBC library, rewriting a database that names a directory into
// the catalog file inside it and keeping the connection strings it was given. The fixture prepares
// the directories and the main source before it installs the wrapper; the tests then script the
// table dialog and the folder browser that opens inside it. Run calls the chooser directly, so
// that a test can tell a cancel from a failure and see the reported cache position.
class DirectoryDriver : public ktw::qe::OdbcApi {
 public:
  SQLRETURN DriverConnect(SQLHDBC dbc, SQLHWND window, const char* in, char* out,
                          SQLSMALLINT outMax, SQLSMALLINT* outLen,
                          SQLUSMALLINT completion) override {
    std::string cs = in;
    // Kept before the rewriting, so a test sees the directory the runtime sent and not the catalog
    // file put in its place.
    connects.push_back(cs);
    // The value runs to the next ";", or is braced.
    const std::string key = ";Database=";
    // The leading ";" keeps a longer key that merely ends in "Database" from matching.
    size_t at = cs.find(key);
    if (at != std::string::npos) {
      size_t from = at + key.size();
      bool braced = from < cs.size() && cs[from] == '{';
      // A braced value may itself hold a ";", so its end is the closing brace.
      size_t end = braced ? cs.find('}', from) : cs.find(';', from);
      if (end == std::string::npos) end = cs.size();
      // In "DSN=X;Database={/t/DATA};" from is 15, at the brace, and end is 23, so the directory
      // is the 7 characters from 16. Without braces it starts at 15 and ends before the ";".
      std::string dir = cs.substr(from + braced, end - from - braced);
      std::error_code ec;
      // The braces are replaced along with the value: 9 characters in that example. A database
      // that is no directory, such as the main source's file, passes unchanged, and the error code
      // keeps a bad path from throwing.
      if (fs::is_directory(dir, ec)) cs.replace(from, end + braced - from, dir + "/catalog.db");
    }
    return OdbcApi::DriverConnect(dbc, window, cs.c_str(), out, outMax, outLen, completion);
  }
  std::vector<std::string> connects;
};

class DirectoryButtonTest : public DataSourceTest {
 protected:
  void SetUp() override {
    DataSourceTest::SetUp();
    WriteSqlIni(kSqliteJoinAcrossDirIni);
    // Two directories: one with tables, one whose catalog holds none.
    fs::create_directories(tree_.path / "DATA");
    fs::create_directories(tree_.path / "EMPTY");
    MakeCatalog(tree_.path / "DATA", {"alpha", "beta"});
    MakeCatalog(tree_.path / "EMPTY", {});
    UseSqlite("DirMain");
    Exec("create table orders (id integer)");
    ds_.DBIactiveConnection()->profile.supportsOwners = false;
    char db[261] = {};
    ASSERT_EQ(ds_.DBIgetDatabaseName("DirMain", db, sizeof db, true), 1);
    // Installed after the connections made above, so the recorded ones are those the dialog makes.
    ktw::qe::SetOdbcApi(&driver_);
    savedShell_ = App().newShell;
    App().newShell = 1;
    record_ = [this](ktw::rt::ErrorLetter e, const std::string& m) {
      const char l = ktw::rt::LetterChar(e);
      recorded_.push_back(std::string(1, l) + m);
    };
  }
  void TearDown() override {
    App().newShell = savedShell_;
    // The wrapper is a member of this fixture and must be out of use before it is destroyed.
    ktw::qe::SetOdbcApi(nullptr);
    sandbox_.RemoveSource("DirMain");
    DataSourceTest::TearDown();
  }
  // Goes through a temporary data source and drops it afterwards; what stays is the catalog file,
  // which the wrapper finds later by its directory.
  void MakeCatalog(const fs::path& dir, const std::vector<std::string>& tables) {
    // A name never used before: the driver manager may still hold an earlier one's settings.
    static int catalogs = 0;
    std::string dsn = "DirCatalog" + std::to_string(++catalogs);
    sandbox_.AddSqlite(dsn, (dir / "catalog.db").string());
    ASSERT_EQ(ds_.DBIconnect(dsn.c_str(), false, true), 1) << LastError();
    ds_.DBIsetActive(dsn.c_str());
    for (const std::string& t : tables) Exec("create table " + t + " (id integer)");
    ds_.DBIsetActive(nullptr);
    ds_.DBIdisconnect(dsn.c_str());
    sandbox_.RemoveSource(dsn);
  }
  // The folder browser: into the tree, then into one of its directories, then OK.
  void BrowseTo(const std::string& name) {
    // The step runs when the browser opens, after this function has returned, so the name is
    // captured by value.
    t_.host.ExpectDialog("KTW_BrowseFolder")
        .Do([this, name](Dialog& d) { Enter(d, tree_.path.string(), name); })
        .Click(IDOK);
  }
  // Walks the browser from wherever it starts into dir, then selects name there.
  static void Enter(Dialog& d, const std::string& dir, const std::string& name) {
    Window* list = d.Child(dialogs::kBrowseList);
    std::string at = d.Child(dialogs::kBrowseStatus)->text();
    // Climbs to the root first, because the starting directory is not known; the status text is
    // read again after each move.
    while (at != "/") {
      d.DoubleClick(dialogs::kBrowseList, list->FindStringExact(-1, ".."));
      at = d.Child(dialogs::kBrowseStatus)->text();
    }
    // relative_path drops the leading "/", so "/tmp/x" gives "tmp" and then "x", with one double
    // click for each.
    for (auto& part : fs::path(dir).relative_path()) {
      int i = list->FindStringExact(-1, part.string());
      ASSERT_NE(i, LB_ERR) << part;
      d.DoubleClick(dialogs::kBrowseList, i);
    }
    d.Select(dialogs::kBrowseList, list->FindStringExact(-1, name));
  }
  // Cancel and failure both give 0; the chooser's failed flag tells them apart. The name is copied
  // back on 1 alone.
  int Run(std::string& table, int* cacheIndex) {
    TableChooser s(ds_, nullptr);
    s.requested = table;
    int rc = s.RunTableDialog(nullptr, TablePurpose::kMaster, cacheIndex);
    if (rc == 1) table = s.requested;
    failed_ = s.failed;
    return rc;
  }
  void ExpectMainActiveAndNoJoins() {
    ASSERT_NE(ds_.DBIactiveConnection(), nullptr);
    EXPECT_EQ(ds_.DBIactiveConnection()->name, "DirMain");
    EXPECT_EQ(ds_.DBIfindConnection(kSetJoin), nullptr);
    EXPECT_EQ(ds_.DBIfindConnection(kEditJoin), nullptr);
  }

  ktw::testing::TempDir tree_;
  DirectoryDriver driver_;
  TestHost t_;
  int savedShell_ = 0;
  bool failed_ = false;
  std::vector<std::string> recorded_;
  ErrorRecorder record_;
};

TEST_F(DirectoryButtonTest, ChosenDirectorysTablesAreListedAndTheDirectoryGoesInFront) {
  std::string data = (tree_.path / "DATA").string();
  t_.host.ExpectDialog("LISTDSTABLES")
      .Check([](const Dialog& d) {
        EXPECT_TRUE(d.Child(list_ds_tables::kDirectoryButton)->enabled());
        EXPECT_EQ(Items(d, list_ds_tables::kTableList), std::vector<std::string>{"orders"});
      })
      .Click(list_ds_tables::kDirectoryButton)
      .Check([&](const Dialog& d) {
        EXPECT_EQ(Items(d, list_ds_tables::kTableList),
                  (std::vector<std::string>{"alpha", "beta"}));
        EXPECT_EQ(d.Child(list_ds_tables::kSourceLabel)->text(), "Directory:");
        EXPECT_TRUE(d.Child(IDOK)->enabled());
      })
      .SelectText(list_ds_tables::kTableList, "beta")
      .Click(IDOK);
  t_.host.ExpectDialog("KTW_BrowseFolder")
      .Check([](const Dialog& d) {
        EXPECT_EQ(d.Child(dialogs::kBrowseTitle)->text(), "Master Table Directory");
      })
      .Do([this](Dialog& d) { Enter(d, tree_.path.string(), "DATA"); })
      .Click(IDOK);
  std::string table;
  // Starts at -1 so that an index left unwritten fails the comparisons below.
  int cacheIndex = -1;
  EXPECT_EQ(Run(table, &cacheIndex), 1);
  EXPECT_EQ(table, (data + "\\beta").substr(0, 127));
  // The position belongs to the data source, not to the directory's auxiliary connection.
  EXPECT_EQ(cacheIndex, ds_.CachePosition("DirMain"));
  EXPECT_GT(cacheIndex, 0);
  ExpectMainActiveAndNoJoins();
  // The directory went to the driver as the database of the auxiliary connection.
  ASSERT_FALSE(driver_.connects.empty());
  // The closing ";" makes this match the whole path and not just its beginning.
  EXPECT_NE(driver_.connects.back().find(";Database=" + data + ";"), std::string::npos)
      << driver_.connects.back();
}

TEST_F(DirectoryButtonTest, DirectoryWithoutTablesIsShownAndOkStaysOff) {
  std::string empty = (tree_.path / "EMPTY").string();
  t_.host.ExpectDialog("LISTDSTABLES")
      .Click(list_ds_tables::kDirectoryButton)
      .Check([](const Dialog& d) {
        // The message closes first; the dialog then stays open with an empty list, and the script
        // leaves it by cancelling.
        EXPECT_TRUE(Items(d, list_ds_tables::kTableList).empty());
        EXPECT_FALSE(d.Child(IDOK)->enabled());
      })
      .Click(IDCANCEL);
  BrowseTo("EMPTY");
  t_.host.ExpectDialog("DEx_Mess")
      .Check([&](const Dialog& d) {
        EXPECT_EQ(d.Child(dialogs::kMessageText)->text(),
                  "No table names found in the specified directory, " + empty);
      })
      .Click(IDOK);
  std::string table;
  EXPECT_EQ(Run(table, nullptr), 0);
  EXPECT_FALSE(failed_);  // a cancel, not a failure
  ExpectMainActiveAndNoJoins();
}

TEST_F(DirectoryButtonTest, CancelledBrowserChangesNothing) {
  t_.host.ExpectDialog("LISTDSTABLES")
      .Click(list_ds_tables::kDirectoryButton)
      .Check([](const Dialog& d) {
        EXPECT_EQ(Items(d, list_ds_tables::kTableList), std::vector<std::string>{"orders"});
        EXPECT_EQ(d.Child(list_ds_tables::kSourceLabel)->text(), "Data Source:");
      })
      .Click(IDOK);
  t_.host.ExpectDialog("KTW_BrowseFolder").Click(IDCANCEL);
  std::string table;
  EXPECT_EQ(Run(table, nullptr), 1);
  EXPECT_EQ(table, "orders");
  ExpectMainActiveAndNoJoins();
}

TEST_F(DirectoryButtonTest, DirectoryThatCannotBeListedEndsTheDialogAsAFailure) {
  // The directory's catalog is itself a directory, which the driver cannot open.
  fs::create_directories(tree_.path / "BROKEN" / "catalog.db");
  // No further step is scripted: the failed connection ends the dialog by itself.
  t_.host.ExpectDialog("LISTDSTABLES").Click(list_ds_tables::kDirectoryButton);
  BrowseTo("BROKEN");
  std::string table;
  EXPECT_EQ(Run(table, nullptr), 0);
  EXPECT_TRUE(failed_);
  ExpectMainActiveAndNoJoins();
}

TEST_F(DirectoryButtonTest, CachePositionIsReportedForTheDataSourceAndZeroWhenItHasNone) {
  t_.host.ExpectDialog("LISTDSTABLES").Click(IDCANCEL);
  std::string table;
  int cacheIndex = -1;
  // The position is filled in even when the dialog is cancelled.
  EXPECT_EQ(Run(table, &cacheIndex), 0);
  EXPECT_EQ(cacheIndex, ds_.CachePosition("DirMain"));
  EXPECT_GT(cacheIndex, 0);
  // 0 stands for a source without an entry, which is why the real positions are checked to be
  // above it.
  EXPECT_EQ(ds_.CachePosition("NoSuchSource"), 0);
}

}  // namespace
}  // namespace ktw::rt::testing
