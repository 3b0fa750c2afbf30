// The run-log dialogs of the background scheduler: "Show Log Record" (frmShowLog), one row
// of the run log shown read-only.
#pragma once
#include <string_view>

#include "scheduler/store/log_table.h"
#include "ui/window.h"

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

}  // namespace ktw::scheduler
