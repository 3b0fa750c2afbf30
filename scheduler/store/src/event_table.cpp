// EventTable over the shared cursor: the field table, the bound Find, the sealed password.
#include "scheduler/store/event_table.h"

#include <sodium.h>

#include <charconv>

#include "cursor.h"
#include "platform/text.h"
#include "scheduler/store/criteria.h"

namespace ktw::scheduler {
namespace {

// Gives typed and by-name access to event rows on top of a Cursor, which does the moving,
// buffering and writing. An EventField's number is its index in kEventColumns, so the two must
// keep the same order; this line checks only their count. Most fields pass through as text, while
// EventKey and RunAsync are converted and Password is sealed on the way in and unsealed on the way
// out. Errors live in two places: error_ for the password work and the cursor for the rest.
static_assert(std::size(kEventColumns) == kEventFieldCount);
constexpr int64_t kLargestEventKey = 32767;
// The 0 is EventKey's index in kEventColumns. The upper limit equals the table's CHECK and the
// largest int16_t, so the three must change together.
const TableShape kEventShape{"events", "EventKey", kEventColumns, 0, kLargestEventKey};

size_t Index(EventField f) { return static_cast<size_t>(f); }

// Reads the leading number and ignores what follows: "12x" gives 12, while "", "abc" and a number
// too large for 64 bits leave 0.
int64_t NumberOf(std::string_view text) {
  int64_t v = 0;
  (void)std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

}  // namespace

std::string_view EventFieldName(EventField field) { return kEventColumns[Index(field)]; }

std::optional<EventField> EventFieldByName(std::string_view name) {
  for (size_t i = 0; i < kEventFieldCount; ++i)
    if (platform::EqualsNoCase(name, kEventColumns[i])) return static_cast<EventField>(i);
  return std::nullopt;
}

EventTable::EventTable() : cursor_(std::make_unique<Cursor>(kEventShape)) {}
EventTable::~EventTable() {
  // The last password read through Text stays here in plain form until the object goes.
  if (!password_.empty()) sodium_memzero(password_.data(), password_.size());
}

bool EventTable::OpenTable() const { return cursor_->usable(); }

bool EventTable::CheckTable() {
  Database* db = cursor_->db();
  if (!db) return false;
  std::string problem;
  if (db->Check(&problem)) return true;
  cursor_->set_error(problem);
  return false;
}

// The number is bound as a parameter, not joined into the SQL. The old error is cleared before the
// load, so false with an empty cursor error means that no row matched, and the cursor then stays
// where it was.
bool EventTable::Find(std::string_view criteria) {
  if (!cursor_->usable()) return false;
  const auto key = ParseEventCriteria(criteria);
  if (!key) {
    cursor_->set_error("Find takes only EventKey=<number> for events");
    return false;
  }
  cursor_->set_error({});
  return cursor_->Load("EventKey = ?1", {std::to_string(*key)}, true);
}

void EventTable::MoveNext() { cursor_->MoveNext(); }
int EventTable::AtEnd() const { return cursor_->AtEnd() ? 1 : 0; }
bool EventTable::Edit() { return cursor_->Edit(); }
bool EventTable::AddNew() { return cursor_->AddNew(); }
bool EventTable::Update() { return cursor_->Update(); }
bool EventTable::Delete() { return cursor_->Delete(); }

// A message from sealing or unsealing hides the cursor's until SetText clears it.
const std::string& EventTable::LastError() const {
  if (!error_.empty()) return error_;
  return cursor_->error();
}

// A password is unsealed on each read into password_, so the returned view lasts only until the
// next Password read. If unsealing fails the text is empty and the reason is in error_.
std::string_view EventTable::Text(EventField field) const {
  const std::string_view stored = cursor_->Value(Index(field));
  if (field != EventField::Password) return stored;
  Database* db = cursor_->db();
  if (!db || !db->Unseal(stored, &password_, &error_)) password_.clear();
  return password_;
}

bool EventTable::SetText(EventField field, std::string_view value) {
  error_.clear();
  switch (field) {
    case EventField::EventKey:
      return SetEventKey(static_cast<int16_t>(NumberOf(value)));
    case EventField::RunAsync:
      // Any non-zero number or the word True turns it on, so "2" is stored as "1" and "no" as "0".
      return SetRunAsync(NumberOf(value) != 0 || platform::EqualsNoCase(value, "True"));
    case EventField::Password: {
      Database* db = cursor_->db();
      std::string sealed;
      if (!db) return false;
      // Sealed before Assign, so the edit buffer receives only the sealed bytes.
      if (!db->Seal(value, &sealed, &error_)) return false;
      return cursor_->Assign(Index(field), std::move(sealed));
    }
    default:
      return cursor_->Assign(Index(field), std::string(value));
  }
}

// Past the end the cursor gives "", which reads as 0, a value no stored event can have.
int16_t EventTable::EventKey() const {
  return static_cast<int16_t>(NumberOf(cursor_->Value(Index(EventField::EventKey))));
}

bool EventTable::SetEventKey(int16_t key) {
  return cursor_->Assign(Index(EventField::EventKey), std::to_string(key));
}

bool EventTable::RunAsync() const {
  return NumberOf(cursor_->Value(Index(EventField::RunAsync))) != 0;
}

bool EventTable::SetRunAsync(bool on) {
  return cursor_->Assign(Index(EventField::RunAsync), on ? "1" : "0");
}

int16_t EventTable::LastAddedKey() const { return static_cast<int16_t>(cursor_->last_added_key()); }

}  // namespace ktw::scheduler
