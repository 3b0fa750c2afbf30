// The General page (dialog 101): the report, its data source, the status options and the
// report pick. It keeps the one report handle of its last choice until a new choice, apply
// or close.
#include <array>
#include <cstring>

#include "control/pages/pages.h"

namespace ktw::control::pages {

namespace {

using namespace general;
using ui::WindowClass;
namespace ac = automation;

// Edits the report's name, data source and run options, and lets the runtime library's choosers
// fill the first two. The report's library has no control here: it is kept in library_, read when
// the page is set up, replaced by a report choice and written on apply. Both choosers yield a
// report handle, which passes through Keep so that the page holds at most one. Failures go through
// ShowFailure, which stays silent when the user cancelled.
const ui::TemplateRegistrar kGeneralTemplate{{
    kTemplate,
    "General",
    kPageRect,
    {
        {0, WindowClass::Static, "Report &Name:", {5, 6, 60, 8}},
        {kReportName, WindowClass::Edit, "", {68, 4, 150, 12}, ui::ES_AUTOHSCROLL},
        {kChooseReport, WindowClass::PushButton, "...", {222, 4, 20, 12}},
        {0, WindowClass::Static, "&Data Source:", {5, 21, 60, 8}},
        {kDataSource, WindowClass::Edit, "", {68, 19, 150, 12}, ui::ES_AUTOHSCROLL},
        {kChooseDataSource, WindowClass::PushButton, "...", {222, 19, 20, 12}},
        {0, WindowClass::GroupBox, "&Report Status", {5, 34, 120, 46}},
        {kDisplayError, WindowClass::CheckBox, "Display Report &Errors", {10, 44, 110, 10}},
        {kDisplayStatus, WindowClass::CheckBox, "Display Report &Status", {10, 55, 110, 10}},
        {kAllowCancel, WindowClass::CheckBox, "Allow User to &Cancel Report", {10, 66, 110, 10}},
        {0, WindowClass::Static, "Report &Pick:", {132, 40, 50, 8}},
        {kReportPick, WindowClass::ComboBox, "", {132, 50, 60, 40}, ui::CBS_DROPDOWNLIST},
        {kResetProperties, WindowClass::CheckBox,
         "C&lear the values of the control when a new report is selected", {5, 84, 240, 10}},
        {kUpdateControl, WindowClass::CheckBox,
         "&Update the values of the control when a new report is selected", {5, 96, 240, 10}},
    },
}};

// A row's position is the value of ReportPick, so the order matters: choosing "Many" writes 2.
constexpr const char* kPickRows[] = {"None", "One", "Many"};

// Takes the text up to the first NUL, or all size characters when there is none, so it never reads
// past the buffer.
std::string BufferText(const char* buffer, size_t size) {
  return std::string(buffer, strnlen(buffer, size));
}

class GeneralPage final : public PageFrame {
 public:
  // WriteChanged follows the order of this list: when changed, UpdateControl, ResetProperties and
  // DataSource reach the control before ReportName. NoEscape is the opposite of its box, so a
  // checked "Allow User to Cancel Report" stands for false.
  explicit GeneralPage(PageSite& site)
      : PageFrame(site, kTemplate, "General",
                  {
                      {kUpdateControl, "UpdateControl", Exchange::Bool},
                      {kResetProperties, "ResetProperties", Exchange::Bool},
                      {kDataSource, "DataSource", Exchange::Text, kDataSourceMax},
                      {kReportName, "ReportName", Exchange::Text},
                      {kDisplayError, "DisplayError", Exchange::Bool},
                      {kDisplayStatus, "DisplayStatus", Exchange::Bool},
                      {kAllowCancel, "NoEscape", Exchange::InvertedBool},
                      {kReportPick, "ReportPick", Exchange::ListIndex},
                  }) {}

 protected:
  void InitPage(ui::Dialog& d) override {
    IgnoreApply(kChooseReport);
    IgnoreApply(kChooseDataSource);
    ac::Variant v;
    if (GetPropertyByName(object(), "ReportLibrary", ac::VarType::Bstr, &v)) library_ = v.bstr();
    // The exchange has set the status box by now, so the cancel box can start in the matching
    // state.
    FollowStatus(d);
  }

  void PrepareControls(ui::Dialog& d) override {
    // The rows must be there before the exchange, which selects one of them by its index.
    for (const char* row : kPickRows) d.Child(kReportPick)->AddString(row);
  }

