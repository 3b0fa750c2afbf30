// The report file dialog and its data-source panel, driven through the scripted host over
// report compound files written by the report builder, and the record readers behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "outside/qe/testing/odbc_sandbox.h"
#include "runtime/api/testing/open_fixture.h"
#include "runtime/dialogs/report_file.h"
#include "ui/modal.h"
#include "ui/testing/scripted_gtest.h"

namespace {

using namespace ktw::rt;
using ktw::testing::ReportBuilder;
using namespace ktw::ui;

// The reader keeps a reference to bytes, so the vector must outlive it; the tests pass a named
// one. The position sits behind a shared_ptr because a StreamReader may be copied, and all copies
// must go on from the same place.
StreamReader ReaderOver(const std::vector<uint8_t>& bytes) {
  auto pos = std::make_shared<size_t>(0);
  return [&bytes, pos](std::span<uint8_t> out) {
    // Near the end this gives fewer bytes than asked for, and then 0, which is how a truncated
    // stream shows itself to the record reader.
    const size_t n = std::min(out.size(), bytes.size() - *pos);
    std::memcpy(out.data(), bytes.data() + *pos, n);
    *pos += n;
    return n;
  };
}

std::vector<std::string> Items(const Window* w) {
  std::vector<std::string> out;
  // The index stays below count(), so the text can be taken without testing for a missing value.
  for (int i = 0; i < w->count(); ++i) out.push_back(*w->ItemText(i));
  return out;
}

// The scan walks the records in order until it meets a data source, a master table or the end.
// Connect string and driver are picked up on the way, so they count only when they come before the
// data source.
TEST(ReportSourceRecords, ScanFindsDataSourceAndItsCompanions) {
  struct Case {
    const char* what;
    ReportBuilder report;
    bool found;
    std::string ds, connect, driver;
  };
  auto b = [] { return ReportBuilder(); };
  std::vector<Case> cases;
  cases.push_back({"plain", b().DataSource("SALES"), true, "SALES", "", ""});
  // A record that is present but empty still counts as found and gets the display text " (None)",
  // with its leading space. That differs from no record at all, which gives false.
  cases.push_back({"empty record", b().DataSource(""), true, " (None)", "", ""});
  cases.push_back({"second form", b().Text(REC_DATASOURCE2, "ORDERS"), true, "ORDERS", "", ""});
  cases.push_back(
      {"connect and driver first",
       b().Text(REC_CONNECTSTRING, "DSN=X;").Text(REC_DRIVER, "SQLite3").DataSource("X"), true, "X",
       "DSN=X;", "SQLite3"});
  // A master table ends the scan, so the data source behind it is not seen. The second form of
  // that record stops it just the same.
  cases.push_back(
      {"master table first", b().MasterTable("CUST").DataSource("X"), false, "", "", ""});
  cases.push_back({"second master table form", b().Text(REC_MASTERTABLE2, "T").DataSource("X"),
                   false, "", "", ""});
  cases.push_back({"none before the end", b().Description("d"), false, "", "", ""});
  cases.push_back({"no header", b().WithoutHeader().DataSource("X"), false, "", "", ""});
  // The 900 bytes belong to a record the scan has no use for. It must step over exactly that many
  // to land on the next head and find "AFTER".
  cases.push_back({"long record skipped",
                   b().Raw(200, std::vector<uint8_t>(900, 'a')).DataSource("AFTER"), true, "AFTER",
                   "", ""});
  // The tag carries an extra 0x4000 bit, which has to be masked off before the comparison or the
  // record would pass as unknown.
  cases.push_back(
      {"ignored bit cleared", b().Raw(REC_DATASOURCE | 0x4000, {'Q', 0}), true, "Q", "", ""});
  // 400 characters go in and kReportSourceNameMax come out: a long name is shortened, not
  // rejected.
  cases.push_back({"long name bounded", b().DataSource(std::string(400, 'N')), true,
                   std::string(kReportSourceNameMax, 'N'), "", ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> bytes = c.report.Bytes(KvDialect::Contents);
    ReportSourceInfo info;
    EXPECT_EQ(ReadReportSourceRecords(ReaderOver(bytes), info), c.found);
    if (c.found) {
      // The name is compared only when one was found. The connect string and driver are checked in
      // every case, and are empty where none was read.
      EXPECT_EQ(info.dataSource, c.ds);
    }
    EXPECT_EQ(info.connectString, c.connect);
    EXPECT_EQ(info.driver, c.driver);
  }
}

TEST(ReportSourceRecords, TruncatedStreamEndsWithoutDataSource) {
  std::vector<uint8_t> bytes = ReportBuilder().DataSource("SALES").Bytes(KvDialect::Contents);
  // Cut inside the data-source record: the head promises more than the stream holds.
  const std::vector<uint8_t> whole = bytes;
  // The first two cuts fall within the first bytes of the stream, the third leaves off its last 8.
  // None may yield a partial name.
  for (size_t cut : {size_t{2}, size_t{5}, whole.size() - 8}) {
    SCOPED_TRACE(cut);
    bytes.assign(whole.begin(), whole.begin() + static_cast<long>(cut));
    ReportSourceInfo info;
    EXPECT_FALSE(ReadReportSourceRecords(ReaderOver(bytes), info));
  }
  std::vector<uint8_t> data;
  // Three bytes are too few for a record head, which must be reported as a failed read and not as
  // a record of some length.
  const std::vector<uint8_t> shortHead = {1, 0, 9};
  EXPECT_EQ(ReadStreamRecord(ReaderOver(shortHead), data), kStreamReadFailed);
}

TEST(PrepareOpenFileName, DirectoryAndFilterIndex) {
  struct Case {
    std::string file, dir, ext;
    std::string wantDir;
    int wantIndex;
  };
  // Two pairs of label and patterns. Filter index 1 is therefore the report files and 2 the
  // templates, counted from 1.
  const std::string filter =
      "Report Files (*.KTW;*.RP6;*.RP3)|*.KTW;*.RP6;*.RP3|Template Files (*.RT6)|*.RT6|";
  // A trailing backslash is dropped ("C:\DATA\" becomes "C:\DATA") except where it is the root
  // itself, as in "C:\" and "\". The file's own extension picks the filter before the default one
  // does, without regard to case: "A.rt6" with default KTW gives 2, while "A.XYZ" with default RT6
  // gives 1. Only a name without extension, or no name, uses the default.
  const Case cases[] = {
      {"", "C:\\DATA\\", "KTW", "C:\\DATA", 1},
      {"", "C:\\", "KTW", "C:\\", 1},
      {"", "\\", "KTW", "\\", 1},
      {"A.RP3", "", "KTW", "", 1},
      {"A.rt6", "D", "KTW", "D", 2},
      {"", "", "RT6", "", 2},
      {"A.XYZ", "", "RT6", "", 1},
      {"NOEXT", "", "rt6", "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " in " + c.dir);
    OpenFileRequest r = PrepareOpenFileName(c.file, c.dir, filter, c.ext, "T");
    EXPECT_EQ(r.initialDirectory, c.wantDir);
    EXPECT_EQ(r.filterIndex, c.wantIndex);
    EXPECT_EQ(r.fileName, c.file);
  }
  OpenFileRequest r = PrepareOpenFileName("", "", filter, "KTW", "T");
  // The same length without any bar means each separator was replaced one for one, not removed.
  EXPECT_EQ(r.filter.size(), filter.size());
  EXPECT_EQ(r.filter.find('|'), std::string::npos);
}

// chooseReport without names, through the report file dialog.
class ReportFileDialogTest : public OpenFixture {
 protected:
  void SetUp() override {
    OpenFixture::SetUp();
    // Two configured sources, so a test can pick one that differs from the report's own.
    for (const char* dsn : {"PanelA", "PanelB"}) sandbox_.AddSqlite(dsn);
  }
  void TearDown() override {
    for (const char* dsn : {"PanelA", "PanelB"}) sandbox_.RemoveSource(dsn);
    OpenFixture::TearDown();
  }
  static std::string Own(int32_t h) {
    CReportHandle* handle = Handle(h);
    if (!handle) return "<none>";
    Result<const char*> value = handle->GetJobValue("RI_DSOURCE");
    return value ? value.value() : "<none>";
  }

  ktw::qe::testing::OdbcSandbox& sandbox_ = ktw::qe::testing::OdbcSandbox::Shared();
  TestHost t_;
};

TEST_F(ReportFileDialogTest, PanelFollowsTheSelectedFile) {
  // The four reports cover the panel's states: a source that is not configured, one that is, an
  // empty record, and no record at all.
  WriteCompound("a.ktw", ReportBuilder().DataSource("Elsewhere").MasterTable("T"));
  WriteCompound("b.ktw", ReportBuilder().DataSource("PanelB").MasterTable("T"));
  WriteCompound("none.ktw", ReportBuilder().DataSource("").MasterTable("T"));
  WriteCompound("nods.ktw", ReportBuilder().MasterTable("T"));
  std::string dataDir = Data("").string();
  t_.host.ExpectDialog(kReportFileTemplate)
      .Do([&](Dialog& d) {
        // Start where the caller pointed: the data folder.
        d.Type(kFileNameEdit, dataDir + "/a.ktw");
      })
      .Check([](const Dialog& d) {
        const Window* combo = d.Child(kDataSourceCombo);
        EXPECT_TRUE(combo->enabled());
        // A source that is not configured gets an extra entry of its own, marked as not available,
        // so the panel can still show what the report asks for.
        EXPECT_EQ(combo->ItemText(combo->cursel()), "Elsewhere  (Not available)");
        const std::vector<std::string> items = Items(combo);
        // The configured sources are listed beside the extra entry, each name once even after the
        // list was refilled.
        EXPECT_EQ(std::count(items.begin(), items.end(), "PanelA"), 1);
      })
      .Do([&](Dialog& d) { d.Type(kFileNameEdit, dataDir + "/b.ktw"); })
      .Check([](const Dialog& d) {
        const Window* combo = d.Child(kDataSourceCombo);
        EXPECT_EQ(combo->ItemText(combo->cursel()), "PanelB");
        // The whole list is searched, not just the selection: the extra entry belongs to the file
        // before and must not pile up as files change.
        for (const std::string& item : Items(combo))
          EXPECT_EQ(item.find("Not available"), std::string::npos) << "the extra entry went";
      })
      .Do([&](Dialog& d) { d.Type(kFileNameEdit, dataDir + "/none"); })  // default extension
      .Check([](const Dialog& d) {
        const Window* combo = d.Child(kDataSourceCombo);
        // An empty record leaves the panel usable, while a report without the record, tried next,
        // disables it.
        EXPECT_TRUE(combo->enabled());
        EXPECT_EQ(combo->ItemText(combo->cursel()), " (None)");
      })
      .Do([&](Dialog& d) { d.Type(kFileNameEdit, dataDir + "/nods.ktw"); })
      .Check([](const Dialog& d) { EXPECT_FALSE(d.Child(kDataSourceCombo)->enabled()); })
      .Do([&](Dialog& d) { d.Type(kFileNameEdit, dataDir + "/missing.ktw"); })
      .Click(IDOK)
      .Check([](const Dialog& d) { EXPECT_FALSE(d.ended()) << "the file must exist"; })
      .Click(IDCANCEL);
  EXPECT_EQ(Choose("", ""), 0);
  EXPECT_EQ(LastError(0).letter, 'C');
}

TEST_F(ReportFileDialogTest, OwnDataSourceOrItsExtraEntryIsNoOverride) {
  struct Case {
    const char* what;
    std::string reportDs;
    // Not a list position: 0 stands for "PanelA" and 1 for "PanelB", and the step below looks the
    // entry up by its text.
    int pickItem;  // -1: leave the panel as shown
    std::string want;
  };
  const Case cases[] = {
      {"own configured", "PanelA", -1, "PanelA"},
      {"own not available", "Gone", -1, "Gone"},
      {"picked another", "PanelA", 1, "PanelB"},
      {"picked over unavailable", "Gone", 0, "PanelA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = WriteCompound(std::string(c.what) + ".ktw",
                                           ReportBuilder().DataSource(c.reportDs).MasterTable("T"));
    // The expectation is kept by reference so that the optional pick can be added between typing
    // the path and clicking OK.
    auto& e = t_.host.ExpectDialog(kReportFileTemplate).Type(kFileNameEdit, path);
    if (c.pickItem >= 0) {
      e.Do([&](Dialog& d) {
        Window* combo = d.Child(kDataSourceCombo);
        const int at = combo->FindStringExact(-1, c.pickItem == 0 ? "PanelA" : "PanelB");
        ASSERT_GE(at, 0);
        combo->SetCurSel(at);
      });
    }
    e.Click(IDOK);
    // The empty buffer means the caller asks for no data source. On return it holds the name in
    // use, so it must agree with the job's value.
    char ds[64] = "";
    const int32_t h = Choose("", "", ds, sizeof ds);
    ASSERT_GT(h, 0) << LastError(0).message;
    // With the panel untouched the report keeps its own source, even "Gone", and the suffix of the
    // extra entry never gets into the name.
    EXPECT_EQ(Own(h), c.want);
    EXPECT_STREQ(ds, c.want.c_str());
  }
}

TEST_F(ReportFileDialogTest, CallerNamedDataSourceWinsOverThePanel) {
  const std::string path =
      WriteCompound("r.ktw", ReportBuilder().DataSource("PanelA").MasterTable("T"));
  t_.host.ExpectDialog(kReportFileTemplate)
      .Type(kFileNameEdit, path)
      .Do([](Dialog& d) {
        d.Child(kDataSourceCombo)
            ->SetCurSel(d.Child(kDataSourceCombo)->FindStringExact(-1, "PanelB"));
      })
      .Click(IDOK);
  // The buffer is also an input: a name in it on entry beats both the report's "PanelA" and the
  // picked "PanelB".
  char ds[64] = "Caller";
  const int32_t h = Choose("", "", ds, sizeof ds);
  ASSERT_GT(h, 0) << LastError(0).message;
  EXPECT_EQ(Own(h), "Caller");
}

TEST(GetReportDataSource, FilesThatAreNoReportsHaveNone) {
  // mkdtemp writes the final name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char tmpl[] = "/tmp/ktw-rf-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::filesystem::path dir = tmpl;
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // reader opens the file.
  std::ofstream(dir / "text.ktw") << "not a compound file";
  ASSERT_EQ(ReportBuilder().DataSource("X").WriteCompoundFile(dir / "report.ktw", {}), 0u);
  ReportSourceInfo info;
  // The document is null, so no live connection can answer and the result depends on the file
  // alone.
  EXPECT_FALSE(GetReportDataSource(nullptr, (dir / "text.ktw").string(), info));
  EXPECT_FALSE(GetReportDataSource(nullptr, (dir / "missing.ktw").string(), info));
  EXPECT_TRUE(GetReportDataSource(nullptr, (dir / "report.ktw").string(), info));
  EXPECT_EQ(info.dataSource, "X");
  std::filesystem::remove_all(dir);
}

}  // namespace
