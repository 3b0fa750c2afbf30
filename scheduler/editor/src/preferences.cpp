// DefaultReports: the preferences dialog of the scheduler editor.
#include "scheduler/editor/preferences.h"

#include <string>

#include "editor_common.h"
#include "runtime/dialogs/context.h"
#include "runtime/dialogs/directory.h"
#include "scheduler/common/common.h"
#include "scheduler/common/file_io.h"
#include "scheduler/store/scheduler_settings.h"
#include "ui/host.h"

namespace ktw::scheduler {

namespace {

using namespace default_reports_ids;

const ui::TemplateRegistrar kDefaultReports{ui::DialogTemplate{
    std::string(kDefaultReportsTemplate),
    std::string(kDefaultReportsCaption),
    {0, 0, 220, 90},
    {
        {kFrame, ui::WindowClass::GroupBox, "Default Report Directory", {6, 6, 208, 56}},
        {kLDefaultDir, ui::WindowClass::Static, "", {14, 20, 192, 20}, ui::SS_NOPREFIX},
        {kDirList, ui::WindowClass::PushButton, "&Directory...", {14, 42, 70, 14}},
        {kOK, ui::WindowClass::DefaultButton, "OK", {108, 70, 50, 14}},
        {kCancel, ui::WindowClass::PushButton, "Cancel", {164, 70, 50, 14}},
    }}};

constexpr char kModule[] = "Default";
// The run-time error a directory list gives for a path it cannot take.
constexpr int32_t kPathNotFound = 76;
constexpr char kPathNotFoundText[] = "Path not found";

// What the directory chooser needs of its caller: here only the directory it hands back.
class ChooserContext : public dialogs::DialogContext {
 public:
  CKvDoc* document() override { return nullptr; }
  void LoadDefaultPrinter() override {}
  dialogs::PrinterNames printer() const override { return {}; }
  void set_printer(const dialogs::PrinterNames&) override {}
  void set_chosen_directory(std::string_view path) override { chosen = std::string(path); }
  std::string chosen;
};

}  // namespace

struct DefaultReports::Handler : ui::DialogHandler {
  DefaultReports* form;
  explicit Handler(DefaultReports* f) : form(f) {}
  bool OnInit(ui::Dialog& d) override {
    form->Load(d);
    return false;
  }
  bool OnCommand(ui::Dialog& d, int id, int) override {
    switch (id) {
      case kDirList:
        form->ChangeDirectory(d);
        return true;
      case kOK:
        form->Ok();
        return true;
      case kCancel:
        form->Unload();
        return true;
      default:
        return false;
    }
  }
};

DefaultReports::DefaultReports() : handler_(std::make_unique<Handler>(this)) {}

DefaultReports::~DefaultReports() = default;

void DefaultReports::Show(ui::Window* owner) {
  if (window() != nullptr) {
    dialog_->Show();
    return;
  }
  // A dialog closed earlier is loaded again, as an unloaded form is.
  dialog_.reset();
  dialog_ = ui::ModelessDialog::Create(handler_.get(), kDefaultReportsTemplate, owner);
  if (dialog_) dialog_->Show();
}

ui::Dialog* DefaultReports::window() const {
  return dialog_ && !dialog_->destroyed() && !dialog_->dialog().ended() ? &dialog_->dialog()
                                                                        : nullptr;
}

SchedulerSettings& DefaultReports::Settings() {
  if (!settings_) settings_ = std::make_unique<SchedulerSettings>();
  return *settings_;
}

void DefaultReports::Load(ui::Dialog& d) {
  const ui::SystemMetrics& m = ui::CurrentHost().metrics();
  const ui::Rect r = d.rect();
  d.Move({(m.cxScreen - r.cx) / 2, (m.cyScreen - r.cy) / 2, r.cx, r.cy});
  // A directory list without a path of its own shows the current directory, as the system
  // text every other directory of the dialogs is.
  path_ = CurrentDirectoryText();
  const std::string stored = Settings().DefaultReportDirectory();
  if (stored.empty()) {
    d.Child(kLDefaultDir)->SetText(path_);
    return;
  }
  if (!PathExists(stored)) {
    // The list cannot take it: the rest of the load is skipped.
    ReportError(kModule, "Form_Load", kReportErrorStyle, kPathNotFound, kPathNotFoundText);
    return;
  }
  // The list gives its path in its own form: without a closing separator.
  path_ = dialogs::TrimInitialDirectory(stored);
  d.Child(kLDefaultDir)->SetText(path_);
}

void DefaultReports::ChangeDirectory(ui::Dialog& d) {
  ChooserContext context;
  if (dialogs::ChooseDirectory(context, &d, "", path_, "", "", kDirectoryChooserTitle, true) != 1)
    return;
  path_ = context.chosen;
  d.Child(kLDefaultDir)->SetText(path_);
}

void DefaultReports::Ok() {
  if (!Settings().SetDefaultReportDirectory(path_))
    ReportError(kModule, "cmdOK_Click", kReportErrorStyle, kPathNotFound, Settings().LastError());
  Unload();
}

void DefaultReports::Unload() {
  if (window() != nullptr) {
    // Ended and hidden now; the window itself goes when the dialog is next loaded or released,
    // never from inside its own handler.
    dialog_->dialog().EndDialog(0);
    dialog_->Hide();
  }
  settings_.reset();
}

}  // namespace ktw::scheduler
