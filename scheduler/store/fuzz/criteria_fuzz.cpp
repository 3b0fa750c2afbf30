// Arbitrary criteria texts through Find, and arbitrary date texts through the date reader.
// The first byte chooses; every answer must read back as itself.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "scheduler/store/criteria.h"
#include "scheduler/store/date_time_text.h"
#include "scheduler/store/event_table.h"
#include "scheduler/store/log_table.h"

namespace sch = ktw::scheduler;

namespace {

// Opened once and shared by all inputs, because creating a store for each would slow the run.
sch::EventTable* g_events = nullptr;
sch::LogTable* g_log = nullptr;
std::string g_root;

void RemoveRoot() {
  // The tables are deleted before their directory. The error code keeps a failed removal from
  // throwing during exit.
  delete g_events;
  delete g_log;
  std::error_code ec;
  std::filesystem::remove_all(g_root, ec);
}

// Aborts in place of assert, so the check also works in builds with NDEBUG.
void Check(bool ok) {
  if (!ok) abort();
}

void Dates(const std::string& text) {
  const auto date = sch::ParseDateText(text);
  if (!date) return;
  const std::string canonical = sch::FormatDateText(date->month, date->day, date->year);
  const auto again = sch::ParseDateText(canonical);
  Check(again && again->year == date->year && again->month == date->month &&
        again->day == date->day);
  sch::DateTimeText dt;
  // WeekdayOf counts from one higher than the parser: a parsed weekday of 3 must come back as 4.
  Check(dt.WeekdayOf(canonical) == date->weekday + 1);
  const int days = dt.DaysInMonth(canonical);
  Check(days >= 28 && days <= 31 && date->day <= days);
}

void Criteria(const std::string& text) {
  // Both sides are optionals, so a rebuilt text that fails to parse also counts as a mismatch.
  if (const auto key = sch::ParseEventCriteria(text))
    Check(sch::ParseEventCriteria("EventKey=" + std::to_string(*key)) == key);
  if (const auto parsed = sch::ParseLogCriteria(text)) {
    std::string rebuilt;
    for (const auto& c : *parsed) {
      if (!rebuilt.empty()) rebuilt += " and ";
      rebuilt += c.column + "='" + c.value + "'";
    }
    const auto again = sch::ParseLogCriteria(rebuilt);
    // The sizes are compared first, which keeps the indexing below in range.
    Check(again && again->size() == parsed->size());
    for (size_t i = 0; i < parsed->size(); ++i)
      Check((*again)[i].column == (*parsed)[i].column && (*again)[i].value == (*parsed)[i].value);
  }
  // Against a real store: nothing the text holds may break the query or the store.
  (void)g_events->Find(text);
  (void)g_log->Find(text);
  Check(g_events->OpenTable() && g_log->OpenTable());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string root = (std::filesystem::temp_directory_path() / "ktw-fuzz-store-XXXXXX").string();
  if (!mkdtemp(root.data())) abort();
  // Copied after mkdtemp has replaced the X characters, so the cleanup removes the real directory.
  g_root = root;
  // Set before the tables are created, so that they work under the temporary root.
  setenv("KTW_ROOT", root.c_str(), 1);
  atexit(RemoveRoot);
  g_events = new sch::EventTable;
  g_log = new sch::LogTable;
  Check(g_events->OpenTable());
  Check(g_events->AddNew() && g_events->SetText(sch::EventField::EventName, "a") &&
        g_events->Update());
  // The apostrophe gives quoted criteria a stored row to meet.
  Check(g_log->AddNew() && g_log->SetText(sch::LogField::Report, "O'Brien.ktw") && g_log->Update());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The lowest bit selects: an odd first byte goes to Dates, an even one to Criteria.
  if (data[0] & 1)
    Dates(text);
  else
    Criteria(text);
  return 0;
}
