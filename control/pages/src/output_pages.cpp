// The PrintTo page (dialog 201): where a run goes, mapped to Destination both ways; and the
// Printer page (dialog 209): which printer, the page range, copies and the test pattern.
#include <algorithm>
#include <array>
#include <cstring>

#include "control/pages/choosers.h"
#include "control/pages/pages.h"

namespace ktw::control::pages {

namespace {

using ui::WindowClass;
namespace ac = automation;

// ---- PrintTo ----

constexpr const char* kExportRows[] = {
    "ActiveX Viewer File", "Excel Chart", "Excel PivotTable", "HTML", "Rich Text Format",
    "Text", "Text Data Format", "Word Merge File", "Work Sheet", "XBase"};
// The order carries meaning: an index below the size of print_to::kRadioDestination picks its code
// there, and the last entry, Export, takes its code from the selected list row instead.
// ShowDestination names Export by its index, 4, so a radio added before it must change that number
// too.
constexpr int kDestinationRadios[] = {print_to::kSaved, print_to::kPrompt, print_to::kPreview,
                                      print_to::kPrinter, print_to::kExport};
constexpr char kAllFiles[] = "All Files (*.*)|*.*|";
constexpr char kSaveAsTitle[] = "Save As";

const ui::TemplateRegistrar kPrintToTemplate{{
    print_to::kTemplate,
    "PrintTo",
    kPageRect,
    {
        {0, WindowClass::GroupBox, "Report Destination", {5, 3, 110, 74}},
        {print_to::kSaved, WindowClass::RadioButton, "Use &Saved Destination", {10, 14, 100, 10}, ui::WS_GROUP | ui::WS_TABSTOP},
        {print_to::kPrompt, WindowClass::RadioButton, "Prompt &User", {10, 26, 100, 10}},
        {print_to::kPreview, WindowClass::RadioButton, "Preview &Window", {10, 38, 100, 10}},
        {print_to::kPrinter, WindowClass::RadioButton, "&Printer", {10, 50, 100, 10}},
        {print_to::kExport, WindowClass::RadioButton, "Export", {10, 62, 40, 10}},
        {print_to::kExportList, WindowClass::ComboBox, "", {50, 61, 62, 80},
         ui::CBS_DROPDOWNLIST | ui::CBS_SORT | ui::WS_VSCROLL | ui::WS_GROUP},
        {0, WindowClass::Static, "File Name:", {5, 84, 40, 8}},
        {print_to::kFileName, WindowClass::Edit, "", {5, 94, 180, 12}, ui::ES_AUTOHSCROLL},
        {print_to::kBrowse, WindowClass::PushButton, "Browse...", {190, 93, 55, 14}},
        {0, WindowClass::GroupBox, "Excel Export Destination", {125, 3, 120, 50}},
        {print_to::kExcelPreview, WindowClass::RadioButton, "Preview Window", {130, 14, 100, 10}, ui::WS_GROUP | ui::WS_TABSTOP},
        {print_to::kExcelPrinter, WindowClass::RadioButton, "Printer", {130, 26, 100, 10}},
        {print_to::kExcelFile, WindowClass::RadioButton, "File", {130, 38, 100, 10}},
    },
}};

class PrintToPage final : public PageFrame {
 public:
  // The three Excel radios form one binding under the id of the first, and the property holds the
  // index of the checked one: 0 for preview, 1 for printer, 2 for file. Destination has no binding
  // because its code depends on both a radio and a list row.
  explicit PrintToPage(PageSite& site)
      : PageFrame(site, print_to::kTemplate, "PrintTo",
                  {
                      {print_to::kFileName, "PrintFileName", Exchange::Text, print_to::kFileMax},
                      {print_to::kExcelPreview, "ExportDestination", Exchange::Radio, 0, 0,
                       {print_to::kExcelPreview, print_to::kExcelPrinter, print_to::kExcelFile}},
                  }) {}

 protected:
  void PrepareControls(ui::Dialog& d) override {
    // The list box sorts its rows, and kExportRows is already alphabetical, so a row number is
    // also the index into print_to::kExportDestination. A new name must go in at its sorted place,
    // with its code at the same place in that table.
    for (const char* row : kExportRows) d.Child(print_to::kExportList)->AddString(row);
  }

