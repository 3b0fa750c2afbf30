// Loading a report's saved settings and lists through the bridge, against the recording
// runtime library: the order of the puts, the list readers and their limits, and failures.
#include <string>
#include <vector>

#include "bridge_fixture.h"
#include "control/bridge/vocabulary.h"
#include "ui/testing/scripted_gtest.h"

namespace ktw::control::bridge::testing {
namespace {

using automation::Variant;
using Calls = std::vector<std::string>;

class Loading : public BridgeTest {
 protected:
  // Both records are emptied first, because setting up a test may already have caused calls or
  // notifications. What remains belongs to this load alone.
  automation::CallResult Load() {
    rt.calls.clear();
    site.changed.clear();
    return automation::Call(*ctl, dispid::LoadProperties, automation::InvokeKind::Method);
  }
  // Fills the recorder with one report that has an entry for each list, including a parameter with
  // an empty value.
  void SavedReport() {
    rt.copies = 3;
    rt.export_dest = 'F';
    rt.output_file = "OUT.TXT";
    rt.memo = "MEMO.DBT";
    rt.begin_page = 2;
    rt.end_page = 7;
    rt.master = "ORDERS";
    rt.filter = "AMOUNT > 5";
    rt.filter_usage = '?';
    rt.data_source = "SALES";
    rt.sorts = {"+C.NAME", "-M.NO"};
    rt.groups = {"M.REGION"};
    rt.sortable = {"C.NAME", "M.NO"};
    rt.groupable = {"M.REGION"};
    rt.joins = {{"C", "CUSTOMER"}, {"I", "ITEMS"}};
    rt.params = {{"Rate", "0.15"}, {"Year", ""}};
    rt.replaces = {"<<NAME>>", "<<DATE>>"};
  }
};

TEST_F(Loading, SavedSettingsAndListsInTheirOrder) {
  SavedReport();
  // Set through props() and not through Put, since putting a report name would gather its lists
  // and notify the site before the load.
  ctl->props().ReportName = "Monthly";
  ctl->props().ReportLibrary = "L.RP6";
  // Destination and Printer get values that the load has to replace, so the 0 and empty text
  // expected below cannot be mere leftovers.
  ctl->props().Destination = 5;
  ctl->props().Printer = "Laser";
  automation::CallResult r = Load();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value, Variant::Bool(true));
  // The recorder prints arguments as they were passed in, so a getNext call shows the previous
  // entry still in the reused buffer: "CUSTOMER" in the second join call. Each list is followed by
  // getErrorInfo, which tells a normal end from a failure, and endReport closes the handle last.
  EXPECT_EQ(
      rt.calls,
      (Calls{
          R"(chooseReport("K&V Control", "L.RP6", 260, "Monthly", 260, null, null, null, 0))",
          "getCopies(1, &)",
          R"(getExportDest(1, ""))",
          R"(getOutputFile(1, "", 260))",
          R"(getMemoName(1, "", 260))",
          "getBeginPage(1, &)",
          "getEndPage(1, &)",
          R"(getMasterTableName(1, "", 260))",
          R"(getFilter(1, "", 1024))",
          R"(getFilterUsage(1, ""))",
          R"(getDataSource(1, "", 33))",
          // Joins: an alias buffer of eleven bytes holds the ten characters an alias may have.
          R"(getFirstJoinInfo(1, "", 256, "", 11))",
          R"(getNextJoinInfo(1, "CUSTOMER", 256, "C", 11))",
          R"(getNextJoinInfo(1, "ITEMS", 256, "I", 11))",
          R"(getErrorInfo(1, "", 200, &))",
          R"(getFirstUserParam(1, "", 130, "", 1025))",
          R"(getNextUserParam(1, "Rate", 130, "0.15", 1025))",
          R"(getNextUserParam(1, "Year", 130, "", 1025))",
          R"(getErrorInfo(1, "", 200, &))",
          R"(getFirstReplace(1, "", 1025))",
          R"(getNextReplace(1, "<<NAME>>", 1025))",
          R"(getNextReplace(1, "<<DATE>>", 1025))",
          R"(getErrorInfo(1, "", 200, &))",
          R"(getFirstSortField(1, "", 129))",
          R"(getNextSortField(1, "+C.NAME", 129))",
          R"(getNextSortField(1, "-M.NO", 129))",
          R"(getErrorInfo(1, "", 200, &))",
          R"(getFirstFilteredFieldName(1, "", 129, 1))",
          R"(getNextFilteredFieldName(1, "C.NAME", 129, 1))",
          R"(getNextFilteredFieldName(1, "M.NO", 129, 1))",
          R"(getErrorInfo(1, "", 200, &))",
          R"(getFirstGroupField(1, "", 129))",
          R"(getNextGroupField(1, "M.REGION", 129))",
          R"(getErrorInfo(1, "", 200, &))",
          R"(getFirstFilteredFieldName(1, "", 129, 2))",
          R"(getNextFilteredFieldName(1, "M.REGION", 129, 2))",
          R"(getErrorInfo(1, "", 200, &))",
          "endReport(1)",
      }));
  const KvocxProperties& p = ctl->props();
  EXPECT_EQ(p.CopiesToPrinter, 3);
  EXPECT_EQ(p.Destination, 0);
  // The saved 'F' passes through ExportDestinationCode and becomes 2.
  EXPECT_EQ(p.ExportDestination, 2);
  EXPECT_EQ(p.PrintFileName, "OUT.TXT");
  EXPECT_EQ(p.MemoFileName, "MEMO.DBT");
  EXPECT_EQ(p.StartPage, 2);
  EXPECT_EQ(p.EndPage, 7);
  EXPECT_EQ(p.Printer, "");
  EXPECT_EQ(p.MasterTable, "ORDERS");
  EXPECT_EQ(p.Filter, "AMOUNT > 5");
  // The saved '?' becomes 3 through IncludeCode.
  EXPECT_EQ(p.Include, 3);
  EXPECT_EQ(p.DataSource, "SALES");
  EXPECT_EQ(p.ReportsRTString, "C=CUSTOMER;I=ITEMS;");
  // Year was saved without a value and still keeps its place, as "Year=;".
  EXPECT_EQ(p.ReportsParameterString, "Rate=0.15;Year=;");
  EXPECT_EQ(p.ReportReplaceString, "<<NAME>>;<<DATE>>;");
  EXPECT_EQ(p.ReportSortFieldsString, "+C.NAME;-M.NO");
  EXPECT_EQ(p.ReportSortFields[1], "-M.NO");  // parsed by the put
  // The field name lists come from one pair of entries, told apart by the last argument: 1 for
  // sorting, 2 for grouping.
  EXPECT_EQ(p.SuitableSortFields, "C.NAME;M.NO");
  EXPECT_EQ(p.ReportGroupFieldsString, "M.REGION");
  EXPECT_EQ(p.SuitableGroupFields, "M.REGION");
  // The saved settings and the two level lists go through their puts, in this order.
  EXPECT_EQ(
      site.changed,
      (std::vector<automation::DISPID>{
          dispid::CopiesToPrinter, dispid::Destination, dispid::ExportDestination,
          dispid::PrintFileName, dispid::MemoFileName, dispid::StartPage, dispid::EndPage,
          dispid::Printer, dispid::Port, dispid::MasterTable, dispid::Filter, dispid::Include,
          dispid::DataSource, dispid::ReportSortFieldsString, dispid::ReportGroupFieldsString}));
}

TEST_F(Loading, AControlsOwnDataSourceStays) {
  SavedReport();
  ctl->props().ReportName = "Monthly";
  ctl->props().DataSource = "MINE";
  ASSERT_TRUE(Load().ok());
  // The library is not even asked, so a data source set on the control cannot be overwritten and
  // put back.
  EXPECT_EQ(rt.Count("getDataSource"), 0);
  EXPECT_EQ(ctl->props().DataSource, "MINE");
}

TEST_F(Loading, ListsEndingOnARealErrorAreDiscarded) {
  SavedReport();
  // The recorder still hands out its entries and gives this letter only at the end of each list,
  // so entries already read have to be thrown away.
  rt.list_end_letter = 'D';
  ctl->props().ReportName = "Monthly";
  // An old value that must be cleared too: a failed list leaves the property empty, not unchanged.
  ctl->props().ReportsRTString = "OLD=T;";
  ASSERT_TRUE(Load().ok());
  const KvocxProperties& p = ctl->props();
  EXPECT_EQ(p.ReportsRTString, "");
  EXPECT_EQ(p.ReportsParameterString, "");
  EXPECT_EQ(p.ReportReplaceString, "");
  EXPECT_EQ(p.ReportSortFieldsString, "");
  EXPECT_EQ(p.SuitableSortFields, "");
  EXPECT_EQ(p.ReportGroupFieldsString, "");
  EXPECT_EQ(p.SuitableGroupFields, "");
}

TEST_F(Loading, AtMostNineJoinsAndTenParameters) {
  // Twelve of each is more than either limit, so the reader has to stop by count and not at the
  // end of the list.
  for (int i = 0; i < 12; ++i) {
    rt.joins.emplace_back("A" + std::to_string(i), "T");
    rt.params.emplace_back("P" + std::to_string(i), "v");
  }
  ctl->props().ReportName = "Monthly";
  ASSERT_TRUE(Load().ok());
  // Nine calls in all: the reader does not ask for a tenth join only to drop it.
  EXPECT_EQ(rt.Count("getFirstJoinInfo") + rt.Count("getNextJoinInfo"), 9);
  EXPECT_EQ(rt.Count("getFirstUserParam") + rt.Count("getNextUserParam"), 10);
  // Numbering starts at 0, so A8 is the ninth join and the last one kept, while P9 is the tenth
  // parameter and still fits.
  EXPECT_EQ(ctl->props().ReportsRTString.find("A9="), std::string::npos);
  EXPECT_NE(ctl->props().ReportsRTString.find("A8=T;"), std::string::npos);
  EXPECT_NE(ctl->props().ReportsParameterString.find("P9=v;"), std::string::npos);
}

TEST_F(Loading, WithoutAReportName) {
  // Cleared first, so that the error read below can only come from this load.
  SetLastError(0, "");
  automation::CallResult r = Load();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value, Variant::Bool(false));
  EXPECT_TRUE(rt.calls.empty());
  // A load that loaded nothing does not read as success.
  EXPECT_EQ(LastError(), "2 0 No Report Specified");
  // At design time the run-time-only properties are left alone.
  site.user_mode = false;
  // Code 7 is a marker: if the load wrote its own error at design time, it would be replaced by 2.
  SetLastError(7, "kept");
  ASSERT_TRUE(Load().ok());
  EXPECT_EQ(ctl->props().LastErrorCode, 7);
}

