// The library report picker, driven through the scripted host over libraries written by the
// report builder: list order, the OK rule, results, cancel and a damaged library.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "doclib/KvDoc.h"
#include "runtime/api/testing/open_fixture.h"
#include "runtime/dialogs/library_report_picker.h"
#include "runtime/dialogs/message.h"
#include "ui/testing/scripted_gtest.h"

namespace {

using namespace ktw::rt;
using ktw::testing::ReportBuilder;
using namespace ktw::ui;

// Runs the report picker against libraries written to disk, with a script standing in for the
// user. A test writes a library, queues on the host what will happen in the dialog, then makes the
// call that opens it; the queue must be filled first because the call returns after the dialog has
// ended. The outcome is read from the returned handle, the report-name buffer and the last error.
// The final test skips the dialog and reads data-source names from an open document.
std::vector<std::string> Items(const Window* w) {
  std::vector<std::string> out;
  for (int i = 0; i < w->count(); ++i) out.push_back(*w->ItemText(i));
  return out;
}

class ReportPickerTest : public OpenFixture {
 protected:
  // The data-source name differs between the reports of a list test, so reading it back from the
  // opened handle shows which report was really opened, whatever name was returned.
  static ReportBuilder Named(const std::string& ds) {
    ReportBuilder b;
    b.DataSource(ds).MasterTable("T");
    return b;
  }
  TestHost t_;
};

TEST_F(ReportPickerTest, ListsReportsByNameWithoutCaseAndOpensThePickedOne) {
  const std::string lib =
      WriteLibrary("L.RP6", {{"beta", Named("B")}, {"Alpha", Named("A")}, {"CHARLIE", Named("C")}});
  t_.host.ExpectDialog(kReportPickTemplate)
      .Check([](const Dialog& d) {
        // Plain byte order would put "CHARLIE" before "beta", and "beta" was written first, so
        // this order comes from a comparison that ignores case.
        EXPECT_EQ(Items(d.Child(kReportPickList)),
                  (std::vector<std::string>{"Alpha", "beta", "CHARLIE"}));
        // The first entry starts selected, which is why OK is enabled before any click.
        EXPECT_EQ(d.Child(kReportPickList)->cursel(), 0);
        EXPECT_TRUE(d.Child(IDOK)->enabled());
        EXPECT_EQ(d.Child(kReportPickTitle)->text(), "L.RP6");
      })
      .DoubleClick(kReportPickList, 1);
  // Both arrays are zero-filled: copy writes no terminator, so at most 299 characters are copied
  // and the last byte stays 0.
  char libBuf[300] = "", rep[300] = "";
  lib.copy(libBuf, sizeof libBuf - 1);
  const int32_t h =
      Export_chooseReport("t", libBuf, sizeof libBuf, rep, sizeof rep, "", "", nullptr, 0);
  ASSERT_GT(h, 0) << LastError(0).message;
  EXPECT_STREQ(rep, "beta");
  EXPECT_EQ(Default(h, "RI_DSOURCE"), "B");

  // OK takes the selected entry as a double click does.
  t_.host.ExpectDialog(kReportPickTemplate).Select(kReportPickList, 2).Click(IDOK);
  // Still "beta" from the first call. Emptying it asks for the picker again and keeps an old
  // result from passing as a new one.
  rep[0] = 0;
  const int32_t h2 =
      Export_chooseReport("t", libBuf, sizeof libBuf, rep, sizeof rep, "", "", nullptr, 0);
  ASSERT_GT(h2, 0) << LastError(0).message;
  EXPECT_STREQ(rep, "CHARLIE");
}

TEST_F(ReportPickerTest, CancelAndEmptyLibraryGiveUserCanceled) {
  const std::string full = WriteLibrary("F.RP6", {{"R", Named("A")}});
  const std::string empty = WriteLibrary("E.RP6", {});
  t_.host.ExpectDialog(kReportPickTemplate).Click(IDCANCEL);
  t_.host.ExpectDialog(kReportPickTemplate)
      .Check([](const Dialog& d) {
        EXPECT_EQ(d.Child(kReportPickList)->count(), 0);
        EXPECT_FALSE(d.Child(IDOK)->enabled());
      })
      .Click(IDCANCEL);
  // The libraries must come in the order of the two scripts above: the first just cancels, the
  // second expects an empty list.
  for (const std::string& lib : {full, empty}) {
    SCOPED_TRACE(lib);
    EXPECT_EQ(Choose(lib, ""), 0);
    EXPECT_EQ(LastError(0).letter, 'C');
  }
  // The cancelled picker closed its library: it opens again for the next caller.
  t_.host.ExpectDialog(kReportPickTemplate).Click(IDOK);
  // The script selects no entry; OK works on the initial selection, the library's one report.
  EXPECT_GT(Choose(full, ""), 0) << LastError(0).message;
}

TEST_F(ReportPickerTest, ReportWithoutHeaderShowsTheLibraryErrorAndFails) {
  ReportBuilder broken;
  broken.WithoutHeader().DataSource("A");
  const std::string lib = WriteLibrary("B.RP6", {{"GOOD", Named("A")}, {"BAD", broken}});
  // The picker ends during its set-up, so only the stop message is shown.
  t_.host.ExpectDialog("DEx_Mess")
      .Check([](const Dialog& d) {
        EXPECT_EQ(d.Child(ktw::dialogs::kMessageText)->text().rfind("Library error", 0), 0u);
      })
      .Click(IDOK);
  EXPECT_EQ(Choose(lib, ""), 0);
  // The error has already been shown, so the caller gets the same letter as for a cancel.
  EXPECT_EQ(LastError(0).letter, 'C');
}

TEST_F(ReportPickerTest, DosLibraryNamesAreShownAsAnsiText) {
  // 0x81 is u-umlaut in the OEM set, 0xFC in ANSI.
  const std::string oemName = std::string("M") + static_cast<char>(0x81) + "LLER";
  const std::string lib = WriteLibrary("D.RP3", {{oemName, Named("A")}}, LIBTYPE_RP3);
  t_.host.ExpectDialog(kReportPickTemplate)
      .Check([](const Dialog& d) {
        EXPECT_EQ(Items(d.Child(kReportPickList)),
                  (std::vector<std::string>{std::string("M") + static_cast<char>(0xFC) + "LLER"}));
      })
      .Click(IDCANCEL);
  EXPECT_EQ(Choose(lib, ""), 0);
}

}  // namespace

