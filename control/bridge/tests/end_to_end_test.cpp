// The main road as the scheduler takes it: the control made by the product's libktw32.so,
// driven by dispatch identifier, running a report file through the real libktrpt32.so beside
// it and the stand-in runtime program named by KTW.INI in a root of the test's own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "automation/dispatch.h"
#include "automation/guid.h"
#include "automation/unknown.h"
#include "bridge_fixture.h"
#include "control/object/identifiers.h"
#include "doclib/KvRecords.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/roots.h"
#include "testing/reportbuilder.h"

namespace ktw::control::bridge::testing {
namespace {

namespace ac = automation;
namespace fs = std::filesystem;
using ac::Variant;

using GetClassObjectFn = ac::HRESULT (*)(const ac::Guid*, const ac::Guid*, void**);

// A file that cannot be opened reads as an empty string, which lets a test poll for a file that
// does not exist yet.
std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Little-endian record bytes, field by field.
struct Bytes {
  std::vector<uint8_t> d;
  Bytes& U8(size_t at, uint32_t v) {
    // Grows the buffer to reach the offset and fills gaps with zero, so fields may be written in
    // any order and skipped bytes are 0.
    if (d.size() < at + 1) d.resize(at + 1, 0);
    d[at] = static_cast<uint8_t>(v);
    return *this;
  }
  // U8 keeps only the low byte. U32(2, 0x01020304) becomes U16(2, 0x0304) and U16(4, 0x0102),
  // which leaves 04 03 02 01 at offsets 2 to 5.
  Bytes& U16(size_t at, uint32_t v) { return U8(at, v & 0xFF).U8(at + 1, v >> 8); }
  Bytes& U32(size_t at, uint32_t v) { return U16(at, v & 0xFFFF).U16(at + 2, v >> 16); }
  Bytes& Text(size_t at, const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) U8(at + i, static_cast<uint8_t>(s[i]));
    // The closing zero takes one byte past the text, so a field placed directly after it has to
    // overwrite or cut that byte.
    return U8(at + s.size(), 0);
  }
};

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ktw-bridge-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    if (const char* old = getenv("KTW_ROOT")) old_root_ = old;
    // Must be set before EnsureRoots and the first profile write, so that KTW.INI lands in this
    // test's own directory.
    setenv("KTW_ROOT", root_.c_str(), 1);
    // A script inherited from the environment would change what the runtime program answers; tests
    // that want one call Script.
    unsetenv("KTWRUN_SCRIPT");
    ASSERT_TRUE(platform::EnsureRoots());
    fs::create_directories(root_ / "data");
    ProgramDir(KTWRUN_DIR);

    std::string why;
    module_ = platform::Module::Load("KTW32.OCX", {KTW_PRODUCT_DIR}, &why);
    ASSERT_TRUE(module_) << why;
    // The entry point is looked up by name in the loaded module, as a host would do it, so the
    // control under test is the built product and not code linked into the test.
    auto get = reinterpret_cast<GetClassObjectFn>(module_->Symbol("DllGetClassObject"));
    ASSERT_NE(get, nullptr);
    void* out = nullptr;
    ASSERT_EQ(get(&kClsidKTReport, &ac::IID_IClassFactory, &out), ac::S_OK);
    auto* factory = static_cast<ac::ClassFactory*>(out);
    void* obj = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, ac::IID_IDispatch, &obj), ac::S_OK);
    // The factory is needed for one object only; the control holds its own reference and outlives
    // it.
    factory->Release();
    // The pointer came back as void* for IID_IDispatch, so it may be cast to that interface and no
    // other.
    control_ = static_cast<ac::Dispatch*>(obj);
  }
  void TearDown() override {
    // The control's code lives in module_, so its reference is dropped here, before the fixture's
    // members are destroyed. The pointer is null when SetUp stopped early.
    if (control_) control_->Release();
    unsetenv("KTWRUN_SCRIPT");
    if (old_root_.empty())
      unsetenv("KTW_ROOT");
    else
      setenv("KTW_ROOT", old_root_.c_str(), 1);
    std::error_code ec;
    // The error_code form does not throw, so a directory that cannot be removed does not fail the
    // test.
    fs::remove_all(root_, ec);
  }

  void ProgramDir(const std::string& dir) {
    ASSERT_TRUE(
        platform::WritePrivateProfileString("Defaults", "ProgDir32", dir.c_str(), "KTW.INI"));
  }
  void Script(const std::string& steps) {
    const fs::path p = root_ / "script.txt";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the environment names it.
    std::ofstream(p) << steps;
    setenv("KTWRUN_SCRIPT", p.c_str(), 1);
  }
  fs::path WriteReport(const ktw::testing::ReportBuilder& b,
                       const std::string& name = "sales.ktw") {
    const fs::path p = root_ / "data" / name;
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_EQ(b.WriteCompoundFile(p), 0u);
    return p;
  }
  static ktw::testing::ReportBuilder Minimal() {
    ktw::testing::ReportBuilder b;
    b.DataSource("DS1").MasterTable("CUST");
    return b;
  }

  ac::CallResult Put(ac::DISPID id, Variant v) { return ac::Put(*control_, id, std::move(v)); }
  Variant Get(ac::DISPID id) { return ac::Get(*control_, id).value; }
  // What the scheduler sends, by number, then Action.
  ac::CallResult RunAsTheSchedulerDoes(const fs::path& report, const fs::path& out,
                                       int16_t action) {
    // Plain numbers pin the identifiers that callers depend on; the named constants would hide a
    // renumbering. Action goes last, because its put starts the run with what the earlier puts
    // stored.
    EXPECT_TRUE(Put(38, Variant::Bstr(report.string())).ok());
    EXPECT_TRUE(Put(9, Variant::Bstr("5")).ok());
    EXPECT_TRUE(Put(19, Variant::Bstr(out.string())).ok());
    EXPECT_TRUE(Put(56, Variant::Bstr("joe")).ok());
    EXPECT_TRUE(Put(55, Variant::Bstr("secret")).ok());
    return Put(1, Variant::I2(action));
  }

  fs::path root_;
  std::string old_root_;
  std::optional<platform::Module> module_;
  ac::Dispatch* control_ = nullptr;
};

