// The hidden forms with the real report control, registered with ktw-regsvr into the test's
// own root (with the runtime program named by KTW.INI and a report file made by the test
// builders): created through the registry at run time, started from frmKTWRun.ctl when it
// exists, kept between events; and the ways a form fails (nothing registered, damaged
// settings, the absent older control), each ending in 3.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "automation/create_object.h"
#include "platform/profile.h"
#include "platform/roots.h"
#include "scheduler/service/event_runner.h"
#include "testing/product_programs.h"
#include "testing/reportbuilder.h"
#include "testing/scratch.h"
#include "ui/testing/scripted_gtest.h"

namespace ktw::scheduler {
namespace {

namespace fs = std::filesystem;
using automation::Variant;

constexpr automation::DISPID kCopiesToPrinter = 8;  // a property the runner never puts

const std::vector<fs::path> kProduct = {KTW_PRODUCT_DIR};

class HostedControl : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Prepare()); }
  // A root that can run a report: the runtime program named, a report file in place.
  static bool Prepare() {
    ktw::testing::ReportBuilder b;
    b.DataSource("DS1").MasterTable("CUST");
    return platform::EnsureRoots() &&
           platform::WritePrivateProfileString("Defaults", "ProgDir32", KTW_PRODUCT_DIR,
                                               "KTW.INI") &&
           b.WriteCompoundFile(Report()) == 0u;
  }
  static std::string Report() { return (platform::Root() / "sales.ktw").string(); }
  // Registers the control the way an installer does.
  static void Register() { ASSERT_EQ(ktw::testing::RegisterControl(KTW_PRODUCT_DIR), 0); }
  static void Fill(StatusClass& sc, const std::string& report, const std::string& destination) {
    sc.SetEventType(Variant::Bstr("0"));
    sc.SetDestination(Variant::Bstr(destination));
    sc.SetRunAsync(Variant::Bool(false));
    sc.SetOutputFile(Variant::Bstr(""));
    sc.SetReportName(Variant::Bstr(report));
    sc.SetUsername(Variant::Bstr("sa"));
    sc.SetPassword(Variant::Bstr("secret"));
    sc.SetStatus(Variant::Bstr("F"));
    sc.SetErrors(Variant::Bstr("F"));
  }
  static void ExpectComponentsBox(ui::ScriptedHost& host) {
    host.ExpectMessageBox("Background Scheduler").CheckBox([](const ui::MessageBoxCall& b) {
      EXPECT_EQ(b.text, "You do not have the components required to run this report.");
      EXPECT_EQ(b.type, 48u);
    });
  }
  ktw::testing::TempDir dir_{"ktw-runner"};
  ktw::testing::ScopedRoot root_{dir_.path};
};

TEST(ErrorNumberOf, AControlErrorGivesItsOwnNumberAndAFailedCallTheRunTimeOne) {
  struct Case {
    automation::HRESULT hr;
    automation::HRESULT scode;  // what the control raised, for DISP_E_EXCEPTION
    int32_t number;
  } cases[] = {
      {automation::DISP_E_EXCEPTION, automation::CTL_E_INVALIDPROPERTYVALUE, 380},
      {automation::DISP_E_EXCEPTION, automation::CTL_E_SETNOTSUPPORTED, 383},
      {automation::DISP_E_EXCEPTION, automation::E_OUTOFMEMORY, automation::E_OUTOFMEMORY},
      {automation::DISP_E_TYPEMISMATCH, 0, 13},
      {automation::DISP_E_OVERFLOW, 0, 6},
      {automation::DISP_E_MEMBERNOTFOUND, 0, 438},
      {automation::DISP_E_BADPARAMCOUNT, 0, automation::DISP_E_BADPARAMCOUNT},
  };
  for (const auto& c : cases) {
    automation::CallResult r;
    r.hr = c.hr;
    r.excep.scode = c.scode;
    EXPECT_EQ(ErrorNumberOf(r), c.number) << std::hex << c.hr << " " << c.scode;
  }
}

