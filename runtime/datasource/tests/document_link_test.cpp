// A report handle's data-source layer: the report's data source becomes the document's current
// one and is connected through it, and its database errors land on the report handle.
#include <gtest/gtest.h>

#include "doclib/KvDoc.h"
#include "outside/qe/odbc_api.h"
#include "outside/qe/testing/odbc_sandbox.h"
#include "runtime/api/testing/open_fixture.h"
#include "runtime/datasource/datasource.h"
#include "runtime/datasource/document_link.h"

using ktw::rt::CReportHandle;

namespace {

using ktw::qe::testing::OdbcSandbox;

// Opens compound reports through the report API, follows the handle to its document's data-source
// state, and connects that state to SQLite sources registered in the shared sandbox. The tests
// look at the active connection only after UseCurrentDataSource has returned 1. Expected names
// come from the report, from a data-source buffer passed by the caller, or from the login given
// when the report was chosen.
class ReportDataSource : public OpenFixture {};

TEST_F(ReportDataSource, ConnectsTheDataSourceTheReportNames) {
  OdbcSandbox::Shared().AddSqlite("DS1");
  ktw::testing::ReportBuilder b = Minimal();
  b.Database("SALES");
  int32_t h = Choose("", WriteCompound("r.ktw", b));
  ASSERT_NE(h, 0) << LastError().message;
  CReportHandle* handle = Handle(h);
  KvDataSourceState* ds = ktw::rt::DataSourceStateOf(handle->document());
  ASSERT_TRUE(ds);
  EXPECT_EQ(ds, handle->document()->m_composite->m_dataSource);  // made once, kept there
  EXPECT_EQ(ds->currentDataSource(), "DS1");
  EXPECT_EQ(ds->currentDatabase(), "SALES");
  ASSERT_EQ(ds->UseCurrentDataSource(), 1);
  ASSERT_TRUE(ds->DBIactiveConnection());
  EXPECT_EQ(ds->DBIactiveConnection()->name, "DS1");

  // A database failure is filed on the report handle, with the driver's text.
  EXPECT_EQ(ds->DBIexecSQL("select * from nothing_here", nullptr), 1);
  // Asked for by handle, unlike the calls above that explain a failed choose, when there is no
  // handle to ask.
  Error e = LastError(h);
  EXPECT_EQ(e.letter, 'D');
  EXPECT_EQ(e.message.rfind("DB access: ", 0), 0u);
  EXPECT_NE(e.message.find("nothing_here"), std::string::npos) << e.message;
  // Ending the handle drops the connection with the document.
  EXPECT_EQ(ktw::rt::Export_endReport(h), 1);
}

// Keeps the last connection string handed to the driver and passes the call on, so the connection
// is really made.
struct ConnectSpy : ktw::qe::OdbcApi {
  std::string lastIn;
  SQLRETURN DriverConnect(SQLHDBC dbc, SQLHWND w, const char* in, char* out, SQLSMALLINT max,
                          SQLSMALLINT* len, SQLUSMALLINT mode) override {
    lastIn = in;
    return OdbcApi::DriverConnect(dbc, w, in, out, max, len, mode);
  }
};

TEST_F(ReportDataSource, TheHandlesLoginIsUsedForConnecting) {
  OdbcSandbox::Shared().AddSqlite("DS1");
  char lib[8] = "", rep[300] = "";
  // copy adds no NUL; the zero-filled array and the byte left free at its end supply it.
  WriteCompound("r.ktw", Minimal()).copy(rep, sizeof rep - 1);
  int32_t h = ktw::rt::Export_chooseReport("test", lib, sizeof lib, rep, sizeof rep, "bob",
                                           "s3cret", nullptr, 0);
  ASSERT_NE(h, 0) << LastError().message;
  ConnectSpy spy;
  ktw::qe::SetOdbcApi(&spy);
  KvDataSourceState* ds = ktw::rt::DataSourceStateOf(Handle(h)->document());
  EXPECT_EQ(ds->UseCurrentDataSource(), 1);
  // The spy lives on this stack frame, so it is uninstalled before the test returns. The check
  // above is an EXPECT, which does not return early on failure, so this line is still reached.
  ktw::qe::SetOdbcApi(nullptr);
  EXPECT_EQ(spy.lastIn, "DSN=DS1;UID=bob;PWD=s3cret");
  char stored[256];
  ds->DBIconnectStringNoLogin(stored);
  EXPECT_EQ(std::string(stored).find("s3cret"), std::string::npos) << stored;
}

TEST_F(ReportDataSource, CallersDataSourceOverridesTheReports) {
  OdbcSandbox::Shared().AddSqlite("OTHER");
  char ds[33] = "OTHER";
  int32_t h = Choose("", WriteCompound("r.ktw", Minimal()), ds, sizeof ds);
  ASSERT_NE(h, 0) << LastError().message;
  KvDataSourceState* state = ktw::rt::DataSourceStateOf(Handle(h)->document());
  ASSERT_TRUE(state);
  EXPECT_EQ(state->currentDataSource(), "OTHER");
  EXPECT_EQ(state->UseCurrentDataSource(), 1);
  EXPECT_EQ(state->DBIactiveConnection()->name, "OTHER");
}

}  // namespace
