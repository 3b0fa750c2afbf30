// The month calendar's date value.
#include "ui/month_calendar.h"

namespace ktw::ui {

// 9 March 2024 packs to 20240309, so packed dates compare in calendar order. The fields are not
// range-checked.
int32_t PackCalendarDate(const CalendarDate& d) { return d.year * 10000 + d.month * 100 + d.day; }

CalendarDate UnpackCalendarDate(int32_t packed) {
  if (packed <= 0) return {};
  return {packed / 10000, packed / 100 % 100, packed % 100};
}

CalendarDate GetCalendarDate(const Window& calendar) {
  return UnpackCalendarDate(calendar.calendar_date);
}

void SetCalendarDate(Window& calendar, const CalendarDate& date) {
  calendar.calendar_date = PackCalendarDate(date);
}

void ClickCalendarDate(Dialog& dlg, int id, const CalendarDate& date) {
  Window* calendar = dlg.Child(id);
  if (!calendar || calendar->cls() != WindowClass::MonthCalendar || !calendar->enabled()) return;
  const int32_t previous = calendar->calendar_date;
  // Stored before the notifications go out, so a handler that reads the calendar sees the new
  // date.
  calendar->calendar_date = PackCalendarDate(date);
  Notification n;
  n.id = id;
  n.date = calendar->calendar_date;
  n.previous_date = previous;
  n.code = NM_CLICK;
  dlg.Notify(n);
  // Tested after NM_CLICK because its handler may have put the old date back or ended the dialog.
  // Clicking the selected day normally sends NM_CLICK alone.
  if (calendar->calendar_date != previous && !dlg.ended()) {
    n.code = MCN_SELCHANGE;
    dlg.Notify(n);
  }
}

}  // namespace ktw::ui
