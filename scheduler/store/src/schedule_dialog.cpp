// SCHEDULE and SCHEDPREFS: templates and handlers.
#include "scheduler/store/schedule_dialog.h"

#include <cstdio>

#include "doclib/KvDates.h"
#include "platform/clock.h"
#include "scheduler/store/date_time_text.h"
#include "scheduler/store/scheduler_settings.h"
#include "ui/host.h"
#include "ui/modal.h"
#include "ui/month_calendar.h"

namespace ktw::scheduler {
namespace {

using namespace schedule_ids;
using ui::WindowClass;

// Used when the month read from the settings is outside 1 to 12.
constexpr int kDefaultFiscalStartMonth = 1;
constexpr char kTopMostProperty[] = "TopMost";
constexpr char kBadTimeText[] = "Enter the start time as hours and minutes, for example 09:30.";
// Runs parallel to kFrequencies, and position i is also the radio with id kOnce + i. Changing the
// order in one place means changing all three.
constexpr const char* kFrequencyNames[7] = {"&Once",    "&Daily",     "&Weekly",  "&Semimonthly",
                                            "&Monthly", "&Quarterly", "&Annually"};
constexpr Frequency kFrequencies[7] = {
    Frequency::Once,    Frequency::Daily,     Frequency::Weekly,  Frequency::Semimonthly,
    Frequency::Monthly, Frequency::Quarterly, Frequency::Annually};
constexpr const char* kDayLabels[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Lays out the controls whose ids the handler computes as a first id plus an index, so each run of
// radios, weekdays, ordinals and dates must stay consecutive and in order.
ui::DialogTemplate ScheduleTemplate() {
  ui::DialogTemplate t{kScheduleTemplate, "Schedule", {0, 0, 330, 300}, {}};
  auto add = [&](int id, WindowClass cls, std::string text, ui::Rect r,
                 ui::TemplateStyle style = {}) {
    t.controls.push_back({id, cls, std::move(text), r, style});
  };
  // The frequency radios are the dialog's one group; the calendar starts the next.
  for (int i = 0; i < 7; ++i)
    add(kOnce + i, WindowClass::RadioButton, kFrequencyNames[i], {7, 7 + 12 * i, 60, 10},
        i == 0 ? ui::WS_GROUP | ui::WS_TABSTOP : 0);
  add(kStartDate, WindowClass::MonthCalendar, "", {75, 7, 140, 95}, ui::WS_GROUP);
  add(-1, WindowClass::Static, "Start &time:", {225, 7, 60, 8});
  add(kStartTime, WindowClass::Edit, "", {225, 17, 40, 12});
  add(kFiscalYear, WindowClass::CheckBox, "Use &fiscal year", {225, 35, 90, 10});
  add(-1, WindowClass::Static, "&User name:", {225, 52, 60, 8});
  add(kUsername, WindowClass::Edit, "", {225, 62, 95, 12});
  add(-1, WindowClass::Static, "&Password:", {225, 78, 60, 8});
  add(kPassword, WindowClass::Edit, "", {225, 88, 95, 12}, ui::ES_PASSWORD);
  add(kSpecificDates, WindowClass::CheckBox, "Spe&cific dates", {7, 110, 70, 10});
  for (int i = 0; i < 7; ++i)
    add(kFirstDay + i, WindowClass::CheckBox, kDayLabels[i], {80 + 34 * i, 110, 32, 10});
  add(kExclude, WindowClass::CheckBox, "E&xclude days", {7, 125, 70, 10});
  for (int i = 0; i < 7; ++i)
    add(kFirstExcluded + i, WindowClass::CheckBox, kDayLabels[i], {80 + 34 * i, 125, 32, 10});
  add(kLast, WindowClass::CheckBox, "&Last", {7, 140, 40, 10});
  for (int i = 0; i < 4; ++i)
    add(kFirstOrdinal + i, WindowClass::CheckBox, OrdinalText(i + 1), {80 + 34 * i, 140, 32, 10});
  // Eight dates to a row, counted from zero. The 10th has index 9, so column 1 of row 1, at x 37
  // and y 171; the 31st ends the grid at x 187 and y 197, above the buttons at 280.
  for (int d = 1; d <= 31; ++d)
    add(kFirstDate + d - 1, WindowClass::CheckBox, std::to_string(d),
        {7 + 30 * ((d - 1) % 8), 158 + 13 * ((d - 1) / 8), 28, 10});
  add(ui::IDOK, WindowClass::DefaultButton, "OK", {210, 280, 50, 14});
  add(ui::IDCANCEL, WindowClass::PushButton, "Cancel", {270, 280, 50, 14});
  return t;
}

ui::DialogTemplate PreferencesTemplate() {
  return {kPreferencesTemplate,
          "Preferences",
          {0, 0, 180, 60},
          {{-1, WindowClass::Static, "&Fiscal year starts in:", {7, 9, 80, 8}},
           {preferences_ids::kFiscalStartMonth,
            WindowClass::ComboBox,
            "",
            {90, 7, 80, 120},
            ui::CBS_DROPDOWNLIST | ui::WS_VSCROLL},
           {ui::IDOK, WindowClass::DefaultButton, "OK", {60, 40, 50, 14}},
           {ui::IDCANCEL, WindowClass::PushButton, "Cancel", {120, 40, 50, 14}}}};
}

// Both templates are built during static initialization; the dialogs are later run by template id
// alone.
const ui::TemplateRegistrar kScheduleRegistrar{ScheduleTemplate()};
const ui::TemplateRegistrar kPreferencesRegistrar{PreferencesTemplate()};

bool Checked(const ui::Dialog& d, int id) { return d.Child(id)->check() != 0; }
void SetChecked(ui::Dialog& d, int id, bool on) { d.Child(id)->SetCheck(on ? 1 : 0); }

// Carries a schedule into the dialog and back out. The controls hold the user's changes while it
// is open; the members take them over only when OK is pressed and Read succeeds, so after a cancel
// they still hold what the constructor was given.
class ScheduleHandler : public ui::DialogHandler {
 public:
  ScheduleHandler(ScheduleChoice choice, std::string user, std::string password)
      : choice_(choice), user_(std::move(user)), password_(std::move(password)) {}

  bool OnInit(ui::Dialog& d) override {
    // Comparing each radio with the one frequency leaves exactly one of them checked.
    for (int i = 0; i < 7; ++i) SetChecked(d, kOnce + i, choice_.frequency == kFrequencies[i]);
    ui::SetCalendarDate(*d.Child(kStartDate), {choice_.year, choice_.month, choice_.day});
    char time[8];
    std::snprintf(time, sizeof time, "%02d:%02d", choice_.hour, choice_.minute);
    d.Child(kStartTime)->SetText(time);
    SetChecked(d, kFiscalYear, choice_.fiscalYear);
    SetChecked(d, kSpecificDates, choice_.specificDates);
    SetChecked(d, kExclude, choice_.excludeDays);
    SetChecked(d, kLast, choice_.last);
    for (int i = 0; i < 7; ++i) {
      SetChecked(d, kFirstDay + i, choice_.days[i]);
      SetChecked(d, kFirstExcluded + i, choice_.excluded[i]);
    }
    for (int i = 0; i < 4; ++i) SetChecked(d, kFirstOrdinal + i, choice_.ordinals[i]);
    for (int i = 0; i < 31; ++i) SetChecked(d, kFirstDate + i, choice_.dates[i]);
    d.Child(kUsername)->SetText(user_);
    d.Child(kPassword)->SetText(password_);
    // Has to follow the filling above, because it decides from the checks in the controls and not
    // from choice_.
    EnableForFrequency(d);
    return false;
  }

  bool OnCommand(ui::Dialog& d, int id, int) override {
    // The range test depends on the seven radio ids being consecutive from kOnce to kAnnually.
    if (id >= kOnce && id <= kAnnually) {
      // One group of radios: the frequency.
      for (int i = kOnce; i <= kAnnually; ++i) SetChecked(d, i, i == id);
      EnableForFrequency(d);
      return true;
    }
    // These two boxes decide which others can be used: the first swaps the ordinals for the dates,
    // the second opens the excluded weekdays. Their state is only read here, not toggled.
    if (id == kSpecificDates || id == kExclude) {
      EnableForFrequency(d);
      return true;
    }
    if (id == ui::IDOK) {
      // A refused time leaves the dialog open with the focus on the field, and everything else the
      // user entered stays in the controls.
      if (!Read(d)) {
        ui::CurrentHost().MessageBox(&d, kBadTimeText, "Schedule", ui::MB_ICONEXCLAMATION);
        d.SetFocus(kStartTime);
        return true;
      }
      d.EndDialog(ui::IDOK);
      return true;
    }
    if (id == ui::IDCANCEL) {
      d.EndDialog(ui::IDCANCEL);
      return true;
    }
    return false;
  }

  const ScheduleChoice& choice() const { return choice_; }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }

 private:
  // Turns the checked radio back into a frequency by its position; with none checked it answers
  // Once, the same default FromTexts uses.
  Frequency Current(const ui::Dialog& d) const {
    for (int i = 0; i < 7; ++i)
      if (Checked(d, kOnce + i)) return kFrequencies[i];
    return Frequency::Once;
  }

  // Only what the chosen frequency's rule reads can be changed.
  void EnableForFrequency(ui::Dialog& d) {
    // For Monthly with specific dates this opens the 31 dates, "last" and the exclusion, and
    // closes weekdays and ordinals. Without specific dates it is the other way round, though
    // "last" stays open as the last occurrence of a weekday.
    const Frequency f = Current(d);
    const bool monthly = f == Frequency::Monthly;
    const bool dates = monthly && Checked(d, kSpecificDates);
    const bool weekdays = f == Frequency::Weekly || (monthly && !dates);
    const bool period = f == Frequency::Quarterly || f == Frequency::Annually;
    // Weekly schedules and monthly ones by weekday are left out because they already pick their
    // weekdays; ToTexts mentions no exclusion for them either.
    const bool exclusion = f == Frequency::Daily || f == Frequency::Semimonthly || dates || period;
    d.Child(kFiscalYear)->Enable(period);
    d.Child(kSpecificDates)->Enable(monthly);
    d.Child(kExclude)->Enable(exclusion);
    d.Child(kLast)->Enable(f == Frequency::Semimonthly || monthly || period);
    for (int i = 0; i < 7; ++i) {
      d.Child(kFirstDay + i)->Enable(weekdays);
      // Needs both a frequency that allows exclusions and the box itself ticked, which is why a
      // click on that box runs this method again.
      d.Child(kFirstExcluded + i)->Enable(exclusion && Checked(d, kExclude));
    }
    for (int i = 0; i < 4; ++i) d.Child(kFirstOrdinal + i)->Enable(monthly && !dates);
    // For quarters and years only the box for the 1st opens, since it stands for the first day of
    // the period.
    for (int i = 0; i < 31; ++i) d.Child(kFirstDate + i)->Enable(dates || (period && i == 0));
  }

  // Collects into a local choice and assigns the members at the very end, so a false return leaves
  // choice_, user_ and password_ as they were.
  bool Read(const ui::Dialog& d) {
    ScheduleChoice c;
    c.frequency = Current(d);
    const auto date = ui::GetCalendarDate(*d.Child(kStartDate));
    c.year = date.year;
    c.month = date.month;
    c.day = date.day;
    // The start time reads back through the same parser the stored texts go through.
    const auto check = FromTexts("O", FormatDateText(c.month, c.day, c.year),
                                 d.Child(kStartTime)->text(), "0", "", "", "");
    if (!check) return false;
    // Only the time is taken from the parsed result; the frequency and masks passed to the parser
    // were placeholders.
    c.hour = check->hour;
    c.minute = check->minute;
    // Flags of controls the frequency does not use are kept as they are shown: the rule
    // ignores them, and a later change of frequency finds them again.
    c.fiscalYear = Checked(d, kFiscalYear);
    c.specificDates = Checked(d, kSpecificDates);
    c.excludeDays = Checked(d, kExclude);
    c.last = Checked(d, kLast);
    for (int i = 0; i < 7; ++i) {
      c.days[i] = Checked(d, kFirstDay + i);
      c.excluded[i] = Checked(d, kFirstExcluded + i);
    }
    for (int i = 0; i < 4; ++i) c.ordinals[i] = Checked(d, kFirstOrdinal + i);
    for (int i = 0; i < 31; ++i) c.dates[i] = Checked(d, kFirstDate + i);
    choice_ = c;
    user_ = d.Child(kUsername)->text();
    password_ = d.Child(kPassword)->text();
    return true;
  }

  ScheduleChoice choice_;
  std::string user_, password_;
};

// Offers the twelve months and keeps the chosen one in month_, which the caller reads after OK.
// The constructor expects a month from 1 to 12, because OnInit selects entry month_ - 1.
class PreferencesHandler : public ui::DialogHandler {
 public:
  PreferencesHandler(int month, bool onTop) : month_(month), onTop_(onTop) {}
  bool OnInit(ui::Dialog& d) override {
    d.SetProp(kTopMostProperty, onTop_ ? 1 : 0);
    ui::Window* list = d.Child(preferences_ids::kFiscalStartMonth);
    // Added in calendar order to a list without a sorting style, so an entry's position is its
    // month less one. OnInit and OnCommand both count on that.
    for (int m = 1; m <= 12; ++m) list->AddString(MonthName(m), m);
    list->SetCurSel(month_ - 1);
    return false;
  }
  bool OnCommand(ui::Dialog& d, int id, int) override {
    if (id == ui::IDOK) {
      const int sel = d.Child(preferences_ids::kFiscalStartMonth)->cursel();
      // A negative selection means no entry is chosen, and the earlier month is kept.
      if (sel >= 0) month_ = sel + 1;
      d.EndDialog(ui::IDOK);
      return true;
    }
    if (id == ui::IDCANCEL) {
      d.EndDialog(ui::IDCANCEL);
      return true;
    }
    return false;
  }
  int month() const { return month_; }