TEST_F(EndToEnd, AWaitedRunCarriesTheProgramsAnswer) {
  const fs::path out = root_ / "data" / "out.wks";
  ac::CallResult r = RunAsTheSchedulerDoes(WriteReport(Minimal()), out, 1);
  ASSERT_TRUE(r.ok()) << r.excep.description;
  // Identifiers 4 and 5 read back the last error's code and message. For a waited run they hold
  // the program's own answer by the time the put returns.
  EXPECT_EQ(Get(4), Variant::I2(0));
  EXPECT_EQ(Get(5), Variant::Bstr("Report complete"));
  EXPECT_EQ(Get(6), Variant::I2(1));
  const std::string summary = ReadFile(out);
  EXPECT_NE(summary.find("Destination: W\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("User: joe"), std::string::npos) << summary;
  // The password was sent as property 55 and must not leak into the summary.
  EXPECT_EQ(summary.find("secret"), std::string::npos);
}

TEST_F(EndToEnd, AStartedRunReturnsAtOnce) {
  const fs::path out = root_ / "data" / "out.wks";
  ac::CallResult r = RunAsTheSchedulerDoes(WriteReport(Minimal()), out, 2);
  ASSERT_TRUE(r.ok()) << r.excep.description;
  // Read straight after the start: 0 says that the program was launched, not how it ended.
  EXPECT_EQ(Get(4), Variant::I2(0));
  // The program goes on alone and writes its summary.
  for (int i = 0; i < 1000 && ReadFile(out).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The wait above is at most 1000 steps of 10 ms, ten seconds, and stops once the file has
  // content.
  EXPECT_NE(ReadFile(out).find("User: joe"), std::string::npos);
}

TEST_F(EndToEnd, AProgramThatReportsAFailure) {
  // Status L is the letter that ErrorLetterToCode turns into 3, the code expected below.
  Script("variables\nmessage Table not found\npage 4\nstatus L\nfinished\n");
  ac::CallResult r = RunAsTheSchedulerDoes(WriteReport(Minimal()), root_ / "data" / "out.wks", 1);
  // A report that fails in the program is not a failed put: the call succeeds and the failure is
  // read from the last error.
  ASSERT_TRUE(r.ok()) << r.excep.description;
  EXPECT_EQ(Get(4), Variant::I2(3));
  EXPECT_EQ(Get(5), Variant::Bstr("Table not found"));
}

TEST_F(EndToEnd, AMissingProgram) {
  const fs::path nowhere = root_ / "no-program-here";
  // The directory exists but is empty, so what fails is starting the program and not finding its
  // directory.
  fs::create_directories(nowhere);
  ProgramDir(nowhere.string());
  ac::CallResult r = RunAsTheSchedulerDoes(WriteReport(Minimal()), root_ / "data" / "out.wks", 1);
  ASSERT_TRUE(r.ok()) << r.excep.description;
  EXPECT_EQ(Get(4), Variant::I2(4));
  // Only the presence of a message is checked; its wording is left open.
  EXPECT_NE(Get(5).bstr(), "");
}

TEST_F(EndToEnd, AReportThatDoesNotExist) {
  ac::CallResult r = RunAsTheSchedulerDoes(root_ / "data" / "missing.ktw", root_ / "out.wks", 1);
  // Here the put of Action itself raises. The helper expects its earlier puts to succeed, so
  // naming a missing report is accepted and the fault comes up only at the run.
  EXPECT_EQ(r.hr, ac::DISP_E_EXCEPTION);
  EXPECT_EQ(r.excep.scode, ac::CTL_E_INVALIDPROPERTYVALUE);
  EXPECT_NE(Get(4), Variant::I2(0));
}

// Orders (master, alias M) related to customers (C) and items (I), with levels, a parameter
// in a calculated field and replaceable strings.
TEST_F(EndToEnd, LoadPropertiesReadsTheReportsLists) {
  ktw::testing::ReportBuilder b = Minimal();
  // The high byte of an id goes with the table: 0x0102 is in the master, 0x0201 in relation 1 and
  // 0x0301 in relation 2. The name starts at offset 15.
  auto field = [&](uint16_t id, const std::string& name) {
    b.Raw(REC_FIELD113, Bytes().U16(0, id).U32(2, 0).U8(6, 1).Text(15, name).d);
  };
  auto relation = [&](uint8_t id, const std::string& alias, const std::string& file) {
    KvRelationRecord rel;
    rel.fixed.assign(7, 0);
    // The relation's number; an override of this join is later sent under it.
    rel.fixed[0] = id;
    rel.linkField = "CUSTNO";
    rel.relatedFile = file;
    rel.indexFile = "CUSTNO.NDX";
    rel.tag = "";
    rel.alias = alias;
    b.Relation(rel, false);
  };
  b.MasterAlias("M");
  field(0x0102, "ORDERNO");
  Bytes calc;
  calc.U16(0, 0x0104).U8(6, 0x02).U8(15, 0).U8(16, 4).Text(17, "RATE");
  // Text put its closing zero at 21, just after RATE at 17 to 20. Cutting to 21 bytes drops it,
  // and the expression starts there.
  calc.d.resize(21);
  calc.Text(21, "AMOUNT * RIPARAM('Rate')");
  b.Raw(REC_CALCEXPR4, calc.d);
  relation(1, "C", "CUSTOMER");
  field(0x0201, "NAME");
  relation(2, "I", "ITEMS");
  field(0x0301, "PART");
  // The flag gives the sign in the list: level 1 on 0x0201, true, reads +C.NAME, and level 2 on
  // 0x0102, false, reads -M.ORDERNO.
  b.Sort(1, 0x0201, true).Sort(2, 0x0102, false);
  b.Group(1, 0x0102, true);
  b.Replace("Dear <<NAME>>, see <<DATE>>");
  const fs::path report = WriteReport(b);

  ASSERT_TRUE(Put(dispid::ReportName, Variant::Bstr(report.string())).ok());
  ac::CallResult r = ac::Call(*control_, dispid::LoadProperties, ac::InvokeKind::Method);
  ASSERT_TRUE(r.ok()) << r.excep.description;
  EXPECT_EQ(r.value, Variant::Bool(true));
  EXPECT_EQ(Get(dispid::ReportsRTString), Variant::Bstr("C=CUSTOMER;I=ITEMS;"));
  // The parameter is found inside the calculated field's expression. It has no saved value, so
  // nothing stands between the equals sign and the semicolon.
  EXPECT_EQ(Get(dispid::ReportsParameterString), Variant::Bstr("Rate=;"));
  EXPECT_EQ(Get(dispid::ReportReplaceString), Variant::Bstr("<<NAME>>;<<DATE>>;"));
  // Sort levels are separated by semicolons, with none at the end, unlike the three lists above,
  // which close each entry with one.
  EXPECT_EQ(Get(dispid::ReportSortFieldsString), Variant::Bstr("+C.NAME;-M.ORDERNO"));
  EXPECT_EQ(Get(dispid::ReportGroupFieldsString), Variant::Bstr("M.ORDERNO"));
  EXPECT_EQ(Get(dispid::MasterTable), Variant::Bstr("CUST"));
  EXPECT_EQ(Get(dispid::DataSource), Variant::Bstr("DS1"));

  // Overriding the second join sends it under the report's number 2, which the library
  // accepts only for a join the report has.
  ASSERT_TRUE(Put(dispid::RelatedTablesString, Variant::Bstr("I=PARTS;")).ok());
  ASSERT_TRUE(Put(dispid::PrintFileName, Variant::Bstr((root_ / "data" / "o.txt").string())).ok());
  ASSERT_TRUE(Put(dispid::Action, Variant::I2(1)).ok());
  EXPECT_EQ(Get(dispid::LastErrorCode), Variant::I2(0)) << Get(dispid::LastErrorString).bstr();
  const std::string summary = ReadFile(root_ / "data" / "o.txt");
  EXPECT_NE(summary.find("  RI_ALIAS2=I = PARTS\n"), std::string::npos) << summary;
  EXPECT_EQ(summary.find("RI_ALIAS1"), std::string::npos) << summary;
}

}  // namespace
}  // namespace ktw::control::bridge::testing
