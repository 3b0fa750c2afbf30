// StatusClass: the event runner. The scheduler's loop fills one object per due event and
// calls Show, which shows the status window, starts the event and gives the result the loop
// logs; the loop then waits for IsReady before the next event, so one event runs at a time.
// Reports run through the hosted report controls (hosted_control.h), other programs through
// frmStatus.EventRun (status_window.h).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "automation/variant.h"
#include "scheduler/service/hosted_control.h"
#include "scheduler/service/status_window.h"

namespace ktw::scheduler {

// The result codes of Show besides a synchronous report's own LastErrorCode.
inline constexpr int16_t kEventResultStarted = 0;
inline constexpr int16_t kEventResultNotStarted = 3;

// The message box of a missing component.
inline constexpr std::string_view kComponentsMissingText =
    "You do not have the components required to run this report.";
inline constexpr std::string_view kRunnerCaption = "Background Scheduler";
inline constexpr uint32_t kComponentsMissingStyle = 48;  // the exclamation icon

class StatusClass {
 public:
  // forms null: the process's hidden forms (ProcessControlForms), kept between events.
  explicit StatusClass(ReportControlForms* forms = nullptr);
  ~StatusClass();  // unloads frmStatus
  StatusClass(const StatusClass&) = delete;
  StatusClass& operator=(const StatusClass&) = delete;

  // The properties take and return variants. Texts are stored as text and RunAsync as a
  // Boolean; a value that does not convert raises EventError (13).
  automation::Variant EventType() const { return Text(event_type_); }
  void SetEventType(const automation::Variant& v) { event_type_ = ToText(v); }
  automation::Variant CommandLine() const { return Text(command_line_); }
  void SetCommandLine(const automation::Variant& v) { command_line_ = ToText(v); }
  automation::Variant Destination() const { return Text(destination_); }
  void SetDestination(const automation::Variant& v) { destination_ = ToText(v); }
  automation::Variant RunAsync() const { return automation::Variant::Bool(run_async_); }
  void SetRunAsync(const automation::Variant& v);
  automation::Variant OutputFile() const { return Text(output_file_); }
  void SetOutputFile(const automation::Variant& v) { output_file_ = ToText(v); }
  // Putting it loads frmStatus when needed and tells it what starts.
  automation::Variant ReportName() const { return Text(report_name_); }
  void SetReportName(const automation::Variant& v);
  automation::Variant Username() const { return Text(username_); }
  void SetUsername(const automation::Variant& v) { username_ = ToText(v); }
  automation::Variant Password() const { return Text(password_); }
  void SetPassword(const automation::Variant& v) { password_ = ToText(v); }
  // The event's "T"/"F" switches: Status shows the status window and the control's status,
  // Errors the control's error messages and a program start that failed.
  automation::Variant Status() const { return Text(status_); }
  void SetStatus(const automation::Variant& v) { status_ = ToText(v); }
  automation::Variant Errors() const { return Text(errors_); }
  void SetErrors(const automation::Variant& v) { errors_ = ToText(v); }
  // frmStatus's ready flag; there is nothing to put.
  bool IsReady();

  // Runs the event; result receives the result code: 0 started (or a synchronous report's
  // LastErrorCode 0), a report's non-zero LastErrorCode, or 3 not started.
  void Show(std::string_view eventName, int16_t& result);

  // The status window, loaded on first use.
  FrmStatus& Form();

 private:
  static automation::Variant Text(const std::string& s) { return automation::Variant::Bstr(s); }
  static std::string ToText(const automation::Variant& v);
  int16_t RunReport(bool olderControl);
  int16_t ResultOf(const automation::Variant& lastErrorCode) const;
  bool StatusOn() const { return status_ == "T"; }
  bool ErrorsOn() const { return errors_ == "T"; }

  ReportControlForms* forms_;
  std::unique_ptr<FrmStatus> form_;
  std::string event_type_, command_line_, destination_, output_file_, report_name_, username_,
      password_, status_, errors_;
  bool run_async_ = false;
};

}  // namespace ktw::scheduler
