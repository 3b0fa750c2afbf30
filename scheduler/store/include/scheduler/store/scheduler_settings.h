// SchedulerSettings: what the two scheduler programs keep between runs, in the store, plus
// the registry reads they make. Each value is read and written when asked, so the other
// program's change is seen at once.
#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace ktw::scheduler {

class Database;

// The "1"/"0" switches; the editor's two, then the background scheduler's four.
enum class SchedulerSwitch {
  ShowToolbar,
  ShowTooltips,
  AlwaysOnTop,
  HideWhenMinimized,
  ShowStatusBar,
  ShowItemTooltips,
};

class SchedulerSettings {
 public:
  SchedulerSettings();
  ~SchedulerSettings();
  SchedulerSettings(const SchedulerSettings&) = delete;
  SchedulerSettings& operator=(const SchedulerSettings&) = delete;

  bool usable() const { return db_ != nullptr; }
  const std::string& LastError() const { return error_; }

  // The text value `valueName` of `hive`\`key` in the registry file ("HKEY_LOCAL_MACHINE",
  // "Software\...\App Paths\KTWRUN.EXE", "Path"). False, with *value untouched, when absent.
  bool ReadRegistryValue(std::string_view hive, std::string_view key, std::string_view valueName,
                         std::string* value) const;

  // Made once per store, at random; every row the editor saves carries it.
  std::string OwnerKey() const;
  // Where the programs are started from, ending in a separator: the stored value when one
  // was written, else the folder of the running program.
  std::string ProgramDirectory() const;
  bool SetProgramDirectory(std::string_view dir);
  std::string DefaultReportDirectory() const;
  bool SetDefaultReportDirectory(std::string_view dir);
  std::string ServerPath() const;
  bool SetServerPath(std::string_view path);
  std::string NextRunTime() const;
  bool SetNextRunTime(std::string_view time);
  // The fiscal year's first month, 1 to 12 (1 until chosen).
  int FiscalStartMonth() const;
  bool SetFiscalStartMonth(int month);
  // "1" or "0".
  std::string Switch(SchedulerSwitch which) const;
  // A switch stored as "1" is on; anything else, or none, is off.
  bool IsOn(SchedulerSwitch which) const { return Switch(which) == "1"; }
  bool SetSwitch(SchedulerSwitch which, bool on);

 private:
  std::string Get(std::string_view name, std::string_view fallback) const;
  bool Put(std::string_view name, std::string_view value);
  std::unique_ptr<Database> db_;
  mutable std::string error_;
};

}  // namespace ktw::scheduler
