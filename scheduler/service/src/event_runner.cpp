// StatusClass: Show and its handler, and the calls it makes of the hosted report controls.
#include "scheduler/service/event_runner.h"

#include "platform/text.h"
#include "scheduler/common/file_io.h"
#include "ui/host.h"
#include "ui/modeless.h"

namespace ktw::scheduler {

namespace {
constexpr int32_t kTypeMismatch = 13;
constexpr std::string_view kReportEvent = "0";
constexpr std::string_view kKtwExtension = "KTW";
constexpr std::string_view kKvwExtension = "KVW";

// A value ChangeType cannot convert becomes an EventError with number 13, so no caller goes on
// with an unset Variant. Show catches the ones raised while RunReport runs; those from SetRunAsync
// or SetReportName reach whoever called the setter.
automation::Variant Converted(const automation::Variant& v, automation::VarType to) {
  automation::Variant out;
  if (automation::Failed(automation::ChangeType(v, to, &out)))
    throw EventError{kTypeMismatch, "Type mismatch"};
  return out;
}
}  // namespace

StatusClass::StatusClass(ReportControlForms* forms) : forms_(forms) {}

StatusClass::~StatusClass() = default;

std::string StatusClass::ToText(const automation::Variant& v) {
  return Converted(v, automation::VarType::Bstr).bstr();
}

void StatusClass::SetRunAsync(const automation::Variant& v) {
  run_async_ = Converted(v, automation::VarType::Bool).boolean();
}

// The form is made on first use and kept as long as this object, so the text set by SetReportName,
// the flag read by IsReady and the run in Show belong to one form.
FrmStatus& StatusClass::Form() {
  if (!form_) form_ = std::make_unique<FrmStatus>();
  return *form_;
}

void StatusClass::SetReportName(const automation::Variant& v) {
  report_name_ = ToText(v);
  Form().SetStatusText(std::string(kStatusStarting) + report_name_);
}

bool StatusClass::IsReady() { return Form().IsReady(); }

int16_t StatusClass::ResultOf(const automation::Variant& lastErrorCode) const {
  return Converted(lastErrorCode, automation::VarType::I2).i2();
}

// The properties go in first and the action last, because putting the action is what makes the
// control run with what it holds by then. The older control gets the name, destination and output
// file, but no user name, password or display switches.
int16_t StatusClass::RunReport(bool olderControl) {
  using automation::Variant;
  // Without forms given to the constructor, the run uses the process-wide pair, fetched anew for
  // this run because ReleaseProcessControlForms may have destroyed the last one.
  ReportControlForms& forms = forms_ ? *forms_ : ProcessControlForms();
  const int16_t action = run_async_ ? kActionStart : kActionRunAndWait;
  if (olderControl) {
    HostedReportControl& c = forms.KvwControl();
    c.Put(kvw_dispid::kReportName, Variant::Bstr(report_name_));
    c.Put(kvw_dispid::kDestination, Variant::Bstr(destination_));
    c.Put(kvw_dispid::kOutputFile, Variant::Bstr(output_file_));
    c.Put(kvw_dispid::kAction, Variant::I2(action));
    // A started run returns at once without reading LastErrorCode; a synchronous run has ended by
    // now, and its code is the result.
    return run_async_ ? kEventResultStarted : ResultOf(c.Get(kvw_dispid::kLastErrorCode));
  }
  HostedReportControl& c = forms.KtwControl();
  c.Put(ktw_dispid::kReportName, Variant::Bstr(report_name_));
  c.Put(ktw_dispid::kDestination, Variant::Bstr(destination_));
  c.Put(ktw_dispid::kPrintFileName, Variant::Bstr(output_file_));
  c.Put(ktw_dispid::kUsername, Variant::Bstr(username_));
  c.Put(ktw_dispid::kPassword, Variant::Bstr(password_));
  // The event's own switches decide what the control shows, not whatever it was left with.
  c.Put(ktw_dispid::kDisplayStatus, Variant::Bool(StatusOn()));
  c.Put(ktw_dispid::kDisplayError, Variant::Bool(ErrorsOn()));
  // A start records its own failure (a runtime program that cannot start) in LastErrorCode;
  // cleared first, a value left from the last event cannot pass for it.
  if (run_async_) c.Put(ktw_dispid::kLastErrorCode, Variant::I2(0));
  c.Put(ktw_dispid::kAction, Variant::I2(action));
  return ResultOf(c.Get(ktw_dispid::kLastErrorCode));
}

void StatusClass::Show(std::string_view eventName, int16_t& result) {
  FrmStatus& form = Form();
  try {
    // Not ready until the end of Show: PumpMessages below dispatches other messages, and code that
    // polls IsReady from one of them must not take this run for finished.
    form.SetReady(false);
    form.instance = std::string(eventName);
    form.ShowErrors = ErrorsOn();
    form.Begin();
    if (StatusOn()) form.Show();
    ui::PumpMessages();
    result = kEventResultStarted;
    // Upper case on both sides of the comparison, so "ktw" and "KTW" pick the same control.
    const std::string ext = platform::UpperCase(ReportExtension(report_name_));
    // A report event runs in a hosted control chosen by the file's extension; any other event type
    // is handed to the form, which gets the command line first and then runs it itself.
    if (event_type_ == kReportEvent) {
      if (ext == kKvwExtension)
        result = RunReport(true);
      else if (ext == kKtwExtension)
        result = RunReport(false);
      else {
        result = kEventResultNotStarted;
        form.Failed("no report runner takes \"" + ext + "\" files");
      }
    } else {
      form.CommandLine = command_line_;
      form.RunAsync = run_async_;
      form.ReportName = report_name_;
      result = form.EventRun();
    }
  } catch (const EventError& e) {
    // Missing components get a message box as well, raised by ControlForm::Control when a control
    // cannot be created or loaded. Other errors show in the form alone.
    if (e.number == kComponentsMissing)
      ui::CurrentHost().MessageBox(nullptr, kComponentsMissingText, kRunnerCaption,
                                   kComponentsMissingStyle);
    result = kEventResultNotStarted;
    form.Failed(e.description);
  }
  // Reached after a normal run and after a caught EventError alike; otherwise a caller polling
  // IsReady after a failure would wait for ever.
  form.SetReady(true);
  if (form.phase() == FrmStatus::Phase::Failed) return;  // EventRun or the handler said why
  if (result != kEventResultStarted)
    form.Failed("the report ended with error " + std::to_string(result));
  else if (run_async_)
    form.Started();
  else if (form.IsReady())  // false while a program started synchronously still runs
    form.Finished();
}

}  // namespace ktw::scheduler
