// Review tests of the data-source layer behind the exports: the text-file data-dictionary
// question of a table handle's connection is asked in the runtime message dialog.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "outside/qe/odbc_api.h"
#include "outside/qe/testing/odbc_sandbox.h"
#include "runtime/api/testing/frame_fixture.h"
#include "runtime/dialogs/message.h"
#include "ui/testing/scripted_gtest.h"

namespace {

using namespace ktw::rt;
using ktw::qe::testing::OdbcSandbox;
using ktw::ui::Dialog;

// The SQLite driver answering as the Jet driver of Windows text files does.
struct JetDriverName : ktw::qe::OdbcApi {
  SQLRETURN GetInfo(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT max,
                    SQLSMALLINT* len) override {
    if (type != SQL_DRIVER_NAME) return OdbcApi::GetInfo(dbc, type, value, max, len);
    snprintf(static_cast<char*>(value), max, "%s", "ODBCJT32.DLL");
    return SQL_SUCCESS;
  }
};

class ReviewDataExports : public RuntimeFrame {
 protected:
  void TearDown() override {
    ktw::qe::SetOdbcApi(nullptr);
    RuntimeFrame::TearDown();
  }
};

TEST_F(ReviewDataExports, TheTextFileQuestionIsAskedInTheMessageDialog) {
  auto& sandbox = OdbcSandbox::Shared();
  sandbox.AddSqlite("review_jet_text");
  sandbox.SetAttribute("review_jet_text", "FIL", "text;");
  JetDriverName fake;
  ktw::qe::SetOdbcApi(&fake);
  char table[32] = "t", ds[33] = "review_jet_text";
  {
    ktw::ui::TestHost t;
    t.host.ExpectDialog("DYNCH_Mess")
        .Check([](const Dialog& d) {
          EXPECT_EQ(d.Child(ktw::dialogs::kMessageText)->text(),
                    "This data source's section of the Windows Registry should include a string "
                    "value named QEDATADICTEXTENSIONS with data '1'.\n\nAdd Registry string?");
        })
        .Click(6);
    t.host.ExpectDialog("DInfo_Mess")
        .Check([](const Dialog& d) {
          EXPECT_EQ(d.Child(ktw::dialogs::kMessageText)->text(),
                    "You can now connect by reselecting this data source");
        })
        .Click(1);
    EXPECT_EQ(
        Export_tabChooseTable(table, sizeof table, nullptr, 0, nullptr, nullptr, ds, sizeof ds), 0);
  }
  EXPECT_EQ(TableError(0).message, "Cannot connect to data source 'review_jet_text'");
  // Chosen again, the data source connects without a question (the table is missing there).
  EXPECT_EQ(Export_tabChooseTable(table, sizeof table, nullptr, 0, nullptr, nullptr, ds, sizeof ds),
            0);
  EXPECT_EQ(TableError(0).letter, 'D');
}

}  // namespace
