// The background scheduler's loop.
//
// Map: the loop's texts - the message sink - start, tick, completion and launch - the
// rebuilds (SetAll, BuildActiveList) - the exit procedures - the row helpers.
#include "scheduler/service/scheduler_loop.h"

#include <cctype>
#include <unordered_map>
#include <vector>

#include "doclib/KvDates.h"
#include "platform/text.h"
#include "scheduler/common/common.h"
#include "scheduler/common/file_io.h"
#include "scheduler/common/sch_tab.h"
#include "scheduler/service/due_rule.h"
#include "scheduler/store/scheduler_settings.h"
#include "ui/host.h"

namespace ktw::scheduler {

namespace {

constexpr size_t kTimeTextWidth = 8;  // "hh:mm:ss"
constexpr std::string_view kSecondsZero = ":00";
constexpr std::string_view kLineBreak = "\r\n";

// Val of the two characters at 0-based `pos`: leading blanks skipped, then digits; 0 when
// there are none.
int TwoDigitsAt(std::string_view text, size_t pos) {
  // A position past the end counts as 0, so a time text without seconds compares as if it ended in
  // ":00".
  if (pos >= text.size()) return 0;
  std::string_view part = platform::TrimLeft(text.substr(pos, 2));
  int value = 0;
  for (char c : part) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool EndsInSeparator(std::string_view path) {
  return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

// No value comes back in two cases: the text does not parse, or it parses to a date that
// DateToDayNumber rejects.
std::optional<int32_t> DayNumberOf(std::string_view dateText) {
  const auto date = ParseDateText(dateText);
  if (!date) return std::nullopt;
  int32_t day = 0;
  if (DateToDayNumber(*date, day) != 0) return std::nullopt;
  return day;
}

}  // namespace

// ---- the loop's texts ----

int16_t TimeToSeconds(std::string_view time, std::string_view curTime) {
  // Despite the name this is no count of seconds. 0 or less means due, above 0 means wait: 2 for a
  // later hour, 1 for a later minute, else the difference in seconds. With start 09:30:00, a now
  // of 09:29:59 gives 1, and 09:30:05 gives -5.
  const int h = TwoDigitsAt(time, 0), ch = TwoDigitsAt(curTime, 0);
  if (h < ch) return 0;
  if (h > ch) return 2;
  const int m = TwoDigitsAt(time, 3), cm = TwoDigitsAt(curTime, 3);
  if (m < cm) return 0;
  if (m > cm) return 1;
  const int diff = TwoDigitsAt(time, 6) - TwoDigitsAt(curTime, 6);
  // One or two seconds early within the same minute counts as due; three seconds early gives 3 and
  // waits.
  return static_cast<int16_t>(diff == 1 || diff == 2 ? 0 : diff);
}

std::string ReportNameOf(const SchRecord& record) {
  if (record.EventPath.empty()) return record.EventName;
  if (EndsInSeparator(record.EventPath)) return record.EventPath + record.EventName;
  return record.EventPath + "\\" + record.EventName;
}

// With "T" the launch time goes into the name, so runs at different minutes write different files;
// otherwise the name is used as it stands. The "/" and ":" become "-" because they cannot stand in
// a file name: 14:05 is written as 14-05.
std::string OutputFileForRun(const SchRecord& record, const platform::LocalTime& now) {
  if (record.DateAndTime != "T" || record.OutputFile.empty()) return record.OutputFile;
  const DateTimeText dtt;
  const std::string time = dtt.TimeText(now.hour, now.minute, 0);
  const std::string suffix =
      " (" + platform::ReplaceChar(dtt.DateText(now.month, now.day, now.year), '/', "-") + " " +
      platform::ReplaceChar(time.substr(0, 5), ':', "-") + ")";
  // The directory is split off first so that a dot in it is not taken for an extension: "v1.2/run"
  // gets the suffix at its end, while "v1.2/run.pdf" gets it before ".pdf".
  std::string directory, name;
  SplitPath(record.OutputFile, &directory, &name);
  // Only the file name has an extension, and on Linux its case is part of the name. A name
  // that starts with its only "." (a hidden file) or ends in one has none.
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
    return record.OutputFile + suffix;
  return directory + name.substr(0, dot) + suffix + name.substr(dot);
}

// ---- messages ----

void HostMessageSink::Deliver(const LoopMessage& message) {
  if (message.kind == LoopMessage::Kind::Error) {
    ReportError(message.module, message.procedure, kReportErrorStyle, message.number,
                message.description);
    return;
  }
  ui::CurrentHost().MessageBox(nullptr, message.text, message.caption, message.style);
}

// The settings are read once, here; the loop keeps working with these values.
LoopOptions LoopOptions::FromSettings(bool commandWord, bool stop) {
  const SchedulerSettings settings;
  LoopOptions options;
  options.ownerKey = settings.OwnerKey();
  options.fiscalStartMonth = settings.FiscalStartMonth();
  options.commandWord = commandWord;
  options.stop = stop;
  return options;
}

SchedulerLoop::SchedulerLoop(LoopOptions options, EventRunnerFactory runners, LoopMessageSink& sink)
    : options_(std::move(options)), runners_(std::move(runners)), sink_(sink) {}

SchedulerLoop::~SchedulerLoop() = default;

void SchedulerLoop::Deliver(LoopMessage message) {
  // A message the loop raises again before the lists are rebuilt would only pile up boxes.
  std::string identity = message.caption + '\n' + message.text + '\n' + message.module + '\n' +
                         message.procedure + '\n' + std::to_string(message.number) + '\n' +
                         message.description;
  // insert tells whether the message is new since the last BuildActiveList, which empties the set.
  // A repeated one is dropped here.
  if (!delivered_.insert(std::move(identity)).second) return;
  sink_.Deliver(message);
}

void SchedulerLoop::Box(std::string text, std::string caption) {
  LoopMessage m;
  m.text = std::move(text);
  m.caption = std::move(caption);
  Deliver(std::move(m));
}

void SchedulerLoop::Error(std::string_view procedure, int32_t number, std::string description) {
  LoopMessage m;
  m.kind = LoopMessage::Kind::Error;
  m.module = std::string(kLoopModule);
  m.procedure = std::string(procedure);
  m.number = number;
  m.description = std::move(description);
  Deliver(std::move(m));
}

void SchedulerLoop::Pump() {
  if (pump_) pump_();
}

// Local time, date text and day number come from one clock reading, so they cannot disagree around
// midnight.
SchedulerLoop::Today SchedulerLoop::ReadToday() const {
  Today t;
  t.local = platform::CurrentClock().NowLocal();
  t.text = dtt_.DateText(t.local.month, t.local.day, t.local.year);
  KvCalendarDate date;
  date.year = t.local.year;
  date.month = static_cast<uint8_t>(t.local.month);
  date.day = static_cast<uint8_t>(t.local.day);
  (void)DateToDayNumber(date, t.day);
  return t;
}

// FindEvent, GetLaunchDT and LetLaunchDT share this one table and its cursor, so a Find in one of
// them moves the row under the others. SetAll replaces the table, which ends any reference taken
// from here.
EventTable& SchedulerLoop::Table() {
  if (!table_) table_ = std::make_unique<EventTable>();
  return *table_;
}

LogTable& SchedulerLoop::Log() {
  if (!log_) log_ = std::make_unique<LogTable>();
  return *log_;
}

// ---- start, tick, completion and launch ----

void SchedulerLoop::Start() {
  const Today today = ReadToday();
  last_seen_day_ = today.day;
  if (!stamp_) stamp_ = std::make_unique<ChangeStamp>();
  // The stamp is read before the rebuild: a change saved while the lists are being built then
  // differs at the next check and causes another rebuild. Read afterwards, it would be missed.
  last_change_ = stamp_->LastChange();
  SetAll();
  BuildActiveList();
  active_caption_ = "Active on " + today.text + ":";
  busy_ = false;
  ticks_ = 0;
}

// One step of the loop. While an event runs, a tick does no more than ask whether it is ready.
// Otherwise it refreshes the lists if the day or the store has changed, then looks at the first
// active line and launches it when its time has come. So one event runs at a time.
void SchedulerLoop::Tick() {
  ++ticks_;
  if (busy_) {
    // Without a runner there is nothing to wait for, and the launch is completed on the next tick.
    if (runner_ && !runner_->IsReady()) return;
    Complete();
    return;
  }

  const Today today = ReadToday();
  // A new day makes other events due, so the lists are rebuilt at once, without waiting for the
  // store check. A clock set back to an earlier day does not count as a new one.
  if (today.day > last_seen_day_) {
    SetAll();
    last_seen_day_ = today.day;
    BuildActiveList();
    active_caption_ = "Active on " + today.text + ":";
  } else if (ticks_ > kTicksBetweenStoreChecks) {
    if (!stamp_) stamp_ = std::make_unique<ChangeStamp>();
    // ticks_ goes up during a run as well, so after a long one the store is checked on the first
    // idle tick. The lists are rebuilt when the stamp differs from the last one seen.
    const LastChangeStamp change = stamp_->LastChange();
    if (!last_change_ || change != *last_change_) {
      last_change_ = change;
      SetAll();
      BuildActiveList();
    }
    ticks_ = 0;
  }

  if (active_.empty()) {
    // In this mode the loop asks to be unloaded once nothing is left for today; otherwise it stays
    // and waits for the next day or a change in the store.
    if (options_.commandWord) unload_ = true;
    Pump();
    return;
  }

  // Only the first line is looked at; the ones behind it wait until Complete has removed it.
  const ActiveLineParts line = ReadActiveLine(active_.lines().front());
  // The active line holds hours and minutes, so "14:05" is made "14:05:00" to compare with the
  // clock text.
  const std::string start = line.start + std::string(kSecondsZero);
  const std::string now = dtt_.TimeText(today.local.hour, today.local.minute, today.local.second);
  if (TimeToSeconds(start, now) > 0) {
    status_ = std::string(kIdleText);
    Pump();
    return;
  }
  // Fills current_ from the store as it is now, so the launch uses what the editor saved last, not
  // what the list was built from.
  if (!FindEvent(line.key, current_)) {
    // The line stays until a rebuild removes it; the editor marks the store changed when it
    // removes an event, so that comes within the next store check.
    Pump();
    return;
  }
  Launch(line.key);
  Pump();
}

// Takes off the first active line, which is still the one launched because Tick rebuilds nothing
// while busy_ is set. The next event can start on the following tick at the earliest.
void SchedulerLoop::Complete() {
  runner_.reset();
  // The texts the run-log row was given, not the active line's trimmed name, so that View
  // Log and Delete Log Entries find the line's row and the row's line.
  completed_.AddLaunch(launch_date_, launch_time_, launch_report_);
  busy_ = false;
  active_.RemoveFirst();
  status_ = std::string(kIdleText);
}

void SchedulerLoop::Launch(const std::string& key) {
  // Set before anything else because Show may pump messages: a tick arriving from there must find
  // the loop busy and not launch a second event.
  busy_ = true;
  // The launch date is stored before the run, so that a rebuild, or another start of the
  // scheduler, does not list the event again today even if the run fails.
  LetLaunchDT(key);

  LogTable& log = Log();
  // A log that refuses the row is reported, but the event still runs; the later log steps are then
  // skipped.
  const bool logging = log.AddNew();
  if (!logging) Error("Timer_Timer", kStoreRefusedError, log.LastError());
  const auto timeNow = [this] {
    const platform::LocalTime t = platform::CurrentClock().NowLocal();
    return dtt_.TimeText(t.hour, t.minute, t.second).substr(0, kTimeTextWidth);
  };
  const auto dateNow = [this] {
    const platform::LocalTime t = platform::CurrentClock().NowLocal();
    return dtt_.DateText(t.month, t.day, t.year);
  };
  const std::string startingTime = timeNow();
  const std::string startingDate = dateNow();
  // These launch texts go into the ending fields of the log row, and Complete puts the same ones
  // on the completed list. LogDel finds a row's line by exactly these texts, so the two must not
  // be read from the clock separately.
  launch_date_ = dateNow();
  launch_time_ = timeNow();
  launch_report_ = current_.EventName;
  if (logging) {
    const std::pair<LogField, std::string_view> fields[] = {
        {LogField::Report, current_.EventName},        {LogField::Path, current_.EventPath},
        {LogField::Description, current_.Description}, {LogField::StartingTime, startingTime},
        {LogField::StartingDate, startingDate},        {LogField::EndingDate, launch_date_},
        {LogField::EndingTime, launch_time_},          {LogField::Status, kStartedStatus},
    };
    for (const auto& [field, value] : fields) (void)log.SetText(field, value);
  }
  status_ = std::string(kRunningPrefix) + current_.EventName;

  // Every setting is passed before Show, which reads them while it runs. A missing factory, or one
  // that returns nothing, is logged as a failed launch.
  runner_ = runners_ ? runners_() : nullptr;
  int16_t result = 0;
  if (runner_) {
    runner_->SetEventType(current_.EventType);
    runner_->SetCommandLine(current_.CmdLine);
    runner_->SetReportName(ReportNameOf(current_));
    runner_->SetDestination(current_.OutputDest);
    runner_->SetOutputFile(OutputFileForRun(current_, platform::CurrentClock().NowLocal()));
    runner_->SetRunAsync(current_.RunAsync);
    runner_->SetUsername(current_.Username);
    runner_->SetPassword(current_.Password);
    runner_->SetStatus(current_.Status);
    runner_->SetErrors(current_.Errors);
    result = runner_->Show(current_.EventName);
  }
  if (logging) {
    // The row was filled as started; a nonzero result or a missing runner overwrites that before
    // Update stores it. The status thus tells how the launch went, and a later failure of an
    // asynchronous run does not reach it.
    if (result != 0 || !runner_) (void)log.SetText(LogField::Status, kFailedStatus);
    if (!log.Update()) Error("Timer_Timer", kStoreRefusedError, log.LastError());
  }
}

// ---- the rebuilds ----

void SchedulerLoop::SetAll() {
  // The selection is remembered by event key, not by position, because the rows may change and are
  // sorted again. If that event is gone, the first one is selected.
  const std::optional<int16_t> remembered = all_.SelectedKey();
  all_.items.clear();
  all_.selected = -1;
  table_ = std::make_unique<EventTable>();
  for (EventTable& t = *table_; !t.AtEnd(); t.MoveNext()) {
    // Events of other owners are left out here, and so never reach the active list, which is built
    // from all_.
    if (t.Text(EventField::OwnerKey) != options_.ownerKey) continue;
    all_.items.push_back({std::string(platform::Trim(t.Text(EventField::EventName))),
                          std::string(platform::Trim(t.Text(EventField::Description))),
                          t.EventKey()});
  }
  all_.Sort();
  all_.SelectKeyOrFirst(remembered);
}

void SchedulerLoop::BuildActiveList() {
  // Emptied so that a problem still present after this rebuild is reported once more.
  delivered_.clear();
  active_.Clear();
  const Today today = ReadToday();

  // One read of the store for the whole rebuild, in place of a lookup per event.
  struct Row {
    SchRecord record;
    std::string launchDT, runNowAt;
  };
  std::unordered_map<int16_t, Row> rows;
  rows.reserve(all_.items.size());
  // This reads the rows of all owners; the loop over all_.items below picks out the ones that
  // matter. If a key came up twice, emplace would keep the first row.
  for (EventTable t; !t.AtEnd(); t.MoveNext()) {
    Row row;
    SchRecordToStorage(t, row.record);
    row.launchDT = std::string(platform::Trim(t.Text(EventField::LaunchDT)));
    row.runNowAt = std::string(platform::Trim(t.Text(EventField::RunNowAt)));
    rows.emplace(row.record.EventKey, std::move(row));
  }

  std::vector<std::string> lines;
  for (const AllEventsItem& item : all_.items) {
    const auto found = rows.find(item.tag);
    // The store is read a second time here, so an event deleted since SetAll can be in all_ but
    // not in rows. It is skipped, and several such cases show one box, as their texts are the
    // same.
    if (found == rows.end()) {
      Box(std::string(kImpossibleText), ProgramTitle());
      continue;
    }
    const Row& row = found->second;
    const SchRecord& r = row.record;
    const bool runNow = !row.runNowAt.empty();
    // Reports a field that cannot be read. The callers then go on to the next event, so one bad
    // row does not keep the others off the list.
    const auto unreadable = [&](std::string_view what, std::string_view text) {
      Error("BuildActiveList", kTypeMismatchError,
            "Type mismatch: the " + std::string(what) + " \"" + std::string(text) +
                "\" of the event \"" + item.text + "\" cannot be read; it is not listed.");
    };

    std::string start;
    DueQuery query;
    query.today = today.day;
    query.fiscalStartMonth = options_.fiscalStartMonth;
    query.runNowPending = runNow;
    if (runNow) {
      // Due at the next check, whatever the schedule says: the request's own time orders
      // it among the others, but never later than now.
      const std::string now =
          dtt_.TimeText(today.local.hour, today.local.minute, 0).substr(0, kActiveStartWidth);
      // The earlier of the two times is used: asked for at 08:15 and now 14:05 gives 08:15, while
      // a request for 16:00 gives 14:05. An unreadable request time counts as now. The start date
      // and an earlier launch today are not looked at on this path.
      start = NormaliseStartTime(row.runNowAt).value_or(now);
      if (start > now) start = now;
    } else {
      const auto startDay = DayNumberOf(r.SD);
      if (!startDay) {
        unreadable("start date", r.SD);
        continue;
      }
      // Events that start on a later day are left out before their time is even read.
      if (*startDay > today.day) continue;
      const auto st = NormaliseStartTime(r.ST);
      if (!st) {
        unreadable("start time", r.ST);
        continue;
      }
      start = *st;
      query.startDay = *startDay;
      if (!row.launchDT.empty()) {
        const auto launched = DayNumberOf(row.launchDT);
        if (!launched) {
          unreadable("launch date", row.launchDT);
          continue;
        }
        // Launched today already: LetLaunchDT wrote this date, and the schedule runs an event once
        // a day at most.
        if (*launched == today.day) continue;
      }
    }
    // The checks above cover the dates; whether the event's schedule falls on this day is decided
    // here.
    if (!IsDueOn(r, query)) continue;
    // The event key travels in the line, and Tick reads it back to find the row.
    lines.push_back(ActiveLine(start, item.text, item.tag));
  }
  active_.Assign(std::move(lines));
  UpdateTT("Active Jobs for today: " + std::to_string(active_.size()));
}

// ---- the exit procedures ----

int SchedulerLoop::NextTimeToRun() {
  // Rebuilt first so that the time written reflects the store at exit. With nothing active an
  // empty time is written; otherwise the first line's "14:05" goes out as "14:05:00". The count is
  // returned even if the settings refuse the write.
  SetAll();
  BuildActiveList();
  const int count = static_cast<int>(active_.size());
  std::string next;
  if (count > 0)
    next = active_.lines().front().substr(0, kActiveStartWidth) + std::string(kSecondsZero);
  {
    SchedulerSettings settings;
    if (!settings.SetNextRunTime(next))
      Error("NextTimeToRun", kStoreRefusedError, settings.LastError());
  }
  EnsureServerPath();
  return count;
}

bool SchedulerLoop::CheckForFutureEvents() {
  const int32_t today = ReadToday().day;
  // Walks all_ as it was last built; ExitSteps calls NextTimeToRun first, which has just refreshed
  // it. The first pending event ends the search, so at most one box comes up.
  for (const AllEventsItem& item : all_.items) {
    SchRecord record;
    const std::string key = std::to_string(item.tag);
    if (!FindEvent(key, record)) continue;
    // Any frequency other than 'O' will come round again, so such an event is pending without a
    // look at its dates.
    bool pending = FrequencyCode(record.Freq) != 'O';
    if (!pending) {
      const std::string_view runNowAt = platform::Trim(Table().Text(EventField::RunNowAt));
      const std::string launched = GetLaunchDT(key);
      // A once event whose day has passed without a launch can never run again.
      const auto startDay = DayNumberOf(record.SD);
      pending = !runNowAt.empty() || (launched.empty() && startDay && *startDay >= today);
    }
    if (!pending) continue;
    std::string text(kPendingEventText);
    text += kLineBreak;
    text += "Event: " + record.EventPath + record.EventName;
    text += kLineBreak;
    text += "Description: " + record.Description;
    Box(std::move(text), std::string(kUnloadFailedCaption));
    return true;
  }
  return false;
}

// The stop time is written when three things hold: nothing is active today, a stop was asked for,
// and no event is pending for later. It replaces the empty time that NextTimeToRun wrote just
// before, so the order of the calls matters.
void SchedulerLoop::ExitSteps() {
  const int count = NextTimeToRun();
  if (count != 0 || !options_.stop) return;
  if (CheckForFutureEvents()) return;
  SchedulerSettings settings;
  if (!settings.SetNextRunTime(kStopNowRunTime))
    Error("Form_Unload", kStoreRefusedError, settings.LastError());
}

// ---- the row helpers ----

bool SchedulerLoop::FindEvent(std::string_view key, SchRecord& record) {
  // On success the shared table's cursor stays on the found row. When there is no such row, record
  // is left as it was.
  EventTable& t = Table();
  if (!t.Find("EventKey=" + std::string(key))) return false;
  SchRecordToStorage(t, record);
  return true;
}

// Empty both for an event that was never launched and for a key that is not in the store.
std::string SchedulerLoop::GetLaunchDT(std::string_view key) {
  EventTable& t = Table();
  if (!t.Find("EventKey=" + std::string(key))) return "";
  return std::string(platform::Trim(t.Text(EventField::LaunchDT)));
}

// Stores today's date as the launch date. A pending run-now request is cleared in the same update,
// so it is used up by this launch and cannot list the event again.
void SchedulerLoop::LetLaunchDT(std::string_view key) {
  EventTable& t = Table();
  if (!t.Find("EventKey=" + std::string(key))) return;
  const bool runNow = !platform::Trim(t.Text(EventField::RunNowAt)).empty();
  const Today today = ReadToday();
  // Only the assigned fields are written, so an edit the editor saves meanwhile survives.
  if (!t.Edit() || !t.SetText(EventField::LaunchDT, today.text) ||
      (runNow && !t.SetText(EventField::RunNowAt, "")) || !t.Update())
    Error("LetLaunchDT", kStoreRefusedError, t.LastError());
}

void SchedulerLoop::UpdateTT(std::string_view message) {
  // A longer message is cut to kTooltipFieldLength - 1 characters; a shorter one is kept whole.
  tooltip_ = std::string(message.substr(0, kTooltipFieldLength - 1));
}

}  // namespace ktw::scheduler
