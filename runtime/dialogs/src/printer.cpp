// The print dialog model and choosePrinter's work.
#include "runtime/dialogs/printer.h"

#include <cstring>

#include "platform/text.h"
#include "runtime/core/failure.h"
#include "ui/host.h"
#include "ui/modal.h"

namespace ktw::dialogs {

using namespace ktw::ui;

namespace {

// Lets the user pick an installed printer and copies its device and port names into the caller's
// buffers. ChoosePrinterWork checks the buffers, loads the default printer into the context and
// runs the dialog, which starts on that printer. On OK the choice is written back to the context,
// and the buffers are filled from there. A failure and a cancel both end without a choice, and
// only a non-empty failure text tells them apart.
const TemplateRegistrar kPrintTemplate{DialogTemplate{
    "RuntimePrintDlg",
    "Print",
    {0, 0, 264, 124},
    {
        {kPrinterGroup, WindowClass::GroupBox, "Printer", {8, 4, 248, 84}},
        {kPrinterNameLabel, WindowClass::Static, "&Name:", {16, 20, 36, 8}},
        {kPrinterCombo, WindowClass::ComboBox, "", {52, 18, 152, 80}},
        {kPrinterProperties, WindowClass::PushButton, "&Properties", {212, 17, 40, 14}},
        {kPrinterStatusLabel, WindowClass::Static, "Status:", {16, 36, 36, 8}},
        {kPrinterStatus, WindowClass::Static, "", {52, 36, 200, 8}},
        {kPrinterTypeLabel, WindowClass::Static, "Type:", {16, 48, 36, 8}},
        {kPrinterType, WindowClass::Static, "", {52, 48, 200, 8}},
        {kPrinterWhereLabel, WindowClass::Static, "Where:", {16, 60, 36, 8}},
        {kPrinterWhere, WindowClass::Static, "", {52, 60, 200, 8}},
        {kPrinterCommentLabel, WindowClass::Static, "Comment:", {16, 72, 36, 8}},
        {kPrinterComment, WindowClass::Static, "", {52, 72, 200, 8}},
        {kPrinterCopies, WindowClass::Edit, "1", {16, 96, 30, 12}},
        {IDOK, WindowClass::DefaultButton, "OK", {152, 100, 48, 14}},
        {IDCANCEL, WindowClass::PushButton, "Cancel", {208, 100, 48, 14}},
    }}};

std::string Cut80(const std::string& s) { return s.substr(0, 80); }

// The print dialog's own behaviour (printer list, details, OK and Cancel) with the runtime's
// hook folded in: focus to the printer list, the copies field hidden, the object's result.
class PrintDlgHookProc : public DialogHandler {
 public:
  // The handler keeps its own copy of the list, and chosen_ points into it, so the pointer is good
  // only while the handler exists.
  PrintDlgHookProc(CRuntimePrintDlg& owner, std::vector<platform::PrinterInfo> printers,
                   std::string current)
      : owner_(owner), printers_(std::move(printers)), current_(std::move(current)) {}

  const platform::PrinterInfo* chosen() const { return chosen_; }

  bool OnInit(Dialog& d) override {
    Window* combo = d.Child(kPrinterCombo);
    // Each entry carries its index in printers_ as item data, so a selection finds its printer
    // whatever order the combo box shows.
    for (size_t i = 0; i < printers_.size(); ++i)
      combo->AddString(printers_[i].device, static_cast<intptr_t>(i));
    // This must come before ShowDetails, which reads the selection. ShowPrintDialog has already
    // made sure that the current printer is in the list.
    combo->SetCurSel(combo->FindStringExact(-1, current_));
    ShowDetails(d);
    // Driver settings have no editor here.
    d.Child(kPrinterProperties)->Enable(false);
    d.SetFocus(kPrinterCombo);
    d.Child(kPrinterCopies)->Show(false);
    return true;
  }

  bool OnCommand(Dialog& d, int id, int code) override {
    switch (id) {
      case kPrinterCombo:
        if (code == CBN_SELCHANGE) ShowDetails(d);
        return true;
      case IDOK: {
        const platform::PrinterInfo* p = Selected(d);
        // OK without a selected printer only beeps and leaves the dialog open, so an accepted
        // dialog has a chosen printer.
        if (p == nullptr) {
          CurrentHost().Beep(0);
          return true;
        }
        // Only the value -1 is replaced by 1; a result that was already set is kept.
        if (owner_.m_result == -1) owner_.m_result = 1;
        chosen_ = p;
        d.EndDialog(IDOK);
        return true;
      }
      case IDCANCEL:
        owner_.m_result = 0;
        d.EndDialog(IDCANCEL);
        return true;
      default:
        return true;  // the help command 300 among them: nothing to show
    }
  }

