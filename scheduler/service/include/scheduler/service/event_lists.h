// The background scheduler's three lists as plain data, for its window to show and its
// service to log: all events of this owner, the events still to start today (one text line
// each, sorted as text, so line 0 is the next to start), and the launches done.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scheduler/store/log_table.h"

namespace ktw::scheduler {

// ---- all events ----
struct AllEventsItem {
  std::string text;     // EventName, trimmed
  std::string subItem;  // Description, trimmed
  int16_t tag = 0;      // EventKey
};

inline constexpr int kSortByName = 0;
inline constexpr int kSortByDescription = 1;
inline constexpr int kSortAscending = 0;
inline constexpr int kSortDescending = 1;

struct AllEventsList {
  std::vector<AllEventsItem> items;
  int selected = -1;             // index into items, -1 for none
  int sortColumn = kSortByName;  // kept by the window, applied by every refill
  int sortOrder = kSortAscending;

  // Stable, by the sort column's text without regard to case, in the sort order.
  void Sort();
  std::optional<int16_t> SelectedKey() const;
  // Selects the item tagged `key`, else the first item; nothing when the list is empty.
  void SelectKeyOrFirst(std::optional<int16_t> key);
};

// ---- active list ----
// A line: the start time "HH:MM", three blanks, the name, 67 blanks and the key in decimal.
// It is read back by position: the start is the first 5 characters, the key the last 5
// trimmed (keys have at most 5 digits), the name from the 9th character to the last blank.
inline constexpr size_t kActiveStartWidth = 5;
inline constexpr size_t kActiveGapWidth = 3;
inline constexpr size_t kActiveNameOffset = kActiveStartWidth + kActiveGapWidth;  // 0-based
inline constexpr size_t kActiveKeyPadding = 67;
inline constexpr size_t kActiveKeyWidth = 5;

std::string ActiveLine(std::string_view startTime, std::string_view name, int16_t key);

struct ActiveLineParts {
  std::string start;  // "HH:MM"
  std::string name;
  std::string key;  // decimal text
};
ActiveLineParts ReadActiveLine(std::string_view line);

// Sorted as a sorted list box sorts: by text without regard to case, so equal start times
// are ordered by name. Line 0 is the next event to start.
class ActiveList {
 public:
  void Clear();
  // Replaces the lines by these, sorted (one sort for a whole rebuild).
  void Assign(std::vector<std::string> lines);
  // Inserts one line at its sorted place, after equal lines.
  void Add(std::string line);
  void RemoveFirst();
  bool empty() const { return lines_.empty(); }
  size_t size() const { return lines_.size(); }
  const std::vector<std::string>& lines() const { return lines_; }
  int selected = -1;

 private:
  std::vector<std::string> lines_;
};

// ---- completed list ----
// A line: the launch date text, a blank, the launch time text, a blank and the name. The date
// and time texts hold no blanks, so the line splits back at its first two blanks.
struct CompletedLineParts {
  std::string date, time, name;
};
std::string CompletedLine(std::string_view date, std::string_view time, std::string_view name);
// nullopt for a line with fewer than two blanks.
std::optional<CompletedLineParts> ReadCompletedLine(std::string_view line);

struct CompletedList {
  std::vector<std::string> lines;  // newest first
  int selected = -1;
  // Puts the launch at the top and selects it.
  void AddLaunch(std::string_view date, std::string_view time, std::string_view name);
  // Removes the first line equal to `line`, as a list box's DeleteString does: the selection
  // follows its line, and is cleared when that line went. False when no line is equal.
  bool RemoveFirstEqual(std::string_view line);
  void Clear();
  // "Completed: " and the number of lines.
  std::string Caption() const;
};

// The run-log criteria of a completed line; the store binds the values, so a name holding
// a quote finds its row.
std::optional<std::string> CompletedLogCriteria(std::string_view line);
// Positions `log` on the run-log row of the completed line; false when the line does not
// split or the row is gone.
bool FindCompletedRun(LogTable& log, std::string_view line);

}  // namespace ktw::scheduler