 private:
  int month_;
  bool onTop_;
};

}  // namespace

// Returns 1 after OK and 0 otherwise. The object's texts are parsed into a choice, edited by the
// handler and written back only after OK, so a cancel changes none of them.
int ScheduleDialog::Show(ui::Window* owner) {
  auto choice = FromTexts(Freq, SD, ST, UFY, ExDays, Days, Ord);
  // One unreadable date or time discards the whole parse, masks included: an ST of "25:00" also
  // drops the ticked days. The dialog then opens on a default choice at the present local time.
  if (!choice) {
    const auto now = platform::CurrentClock().NowLocal();
    choice = ScheduleChoice{};
    choice->year = now.year;
    choice->month = now.month;
    choice->day = now.day;
    choice->hour = now.hour;
    choice->minute = now.minute;
  }
  ScheduleHandler handler(*choice, Username, Password);
  if (ui::RunDialog(&handler, kScheduleTemplate, owner, 0) != ui::IDOK) return 0;
  // The sentence and the stored texts come from the same call, so des_ describes exactly what was
  // just assigned.
  const ScheduleTexts t = ToTexts(handler.choice());
  Freq = t.Freq;
  SD = t.SD;
  ST = t.ST;
  UFY = t.UFY;
  ExDays = t.ExDays;
  Days = t.Days;
  Ord = t.Ord;
  des_ = t.Des;
  Username = handler.user();
  Password = handler.password();
  return 1;
}

// Sets result, when one is given, to 1 only if the user accepted and the month was stored. A
// cancel and a failed save both give 0, but only the failed save shows a message.
void SchedulerPreferences::ShowDialog(bool onTop, int* result, ui::Window* owner) {
  PreferencesHandler handler(FiscalStartMonth(), onTop);
  const bool accepted = ui::RunDialog(&handler, kPreferencesTemplate, owner, 0) == ui::IDOK;
  if (accepted) {
    // Opened after the dialog has closed, and kept alive through the message because LastError
    // belongs to this object.
    SchedulerSettings settings;
    if (!settings.SetFiscalStartMonth(handler.month())) {
      ui::CurrentHost().MessageBox(owner, kPreferencesNotSavedText + settings.LastError(),
                                   "Preferences", ui::MB_ICONHAND);
      if (result) *result = 0;
      return;
    }
  }
  if (result) *result = accepted ? 1 : 0;
}

int SchedulerPreferences::FiscalStartMonth() const {
  const int month = SchedulerSettings().FiscalStartMonth();
  return month >= 1 && month <= 12 ? month : kDefaultFiscalStartMonth;
}

}  // namespace ktw::scheduler
