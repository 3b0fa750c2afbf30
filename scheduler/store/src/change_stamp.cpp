// ChangeStamp: a counter and a time in the store's one change_stamp row.
#include "scheduler/store/change_stamp.h"

#include "database.h"
#include "platform/clock.h"

namespace ktw::scheduler {

ChangeStamp::ChangeStamp() : db_(Database::Open(&error_)) {}
ChangeStamp::~ChangeStamp() = default;

bool ChangeStamp::MarkChanged(intptr_t) {
  if (!db_) return false;
  // One statement is one transaction: the counter never loses a concurrent increment.
  Statement* s =
      db_->Prepare("UPDATE change_stamp SET counter = counter + 1, changed_at = ?1 WHERE id = 1");
  if (!s) {
    error_ = db_->LastError();
    return false;
  }
  const auto now = platform::CurrentClock().Now();
  s->BindInt(1,
             std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
  const bool done = s->Step() == SQLITE_DONE && sqlite3_changes(db_->handle()) == 1;
  s->Reset();
  if (!done) error_ = db_->LastError();
  return done;
}

LastChangeStamp ChangeStamp::LastChange() const {
  LastChangeStamp stamp;
  if (!db_) return stamp;
  Statement* s = db_->Prepare("SELECT counter, changed_at FROM change_stamp WHERE id = 1");
  if (s && s->Step() == SQLITE_ROW) {
    stamp.counter = s->Int(0);
    stamp.at = std::chrono::system_clock::time_point(std::chrono::milliseconds(s->Int(1)));
  } else {
    error_ = db_->LastError();
  }
  if (s) s->Reset();
  return stamp;
}

}  // namespace ktw::scheduler