namespace {

// The data-source names of a library's reports, read through a live document.
TEST_F(ReportPickerTest, ReadsEveryReportsDataSourceNameBounded) {
  ReportBuilder second;  // the length-prefixed form
  second.Text(REC_DATASOURCE2, "SECOND").MasterTable("T");
  ReportBuilder none;
  none.MasterTable("T");
  const std::string lib = WriteLibrary("N.RP6", {{"A", Named("FIRST")},
                                                 {"B", second},
                                                 {"C", none},
                                                 {"D", Named(std::string(40, 'L'))},
                                                 {"E", Named("")}});
  // A named report opens without the picker, so no dialog is scripted; the handle is wanted for
  // its live document.
  const int32_t h = Choose(lib, "A");
  ASSERT_GT(h, 0) << LastError(0).message;
  CKvDoc* doc = Handle(h)->document();
  uint16_t type = 0;
  KvLibrary* open = doc->OpenLibrary(lib.c_str(), ktw::platform::FileShare::DenyWrite,
                                     ktw::platform::FileAccess::Read, &type);
  ASSERT_NE(open, nullptr);
  doc->m_curLibrary = open;
  KvReportListEntry* list = doc->ListReports(open);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ReadListDataSources(doc, open, list), 0);
  std::vector<std::string> got;
  for (KvReportListEntry* e = list; e; e = e->next)
    got.push_back(std::string(e->name) + "=" + e->dataSource);
  std::sort(got.begin(), got.end());
  // A missing name and an empty one both read as empty. Of the 40 letters in "D", 31 are kept.
  EXPECT_EQ(got, (std::vector<std::string>{"A=FIRST", "B=SECOND", "C=", "D=" + std::string(31, 'L'),
                                           "E="}));
  CKvDoc::FreeReportList(list);
  doc->CloseLibrary(open);
}

}  // namespace