TEST_F(Loading, AReportThatCannotBeOpened) {
  ctl->props().ReportName = "Monthly";
  // With handle 0 the recorder fails chooseReport and files creation_error under handle 0, where
  // the bridge reads the reason.
  rt.handle = 0;
  // Cancelled: quietly false.
  rt.creation_error = {'C', "Cancelled"};
  SetLastError(0, "");
  automation::CallResult r = Load();
  EXPECT_EQ(r.value, Variant::Bool(false));
  EXPECT_EQ(LastError(), "0 0 ");
  // Another failure is recorded at run time...
  rt.creation_error = {'J', "Report not found"};
  r = Load();
  EXPECT_EQ(r.value, Variant::Bool(false));
  // The letter 'J' maps to 2, and the text is the library's own.
  EXPECT_EQ(LastError(), "2 0 Report not found");
  // ... and shown at design time.
  site.user_mode = false;
  // The scripted host has to exist before the load, so that the message box is answered by the
  // expectation and not shown.
  ui::TestHost host;
  host.host.ExpectMessageBox("Loading Report Properties")
      .CheckBox([](const ui::MessageBoxCall& box) {
        EXPECT_EQ(box.text, "Report not found");
        // The mask 0xF0 keeps only the icon bits of the style, so the buttons are not checked.
        EXPECT_EQ(box.type & 0xF0, ui::MB_ICONHAND);
      });
  r = Load();
  EXPECT_EQ(r.value, Variant::Bool(false));
  // No report was opened in the three loads, so there is no handle to close.
  EXPECT_EQ(rt.Count("endReport"), 0);
}