 private:
  const platform::PrinterInfo* Selected(Dialog& d) const {
    Window* combo = d.Child(kPrinterCombo);
    intptr_t i = combo->ItemData(combo->cursel());
    // The range check also covers an empty selection whose item data is negative, and gives null
    // instead of a bad index.
    return i >= 0 && static_cast<size_t>(i) < printers_.size() ? &printers_[i] : nullptr;
  }
  void ShowDetails(Dialog& d) {
    const platform::PrinterInfo* p = Selected(d);
    d.Child(kPrinterStatus)->SetText(p ? "Ready" : "");
    d.Child(kPrinterType)->SetText(p ? p->driver : "");
    d.Child(kPrinterWhere)->SetText(p ? p->port : "");
    d.Child(kPrinterComment)->SetText("");
  }

  CRuntimePrintDlg& owner_;
  std::vector<platform::PrinterInfo> printers_;
  std::string current_;
  const platform::PrinterInfo* chosen_ = nullptr;
};

}  // namespace

// Returns 0 both for a failure and for a cancel, but sets failure_ only for a failure. A new path
// that returns 0 must keep to this, or ChoosePrinterWork reports the wrong error.
int CRuntimePrintDlg::ShowPrintDialog() {
  // 1. The document's printer must be one that can be opened.
  std::vector<platform::PrinterInfo> printers = printers_.List();
  PrinterNames current = m_doc.printer();
  if (printers.empty()) {
    failure_ = "No printer is installed";
    return 0;
  }
  if (current.device.empty()) {
    failure_ = "No default printer is set";
    return 0;
  }
  bool known = false;
  for (auto& p : printers) known = known || EqualsNoCase(p.device, current.device);
  if (!known) {
    failure_ = "Cannot open printer '" + current.device + "'";
    return 0;
  }
  // 2-3. The dialog, under the F1 hook.
  PrintDlgHookProc proc(*this, printers, current.device);
  intptr_t r;
  {
    // The block ends the hook's life as soon as the dialog returns, before the result is looked
    // at.
    ScopedDialogHelpHook hook(m_doc.document());
    r = RunDialog(&proc, "RuntimePrintDlg", nullptr, 0);
  }
  if (r == -1) {
    failure_ = "Cannot display the print dialog";
    return 0;
  }
  // 4-5.
  if (r != IDOK || proc.chosen() == nullptr) return 0;
  // Refers into the handler's list, so the names must be stored before proc goes out of scope.
  const platform::PrinterInfo& p = *proc.chosen();
  m_doc.set_printer({Cut80(p.device), Cut80(p.driver), Cut80(p.port)});
  return m_result;
}

bool ChoosePrinterDialog(DialogContext& ctx, const PrinterService& printers, std::string* failure) {
  CRuntimePrintDlg dlg(ctx, printers);
  // Holds for the whole run of the dialog and is undone on return.
  ScopedCurrentDocument current(ctx.document());
  int r = dlg.ShowPrintDialog();
  if (failure) *failure = dlg.failure();
  return r == 1;
}

rt::Result<void> ChoosePrinterWork(DialogContext& ctx, const PrinterService& printers,
                                   char* printerBuf, int32_t printerSize, char* portBuf,
                                   int32_t portSize) {
  // Both buffers are checked before anything else, so a bad argument neither loads a printer nor
  // opens a dialog.
  if (printerBuf == nullptr || portBuf == nullptr)
    return rt::Failure{ErrorLetter::kArgument, "Missing result-buffer argument"};
  if (printerSize <= 0 || portSize <= 0)
    return rt::Failure{ErrorLetter::kArgument, "Invalid result-buffer size"};
  // Must run before the dialog, which refuses to open when the context has no printer name.
  ctx.LoadDefaultPrinter();
  std::string failure;
  if (!ChoosePrinterDialog(ctx, printers, &failure)) {
    // A failure is not a cancel: it is a data error with its reason.
    if (failure.empty()) return rt::Failure{ErrorLetter::kCancelled, "User canceled"};
    return rt::Failure{ErrorLetter::kFailed, failure};
  }
  // Read back from the context, so the caller gets the names as stored there, cut to 80 characters
  // each, and not the full names from the list.
  PrinterNames chosen = ctx.printer();
  platform::CopyToBufferPadded(chosen.device, printerBuf, static_cast<size_t>(printerSize));
  platform::CopyToBufferPadded(chosen.port, portBuf, static_cast<size_t>(portSize));
  return rt::Success();
}

}  // namespace ktw::dialogs