  void InitPage(ui::Dialog& d) override {
    // Opening the file dialog is not a change; only a chosen file marks the page, further down in
    // PageCommand.
    IgnoreApply(print_to::kBrowse);
    ac::Variant v;
    if (GetPropertyByName(object(), "Destination", ac::VarType::I2, &v)) ShowDestination(d, v.i2());
  }

  void PageCommand(ui::Dialog& d, int id, int code) override {
    if (code != ui::BN_CLICKED) return;
    ui::Window* list = d.Child(print_to::kExportList);
    if (id == print_to::kExport) {
      list->Enable(true);
      // Choosing Export selects a row straight away, so DestinationOf finds a code even if the
      // user never opens the list.
      list->SetCurSel(print_to::kTextRow);
      destinationChanged_ = true;
    } else if (std::find(std::begin(kDestinationRadios), std::end(kDestinationRadios), id) !=
               std::end(kDestinationRadios)) {
      // Clearing the row keeps the list from showing an export format that no longer applies.
      list->SetCurSel(-1);
      list->Enable(false);
      destinationChanged_ = true;
    } else if (id == print_to::kBrowse) {
      std::string name, directory;
      if (ChooseFile(&d, d.Child(print_to::kFileName)->text(), "", kAllFiles, kSaveAsTitle, &name,
                     &directory)) {
        // ShowText is quiet and marks nothing, so the new name has to be marked as changed
        // explicitly, or WriteChanged would skip it.
        text(print_to::kFileName) = directory + name;
        SetControlStatus(print_to::kFileName, true);
        ShowText(d, print_to::kFileName, text(print_to::kFileName));
      }
    }
  }

  bool ApplyPage(ui::Dialog& d) override {
    // The file name and the Excel destination go through their bindings; Destination follows by
    // hand.
    WriteChanged();
    // The radios set the flag in PageCommand, while picking another list row is known only from
    // the frame's record of changed controls.
    if (destinationChanged_ || ControlChanged(print_to::kExportList)) {
      const int16_t code = DestinationOf(d);
      // A code of -1 means no radio is checked, or Export is checked without a row; the object
      // then keeps its present Destination.
      if (code >= 0) SetPropertyByName(object(), "Destination", ac::Variant::I2(code));
    }
    destinationChanged_ = false;
    return true;
  }

 private:
  // Turns the checked radio, and for Export the list row, into a Destination code. With the third
  // radio checked the result is kRadioDestination[2]; with Export checked and row 5 selected it is
  // kExportDestination[5].
  static int16_t DestinationOf(const ui::Dialog& d) {
    for (size_t r = 0; r < std::size(kDestinationRadios); ++r) {
      if (d.Child(kDestinationRadios[r])->check() != ui::BST_CHECKED) continue;
      if (r < std::size(print_to::kRadioDestination)) return print_to::kRadioDestination[r];
      const int row = d.Child(print_to::kExportList)->cursel();
      return row >= 0 ? print_to::kExportDestination[row] : int16_t{-1};
    }
    return -1;
  }

