// The three lists of the background scheduler.
#include "scheduler/service/event_lists.h"

#include <algorithm>

#include "platform/text.h"

namespace ktw::scheduler {

// Holds the lines and the selection of the scheduler's lists. Active and completed entries are
// plain text that carries its own fields, so the function that builds a line and the one that
// reads it back must change together: active lines are read by position, completed lines by their
// first two blanks. The selection is an index, with -1 for none, so removing or replacing lines
// has to set it anew. A completed line also leads back to its run in the log, through criteria
// made from its fields.
void AllEventsList::Sort() {
  const int column = sortColumn;
  const bool descending = sortOrder == kSortDescending;
  // The order is strict in both directions, so equal items keep their earlier order even when
  // descending. The selected index is not moved along with its item.
  std::stable_sort(items.begin(), items.end(),
                   [column, descending](const AllEventsItem& a, const AllEventsItem& b) {
                     const std::string& x = column == kSortByDescription ? a.subItem : a.text;
                     const std::string& y = column == kSortByDescription ? b.subItem : b.text;
                     const int c = platform::CompareNoCase(x, y);
                     return descending ? c > 0 : c < 0;
                   });
}

std::optional<int16_t> AllEventsList::SelectedKey() const {
  // Covers both "none" (-1) and an index left over from a longer list.
  if (selected < 0 || static_cast<size_t>(selected) >= items.size()) return std::nullopt;
  return items[static_cast<size_t>(selected)].tag;
}

void AllEventsList::SelectKeyOrFirst(std::optional<int16_t> key) {
  if (items.empty()) {
    selected = -1;
    return;
  }
  // The first row stands unless the key is found, so a deleted event still leaves a valid
  // selection. Keys outlast a refill or a sort; row numbers do not.
  selected = 0;
  if (!key) return;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].tag == *key) {
      selected = static_cast<int>(i);
      return;
    }
}

std::string ActiveLine(std::string_view startTime, std::string_view name, int16_t key) {
  std::string line(startTime);
  line.append(kActiveGapWidth, ' ');
  line.append(name);
  line.append(kActiveKeyPadding, ' ');
  // The key must stay last, after a blank: ReadActiveLine takes the name's end from the last blank
  // in the line.
  line.append(std::to_string(key));
  return line;
}

ActiveLineParts ReadActiveLine(std::string_view line) {
  ActiveLineParts out;
  out.start = std::string(line.substr(0, kActiveStartWidth));
  // A line no longer than the key field is read whole. Trimming removes the padding in front of a
  // short key.
  const size_t keyFrom = line.size() > kActiveKeyWidth ? line.size() - kActiveKeyWidth : 0;
  out.key = std::string(platform::Trim(line.substr(keyFrom)));
  // Blanks inside the name survive, because only the last blank ends it; the padding before the
  // key is trimmed off. If that blank is not beyond the name's offset, the name stays empty.
  const size_t lastBlank = line.rfind(' ');
  if (lastBlank != std::string_view::npos && lastBlank > kActiveNameOffset)
    out.name =
        std::string(platform::Trim(line.substr(kActiveNameOffset, lastBlank - kActiveNameOffset)));
  return out;
}

namespace {
// Lines begin with the start time, so its text decides the order before the name does, ignoring
// case.
bool LineBefore(const std::string& a, const std::string& b) {
  return platform::CompareNoCase(a, b) < 0;
}
}  // namespace

void ActiveList::Clear() {
  lines_.clear();
  selected = -1;
}

void ActiveList::Assign(std::vector<std::string> lines) {
  lines_ = std::move(lines);
  std::stable_sort(lines_.begin(), lines_.end(), LineBefore);
  selected = lines_.empty() ? -1 : 0;
}

void ActiveList::Add(std::string line) {
  // The binary search needs lines already ordered by LineBefore, as Assign leaves them. A new line
  // goes after its equals.
  const auto at = std::upper_bound(lines_.begin(), lines_.end(), line, LineBefore);
  lines_.insert(at, std::move(line));
}

void ActiveList::RemoveFirst() {
  if (lines_.empty()) return;
  lines_.erase(lines_.begin());
  selected = lines_.empty() ? -1 : 0;
}

std::string CompletedLine(std::string_view date, std::string_view time, std::string_view name) {
  std::string line(date);
  line += ' ';
  line += time;
  line += ' ';
  line += name;
  return line;
}

std::optional<CompletedLineParts> ReadCompletedLine(std::string_view line) {
  // Only the first two blanks split the line, so "D T Month End" gives the name "Month End". The
  // date and the time must therefore contain no blank themselves.
  const size_t first = line.find(' ');
  if (first == std::string_view::npos) return std::nullopt;
  const size_t second = line.find(' ', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  return CompletedLineParts{std::string(line.substr(0, first)),
                            std::string(line.substr(first + 1, second - first - 1)),
                            std::string(line.substr(second + 1))};
}

void CompletedList::AddLaunch(std::string_view date, std::string_view time, std::string_view name) {
  // The newest launch goes on top and takes the selection.
  lines.insert(lines.begin(), CompletedLine(date, time, name));
  selected = 0;
}

bool CompletedList::RemoveFirstEqual(std::string_view line) {
  const auto it = std::find(lines.begin(), lines.end(), line);
  if (it == lines.end()) return false;
  const int index = static_cast<int>(it - lines.begin());
  lines.erase(it);
  // Keeps the selection on the same line: with 4 selected, removing 2 makes it 3. Removing the
  // selected line itself leaves none.
  if (selected == index)
    selected = -1;
  else if (selected > index)
    --selected;
  return true;
}

void CompletedList::Clear() {
  lines.clear();
  selected = -1;
}

std::string CompletedList::Caption() const { return "Completed: " + std::to_string(lines.size()); }

std::optional<std::string> CompletedLogCriteria(std::string_view line) {
  const auto parts = ReadCompletedLine(line);
  if (!parts) return std::nullopt;
  // The report comes last: the store reads its value up to the closing quote, so a quote
  // inside the name stays part of it.
  return "endingtime='" + parts->time + "' and endingdate='" + parts->date + "' and report='" +
         parts->name + "'";
}

bool FindCompletedRun(LogTable& log, std::string_view line) {
  const auto criteria = CompletedLogCriteria(line);
  // A line that cannot be split gives no criteria, and the log is then not searched.
  return criteria && log.Find(*criteria);
}

}  // namespace ktw::scheduler
