// LogTable: the run log, one row per launch, as a cursor over a snapshot like EventTable.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ktw::scheduler {

enum class LogField {
  Report,
  Path,
  Description,
  Status,
  StartingDate,
  StartingTime,
  EndingDate,
  EndingTime,
};
inline constexpr size_t kLogFieldCount = 8;
std::string_view LogFieldName(LogField field);

class Cursor;

class LogTable {
 public:
  LogTable();
  ~LogTable();
  LogTable(const LogTable&) = delete;
  LogTable& operator=(const LogTable&) = delete;

  bool OpenTable() const;
  // "endingtime='t' and endingdate='d' and report='r'", any of the three in any order
  // (scheduler/store/criteria.h); values compare exactly. True when a row matched: the first
  // one is current and the cursor walks the matches. Nothing found leaves it as it was.
  bool Find(std::string_view criteria);
  void MoveNext();
  int AtEnd() const;
  [[nodiscard]] bool Edit();
  [[nodiscard]] bool AddNew();
  [[nodiscard]] bool Update();
  [[nodiscard]] bool Delete();
  const std::string& LastError() const;

  // Valid as EventTable::Text is: until the cursor moves, updates or a field is written.
  std::string_view Text(LogField field) const;
  bool SetText(LogField field, std::string_view value);

 private:
  std::unique_ptr<Cursor> cursor_;
};

}  // namespace ktw::scheduler
