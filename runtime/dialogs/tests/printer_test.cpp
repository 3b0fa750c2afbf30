/*
 * Drives the printer choice through a scripted print dialog, with a fake list of installed
 * printers and a fake document context. Each test arranges the list, the system default and the
 * document's printer, scripts the dialog, then runs the choice and has the context file its result
 * as a return value, an error letter and a message. The result buffers start out filled with a
 * marker, so the tests can tell a buffer that was written from one left alone. The script must be
 * queued before the choice runs, because the dialog is modal and plays it from inside that call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "fake_context.h"
#include "runtime/dialogs/printer.h"
#include "ui/modal.h"
#include "ui/testing/scripted_gtest.h"

using namespace ktw::ui;
using namespace ktw::dialogs;
using namespace ktw::dialogs::testing;

namespace {

// The fakes and buffers are shared by the tests' helpers. SetUp can be called again inside a test
// to restore the printers, the default and the buffers, but it leaves ctx.names and ctx.letter as
// they are.
struct PrinterFixture : ::testing::Test {
  TestHost t;
  FakeContext ctx;
  FakePrinters printers;
  // Ten bytes are too few for "Wide Format Plotter", so choosing that printer also exercises the
  // cut.
  char printer[10];
  char port[40];
  void SetUp() override {
    printers.printers = {{"Laser", "HP LaserJet", "LPT1:"},
                         {"Wide Format Plotter", "HPGL", "/dev/usb/lp0"}};
    ctx.systemDefault = PrinterNames{"Laser", "HP LaserJet", "LPT1:"};
    // A fill of 'Z' without a NUL makes any write visible, even one that only stores an empty
    // string.
    std::memset(printer, 'Z', sizeof printer);
    std::memset(port, 'Z', sizeof port);
  }
  bool Untouched() const {
    for (char c : printer)
      if (c != 'Z') return false;
    for (char c : port)
      if (c != 'Z') return false;
    return true;
  }
  int Choose() {
    return ctx.File(ChoosePrinterWork(ctx, printers, printer, sizeof printer, port, sizeof port));
  }
};

TEST_F(PrinterFixture, BufferArgumentsAreCheckedBeforeAnyDialog) {
  struct Case {
    bool nullPrinter, nullPort;
    int32_t printerSize, portSize;
    const char* message;
  } cases[] = {
      {true, false, 10, 40, "Missing result-buffer argument"},
      {false, true, 10, 40, "Missing result-buffer argument"},
      {true, false, 0, 40, "Missing result-buffer argument"},  // null is checked first
      {false, false, 0, 40, "Invalid result-buffer size"},
      {false, false, 10, -1, "Invalid result-buffer size"},
  };
  for (auto& c : cases) {
    // The letter is reset per case, or the one from the case before could satisfy the check.
    ctx.letter = ktw::rt::ErrorLetter::kNone;
    EXPECT_EQ(ctx.File(ChoosePrinterWork(ctx, printers, c.nullPrinter ? nullptr : printer,
                                         c.printerSize, c.nullPort ? nullptr : port, c.portSize)),
              0);
    EXPECT_EQ(ctx.letter, ktw::rt::ErrorLetter::kArgument);
    EXPECT_EQ(ctx.message, c.message);
  }
  // Checked once after the loop: the cases share the buffers, so a write by any of them would
  // still show here.
  EXPECT_TRUE(Untouched());
  EXPECT_TRUE(t.host.shown().empty());
}

TEST_F(PrinterFixture, ChosenPrinterFillsTheBuffersAndTheDocument) {
  t.host.ExpectDialog("RuntimePrintDlg")
      .Check([](const Dialog& d) {
        EXPECT_EQ(d.text(), "Print");
        // The combo box has the focus from the start, so the scripted keys go to a control inside
        // the dialog.
        EXPECT_EQ(d.focus()->id(), kPrinterCombo);
        EXPECT_FALSE(d.Child(kPrinterCopies)->visible());
        EXPECT_EQ(d.Child(kPrinterCombo)->text(), "Laser");  // the default preselected
        EXPECT_EQ(d.Child(kPrinterType)->text(), "HP LaserJet");
        EXPECT_EQ(d.Child(kPrinterWhere)->text(), "LPT1:");
        // The F1 hook is installed once while the dialog is up, and the count is back to 0 after
        // Choose returns.
        EXPECT_EQ(HelpHookNesting(), 1);
      })
      .SelectText(kPrinterCombo, "wide format plotter")
      .Check([](const Dialog& d) {
        // Picking another printer refreshes the type and port texts at once, before OK. The pick
        // was typed in lower case, so the lookup ignores case.
        EXPECT_EQ(d.Child(kPrinterType)->text(), "HPGL");
        EXPECT_EQ(d.Child(kPrinterWhere)->text(), "/dev/usb/lp0");
      })
      .Key(VK_F1)  // help is taken and ignored
      .Key(VK_RETURN);
  EXPECT_EQ(Choose(), 1);
  EXPECT_EQ(std::string(printer), "Wide Form");  // 9 characters and a NUL
  EXPECT_EQ(std::string(port), "/dev/usb/lp0");
  // The port text takes 12 characters and its NUL is at index 12. A NUL at index 39, where SetUp
  // put 'Z', shows that the rest of the buffer is padded too.
  EXPECT_EQ(port[39], '\0');
  // The document gets the full name, although the caller's buffer held only nine characters of it.
  EXPECT_EQ(ctx.names.device, "Wide Format Plotter");
  EXPECT_EQ(ctx.names.driver, "HPGL");
  EXPECT_EQ(ctx.letter, ktw::rt::ErrorLetter::kNone);
  EXPECT_EQ(HelpHookNesting(), 0);
}

TEST_F(PrinterFixture, CancelRecordsUserCanceledAndLeavesBuffersAsTheyWere) {
  // The plus sign turns each lambda into a plain function pointer. Without it the three would have
  // different types and could not share one initializer list.
  for (auto act : {+[](ScriptedHost::Expectation& e) { e.Click(IDCANCEL); },
                   +[](ScriptedHost::Expectation& e) { e.Key(VK_ESCAPE); },
                   +[](ScriptedHost::Expectation& e) { e.Close(); }}) {
    ctx.letter = ktw::rt::ErrorLetter::kNone;
    // Another printer is picked before cancelling, so there is a change that must be discarded.
    act(t.host.ExpectDialog("RuntimePrintDlg").SelectText(kPrinterCombo, "Wide Format Plotter"));
    EXPECT_EQ(Choose(), 0);
    EXPECT_EQ(ctx.letter, ktw::rt::ErrorLetter::kCancelled);
    EXPECT_EQ(ctx.message, "User canceled");
    EXPECT_TRUE(Untouched());
    EXPECT_EQ(ctx.names.device, "Laser");  // the document keeps its printer
  }
}

TEST_F(PrinterFixture, FailuresAreDataErrorsWithTheirReasonNotCancels) {
  struct Case {
    const char* what;
    std::function<void(PrinterFixture&)> setup;
    const char* message;
  } cases[] = {
      {"no printer installed", [](PrinterFixture& f) { f.printers.printers.clear(); },
       "No printer is installed"},
      {"no default and none chosen", [](PrinterFixture& f) { f.ctx.systemDefault.reset(); },
       "No default printer is set"},
      {"the document's printer is gone",
       [](PrinterFixture& f) {
         // With the default removed, the document's own printer name decides, and 'Gone' is not in
         // the installed list.
         f.ctx.systemDefault.reset();
         f.ctx.names = {"Gone", "X", "LPT2:"};
       },
       "Cannot open printer 'Gone'"},
      {"the dialog cannot run",
       [](PrinterFixture& f) { f.t.host.ExpectDialog("RuntimePrintDlg").Refuse(); },
       "Cannot display the print dialog"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Earlier cases emptied the printer list or dropped the default, so both are restored here
    // before the next case changes them.
    SetUp();
    // SetUp does not clear the names. The last case would otherwise inherit 'Gone' and might never
    // reach the dialog it wants refused.
    ctx.names = {};
    ctx.letter = ktw::rt::ErrorLetter::kNone;
    c.setup(*this);
    EXPECT_EQ(Choose(), 0);
    EXPECT_EQ(ctx.letter, ktw::rt::ErrorLetter::kFailed);
    EXPECT_EQ(ctx.message, c.message);
    EXPECT_TRUE(Untouched());
  }
  // No plain "Cannot display" box for the print dialog: the handle's error says it.
  EXPECT_TRUE(t.host.boxes().empty());
}

TEST_F(PrinterFixture, ASetPrinterThatIsInstalledIsKeptWhenThereIsNoDefault) {
  ctx.systemDefault.reset();
  ctx.names = {"wide format plotter", "", ""};  // names compare without case
  t.host.ExpectDialog("RuntimePrintDlg")
      .Check(
          [](const Dialog& d) { EXPECT_EQ(d.Child(kPrinterCombo)->text(), "Wide Format Plotter"); })
      .Click(IDOK);
  EXPECT_EQ(Choose(), 1);
  // The document named no port, so this one comes from the installed printer's entry.
  EXPECT_EQ(std::string(port), "/dev/usb/lp0");
}

TEST_F(PrinterFixture, LongNamesAreCutTo80InTheDocument) {
  std::string longName(100, 'P');
  // All three strings exceed 80 characters (100, 90 and 85), so each of them has to be cut.
  printers.printers = {{longName, std::string(90, 'D'), std::string(85, 'Q')}};
  // The default is matched by its full 100 characters, and the cut comes later. Its empty driver
  // and port are filled from the list, as the 'D' and 'Q' results show.
  ctx.systemDefault = PrinterNames{longName, "", ""};
  t.host.ExpectDialog("RuntimePrintDlg").Click(IDOK);
  // At 200 bytes the buffers could hold the full names, so the 80 characters they receive come
  // from the limit on names and not from the buffer size.
  char big[200];
  char bigPort[200];
  EXPECT_TRUE(ChoosePrinterWork(ctx, printers, big, sizeof big, bigPort, sizeof bigPort));
  EXPECT_EQ(std::string(big), std::string(80, 'P'));
  EXPECT_EQ(std::string(bigPort), std::string(80, 'Q'));
  EXPECT_EQ(ctx.names.driver, std::string(80, 'D'));
}

// An exception out of the print dialog (the export catches it) takes the F1 hook and the
// document with it, so the next dialog starts from a clean runner.
TEST_F(PrinterFixture, AnExceptionInTheDialogLeavesNoHookOrDocumentBehind) {
  t.host.ExpectDialog("RuntimePrintDlg").Do([](Dialog&) { throw std::bad_alloc(); });
  EXPECT_THROW(Choose(), std::bad_alloc);
  EXPECT_EQ(HelpHookNesting(), 0);
  EXPECT_FALSE(HelpHookInstalled());
  EXPECT_EQ(CurrentDocument(), nullptr);
  EXPECT_EQ(ModalDepth(), 0);
}

}  // namespace
