// Runs through the bridge against the recording runtime library: the full call sequence, the
// skip rules and edge cases of a run, and what a run leaves in the last-error properties.
#include <algorithm>
#include <string>
#include <vector>

#include "bridge_fixture.h"
#include "control/bridge/vocabulary.h"

namespace ktw::control::bridge::testing {
namespace {

using automation::Variant;
using Calls = std::vector<std::string>;

// Shared setup for the run tests. A test puts properties on the control, runs it, and compares
// what the recorder `rt` heard and what the last-error properties hold. Run leaves only its own
// calls in rt.calls, so several runs in one test need no clearing in between.
class Running : public BridgeTest {
 protected:
  // Every property a run sends, set as a host sets them.
  void SetEveryProperty() {
    rt.joins = {{"I", "ITEMS"}, {"C", "CUSTOMER"}};
    rt.sorts = {"+M.A", "-M.B"};
    // The library goes in ahead of the name and survives the reset that a new name brings.
    // Settings that the reset would clear have to follow the name.
    PutText(dispid::ReportLibrary, "C:\\LIB\\SALES.RP6");
    PutText(dispid::ReportName, "Monthly");  // gathers the report's lists
    PutText(dispid::ReportDirectory, "C:\\REP");
    PutText(dispid::DataDirectory, "C:\\DATA");
    PutText(dispid::ImageDirectory, "C:\\IMG");
    PutNumber(dispid::CopiesToPrinter, 2);
    // Sent as the text "RTF", not as the number.
    PutNumber(dispid::Destination, 7);
    PutFlag(dispid::DisplayError, true);
    PutFlag(dispid::DisplayStatus, true);
    PutNumber(dispid::StartPage, 3);
    PutNumber(dispid::EndPage, 9);
    // Sent as a letter's code: 2 becomes 70, 'F', where a new control sends 68, 'D'.
    PutNumber(dispid::ExportDestination, 2);
    PutText(dispid::Filter, "AMOUNT > 5");
    PutText(dispid::MasterTable, "ORDERS");
    PutText(dispid::MemoFileName, "MEMO.TXT");
    PutFlag(dispid::NoEscape, true);
    PutText(dispid::PrintFileName, "OUT.RTF");
    PutText(dispid::Printer, "Laser");
    // Port, ControlFile and WindowControlBox are set here too, yet the expected sequence holds no
    // call for them.
    PutText(dispid::Port, "LPT1:");
    PutText(dispid::StatusFileName, "STATUS.TXT");
    PutFlag(dispid::SuppressTitle, true);
    PutFlag(dispid::TestPattern, true);
    // The library's border styles count from one: 2 is sent as 3, and a new control sends 1.
    PutNumber(dispid::WindowBorderStyle, 2);
    PutNumber(dispid::WindowHeight, 300);
    PutNumber(dispid::WindowWidth, 400);
    // A negative position shows that the sign survives on the way to the library.
    PutNumber(dispid::WindowLeft, -10);
    PutNumber(dispid::WindowTop, 20);
    PutText(dispid::WindowTitle, "Sales");
    PutFlag(dispid::WindowMinButton, true);
    PutFlag(dispid::WindowMaxButton, true);
    PutFlag(dispid::WindowControlBox, true);
    PutText(dispid::ControlFile, "C:\\RUN.CTL");
    // Include travels as the filter usage: 1 becomes 69, 'E', where a new control sends 83, 'S'.
    PutNumber(dispid::Include, 1);
    // Differs from the recorder's "SALES"; an equal name would not be sent.
    PutText(dispid::DataSource, "ACCOUNTS");
    PutText(dispid::Where, "REGION = 'W'");
    PutText(dispid::Replace, "<<A>>,<<B>>");
    PutText(dispid::Username, "joe");
    PutText(dispid::Password, "pw");
    PutText(dispid::Database, "main");
    // Names the joins in the opposite order to the report, so slot numbers and join numbers
    // differ: C stands first here but is sent as join 2.
    PutText(dispid::RelatedTablesString, "C=CLIENTS;I=ITEMS2;");
    // The empty first slot is filled with the report's own "+M.A"; the second replaces "-M.B".
    PutText(dispid::SortFieldsString, ";+C.NAME");
    PutText(dispid::GroupFieldsString, "M.G1");
    PutText(dispid::ParametersString, "Rate=0.15;Year=1999");
  }
};

// Compares the whole list, so a missing, extra or moved call fails the test. The numbers after the
// library and report name are their lengths, 16 for C:\LIB\SALES.RP6 and 7 for Monthly.
TEST_F(Running, EveryPropertyInTheFixedOrder) {
  SetEveryProperty();
  ASSERT_TRUE(Run(1).ok());
  EXPECT_EQ(
      rt.calls,
      (Calls{
          R"(chooseReport("K&V Control", "C:\LIB\SALES.RP6", 16, "Monthly", 7, null, null, null, 0))",
          R"(setLibrary(1, "C:\LIB\SALES.RP6"))",
          R"(getDataSource(1, "", 33))",
          R"(setDataSource(1, "ACCOUNTS"))",
          "setBeginPage(1, 3)",
          "setCopies(1, 2)",
          R"(setStatusFileName(1, "STATUS.TXT"))",
          R"(setDataDir(1, "C:\DATA"))",
          "setDisplayErrors(1, 1)",
          "setDisplayStatus(1, 1)",
          "setEndPage(1, 9)",
          "setExportDest(1, 70)",
          R"(setFilter(1, "AMOUNT > 5"))",
          R"(setOutputDest(1, "RTF"))",
          "setFilterUsage(1, 69)",
          R"(setImageDir(1, "C:\IMG"))",
          R"(setLibraryDir(1, "C:\REP"))",
          R"(setMasterTableName(1, "ORDERS"))",
          R"(setMemoName(1, "MEMO.TXT"))",
          R"(setOutputFile(1, "OUT.RTF"))",
          R"(setPrinter(1, "Laser"))",
          "setPreventEscape(1, 1)",
          // Under the report's own join numbers: C is its second join, I its first.
          R"(setJoinInfo(1, "CLIENTS", "C", 2))",
          R"(setJoinInfo(1, "ITEMS2", "I", 1))",
          R"(setReplace(1, "<<A>>,<<B>>"))",
          R"(setWhere(1, "REGION = 'W'"))",
          R"(setUserName(1, "joe"))",
          R"(setPassword(1, "pw"))",
          R"(setDatabase(1, "main"))",
          R"(setSortField(1, "+M.A", 1))",
          R"(setSortField(1, "+C.NAME", 2))",
          R"(setGroupField(1, "M.G1", 1))",
          R"(setUserParam(1, "Rate", "0.15"))",
          R"(setUserParam(1, "Year", "1999"))",
          "setStatusEveryPage(1, 1)",
          "setSuppressTitle(1, 1)",
          "setTestPattern(1, 1)",
          "setWinHeight(1, 300)",
          "setWinWidth(1, 400)",
          "setWinLeft(1, -10)",
          "setWinTop(1, 20)",
          R"(setWinTitle(1, "Sales"))",
          "setWinBorderStyle(1, 3)",
          "setWinMinButton(1, 1)",
          "setWinMaxButton(1, 1)",
          R"(execRuntime(1, 1, 1, &, &, "", 256))",
          "endReport(1)",
      }));
  // LastError() joins code, page and text with spaces. Page 1 is the recorder's exec_page, handed
  // back through execRuntime.
  EXPECT_EQ(LastError(), "0 1 Report complete");
}

// Tells apart two kinds of empty text. Library, status file, printer, where, replace and the login
// texts are skipped when empty, while filter, directories, master table, memo, output file and
// window title are sent as "". The data source is sent because "" differs from the report's
// "SALES".
TEST_F(Running, ANewControlSkipsWhatIsEmpty) {
  PutText(dispid::ReportName, "Monthly");
  ASSERT_TRUE(Run(1).ok());
  EXPECT_EQ(rt.calls,
            (Calls{
                R"(chooseReport("K&V Control", "", 0, "Monthly", 7, null, null, null, 0))",
                R"(getDataSource(1, "", 33))",
                R"(setDataSource(1, ""))",
                "setBeginPage(1, 1)",
                "setCopies(1, 1)",
                R"(setDataDir(1, ""))",
                "setDisplayErrors(1, 1)",
                "setDisplayStatus(1, 1)",
                "setEndPage(1, 99999)",
                "setExportDest(1, 68)",
                R"(setFilter(1, ""))",
                "setFilterUsage(1, 83)",
                R"(setImageDir(1, ""))",
                R"(setLibraryDir(1, ""))",
                R"(setMasterTableName(1, ""))",
                R"(setMemoName(1, ""))",
                R"(setOutputFile(1, ""))",
                "setPreventEscape(1, 0)",
                "setStatusEveryPage(1, 1)",
                "setSuppressTitle(1, 0)",
                "setTestPattern(1, 0)",
                "setWinHeight(1, 0)",
                "setWinWidth(1, 0)",
                "setWinLeft(1, 0)",
                "setWinTop(1, 0)",
                R"(setWinTitle(1, ""))",
                "setWinBorderStyle(1, 1)",
                "setWinMinButton(1, 1)",
                "setWinMaxButton(1, 1)",
                R"(execRuntime(1, 1, 1, &, &, "", 256))",
                "endReport(1)",
            }));
}

// How the handle is obtained, in steps on one control. The order matters, because each step starts
// from the properties the previous one left.
TEST_F(Running, HandleRules) {
  // A pick runs through a new handle and sends its letter; the name is not passed.
  PutNumber(dispid::ReportPick, 1);
  // Pick 1 is sent as 82, the code of 'R'.
  ASSERT_TRUE(Run(1).ok());
  EXPECT_EQ(rt.calls.front(), R"(getNewReportHandle("K&V Control"))");
  EXPECT_EQ(rt.Count("setReportPick"), 1);
  EXPECT_NE(std::find(rt.calls.begin(), rt.calls.end(), "setReportPick(1, 82)"), rt.calls.end());

  // No pick and no name: nothing reaches the library.
  PutNumber(dispid::ReportPick, 0);
  // The missing report is told through the last-error properties alone; the call itself succeeds
  // and nothing is raised to the host.
  ASSERT_TRUE(Run(1).ok());
  EXPECT_TRUE(rt.calls.empty());
  EXPECT_EQ(LastError(), "2 0 A report or report pick value is required");

  // A bare name under a directory without a library: the directory, "\" and the name, and
  // the directory keeps its "\".
  PutText(dispid::ReportName, "Monthly.ktw");  // a new name resets the control first
  PutText(dispid::ReportDirectory, "C:\\REP");
  // The run rewrites ReportDirectory with its "\". Counting the site's notices before and after
  // shows that this does not mark the host's form as modified.
  const int modified = site.modified;
  ASSERT_TRUE(Run(1).ok());
  EXPECT_EQ(rt.calls.front(),
            R"(chooseReport("K&V Control", "", 0, "C:\REP\Monthly.ktw", 18, null, null, null, 0))");
  EXPECT_EQ(ctl->props().ReportDirectory, "C:\\REP\\");
  EXPECT_EQ(site.modified, modified);
  // With a library the bare name goes alone; a name with a "\" always does.
  PutText(dispid::ReportLibrary, "L.RP6");
  ASSERT_TRUE(Run(1).ok());
  EXPECT_EQ(rt.calls.front(),
            R"(chooseReport("K&V Control", "L.RP6", 5, "Monthly.ktw", 11, null, null, null, 0))");
  PutText(dispid::ReportLibrary, "");
  PutText(dispid::ReportName, "D:\\X\\Monthly.ktw");
  ASSERT_TRUE(Run(1).ok());
  EXPECT_EQ(rt.calls.front(),
            R"(chooseReport("K&V Control", "", 0, "D:\X\Monthly.ktw", 16, null, null, null, 0))");
}

// Action and RunReport run alike; only 1 waits for the program.
TEST_F(Running, ActionAndRunReportWaitOnlyForOne) {
  PutText(dispid::ReportName, "R");
  struct Case {
    // True goes through the RunReport method, false through a put of Action.
    bool method;
    int16_t action;
    // The second argument expected in execRuntime: 1 waits, 0 only starts the program.
    int wait;
  } cases[] = {{false, 1, 1}, {false, 2, 0}, {true, 1, 1}, {true, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.method) + " " + std::to_string(c.action));
    // These calls bypass Run, so the recorder has to be cleared by hand or the counts would add up
    // across cases.
    rt.calls.clear();
    automation::CallResult r =
        c.method ? automation::Call(*ctl, dispid::RunReport, automation::InvokeKind::Method,
                                    {Variant::I2(c.action)})
                 : Put(dispid::Action, Variant::I2(c.action));
    ASSERT_TRUE(r.ok()) << r.excep.description;
    EXPECT_EQ(rt.CountStarting("execRuntime(1, " + std::to_string(c.wait) + ","), 1);
  }
  // Other values run nothing.
  rt.calls.clear();
  // An unknown action is accepted without an error, so success alone does not tell a host that a
  // report ran.
  ASSERT_TRUE(Put(dispid::Action, Variant::I2(3)).ok());
  EXPECT_TRUE(rt.calls.empty());
}

TEST_F(Running, DestinationsAndTheSavedDataSource) {
  PutText(dispid::ReportName, "R");
  // Code 0 leaves the report's own destination alone. Codes outside the list, tried here as 14 and
  // -1, fall back to "D".
  struct Case {
    int16_t code;
    const char* sent;  // null: no setOutputDest
  } cases[] = {{0, nullptr}, {1, "D"},  {6, "?"}, {10, "Excel Chart"},
               {13, "H"},    {14, "D"}, {-1, "D"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    PutNumber(dispid::Destination, c.code);
    ASSERT_TRUE(Run(1).ok());
    EXPECT_EQ(rt.Count("setOutputDest"), c.sent ? 1 : 0);
    if (c.sent) {
      EXPECT_NE(std::find(rt.calls.begin(), rt.calls.end(),
                          "setOutputDest(1, \"" + std::string(c.sent) + "\")"),
                rt.calls.end());
    }
  }
  // The report's own data source is not sent again; the comparison is case-sensitive.
  PutText(dispid::DataSource, "SALES");
  // The run reads the report's source with getDataSource and compares it, so equal names make no
  // set call.
  ASSERT_TRUE(Run(1).ok());
  EXPECT_EQ(rt.Count("setDataSource"), 0);
  PutText(dispid::DataSource, "sales");
  ASSERT_TRUE(Run(1).ok());
  EXPECT_EQ(rt.Count("setDataSource"), 1);
}

// Only slot 3 is overridden, and the slots before it take the report's levels. With A and B the
// override lands at level 3. With A alone, slot 2 has nothing to fill it, so sending stops there
// and OVR is dropped, which leaves no gap in the levels.
TEST_F(Running, SortOverridesFillFromTheReportsOwnLevels) {
  struct Case {
    std::vector<std::string> report;
    Calls sent;
  } cases[] = {
      {{"A", "B"},
       {R"(setSortField(1, "A", 1))", R"(setSortField(1, "B", 2))",
        R"(setSortField(1, "OVR", 3))"}},
      {{"A"}, {R"(setSortField(1, "A", 1))"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    // Must precede the name's put, which copies the levels into the control. The override must
    // follow that put, since a new name resets it.
    rt.sorts = c.report;
    PutText(dispid::ReportName, "R" + std::to_string(c.report.size()));  // gathers the levels
    PutText(dispid::SortFieldsString, ";;OVR");
    ASSERT_TRUE(Run(1).ok());
    Calls sent;
    for (const auto& call : rt.calls)
      if (call.rfind("setSortField", 0) == 0) sent.push_back(call);
    EXPECT_EQ(sent, c.sent);
  }
}

TEST_F(Running, ListLoopsEndAtTheirFirstFailure) {
  PutText(dispid::ReportName, "R");
  PutText(dispid::RelatedTablesString, "A=T1;B=T2;");
  PutText(dispid::ParametersString, "X=1;Y=2;Z=3");
  // With two joins and three parameters waiting, a count of one each proves that the loop stopped
  // at the refusal.
  rt.refuse = {"setJoinInfo", "setUserParam"};
  ASSERT_TRUE(Run(1).ok());
  EXPECT_EQ(rt.Count("setJoinInfo"), 1);
  EXPECT_EQ(rt.Count("setUserParam"), 1);
  // Each refusal was read from the handle; the sequence went on to the end.
  EXPECT_EQ(rt.Count("getErrorInfo"), 2);
  EXPECT_EQ(rt.Count("setWinMaxButton"), 1);
}

TEST_F(Running, JoinNumbersFollowTheReport) {
  rt.joins = {{"C", "CUSTOMER"}, {"I", "ITEMS"}};
  PutText(dispid::ReportName, "R");
  // Putting the name has already stored the report's joins as text, in the report's order; the run
  // takes its join numbers from that order.
  EXPECT_EQ(ctl->props().ReportsRTString, "C=CUSTOMER;I=ITEMS;");
  // Only the second join is overridden; an alias the report lacks keeps its slot number.
  PutText(dispid::RelatedTablesString, "I=PARTS;X=EXTRA;");
  ASSERT_TRUE(Run(1).ok());
  Calls sent;
  for (const auto& call : rt.calls)
    if (call.rfind("setJoinInfo", 0) == 0) sent.push_back(call);
  EXPECT_EQ(sent,
            (Calls{R"(setJoinInfo(1, "PARTS", "I", 2))", R"(setJoinInfo(1, "EXTRA", "X", 2))"}));
}

// What each way a run can end leaves in LastErrorCode, LastErrorPage and LastErrorString, and
// that a handle, once made, is ended exactly once.
TEST_F(Running, Results) {
  PutText(dispid::ReportName, "R");
  // `want` reads "code page text". Letters map to codes: N to 0, L to 3, S to 5, and Q or no
  // letter to 6. A refusal while the settings are sent stays in place even when the report then
  // completes, and its page is 0.
  struct Case {
    const char* what;
    int16_t action = 1;
    int32_t exec_result = 1;
    uint32_t letter = 'N';
    const char* message = "Report complete";
    const char* refuse = nullptr;
    const char* want;
  } cases[] = {
      {"a waited run", 1, 1, 'N', "Report complete", nullptr, "0 1 Report complete"},
      {"a run that failed", 1, 0, 'L', "Table not found", nullptr, "3 1 Table not found"},
      {"a program's own letter", 1, 0, 'Q', "Odd status", nullptr, "6 1 Odd status"},
      {"no letter at all", 1, 0, 0, "", nullptr, "6 1 "},
      {"a refusal before a good run", 1, 1, 'N', "Report complete", "setWhere",
       "5 0 setWhere refused"},
      {"a started run", 2, 1, 'N', "", nullptr, "9 9 before"},
      {"a refusal before a started run", 2, 1, 'N', "", "setWhere", "5 0 setWhere refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Marker values that no run produces. A run that is only started leaves them untouched, since
    // its outcome is not known yet; any other result shows that the run wrote it.
    SetLastError(9, "before");
    ctl->props().LastErrorPage = 9;
    // An empty Where is skipped, so without this text the setWhere refusal would never happen.
    PutText(dispid::Where, "A = 1");
    rt.exec_result = c.exec_result;
    rt.exec_letter = c.letter;
    rt.exec_message = c.message;
    rt.refuse.clear();
    if (c.refuse) rt.refuse.insert(c.refuse);
    ASSERT_TRUE(Run(c.action).ok());
    EXPECT_EQ(LastError(), c.want);
    // Holds for started and failed runs too; a second endReport would release a handle that is
    // already gone.
    EXPECT_EQ(rt.Count("endReport"), 1);
  }
}

TEST_F(Running, AHandleThatCannotBeMade) {
  PutText(dispid::ReportName, "R");
  // Only a letter other than C and I, with a message, is raised to the host. C counts as a cancel
  // and keeps its own text, even an empty one. I, no letter, or an empty message gives code 3 and
  // a fixed text.
  struct Case {
    uint32_t letter;
    const char* message;
    bool raises;
    const char* want;
  } cases[] = {
      {'C', "Cancelled", false, "1 0 Cancelled"},
      {'C', "", false, "1 0 "},
      {'I', "No more", false, "3 0 The report could not be opened"},
      {0, "Something", false, "3 0 The report could not be opened"},
      {'D', "", false, "3 0 The report could not be opened"},
      {'D', "Cannot open file", true, "6 0 Cannot open file"},
      {'J', "Report not found", true, "2 0 Report not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    SetLastError(0, "");
    // A zero handle makes creation fail, and the reason is then found under handle 0.
    rt.handle = 0;
    rt.creation_error = {c.letter, c.message};
    automation::CallResult r = Run(1);
    if (c.raises) {
      EXPECT_EQ(r.hr, automation::DISP_E_EXCEPTION);
      EXPECT_EQ(r.excep.scode, automation::CTL_E_INVALIDPROPERTYVALUE);
      EXPECT_EQ(r.excep.description, c.message);
    } else {
      EXPECT_TRUE(r.ok());
    }
    // The properties are filled in whether or not the error was raised, so a host can read the
    // reason either way.
    EXPECT_EQ(LastError(), c.want);
    EXPECT_EQ(rt.Count("endReport"), 0);  // nothing to release
  }
}

// A text that does not fit its buffer is refused with "S" and never cut: a cut filter would
// select other rows, a cut data source name another data source.
TEST_F(Running, TextsThatDoNotFitAreRefused) {
  PutText(dispid::ReportName, "R");
  struct Case {
    automation::DISPID id;
    // The longest text that passes, one less than the buffer to leave room for the terminator. For
    // the data source that is 32, matching the 33 passed to getDataSource.
    size_t fits;
    const char* call;
  } cases[] = {{dispid::Where, 1023, "setWhere"},
               {dispid::Filter, 1023, "setFilter"},
               {dispid::Replace, 1023, "setReplace"},
               {dispid::WindowTitle, 1023, "setWinTitle"},
               {dispid::DataSource, 32, "setDataSource"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    PutText(c.id, std::string(c.fits, 'w'));
    ASSERT_TRUE(Run(1).ok());
    EXPECT_EQ(rt.Count(c.call), 1);
    EXPECT_EQ(LastErrorCode(), 0);
    // One character more, which must suppress the call entirely.
    PutText(c.id, std::string(c.fits + 1, 'w'));
    ASSERT_TRUE(Run(1).ok());
    EXPECT_EQ(rt.Count(c.call), 0);
    EXPECT_EQ(LastErrorCode(), kTextTooLongCode);
    EXPECT_NE(LastErrorString().find("longer than " + std::to_string(c.fits)), std::string::npos);
    EXPECT_EQ(rt.Count("setWinMaxButton"), 1) << "the run goes on";
    // Emptied so that the next case's error can come only from its own text.
    PutText(c.id, "");
  }
  // A report or library name that does not fit opens nothing; 259 characters do.
  PutText(dispid::ReportLibrary, std::string(259, 'l'));
  ASSERT_TRUE(Run(1).ok());
  EXPECT_EQ(rt.Count("chooseReport"), 1);
  PutText(dispid::ReportLibrary, std::string(260, 'l'));
  ASSERT_TRUE(Run(1).ok());
  // Not even a handle is asked for, unlike a setting that is too long, which is merely left out of
  // the run.
  EXPECT_TRUE(rt.calls.empty());
  EXPECT_EQ(LastErrorCode(), kTextTooLongCode);
  PutText(dispid::ReportLibrary, "");
  PutText(dispid::ReportName, std::string(260, 'n'));
  // The previous run left the same code, so without this reset the last check could pass on a
  // stale value.
  SetLastError(0, "");
  ASSERT_TRUE(Run(1).ok());
  EXPECT_TRUE(rt.calls.empty());
  EXPECT_EQ(LastErrorCode(), kTextTooLongCode);
}

}  // namespace
}  // namespace ktw::control::bridge::testing