TEST_F(Loading, ANewReportNameGathersItsLists) {
  SavedReport();
  // The library is put first, so that the put of the name already opens the report inside it; the
  // calls are then cleared to leave only those of the name.
  PutText(dispid::ReportLibrary, "L.RP6");
  rt.calls.clear();
  PutText(dispid::ReportName, "Monthly");
  ASSERT_FALSE(rt.calls.empty());
  EXPECT_EQ(rt.calls.front(),
            R"(chooseReport("K&V Control", "L.RP6", 260, "Monthly", 260, null, null, null, 0))");
  EXPECT_EQ(rt.calls.back(), "endReport(1)");
  EXPECT_EQ(rt.Count("getCopies"), 0) << "only the lists";
  EXPECT_EQ(ctl->props().ReportsRTString, "C=CUSTOMER;I=ITEMS;");
  // A report that does not open leaves the report's join list empty and records nothing.
  rt.handle = 0;
  // Emptied so that an error recorded by the failed opening would show; putting a name is quiet
  // about it, unlike LoadProperties.
  SetLastError(0, "");
  PutText(dispid::ReportName, "Other");
  EXPECT_EQ(ctl->props().ReportsRTString, "");
  EXPECT_EQ(LastError(), "0 0 ");
  // With UpdateControl the whole of LoadProperties runs.
  rt.handle = 1;
  // Put before the calls are cleared, so the single getCopies counted below comes from the new
  // name.
  PutFlag(dispid::UpdateControl, true);
  rt.calls.clear();
  PutText(dispid::ReportName, "Third");
  EXPECT_EQ(rt.Count("getCopies"), 1);
}

}  // namespace
}  // namespace ktw::control::bridge::testing
