// choosePrinter through the export and through the shared library's C API.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "ktrpt32.h"
#include "platform/printers.h"
#include "runtime/api/testing/frame_fixture.h"
#include "runtime/dialogs/printer.h"
#include "ui/testing/scripted_gtest.h"

namespace {

using namespace ktw::ui;

// A fresh root holding two printers, "Office Laser" the default.
class ChoosePrinterExport : public RuntimeFrame {
 protected:
  // KTW_ROOT must point to the new directory before the printers are added, or they would be
  // registered under the root that was set before. The base set-up comes last, so the runtime
  // starts with both printers in place.
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so the template has to be a writable array.
    char tmpl[] = "/tmp/ktw-printers-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    const char* old = std::getenv("KTW_ROOT");
    // The old value is copied because the pointer from getenv may no longer be valid once setenv
    // has changed the variable.
    oldRoot_ = old ? old : "";
    setenv("KTW_ROOT", root_.c_str(), 1);
    ASSERT_TRUE(ktw::platform::AddPrinter({"Office Laser", "HP LaserJet 4", "LPT1:"}));
    ASSERT_TRUE(ktw::platform::AddPrinter({"Label Printer", "Zebra", "/dev/usb/lp1"}));
    ASSERT_TRUE(ktw::platform::SetDefaultPrinter("Office Laser"));
    RuntimeFrame::SetUp();
  }
  // The base class is torn down first, while the root it was set up with still exists. The
  // directory is removed last, after the variable has stopped naming it.
  void TearDown() override {
    RuntimeFrame::TearDown();
    setenv("KTW_ROOT", oldRoot_.c_str(), 1);
    std::filesystem::remove_all(root_);
  }
  std::string root_, oldRoot_;
};

TEST_F(ChoosePrinterExport, ChosenPrinterAndPortComeBackInTheBuffers) {
  TestHost t;
  // The answers are queued before the call, since choosePrinter returns only when its dialog has
  // closed. The check runs first and sees the combo as it opened, on the default printer.
  t.host.ExpectDialog("RuntimePrintDlg")
      .Check([](const Dialog& d) {
        EXPECT_EQ(d.Child(ktw::dialogs::kPrinterCombo)->text(), "Office Laser");
      })
      .SelectText(ktw::dialogs::kPrinterCombo, "Label Printer")
      .Click(IDOK);
  int32_t h = NewHandle();
  ASSERT_GT(h, 0);
  // Ten bytes hold nine characters of "Label Printer" and the terminator, hence "Label Pri". The
  // choice is shortened to the buffer and the call still succeeds.
  char printer[10];
  char port[32] = "                               ";  // blanks only: treated as empty
  EXPECT_EQ(ktw::rt::Export_choosePrinter(h, printer, sizeof printer, port, sizeof port), 1);
  EXPECT_STREQ(printer, "Label Pri");
  EXPECT_STREQ(port, "/dev/usb/lp1");
}

TEST_F(ChoosePrinterExport, CancelAndFailuresAreRecordedOnTheHandle) {
  int32_t h = NewHandle();
  ASSERT_GT(h, 0);
  char printer[40] = "keep";
  char port[40] = "keep";
  {
    TestHost t;
    t.host.ExpectDialog("RuntimePrintDlg").Key(VK_ESCAPE);
    // A cancel returns 0 like a failure does. The letter C on the handle is what tells a caller
    // that the user backed out.
    EXPECT_EQ(ktw::rt::Export_choosePrinter(h, printer, sizeof printer, port, sizeof port), 0);
    Error e = ReportError(h);
    EXPECT_EQ(e.letter, 'C');
    EXPECT_EQ(e.message, "User canceled");
  }
  {
    TestHost t;  // no dialog: a root without printers
    std::filesystem::create_directories(root_ + "/empty");
    setenv("KTW_ROOT", (root_ + "/empty").c_str(), 1);
    EXPECT_EQ(ktw::rt::Export_choosePrinter(h, printer, sizeof printer, port, sizeof port), 0);
    // The root is put back at once, so the argument checks at the end do not run without printers
    // and their messages cannot be confused with "No printer is installed".
    setenv("KTW_ROOT", root_.c_str(), 1);
    Error e = ReportError(h);
    EXPECT_EQ(e.letter, 'D');
    EXPECT_EQ(e.message, "No printer is installed");
  }
  // One check covers both blocks: neither the cancel nor the missing printers may have written to
  // the caller's buffers.
  EXPECT_STREQ(printer, "keep");
  EXPECT_STREQ(port, "keep");
  EXPECT_EQ(ktw::rt::Export_choosePrinter(h, printer, 0, port, sizeof port), 0);
  EXPECT_EQ(ReportError(h).message, "Invalid result-buffer size");
  EXPECT_EQ(ktw::rt::Export_choosePrinter(h, printer, sizeof printer, nullptr, 10), 0);
  EXPECT_EQ(ReportError(h).message, "Missing result-buffer argument");
  // 77 is not the handle this test opened. Only the result is checked, as there is no handle to
  // read an error from.
  EXPECT_EQ(ktw::rt::Export_choosePrinter(77, printer, sizeof printer, port, sizeof port), 0);
}

