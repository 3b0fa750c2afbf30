// The run-log dialogs of the background scheduler: "Show Log Record" (frmShowLog), one row
// of the run log shown read-only, and "Delete Log Entries" (LogDel), which deletes the rows
// that ended in a range of days, or all of them, and takes their launches off the main
// window's completed list.
#pragma once
#include <functional>
#include <memory>
#include <string_view>

#include "scheduler/service/event_lists.h"
#include "scheduler/store/log_table.h"
#include "ui/window.h"

namespace ktw::ui {
class ModelessDialog;
}

namespace ktw::scheduler {

inline constexpr std::string_view kShowLogTemplate = "FRMSHOWLOG";
inline constexpr std::string_view kShowLogCaption = "Show Log Record";

// The value fields, in the order of their captions: "Report:", "Path:", "Description:",
// "Starting Date:", "Starting Time:", "Ending Date:", "Ending Time:", "Status:". The report
// and the path are read-only edits (long texts can be scrolled), the others labels.
enum ShowLogField : int {
  kShowLogReport = 200,
  kShowLogPath,
  kShowLogDescription,
  kShowLogStartingDate,
  kShowLogStartingTime,
  kShowLogEndingDate,
  kShowLogEndingTime,
  kShowLogStatus,
};

// Shows the row `lt` is positioned on, modally over `owner`; always on top when asked.
void ShowLogRecord(LogTable& lt, bool alwaysOnTop, ui::Window* owner);

inline constexpr std::string_view kLogDelTemplate = "LOGDEL";
inline constexpr std::string_view kLogDelCaption = "Delete Log Entries";
// The module name of its error reports.
inline constexpr std::string_view kLogDelModule = "LogDel";
// A To date before the From date, chosen on the calendar or found by OK.
inline constexpr std::string_view kToBeforeFromText =
    "Invalid Date. Date must not preceed Start From Date";

// OK and Cancel are IDOK and IDCANCEL.
enum LogDelControl : int {
  kLblFrom = 400,
  kSSMonthFrom,
  kTxtFrom,  // the From calendar's date, "MM/DD/YYYY"
  kLblTo,
  kSSMonthTo,
  kTxtTo,
  kCmdDeleteAll,
};

// LogDel runs beside its owner, the main window, without blocking it; the owner is disabled
// from Show until the dialog unloads. The rows are read and deleted through a LogTable of its
// own; each deleted row takes the first completed line equal to its ending date, ending time
// and report (the run log's own texts, which the lines are made of) off `completed`.
class LogDel {
 public:
  // `changed` runs after `completed` lost lines and when the dialog unloads, for the owner
  // to show its list again.
  LogDel(CompletedList& completed, bool alwaysOnTop, std::function<void()> changed);
  ~LogDel();
  LogDel(const LogDel&) = delete;
  LogDel& operator=(const LogDel&) = delete;

  // Creates the dialog over `owner`, disables the owner and shows the dialog; false when it
  // cannot be created (the owner stays enabled).
  bool Show(ui::Dialog& owner);
  // Unloaded (OK, Delete All, Cancel, the close box): the owner is enabled again and the
  // object may go.
  bool ended() const;
  ui::Dialog* dialog();

 private:
  struct Handler;
  std::unique_ptr<Handler> handler_;
  std::unique_ptr<ui::ModelessDialog> dlg_;
};

}  // namespace ktw::scheduler
