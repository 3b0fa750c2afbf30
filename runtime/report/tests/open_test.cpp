// chooseReport: where a report is opened from, the defaults its records give the runtime
// record, and the reason every failed open leaves behind.
#include <gtest/gtest.h>

#include <fstream>

#include "doclib/KvDoc.h"
#include "runtime/api/testing/open_fixture.h"
#include "runtime/report/open.h"
#include "testing/libimage.h"

using ktw::rt::CReportHandle;

namespace {

using ktw::testing::ReportBuilder;

class OpenEach : public OpenFixture, public ::testing::WithParamInterface<Container> {};

// Every filled row of the key table, read from one report in each container.
TEST_P(OpenEach, RecordsFillTheKeyTable) {
  ReportBuilder b = Minimal();
  b.Database("SALES")
      .MemoFile("CUST.DBT")
      .Printer(3, 1, "C:\\OUT\\R.TXT")
      .PrinterPort("HP LaserJet", "winspool", "LPT1:")
      .PageRange(2, 9)
      .Raw(REC_EXPORTFILE, {1, 2, 3, 'E', 'X', '.', 'C', 'S', 'V', 0});
  int32_t h = OpenIn(GetParam(), b);
  ASSERT_NE(h, 0) << LastError().message;
  const std::pair<const char*, const char*> expected[] = {
      {"RI_DSOURCE", "DS1"},
      {"RI_DB", "SALES"},
      {"RI_MASTER", "CUST"},
      {"RI_MEMO", "CUST.DBT"},
      {"RI_OUTFILE", "C:\\OUT\\R.TXT"},
      {"RI_PRINTER", "D"},
      {"RI_WPTR", "HP LaserJet"},
      {"RI_WPORT", "LPT1:"},
      {"RI_BEGPAGE", "2"},
      {"RI_ENDPAGE", "9"},
      {"RI_COPIES", "3"},
      {"RI_FILTER", ""},
      {"DUMMY_EXPORT_OUTFILE", "EX.CSV"},
  };
  for (auto [key, value] : expected) EXPECT_EQ(Default(h, key), value) << key;
  CReportHandle* handle = Handle(h);
  EXPECT_EQ(handle->libraryMode, GetParam() == Container::Library ? 1u : 0u);
  EXPECT_FALSE(handle->report) << "the report is closed once the record is built";
}

TEST_P(OpenEach, DestinationWordGivesPrinterLetter) {
  const std::pair<uint16_t, const char*> cases[] = {{0, "P"}, {1, "D"}, {2, ""}};
  for (auto [word, letter] : cases) {
    ReportBuilder b = Minimal();
    b.Printer(1, word, "");
    int32_t h = OpenIn(GetParam(), b);
    ASSERT_NE(h, 0) << word;
    EXPECT_EQ(Default(h, "RI_PRINTER"), letter) << word;
  }
}

// Records that make the open fail, each with its own reason.
TEST_P(OpenEach, BadReportsFailWithAReason) {
  struct Case {
    const char* what;
    ReportBuilder report;
    const char* message;
  };
  ReportBuilder noMaster;
  noMaster.DataSource("DS1");
  ReportBuilder badDestination = Minimal();
  badDestination.Printer(1, 3, "");
  ReportBuilder noEnd = Minimal();
  noEnd.WithoutEnd();
  ReportBuilder shortExport = Minimal();
  shortExport.Raw(REC_EXPORTFILE, {1, 2});
  ReportBuilder badField = Minimal();
  badField.Raw(REC_FIELD113, {1, 0, 2});
  ReportBuilder noDataSource;
  noDataSource.MasterTable("CUST");
  Case cases[] = {
      {"no master table", noMaster, "No master table in report"},
      {"destination 3", badDestination, "Invalid print destination in report"},
      {"no end record", noEnd, "Error reading report record"},
      {"short export record", shortExport, "Error reading report record"},
      {"field past its record", badField, "Error reading report record"},
      {"no data source", noDataSource, "No data source specified in report"},
  };
  for (const Case& c : cases) {
    // A library chain is zero-filled past its last record, and type 0 ends a report there.
    if (c.report.Records(KvDialect::Library).back().type != REC_END &&
        GetParam() == Container::Library)
      continue;
    EXPECT_EQ(OpenIn(GetParam(), c.report), 0) << c.what;
    Error e = LastError(0);
    EXPECT_EQ(e.result, 1) << c.what;
    EXPECT_EQ(e.letter, 'L') << c.what;
    EXPECT_EQ(e.message, c.message) << c.what;
  }
}

// Bit 0x8000 of a record type is ignored everywhere; bit 0x4000 (a record the conversion
// wizard added) is cleared only when read from a report compound file.
TEST_P(OpenEach, TypeBitsOfTheContainer) {
  ReportBuilder b = Minimal();
  b.Raw(0x4000 + REC_DATABASE, {'W', 'I', 'Z', 0})
      .Raw(0x8000 + REC_MEMOFILE, {4, 'M', 'E', 'M', 'O'}, {'M', 'E', 'M', 'O', 0});
  int32_t h = OpenIn(GetParam(), b);
  ASSERT_NE(h, 0) << LastError().message;
  EXPECT_EQ(Default(h, "RI_DB"), GetParam() == Container::Compound ? "WIZ" : "");
  EXPECT_EQ(Default(h, "RI_MEMO"), "MEMO");
}

// The 32-bit page range is written as a signed long, so an end page of all ones reads "-1"
// (its unsigned ten digits would not fit the key's nine characters).
TEST_P(OpenEach, WidePageRangeIsWrittenSigned) {
  ReportBuilder b = Minimal();
  b.Raw(REC_PAGERANGE4, RecordBytes().U32(0, 5).U32(4, 0xFFFFFFFFu).d);
  int32_t h = OpenIn(GetParam(), b);
  ASSERT_NE(h, 0) << LastError().message;
  EXPECT_EQ(Default(h, "RI_BEGPAGE"), "5");
  EXPECT_EQ(Default(h, "RI_ENDPAGE"), "-1");
}

// Only the writer version is taken from the header: a header shorter than its full layout
// still opens, its missing version bytes counting as 0.
TEST_P(OpenEach, ShortHeaderGivesTheWriterVersion) {
  const std::vector<std::vector<uint8_t>> headers = {{6, 0}, {6}, {}};
  for (const auto& header : headers) {
    ReportBuilder b;
    // Before writer version 7.1 a library keeps the output file running to the record's end.
    b.WithoutHeader()
        .Raw(REC_HEADER, header)
        .DataSource("DS1")
        .MasterTable("CUST")
        .Raw(REC_PRINTER, {2, 0, 1, 0, 'O', 'U', 'T', '.', 'T', 'X', 'T'},
             {2, 0, 1, 0, 'O', 'U', 'T', '.', 'T', 'X', 'T', 0});
    int32_t h = OpenIn(GetParam(), b);
    ASSERT_NE(h, 0) << header.size() << ": " << LastError().message;
    EXPECT_EQ(Default(h, "RI_OUTFILE"), "OUT.TXT") << header.size();
    EXPECT_EQ(Default(h, "RI_COPIES"), "2") << header.size();
    CKvRepIO* io = Handle(h)->document()->m_repIO;
    EXPECT_EQ(io->m_writerMajor, header.empty() ? 0u : 6u) << header.size();
    EXPECT_EQ(io->m_writerMinor, 0u) << header.size();
    ktw::rt::Export_endReport(h);
  }
}

INSTANTIATE_TEST_SUITE_P(Containers, OpenEach,
                         ::testing::Values(Container::Library, Container::Compound),
                         [](const auto& info) { return ContainerName(info.param); });

using Open = OpenFixture;

TEST_F(Open, BareLibraryNameIsLookedForInLibDir) {
  WriteLibrary("SAMPLE.RP6", {{"First", Minimal()}, {"Second", Minimal().Database("B")}});
  WriteSetting("KTW.INI", "[Defaults]\r\nLibDir=" + Data("").string() + "\r\n");
  for (const char* name : {"SAMPLE.RP6", "SAMPLE.RP6   ", "SAMPLE"}) {
    int32_t h = Choose(name, "Second");
    ASSERT_NE(h, 0) << name << ": " << LastError().message;
    EXPECT_EQ(Default(h, "RI_DB"), "B");
    std::string asGiven(name);
    asGiven.erase(asGiven.find_last_not_of(' ') + 1);
    EXPECT_EQ(Handle(h)->FindJobVariable("RI_LIBRARY")->controlValue, Data("").string() + asGiven);
    ktw::rt::Export_endReport(h);
  }
}

TEST_F(Open, LibraryNamesThatCannotBeUsed) {
  WriteLibrary("X5.RP5", {{"R", Minimal()}}, LIBTYPE_RP5);
  WriteLibrary("OK.RP6", {{"R", Minimal()}});
  WriteSetting("KTW.INI", "[Defaults]\r\nLibDir=" + std::string(252, 'D') + "\r\n");
  struct Case {
    std::string library, report;
    char letter;
    std::string message;
  };
  const Case cases[] = {
      {std::string(257, 'L'), "R", 'S', "Invalid report library name argument"},
      // Fits as given, but not with the library directory in front.
      {"SHORT.RP6", "R", 'S', "Invalid report library name argument"},
      {Data("MISSING.RP6").string(), "R", 'L', "Cannot open library 'MISSING.RP6'"},
      {Data("X5.RP5").string(), "R", 'L', "Invalid report library"},
      {Data("OK.RP6").string(), "Absent", 'L', "Cannot find report 'Absent'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Choose(c.library, c.report), 0) << c.message;
    Error e = LastError(0);
    EXPECT_EQ(e.letter, c.letter) << c.message;
    EXPECT_EQ(e.message, c.message);
  }
}

TEST_F(Open, LibraryChainThatLoopsEndsTheOpen) {
  // A report chain whose last record links back to its first: the records repeat forever and
  // no end record comes. Reading stops once more bytes were read than the file holds.
  using namespace ktw::testing;
  std::vector<uint8_t> bytes = ReportRecord(1, std::string("\x07\x01\0\0\0\0\0\0\0Win32", 14));
  for (const auto& r : {ReportRecord(91, std::string("DS1")), ReportRecord(30, std::string("CUST")),
                        ReportRecord(59, std::string("\x01M"))})
    bytes.insert(bytes.end(), r.begin(), r.end());
  bytes.resize(29 * 2, 0x41);  // fill both records: no zero padding that would end the report
  LibImage img(32);
  img.Chain({3, 4}, bytes, 3);
  img.Chain({1, 2}, DirectoryBytes({{"R", 3}}));
  img.Save(Data("loop.rp6"));
  EXPECT_EQ(Choose(Data("loop.rp6").string(), "R"), 0);
  EXPECT_EQ(LastError(0).letter, 'L');
  EXPECT_EQ(LastError(0).message, "Error reading report record");
}

TEST_F(Open, FileThatIsNoReport) {
  std::ofstream(Data("plain.txt")) << "[Other]\r\nMasterTable=X\r\n";
  std::ofstream(Data("nomaster.ini")) << "[Report]\r\nMasterTable=\r\n";
  for (const char* name : {"plain.txt", "nomaster.ini", "absent.ktw"}) {
    std::string path = Data(name).string();
    EXPECT_EQ(Choose("", path), 0) << name;
    EXPECT_EQ(LastError(0).message, "Cannot open file '" + path + "'");
    EXPECT_EQ(LastError(0).letter, 'L');
  }
}

TEST_F(Open, IniStyleReportOpensWithDefaults) {
  std::string path = Data("report.ini").string();
  std::ofstream(path) << "[Report]\r\nMasterTable=ORDERS\r\n";
  int32_t h = Choose("", path);
  ASSERT_NE(h, 0) << LastError().message;
  CReportHandle* handle = Handle(h);
  EXPECT_EQ(handle->libraryMode, 1u);
  EXPECT_TRUE(handle->fields.empty());
  EXPECT_EQ(handle->FindJobVariable("RI_REPORT")->controlValue, path);
  EXPECT_EQ(Default(h, "RI_MASTER"), "");
}

// The dialogs of a real session, standing in for the user.
struct ScriptedDialogs : ktw::rt::ReportDialogs {
  std::string file;
  std::string pickName;
  std::string startDir;
  std::string workLibrary;
  bool ChooseReportFile(CReportHandle&, const std::string& start, std::string& chosen) override {
    startDir = start;
    chosen = file;
    return !file.empty();
  }
  bool PickLibraryReport(CReportHandle& handle, ktw::rt::PickedReport& picked) override {
    CKvDoc* doc = handle.document();
    workLibrary = doc->WorkLibraryPath();
    if (pickName.empty()) return false;
    uint16_t type = 0;
    picked.library = doc->OpenLibrary(workLibrary.c_str(), ktw::platform::FileShare::DenyWrite,
                                      ktw::platform::FileAccess::Read, &type);
    KvDirEntry* e = doc->FindReport(picked.library, pickName.c_str());
    if (!e) return false;
    picked.firstRecord = e->firstRecord;
    picked.name = e->name;
    CKvDoc::MemFree(e);
    return true;
  }
};

class OpenAsking : public OpenFixture {
 protected:
  void SetUp() override {
    OpenFixture::SetUp();
    ktw::rt::InstallReportDialogs(&dialogs);
  }
  void TearDown() override {
    ktw::rt::InstallReportDialogs(nullptr);
    OpenFixture::TearDown();
  }
  ScriptedDialogs dialogs;
};

TEST_F(OpenAsking, CancelledDialogsGiveUserCanceled) {
  std::string lib = WriteLibrary("L.RP6", {{"R", Minimal()}});
  EXPECT_EQ(Choose(lib, ""), 0);
  EXPECT_EQ(dialogs.workLibrary, lib) << "the picker finds the library in the work buffer";
  EXPECT_EQ(LastError(0).letter, 'C');
  EXPECT_EQ(LastError(0).message, "User canceled");
  EXPECT_EQ(Choose("", ""), 0);
  EXPECT_EQ(LastError(0).message, "User canceled");
}

TEST_F(OpenAsking, PickedLibraryReportIsOpenedAndHandedBack) {
  std::string lib = WriteLibrary("L.RP6", {{"One", Minimal()}, {"Two", Minimal().MemoFile("M2")}});
  dialogs.pickName = "Two";
  char libBuf[300] = "", rep[300] = "";
  lib.copy(libBuf, sizeof libBuf - 1);
  int32_t h =
      ktw::rt::Export_chooseReport("t", libBuf, sizeof libBuf, rep, sizeof rep, "", "", nullptr, 0);
  ASSERT_NE(h, 0) << LastError().message;
  EXPECT_STREQ(rep, "Two");
  EXPECT_EQ(Default(h, "RI_MEMO"), "M2");
}

TEST_F(OpenAsking, ChosenFileDecidesBetweenReportAndLibrary) {
  WriteSetting("KTW.INI", "[Defaults]\r\nLibDir=C:\\REPORTS\r\n");
  std::string file = WriteCompound("r.ktw", Minimal().MemoFile("FROMFILE"));
  dialogs.file = file;
  char lib[300] = "", rep[300] = "";
  int32_t h =
      ktw::rt::Export_chooseReport("t", lib, sizeof lib, rep, sizeof rep, "", "", nullptr, 0);
  ASSERT_NE(h, 0) << LastError().message;
  EXPECT_EQ(dialogs.startDir, "C:\\REPORTS\\");
  EXPECT_EQ(rep, file);
  EXPECT_STREQ(lib, "");
  EXPECT_EQ(Default(h, "RI_MEMO"), "FROMFILE");

  // A library chosen in the file dialog goes on to the picker.
  dialogs.file = WriteLibrary("L.RP6", {{"R", Minimal().MemoFile("FROMLIB")}});
  dialogs.pickName = "R";
  char lib2[300] = "", rep2[300] = "";
  h = ktw::rt::Export_chooseReport("t", lib2, sizeof lib2, rep2, sizeof rep2, "", "", nullptr, 0);
  ASSERT_NE(h, 0) << LastError().message;
  EXPECT_EQ(lib2, dialogs.file);
  EXPECT_STREQ(rep2, "R");
  EXPECT_EQ(Default(h, "RI_MEMO"), "FROMLIB");
}

TEST_F(Open, UserAndPasswordAreKeptWhenGiven) {
  std::string file = WriteCompound("r.ktw", Minimal());
  char rep[300] = "";
  file.copy(rep, sizeof rep - 1);
  char lib[4] = {' ', ' ', ' ', ' '};  // blanks only, no NUL: no library
  int32_t h = ktw::rt::Export_chooseReport("app", lib, sizeof lib, rep, sizeof rep, "scott",
                                           "tiger", nullptr, 0);
  ASSERT_NE(h, 0) << LastError().message;
  EXPECT_EQ(Handle(h)->userName.value_or(""), "scott");
  EXPECT_EQ(Handle(h)->password.value_or(""), "tiger");
  EXPECT_EQ(Handle(h)->appName, "app");
  h = Choose("", file);
  EXPECT_FALSE(Handle(h)->userName.has_value());
}

// A handle made without a report still has its document prepared: the regional settings.
TEST_F(OpenFixture, NewHandleDocumentHasTheRegionalSettings) {
  WriteSetting("WIN.INI", "[intl]\r\nsShortDate=d.M.yyyy\r\nsTime=.\r\n");
  int32_t h = ktw::rt::Export_getNewReportHandle("test");
  ASSERT_NE(h, 0);
  CKvDoc* doc = Handle(h)->document();
  ASSERT_NE(doc, nullptr);
  EXPECT_STREQ(doc->m_intl.shortDate, "d.M.yyyy");
  EXPECT_EQ(doc->m_intl.timeSep, '.');
}

}  // namespace