// choosePrinter as a C program reaches it: the shared library, loaded by its path.
struct CApiPrinter {
  // This initializer runs before the constructor's body, which relies on it. The function pointers
  // below are valid while the library stays loaded, so a test must end its report before this
  // object is destroyed.
  void* lib = dlopen(KTRPT32_PATH, RTLD_NOW | RTLD_LOCAL);
  ktrpt32_getNewReportHandle_fn newHandle = nullptr;
  ktrpt32_choosePrinter_fn choose = nullptr;
  ktrpt32_endReport_fn endReport = nullptr;
  CApiPrinter() {
    // After a failed load the pointers stay null, so ok() is false and the test stops at its
    // assertion with the text from dlerror.
    if (lib == nullptr) return;
    newHandle = reinterpret_cast<ktrpt32_getNewReportHandle_fn>(
        dlsym(lib, ktrpt32_name_of_ordinal(KTRPT32_ORD_getNewReportHandle)));
    choose = reinterpret_cast<ktrpt32_choosePrinter_fn>(
        dlsym(lib, ktrpt32_name_of_ordinal(KTRPT32_ORD_choosePrinter)));
    endReport = reinterpret_cast<ktrpt32_endReport_fn>(
        dlsym(lib, ktrpt32_name_of_ordinal(KTRPT32_ORD_endReport)));
  }
  ~CApiPrinter() {
    if (lib) dlclose(lib);
  }
  bool ok() const { return newHandle && choose && endReport; }
};

// Unattended, through the C API: the print dialog takes its default (OK on the default printer).
TEST_F(ChoosePrinterExport, HeadlessThroughTheCApiChoosesTheDefaultPrinter) {
  CApiPrinter api;
  ASSERT_TRUE(api.ok()) << dlerror();
  int32_t h = api.newHandle("headless");
  ASSERT_GT(h, 0);
  char printer[81], port[81];
  EXPECT_EQ(api.choose(h, printer, sizeof printer, port, sizeof port), 1);
  EXPECT_STREQ(printer, "Office Laser");
  EXPECT_STREQ(port, "LPT1:");
  api.endReport(h);
}

// The library shows its dialogs in the caller's window model: the host this program installed
// answers the print dialog, not a private one inside the library.
TEST_F(ChoosePrinterExport, ThroughTheCApiTheDialogShowsOnTheCallersHost) {
  CApiPrinter api;
  ASSERT_TRUE(api.ok()) << dlerror();
  // Declared after api and so destroyed before it: the host is gone by the time the library is
  // closed.
  TestHost t;
  t.host.ExpectDialog("RuntimePrintDlg").SelectText(1139, "Label Printer").Click(IDOK);
  int32_t h = api.newHandle("shown");
  ASSERT_GT(h, 0);
  char printer[81], port[81];
  EXPECT_EQ(api.choose(h, printer, sizeof printer, port, sizeof port), 1);
  EXPECT_STREQ(printer, "Label Printer");
  EXPECT_STREQ(port, "/dev/usb/lp1");
  // Shows that the scripted dialog was really used up. Had the library answered on a host of its
  // own, the script would still be waiting here.
  EXPECT_EQ(t.host.pending(), 0u);
  api.endReport(h);
}

}  // namespace
