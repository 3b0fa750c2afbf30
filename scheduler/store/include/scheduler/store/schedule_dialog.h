// The store's two dialogs on the window model: ScheduleDialog, which edits an event's
// schedule and hands back its texts, and SchedulerPreferences, the fiscal start month.
#pragma once
#include <string>

#include "scheduler/store/schedule_choice.h"
#include "ui/window.h"

namespace ktw::scheduler {

inline constexpr char kScheduleTemplate[] = "SCHEDULE";
inline constexpr char kPreferencesTemplate[] = "SCHEDPREFS";
// Said, with the store's reason, when an accepted month cannot be written.
inline constexpr char kPreferencesNotSavedText[] = "The fiscal start month cannot be saved: ";

// Control ids of SCHEDULE, shared with its tests.
namespace schedule_ids {
inline constexpr int kOnce = 1001;    // the seven frequency radios, in Frequency's order:
inline constexpr int kDaily = 1002;   // once, daily, weekly, semimonthly, monthly,
inline constexpr int kWeekly = 1003;  // quarterly, annually
inline constexpr int kSemimonthly = 1004;
inline constexpr int kMonthly = 1005;
inline constexpr int kQuarterly = 1006;
inline constexpr int kAnnually = 1007;
inline constexpr int kStartDate = 1010;      // month calendar
inline constexpr int kStartTime = 1011;      // edit, "HH:MM"
inline constexpr int kFiscalYear = 1012;     // check
inline constexpr int kSpecificDates = 1020;  // check: monthly on dates instead of weekdays
inline constexpr int kFirstDay = 1021;       // checks Sunday (1021) to Saturday (1027)
inline constexpr int kExclude = 1030;        // check: exclusion on
inline constexpr int kFirstExcluded = 1031;  // checks Sunday (1031) to Saturday (1037)
inline constexpr int kLast = 1040;  // check: last (day, occurrence; semimonthly 15th and last)
inline constexpr int kFirstOrdinal = 1041;  // checks 1st (1041) to 4th (1044)
inline constexpr int kFirstDate = 1051;     // checks for the dates 1 (1051) to 31 (1081)
inline constexpr int kUsername = 1090;
inline constexpr int kPassword = 1091;  // masked edit
}  // namespace schedule_ids

namespace preferences_ids {
inline constexpr int kFiscalStartMonth = 1101;  // drop-down list of the twelve months
}

class ScheduleDialog {
 public:
  // The nine properties the programs set before Show and read back after it.
  std::string Freq, SD, ST, UFY, ExDays, Days, Ord, Username, Password;

  // Runs the dialog on the current host; non-zero when it was accepted, and the properties
  // and Des then hold the new schedule. Properties that do not read as a schedule start the
  // dialog on a schedule for once, today, now.
  int Show(ui::Window* owner = nullptr);
  const std::string& Des() const { return des_; }

 private:
  std::string des_;
};

class SchedulerPreferences {
 public:
  // Runs the preferences dialog; *result (may be null) is 1 when accepted and saved, 0
  // otherwise (a month that cannot be saved is said first). The flag asks the host to keep it
  // above other windows, as the scheduler's window is.
  void ShowDialog(bool onTop, int* result, ui::Window* owner = nullptr);
  // 1 to 12; January until one was chosen.
  int FiscalStartMonth() const;
};

}  // namespace ktw::scheduler
