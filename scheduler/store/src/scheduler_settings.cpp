// SchedulerSettings: named values in the store's settings table, and registry reads.
#include "scheduler/store/scheduler_settings.h"

#include "database.h"
#include "platform/registry.h"
#include "platform/roots.h"

namespace ktw::scheduler {
namespace {

// Pairs a setting's name with the value Switch reports while none is stored. Rows must keep the
// order of the enum, or a switch would read and write another one's setting.
struct SwitchEntry {
  const char* name;
  const char* initial;
};
// Indexed by SchedulerSwitch. A fresh store shows its bars and tips and stays an ordinary
// window.
constexpr SwitchEntry kSwitches[] = {
    {"ShowToolbar", "1"},       {"ShowTooltips", "1"},  {"AlwaysOnTop", "0"},
    {"HideWhenMinimized", "0"}, {"ShowStatusBar", "1"}, {"ShowItemTooltips", "1"},
};

std::string WithSeparator(std::string dir) {
  // The empty test comes first because back() on an empty string is undefined. Either kind of
  // slash at the end counts as a separator.
  if (dir.empty() || (dir.back() != '/' && dir.back() != '\\')) dir += '/';
  return dir;
}

}  // namespace

// Open receives the address of error_ during initialization, so error_ has to be declared before
// db_ in the class. A null db_ afterwards makes Get return its fallback and Put return false.
SchedulerSettings::SchedulerSettings() : db_(Database::Open(&error_)) {}
SchedulerSettings::~SchedulerSettings() = default;

bool SchedulerSettings::ReadRegistryValue(std::string_view hive, std::string_view key,
                                          std::string_view valueName, std::string* value) const {
  std::string path(hive);
  path += '\\';
  path += key;
  const auto found = platform::Registry::Open().GetString(path, valueName);
  // The caller's value is left untouched when nothing is found.
  if (!found) return false;
  *value = *found;
  return true;
}

// A missing row, a closed store and a failed query all return the fallback; only the failures
// leave a message in error_, and a later success does not clear it.
std::string SchedulerSettings::Get(std::string_view name, std::string_view fallback) const {
  if (!db_) return std::string(fallback);
  Statement* s = db_->Prepare("SELECT value FROM settings WHERE name = ?1");
  if (!s) {
    error_ = db_->LastError();
    return std::string(fallback);
  }
  s->BindText(1, name);
  const int rc = s->Step();
  // Copied into value before Reset, since a row's column data is gone once the statement is reset.
  std::string value = rc == SQLITE_ROW ? s->Bytes(0) : std::string(fallback);
  s->Reset();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) error_ = db_->LastError();
  return value;
}

// Inserts the name or overwrites its value in one statement, which requires a unique constraint on
// settings.name.
bool SchedulerSettings::Put(std::string_view name, std::string_view value) {
  if (!db_) return false;
  Statement* s = db_->Prepare(
      "INSERT INTO settings(name, value) VALUES(?1, ?2) "
      "ON CONFLICT(name) DO UPDATE SET value = excluded.value");
  if (!s) {
    error_ = db_->LastError();
    return false;
  }
  s->BindText(1, name);
  s->BindText(2, value);
  const bool done = s->Step() == SQLITE_DONE;
  s->Reset();
  if (!done) error_ = db_->LastError();
  return done;
}

std::string SchedulerSettings::OwnerKey() const { return Get("OwnerKey", ""); }

std::string SchedulerSettings::ProgramDirectory() const {
  // The separator is added on reading, so "/opt/ktw" is stored as given and read back as
  // "/opt/ktw/".
  return WithSeparator(Get("ProgramDirectory", platform::ProgramDir().string()));
}
bool SchedulerSettings::SetProgramDirectory(std::string_view dir) {
  return Put("ProgramDirectory", dir);
}
std::string SchedulerSettings::DefaultReportDirectory() const {
  return Get("DefaultReportDirectory", "");
}
bool SchedulerSettings::SetDefaultReportDirectory(std::string_view dir) {
  return Put("DefaultReportDirectory", dir);
}
std::string SchedulerSettings::ServerPath() const { return Get("ServerPath", ""); }
bool SchedulerSettings::SetServerPath(std::string_view path) { return Put("ServerPath", path); }
std::string SchedulerSettings::NextRunTime() const { return Get("NextRunTime", ""); }
bool SchedulerSettings::SetNextRunTime(std::string_view time) { return Put("NextRunTime", time); }

int SchedulerSettings::FiscalStartMonth() const {
  const std::string text = Get("FiscalStartMonth", "1");
  int month = 0;
  for (char c : text) {
    // Testing month before each further digit bounds the number at 129, so a long run of digits
    // cannot overflow. "1234" stops at the 4 with month at 123; "123" ends the loop and fails the
    // range test below.
    if (c < '0' || c > '9' || month > 12) return 1;
    month = month * 10 + (c - '0');
  }
  return month >= 1 && month <= 12 ? month : 1;
}
bool SchedulerSettings::SetFiscalStartMonth(int month) {
  if (month < 1 || month > 12) return false;
  return Put("FiscalStartMonth", std::to_string(month));
}

std::string SchedulerSettings::Switch(SchedulerSwitch which) const {
  const auto& e = kSwitches[static_cast<size_t>(which)];
  // Any stored text other than "1" reads as off.
  return Get(e.name, e.initial) == "1" ? "1" : "0";
}
bool SchedulerSettings::SetSwitch(SchedulerSwitch which, bool on) {
  return Put(kSwitches[static_cast<size_t>(which)].name, on ? "1" : "0");
}

}  // namespace ktw::scheduler
