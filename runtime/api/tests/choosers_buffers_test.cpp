// Review of chooseDataSource and chooseTable as callers see them: blank-filled buffers count
// as empty, and an unreadable data-source list is filed as a database failure.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "outside/qe/odbc_api.h"
#include "outside/qe/testing/odbc_sandbox.h"
#include "runtime/api/testing/frame_fixture.h"
#include "runtime/datasource/datasource.h"
#include "runtime/dialogs/data_source_list.h"
#include "runtime/dialogs/list_tables.h"
#include "ui/testing/scripted_gtest.h"

namespace {

using namespace ktw::rt;
using namespace ktw::ui;
using ktw::qe::testing::OdbcSandbox;

class ChooserBuffers : public RuntimeFrame {
 protected:
  static void SetUpTestSuite() {
    // Two, so that the data-source list is shown rather than taken at once.
    OdbcSandbox::Shared().AddSqlite("review_choosers_a");
    OdbcSandbox::Shared().AddSqlite("review_choosers_b");
    KvDataSourceState ds;
    ASSERT_EQ(ds.DBIuseDataSource("review_choosers_a"), 1);
    ASSERT_EQ(ds.DBIexecSQL("create table orders (id integer)", nullptr), 0);
    ds.DBIendSQL();
  }
  static void TearDownTestSuite() {
    OdbcSandbox::Shared().RemoveSource("review_choosers_a");
    OdbcSandbox::Shared().RemoveSource("review_choosers_b");
  }
  TestHost t_;
};

TEST_F(ChooserBuffers, BlankFilledBuffersCountAsEmpty) {
  const int32_t h = NewHandle();
  ASSERT_GT(h, 0);
  // Each buffer is blanks over its whole given size, with a NUL after it for the checks.
  char ds[34];
  ds[33] = '\0';

  // Cancelled: the blank buffer was taken as empty, and stays so.
  std::memset(ds, ' ', 33);
  t_.host.ExpectDialog("DSLIST").Click(IDCANCEL);
  EXPECT_EQ(Export_chooseDataSource(h, ds, 33), 0);
  EXPECT_EQ(ReportError(h).letter, 'C');
  EXPECT_EQ(ds[0], '\0');

  // chooseTable with blank table and data-source buffers asks for both, as for empty ones.
  char table[41];
  table[40] = '\0';
  std::memset(table, ' ', 40);
  std::memset(ds, ' ', 33);
  t_.host.ExpectDialog("DSLIST").SelectText(ds_list::kList, "review_choosers_a").Click(IDOK);
  t_.host.ExpectDialog("LISTTABLES").SelectText(list_tables::kTableList, "orders").Click(IDOK);
  EXPECT_EQ(Export_chooseTable(h, table, 40, ds, 33, "", ""), 1) << ReportError(h).message;
  EXPECT_STREQ(table, "orders");
  EXPECT_STREQ(ds, "review_choosers_a");
  EXPECT_EQ(Export_endReport(h), 1);
}

// The database library cannot list the data sources.
class NoSourceList : public ktw::qe::OdbcApi {
 public:
  SQLRETURN DataSources(SQLHENV, SQLUSMALLINT, char*, SQLSMALLINT, SQLSMALLINT*, char*, SQLSMALLINT,
                        SQLSMALLINT*) override {
    return SQL_ERROR;
  }
};

TEST_F(ChooserBuffers, AnUnreadableSourceListIsADatabaseFailureOnTheHandle) {
  const int32_t h = NewHandle();
  ASSERT_GT(h, 0);
  NoSourceList api;
  ktw::qe::SetOdbcApi(&api);
  char ds[33] = "";
  EXPECT_EQ(Export_chooseDataSource(h, ds, sizeof ds), 0);
  ktw::qe::SetOdbcApi(nullptr);
  const Error e = ReportError(h);
  EXPECT_EQ(e.letter, 'D');
  EXPECT_EQ(e.message, "db access: error getting data source list");
  EXPECT_STREQ(ds, "");
  EXPECT_TRUE(t_.host.shown().empty());
  EXPECT_EQ(Export_endReport(h), 1);
}

}  // namespace