TEST_F(HostedControl, TheReportControlIsCreatedAtRunTimeAndKeptBetweenEvents) {
  Register();
  ui::TestHost t;
  RegisteredControlForms forms(kProduct);
  auto& ktw = static_cast<ControlForm&>(forms.KtwControl());
  EXPECT_FALSE(ktw.created());  // on first use only
  {
    StatusClass sc(&forms);
    Fill(sc, Report(), "3");
    int16_t result = -1;
    sc.Show("sales", result);
    EXPECT_EQ(result, 0);
  }
  ASSERT_TRUE(ktw.created());
  // The puts took: the run-time-only ones too (design time would have refused Username).
  EXPECT_EQ(ktw.Get(ktw_dispid::kDestination), Variant::I2(3));
  EXPECT_EQ(ktw.Get(ktw_dispid::kUsername), Variant::Bstr("sa"));
  EXPECT_EQ(ktw.Get(ktw_dispid::kDisplayStatus), Variant::Bool(false));
  ktw.Put(kCopiesToPrinter, Variant::I2(4));
  automation::Dispatch* first = &ktw.Control();
  {
    StatusClass sc(&forms);
    Fill(sc, Report(), "2");
    int16_t result = -1;
    sc.Show("sales", result);
    EXPECT_EQ(result, 0);
  }
  EXPECT_EQ(&ktw.Control(), first);
  EXPECT_EQ(ktw.Get(kCopiesToPrinter), Variant::I2(4));  // what the runner does not put stays
}

TEST_F(HostedControl, AnAsynchronousStartReadsBackTheClearedLastErrorCode) {
  Register();
  ui::TestHost t;
  RegisteredControlForms forms(kProduct);
  StatusClass sc(&forms);
  Fill(sc, Report(), "3");
  sc.SetRunAsync(Variant::Bool(true));
  int16_t result = -1;
  sc.Show("sales", result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(forms.KtwControl().Get(ktw_dispid::kAction), Variant::I2(kActionStart));
}

TEST_F(HostedControl, FrmKTWRunStartsFromItsSavedSettingsWhenThereAreAny) {
  Register();
  ui::TestHost t;
  {
    RegisteredControlForms fresh(kProduct);
    EXPECT_EQ(fresh.KtwControl().Get(kCopiesToPrinter), Variant::I2(1));  // a new control's
  }
  // Settings saved from a control of its own, as the settings tool writes them.
  automation::ObjectHandle made;
  ASSERT_EQ(automation::CreateObject(kReportControlProgId, kProduct, &made), automation::S_OK);
  ASSERT_EQ(made.control()->InitNew(), automation::S_OK);
  ASSERT_TRUE(automation::Put(*made.dispatch(), kCopiesToPrinter, Variant::I2(7)).ok());
  std::vector<uint8_t> bytes;
  ASSERT_EQ(made.control()->Save(&bytes, true), automation::S_OK);
  fs::create_directories(KtwRunSettingsFile().parent_path());
  std::ofstream(KtwRunSettingsFile(), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));

  RegisteredControlForms forms(kProduct);
  EXPECT_EQ(forms.KtwControl().Get(kCopiesToPrinter), Variant::I2(7));
}

TEST_F(HostedControl, EachWayAFormFailsEndsInThree) {
  struct Case {
    const char* what;
    bool registered;
    const char* settings;  // frmKTWRun.ctl's bytes, nullptr: no file
    const char* report;    // nullptr: the report of the root
    const char* destination;
    bool box;
  } cases[] = {
      {"nothing registered", false, nullptr, nullptr, "3", true},
      {"damaged saved settings", true, "not a property stream", nullptr, "3", true},
      {"the older control is not there", true, nullptr, "C:\\OLD\\cust.kvw", "3", true},
      {"a destination that is no number", true, nullptr, nullptr, "Printer", false},
      {"a report that is not there", true, nullptr, "/no/such/report.ktw", "3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ktw::testing::TempDir dir("ktw-runner-case");
    ktw::testing::ScopedRoot root(dir.path);
    ASSERT_TRUE(Prepare());
    if (c.registered) Register();
    if (c.settings) {
      fs::create_directories(KtwRunSettingsFile().parent_path());
      std::ofstream(KtwRunSettingsFile()) << c.settings;
    }
    ui::TestHost t;
    if (c.box) ExpectComponentsBox(t.host);
    RegisteredControlForms forms(kProduct);
    StatusClass sc(&forms);
    Fill(sc, c.report ? c.report : Report(), c.destination);
    int16_t result = -1;
    sc.Show("e", result);
    EXPECT_EQ(result, 3);
    EXPECT_TRUE(sc.IsReady());
  }
}

}  // namespace
}  // namespace ktw::scheduler