  // The reverse of DestinationOf: looks the code up in both tables and sets the radios and the
  // list to match.
  static void ShowDestination(ui::Dialog& d, int16_t code) {
    int radio = -1, row = -1;
    for (size_t r = 0; r < std::size(print_to::kRadioDestination); ++r)
      if (print_to::kRadioDestination[r] == code) radio = static_cast<int>(r);
    // This search runs second, so a code found in both tables would be shown as an export.
    for (size_t r = 0; r < std::size(print_to::kExportDestination); ++r)
      if (print_to::kExportDestination[r] == code) radio = 4, row = static_cast<int>(r);
    if (radio < 0) return;  // another value leaves the controls as they are
    for (size_t r = 0; r < std::size(kDestinationRadios); ++r)
      d.Child(kDestinationRadios[r])->SetCheck(static_cast<int>(r) == radio ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    ui::Window* list = d.Child(print_to::kExportList);
    list->SetCurSel(row);
    // row is still -1 for the plain destinations, which clears the selection above and disables
    // the list here.
    list->Enable(row >= 0);
  }

  // Set by a click on one of the five destination radios and cleared once the page has been
  // applied.
  bool destinationChanged_ = false;
};

// ---- Printer ----

const ui::TemplateRegistrar kPrinterTemplate{{
    printer::kTemplate,
    "Printer",
    kPageRect,
    {
        {0, WindowClass::GroupBox, "Printer &Destination", {5, 3, 240, 56}},
        {printer::kSaved, WindowClass::RadioButton, "Use &Saved Printer", {10, 14, 100, 10}, ui::WS_GROUP | ui::WS_TABSTOP},
        {printer::kPrompt, WindowClass::RadioButton, "Prompt &User", {10, 26, 100, 10}},
        {printer::kOverride, WindowClass::RadioButton, "&Override Saved Printer", {10, 38, 100, 10}},
        {printer::kName, WindowClass::Edit, "", {20, 48, 190, 10}, ui::ES_AUTOHSCROLL | ui::WS_GROUP},
        {printer::kChoose, WindowClass::PushButton, "...", {214, 47, 20, 11}},
        {0, WindowClass::Static, "&Start Page:", {5, 66, 50, 8}},
        {printer::kStartPage, WindowClass::Edit, "", {60, 64, 50, 12}},
        {0, WindowClass::Static, "&End Page:", {120, 66, 50, 8}},
        {printer::kEndPage, WindowClass::Edit, "", {175, 64, 50, 12}},
        {0, WindowClass::Static, "&Number of Copies:", {5, 82, 60, 8}},
        {printer::kCopies, WindowClass::Edit, "", {70, 80, 40, 12}},
        {printer::kTestPattern, WindowClass::CheckBox, "Print a &Test Pattern", {120, 82, 100, 10}},
    },
}};

class PrinterPage final : public PageFrame {
 public:
  // The numbers must lie between 1 and their maximum, which the frame checks before ApplyPage
  // runs. The printer name and port are not bound; the page reads and writes them itself.
  explicit PrinterPage(PageSite& site)
      : PageFrame(site, printer::kTemplate, "Printer",
                  {
                      {printer::kCopies, "CopiesToPrinter", Exchange::Short, printer::kCopiesMax, 1},
                      {printer::kStartPage, "StartPage", Exchange::Long, printer::kPageMax, 1},
                      {printer::kTestPattern, "TestPattern", Exchange::Bool},
                      {printer::kEndPage, "EndPage", Exchange::Long, printer::kPageMax, 1},
                  }) {}

 protected:
  void InitPage(ui::Dialog& d) override {
    // Clicking Override is not yet a change, since no printer has been named. Typing a name or
    // choosing a printer marks the page.
    IgnoreApply(printer::kOverride);
    IgnoreApply(printer::kChoose);
    ac::Variant v;
    if (GetPropertyByName(object(), "Printer", ac::VarType::Bstr, &v)) printer_ = v.bstr();
    if (GetPropertyByName(object(), "Port", ac::VarType::Bstr, &v)) port_ = v.bstr();
    // A value read by dispatch id replaces the one read by name; if this read fails, the value
    // read by name stays.
    if (ReadById(printer::kPrinterDispid, &v)) printer_ = v.bstr();
    if (ReadById(printer::kPortDispid, &v)) port_ = v.bstr();
    // The printer text alone decides the mode: empty means the saved printer, kPromptPrinter means
    // prompt, and other text is the name of an overriding printer.
    const int radio = printer_.empty() ? 0 : printer_ == printer::kPromptPrinter ? 1 : 2;
    d.Child(radio == 0 ? printer::kSaved : radio == 1 ? printer::kPrompt : printer::kOverride)
        ->SetCheck(ui::BST_CHECKED);
    // The prompt marker is a value for the object and not a printer's name, so the field stays
    // empty in that mode.
    ShowText(d, printer::kName, radio == 2 ? printer_ : std::string());
    EnableName(d, radio == 2);
  }

  void PageCommand(ui::Dialog& d, int id, int code) override {
    if (code != ui::BN_CLICKED) return;
    if (id == printer::kSaved || id == printer::kPrompt) {
      // The same two special values that InitPage recognises, so the choice comes back as the same
      // radio when the page is next opened.
      printer_ = id == printer::kSaved ? "" : printer::kPromptPrinter;
      port_.clear();
      ShowText(d, printer::kName, "");
      EnableName(d, false);
    } else if (id == printer::kOverride) {
      // The name is taken from the edit field on apply, so nothing is kept from the earlier mode.
      printer_.clear();
      port_.clear();
      EnableName(d, true);
      d.SetFocus(printer::kName);
    } else if (id == printer::kChoose) {
      ChoosePrinter(d);
    }
  }

