/*
 * Drives a calendar control inside a dialog and checks which notifications its handler receives.
 * The dates are set by the program first and then by simulated clicks, and the handler's list
 * keeps growing across the steps, so each count includes the earlier ones.
 */
#include "ui/month_calendar.h"

#include <gtest/gtest.h>

#include <vector>

namespace ktw::ui {
namespace {

// Records every notification of a calendar dialog.
struct CalendarHandler : DialogHandler {
  std::vector<Notification> seen;
  void OnNotify(Dialog&, const Notification& n) override { seen.push_back(n); }
};

TEST(MonthCalendar, AClickSelectsTheDayAndReportsTheNewAndThePreviousDate) {
  DialogTemplate t{"CALTEST",
                   "Calendar",
                   {0, 0, 100, 100},
                   {{7, WindowClass::MonthCalendar, "", {0, 0, 90, 90}}}};
  CalendarHandler h;
  Dialog dlg(t, &h, nullptr, 0);
  dlg.Initialise();
  SetCalendarDate(*dlg.Child(7), {2024, 2, 29});
  EXPECT_TRUE(h.seen.empty()) << "a program's own change is not the user's";
  // Two clicks give three notifications: the first sends NM_CLICK and then MCN_SELCHANGE, the
  // second NM_CLICK alone. The silently set 29 February still counts as the previous date.
  ClickCalendarDate(dlg, 7, {2024, 3, 1});
  ClickCalendarDate(dlg, 7, {2024, 3, 1});
  ASSERT_EQ(h.seen.size(), 3u);
  EXPECT_EQ(h.seen[0].code, NM_CLICK);
  EXPECT_EQ(h.seen[1].code, MCN_SELCHANGE);
  EXPECT_EQ(UnpackCalendarDate(h.seen[1].date), (CalendarDate{2024, 3, 1}));
  EXPECT_EQ(UnpackCalendarDate(h.seen[1].previous_date), (CalendarDate{2024, 2, 29}));
  EXPECT_EQ(h.seen[2].code, NM_CLICK) << "the same day again changes no selection";
  EXPECT_EQ(GetCalendarDate(*dlg.Child(7)), (CalendarDate{2024, 3, 1}));
  dlg.Child(7)->Enable(false);
  ClickCalendarDate(dlg, 7, {2024, 4, 1});
  // A disabled calendar ignores the click, so the count stays at three.
  EXPECT_EQ(h.seen.size(), 3u);
}

}  // namespace
}  // namespace ktw::ui
