// EventTable: the scheduled events, as a cursor over a snapshot of the event table.
//
// A new object holds the rows as they stand when it is made, first row current; rows other
// programs add or change later are seen by a new object or a Find. Edit or AddNew opens an
// edit buffer, Update writes it in one short transaction, and only the fields assigned since
// Edit are written, so the background scheduler's launch stamp and the editor's save of the
// same event never undo each other. AddNew always takes a fresh EventKey in 1..32767 (a key
// the caller wrote is ignored, so a copy cannot replace its original). Passwords are sealed
// with the store's key before they are written and are never part of an error text.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ktw::scheduler {

// The event record's fields in its own order, then the row's own LaunchDT and OwnerKey, and
// RunNowAt: the time text of a pending run-now request ("" when none), which the editor
// writes and the background scheduler clears when it launches the event.
enum class EventField {
  EventKey,
  RunAsync,
  EventPath,
  EventName,
  Description,
  SD,
  ST,
  Freq,
  UFY,
  Days,
  ExDays,
  Ord,
  Des,
  OutputDest,
  Status,
  Errors,
  OutputFile,
  DateAndTime,
  EventType,
  CmdLine,
  Username,
  Password,
  LaunchDT,
  OwnerKey,
  RunNowAt,
};
inline constexpr size_t kEventFieldCount = 25;
std::string_view EventFieldName(EventField field);
// Case-insensitive, as the programs name fields.
std::optional<EventField> EventFieldByName(std::string_view name);

class Cursor;

class EventTable {
 public:
  EventTable();
  ~EventTable();
  EventTable(const EventTable&) = delete;
  EventTable& operator=(const EventTable&) = delete;

  // True when the store opened and its schema is sound; otherwise LastError() says why, for
  // the program to show or log before it ends.
  bool OpenTable() const;
  // Schema and the whole file's integrity; false with the reason in LastError().
  bool CheckTable();
  // "EventKey=n" only (scheduler/store/criteria.h). True when the row exists; it is then
  // current, and the cursor walks the matching rows. Nothing found leaves the cursor as it
  // was; a text of any other form is refused with a reason.
  bool Find(std::string_view criteria);
  void MoveNext();
  int AtEnd() const;  // 1 past the last row, else 0
  [[nodiscard]] bool Edit();
  [[nodiscard]] bool AddNew();
  [[nodiscard]] bool Update();
  // Removes the current row; the next row becomes current.
  [[nodiscard]] bool Delete();
  const std::string& LastError() const;

  // Fields of the current row (or of the edit buffer after Edit / AddNew). A text stays valid
  // until the next MoveNext, Find, Delete, Update or write of a field; copy it to keep it.
  // Writing needs Edit or AddNew first.
  std::string_view Text(EventField field) const;
  bool SetText(EventField field, std::string_view value);
  int16_t EventKey() const;
  bool SetEventKey(int16_t key);
  bool RunAsync() const;
  bool SetRunAsync(bool on);
  // The key the last AddNew + Update gave its row (0 before).
  int16_t LastAddedKey() const;

 private:
  std::unique_ptr<Cursor> cursor_;
  mutable std::string error_;
  mutable std::string password_;  // the last password opened, for Text to hand out
};

}  // namespace ktw::scheduler