  void PageCommand(ui::Dialog& d, int id, int code) override {
    if (id == kDisplayStatus && code == ui::BN_CLICKED) FollowStatus(d);
    if (id == kChooseReport && code == ui::BN_CLICKED) ChooseReport(d);
    if (id == kChooseDataSource && code == ui::BN_CLICKED) ChooseDataSource(d);
  }

  bool ApplyPage(ui::Dialog&) override {
    // The library first: putting ReportName reads the report's lists from the library the
    // control holds at that moment.
    SetPropertyByName(object(), "ReportLibrary", ac::Variant::Bstr(library_));
    // Only now does a changed ReportName go out, after the library it belongs to.
    WriteChanged();
    EndHandle(handle_);
    return true;
  }

  // Releases the handle of a choice when the sheet closes without an apply.
  void ClosePage() override { EndHandle(handle_); }

 private:
  // The user may cancel only a run whose status is shown.
  static void FollowStatus(ui::Dialog& d) {
    // Only the enabled state changes; the cancel box keeps its check.
    d.Child(kAllowCancel)->Enable(d.Child(kDisplayStatus)->check() == ui::BST_CHECKED);
  }

  void Keep(int32_t handle) {
    // The former handle is ended before its number is overwritten, as nothing else on the page
    // remembers it.
    EndHandle(handle_);
    handle_ = handle;
  }

  void ShowFailure(ui::Dialog& d, int32_t handle, const char* caption) {
    uint32_t letter = 0;
    // With handle 0 this reads the error of the last failed creation; the text is cut to 200
    // characters.
    const std::string text = RuntimeError(handle, kReportErrorSize, &letter);
    if (letter != kCancelledLetter) Message(d, text, caption);
  }

  void ChooseReport(ui::Dialog& d) {
    char lib[kPathBuffer] = "", name[kPathBuffer] = "", ds[kDataSourceBuffer] = "";
    // Each size counts the closing NUL: 261 leaves room for a path of 260, and 33 for a data
    // source of 32.
    const int32_t h = api().chooseReport(kAppName, lib, sizeof lib, name, sizeof name, nullptr,
                                         nullptr, ds, sizeof ds);
    // Nothing has been stored yet, so a failed or cancelled choice leaves the fields and the kept
    // handle as they were.
    if (h == 0) {
      ShowFailure(d, 0, kChooseReportFailed);
      return;
    }
    Keep(h);
    // Not shown on the page; the control receives it in ApplyPage.
    library_ = BufferText(lib, sizeof lib);
    text(kReportName) = BufferText(name, sizeof name);
    text(kDataSource) = BufferText(ds, sizeof ds);
    // Both are marked even if the choice equals the old text, so apply writes the name and its
    // data source together.
    SetControlStatus(kReportName, true);
    SetControlStatus(kDataSource, true);
    ShowText(d, kReportName, text(kReportName));
    ShowText(d, kDataSource, text(kDataSource));
  }

  void ChooseDataSource(ui::Dialog& d) {
    // The name as the page shows it: a typed name counts as much as a chosen one.
    const std::string reportName = d.Child(kReportName)->text();
    if (reportName.empty()) {
      Message(d, kNoReport, kChooseDataSourceFailed);
      return;
    }
    const int32_t h = OpenReport(library_, reportName);
    if (h == 0) {
      ShowFailure(d, 0, kChooseReportFailed);
      return;
    }
    // Kept before the chooser runs, so the handle is still released later if that choice fails.
    Keep(h);
    std::array<char, kDataSourceBuffer> ds{};
    // copy adds no NUL. The array starts zeroed and at most 32 of its 33 characters are filled, so
    // the last stays NUL: a typed text of 40 is cut to 32.
    d.Child(kDataSource)->text().copy(ds.data(), ds.size() - 1);
    if (!api().chooseDataSource(handle_, ds.data(), kDataSourceBuffer)) {
      // This report did open, so the error is read from its own handle and not from 0.
      ShowFailure(d, handle_, kChooseDataSourceFailed);
      return;
    }
    text(kDataSource) = BufferText(ds.data(), ds.size());
    SetControlStatus(kDataSource, true);
    ShowText(d, kDataSource, text(kDataSource));
  }

  std::string library_;
  int32_t handle_ = 0;
};

}  // namespace

std::unique_ptr<PageFrame> MakeGeneralPage(PageSite& site) {
  return std::make_unique<GeneralPage>(site);
}

}  // namespace ktw::control::pages
