// The month calendar's date value and its notifications: a click on a day selects it and
// sends NM_CLICK, then MCN_SELCHANGE when the date changed, each carrying the new and the
// previous date.
#pragma once
#include <cstdint>

#include "ui/window.h"

namespace ktw::ui {

inline constexpr int NM_CLICK = -2;
inline constexpr int MCN_SELCHANGE = -749;

struct CalendarDate {
  int year = 0, month = 0, day = 0;  // all 0: no date
  bool operator==(const CalendarDate&) const = default;
};

int32_t PackCalendarDate(const CalendarDate& d);
CalendarDate UnpackCalendarDate(int32_t packed);

CalendarDate GetCalendarDate(const Window& calendar);
// Sets the selection as a program does (MCM_SETCURSEL): no notification.
void SetCalendarDate(Window& calendar, const CalendarDate& date);
// The user clicks a day of the calendar `id`.
void ClickCalendarDate(Dialog& dlg, int id, const CalendarDate& date);

}  // namespace ktw::ui