  bool ApplyPage(ui::Dialog& d) override {
    // In the other two modes printer_ already holds the right value from InitPage or PageCommand.
    if (d.Child(printer::kOverride)->check() == ui::BST_CHECKED) {
      printer_ = d.Child(printer::kName)->text();
      // An empty name would read back as the saved printer. The test comes before the first write,
      // so a refused apply leaves the object untouched and the changes still marked.
      if (printer_.empty()) {
        Message(d, printer::kNoPrinterText, printer::kNoPrinterTitle, ui::MB_ICONASTERISK);
        return false;
      }
    }
    WriteChanged();
    SetPropertyByName(object(), "Printer", ac::Variant::Bstr(printer_));
    SetPropertyByName(object(), "Port", ac::Variant::Bstr(port_));
    // InitPage prefers the values it reads by id, so both routes are written to keep them in step.
    WriteById(printer::kPrinterDispid, printer_);
    WriteById(printer::kPortDispid, port_);
    return true;
  }

 private:
  static void EnableName(ui::Dialog& d, bool on) {
    d.Child(printer::kName)->Enable(on);
    d.Child(printer::kChoose)->Enable(on);
  }

  // Reads a property by dispatch id without looking up its name. Returns false and leaves out
  // alone if there is no object, the call fails, or the result is not already a string; unlike the
  // read by name, it converts nothing.
  bool ReadById(ac::DISPID id, ac::Variant* out) const {
    if (object() == nullptr) return false;
    ac::ExcepInfo e;
    ac::Variant v;
    if (object()->Invoke(id, ac::InvokeKind::PropertyGet, {}, &v, &e) != ac::S_OK || v.type() != ac::VarType::Bstr)
      return false;
    *out = std::move(v);
    return true;
  }

  void WriteById(ac::DISPID id, const std::string& value) const {
    if (object() == nullptr) return;
    ac::ExcepInfo e;
    const ac::Variant args[] = {ac::Variant::Bstr(value)};
    object()->Invoke(id, ac::InvokeKind::PropertyPut, args, nullptr, &e);
  }

  void ChoosePrinter(ui::Dialog& d) {
    // The chooser needs a report handle, so a fresh one is opened for this call and ended below,
    // whether or not a printer was picked.
    int32_t h = api().getNewReportHandle(kAppName);
    uint32_t letter = 0;
    // Without a handle the error text is asked for with handle 0, and there is nothing to end.
    if (h == 0) {
      Message(d, Suffixed(RuntimeError(0, kTableBuffer, &letter), kWhileObtainingHandle, kTableBuffer),
              kMessageTitle);
      return;
    }
    std::array<char, printer::kNameBuffer> name{}, port{};
    if (api().choosePrinter(h, name.data(), printer::kNameBuffer, port.data(), printer::kNameBuffer)) {
      // strnlen stops at the end of the buffer, so a name that fills it without a terminator is
      // still read within bounds.
      printer_ = std::string(name.data(), strnlen(name.data(), name.size()));
      port_ = std::string(port.data(), strnlen(port.data(), port.size()));
      // Marked by hand because ShowText does not count as a user's change.
      SetControlStatus(printer::kName, true);
      ShowText(d, printer::kName, printer_);
    } else {
      // The error is fetched while the handle is still open. A cancelled dialog also lands here,
      // but its letter suppresses the message.
      const std::string error = RuntimeError(h, kTableBuffer, &letter);
      if (letter != kCancelledLetter)
        Message(d, Suffixed(error, printer::kWhileChoosingPrinter, kTableBuffer), kMessageTitle);
    }
    EndHandle(h);
  }

  std::string printer_, port_;
};

}  // namespace

std::unique_ptr<PageFrame> MakePrintToPage(PageSite& site) { return std::make_unique<PrintToPage>(site); }
std::unique_ptr<PageFrame> MakePrinterPage(PageSite& site) { return std::make_unique<PrinterPage>(site); }

}  // namespace ktw::control::pages
