// Snapshot, edit buffer and the field-wise writes of the store's tables.
#include "cursor.h"

namespace ktw::scheduler {
namespace {

std::string Join(std::span<const char* const> columns, const char* sep) {
  std::string out;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i) out += sep;
    out += columns[i];
  }
  return out;
}

}  // namespace

// An empty table makes Load return false just as a failure does, so the error text decides whether
// the database is given up. With no rows the cursor stays usable for AddNew.
Cursor::Cursor(const TableShape& shape) : shape_(shape), pending_(shape.columns.size()) {
  db_ = Database::Open(&error_);
  // A file that opens but cannot be read is as unusable as one that does not open.
  if (db_ && !Load("", {}, false) && !error_.empty()) db_.reset();
}

// Rows are read into local vectors and moved into the members only once the whole read has
// succeeded, so a failed read leaves the old snapshot and position intact. False means either an
// error or no rows; without keepIfNone an empty result still replaces the snapshot. The where text
// becomes part of the SQL, while values are bound to its ?1, ?2 and so on, in order.
bool Cursor::Load(const std::string& where, const std::vector<std::string>& values,
                  bool keepIfNone) {
  if (!db_) return false;
  // A program finds by the same criteria form over and over; its statement is kept at hand.
  if (!select_ || where != selectWhere_) {
    std::string sql = std::string("SELECT ") + shape_.key + ", " + Join(shape_.columns, ", ") +
                      " FROM " + shape_.table;
    if (!where.empty()) sql += " WHERE " + where;
    sql += std::string(" ORDER BY ") + shape_.key;
    select_ = db_->Prepare(sql.c_str());
    selectWhere_ = where;
    if (!select_) return Fail(db_->LastError());
  }
  Statement* s = select_;
  s->Reset();
  for (size_t i = 0; i < values.size(); ++i) s->BindText(static_cast<int>(i + 1), values[i]);
  std::vector<int64_t> keys;
  std::vector<Span> cells;
  std::string arena;
  int rc;
  while ((rc = s->Step()) == SQLITE_ROW) {
    keys.push_back(s->Int(0));
    for (size_t c = 0; c < shape_.columns.size(); ++c) {
      const std::string_view bytes = s->View(static_cast<int>(c + 1));
      // Cells hold offsets rather than pointers because the arena may move as it grows. If the
      // first two cells are "12" and "0", they become {0, 2} and {2, 1}.
      cells.push_back({static_cast<uint32_t>(arena.size()), static_cast<uint32_t>(bytes.size())});
      arena.append(bytes);
    }
  }
  s->Reset();
  if (rc != SQLITE_DONE) return Fail(db_->LastError());
  if (keys.empty() && keepIfNone) return false;
  keys_ = std::move(keys);
  cells_ = std::move(cells);
  arena_ = std::move(arena);
  pos_ = 0;
  mode_ = Mode::Browse;
  return !keys_.empty();
}

void Cursor::MoveNext() {
  // Moving drops an edit that was not written, as the programs expect of a recordset.
  mode_ = Mode::Browse;
  if (pos_ < keys_.size()) ++pos_;
}

bool Cursor::Edit() {
  if (!db_) return Fail("the store is not open");
  if (AtEnd()) return Fail("there is no current row to edit");
  mode_ = Mode::Edit;
  for (auto& p : pending_) p.reset();
  return true;
}

// Needs no current row, so it also works on an empty table or past the last row.
bool Cursor::AddNew() {
  if (!db_) return Fail("the store is not open");
  mode_ = Mode::Add;
  for (auto& p : pending_) p.reset();
  return true;
}

// An assigned field reads back from the edit buffer. An unassigned one shows the snapshot's value
// during Edit but is empty during AddNew, so the row that was current never shows through into a
// new one.
std::string_view Cursor::Value(size_t column) const {
  if (mode_ != Mode::Browse && pending_[column]) return *pending_[column];
  if (mode_ == Mode::Add || AtEnd()) return {};
  return Cell(pos_, column);
}

// Cells lie row by row: with 8 columns, row 2 column 3 is cell 19. The new bytes go to the arena's
// end and the old ones stay unused until the next Load. Growing the arena can invalidate views
// that Value returned earlier.
void Cursor::SetCell(size_t row, size_t column, std::string_view value) {
  cells_[row * shape_.columns.size() + column] = {static_cast<uint32_t>(arena_.size()),
                                                  static_cast<uint32_t>(value.size())};
  arena_.append(value);
}

bool Cursor::Assign(size_t column, std::string value) {
  if (mode_ == Mode::Browse) return Fail("a field is written only after Edit or AddNew");
  pending_[column] = std::move(value);
  return true;
}

// Only the event table has keys of its own.
bool Cursor::ReadHighWater(int64_t* highWater) {
  // The two-argument MAX yields NULL if either side is NULL, hence a COALESCE around each. With 7
  // as the highest stored key and 9 remembered, the result is 9; with neither it is 0.
  Statement* s = db_->Prepare(
      "SELECT MAX(COALESCE((SELECT MAX(EventKey) FROM events), 0), "
      "COALESCE((SELECT CAST(value AS INTEGER) FROM settings WHERE name = 'LastEventKey'), 0))");
  if (!s) return Fail(db_->LastError());
  const bool read = s->Step() == SQLITE_ROW;
  *highWater = read ? s->Int(0) : 0;
  s->Reset();
  return read || Fail(db_->LastError());
}

bool Cursor::NextFreeKey(int64_t* key) {
  // Keys count on from the highest one ever handed out (a deleted highest key is remembered
  // by Delete), so a key just deleted does not come back at once to a program whose lists
  // still name it; only past the largest key are freed keys used again, lowest first.
  int64_t highWater = 0;
  if (!ReadHighWater(&highWater)) return false;
  if (highWater < shape_.maxKey) {
    *key = highWater + 1;
    return true;
  }
  // Candidates are 1, if unused, and the successor of each key below the maximum whose successor
  // is unused. With keys 1, 2, 4 and the maximum itself, they are 3 and 5, and 3 is taken.
  const std::string sql = std::string("SELECT MIN(k) FROM (SELECT 1 AS k WHERE NOT EXISTS ") +
                          "(SELECT 1 FROM " + shape_.table + " WHERE " + shape_.key +
                          " = 1) UNION ALL SELECT e." + shape_.key + " + 1 FROM " + shape_.table +
                          " e WHERE e." + shape_.key + " < ?1 AND NOT EXISTS " + "(SELECT 1 FROM " +
                          shape_.table + " f WHERE f." + shape_.key + " = e." + shape_.key +
                          " + 1))";
  Statement* free = db_->Prepare(sql.c_str());
  if (!free) return Fail(db_->LastError());
  free->BindInt(1, shape_.maxKey);
  const int rc = free->Step();
  // MIN over no candidates still returns one row, holding NULL, which means that every key is in
  // use.
  const bool found = rc == SQLITE_ROW && !free->IsNull(0);
  *key = found ? free->Int(0) : 0;
  free->Reset();
  if (rc != SQLITE_ROW) return Fail(db_->LastError());
  if (found) return true;
  return Fail("no event key is free: the event table already holds " +
              std::to_string(shape_.maxKey) + " events");
}

// Writes the assigned fields in one transaction. The edit mode and buffer are cleared only after
// the commit, so after a failed write the assigned values are still there for another Update.
bool Cursor::Update() {
  if (mode_ == Mode::Browse) return Fail("Update without Edit or AddNew");
  std::vector<size_t> assigned;
  for (size_t c = 0; c < pending_.size(); ++c)
    if (pending_[c] && static_cast<int>(c) != shape_.keyColumn) assigned.push_back(c);
  // Assigning the key it already has is accepted and not written.
  if (mode_ == Mode::Edit && shape_.keyColumn >= 0 && pending_[shape_.keyColumn] &&
      *pending_[shape_.keyColumn] != Cell(pos_, shape_.keyColumn))
    return Fail("an event's key cannot change");
  if (mode_ == Mode::Edit && assigned.empty()) {
    mode_ = Mode::Browse;
    return true;
  }

  WriteTransaction tx(*db_);
  if (!tx.began()) return Fail(db_->LastError());
  std::string sql;
  int64_t key = 0;
  if (mode_ == Mode::Add) {
    std::string names, marks;
    int n = 0;
    if (shape_.keyColumn >= 0) {
      if (!NextFreeKey(&key)) return false;
      names = shape_.key;
      marks = "?" + std::to_string(++n);
    }
    for (size_t c : assigned) {
      if (!names.empty()) names += ", ", marks += ", ";
      names += shape_.columns[c];
      marks += "?" + std::to_string(++n);
    }
    // A table without its own key column can get here with nothing assigned, and SQL allows no
    // empty column list.
    sql = std::string("INSERT INTO ") + shape_.table +
          (names.empty() ? " DEFAULT VALUES" : "(" + names + ") VALUES(" + marks + ")");
  } else {
    key = keys_[pos_];
    sql = std::string("UPDATE ") + shape_.table + " SET ";
    int n = 0;
    for (size_t c : assigned) {
      if (n) sql += ", ";
      sql += std::string(shape_.columns[c]) + " = ?" + std::to_string(++n);
    }
    // The key's placeholder follows the fields: two assigned fields take ?1 and ?2, and the key
    // ?3. The binding below must keep this order, with the key first for an insert and last for an
    // update.
    sql += std::string(" WHERE ") + shape_.key + " = ?" + std::to_string(n + 1);
  }
  Statement* s = db_->Prepare(sql.c_str());
  if (!s) return Fail(db_->LastError());
  int n = 0;
  if (mode_ == Mode::Add && shape_.keyColumn >= 0) s->BindInt(++n, key);
  for (size_t c : assigned) {
    // The sealed password is bytes, not text.
    if (std::string_view(shape_.columns[c]) == "Password")
      s->BindBlob(++n, *pending_[c]);
    else
      s->BindText(++n, *pending_[c]);
  }
  if (mode_ == Mode::Edit) s->BindInt(++n, key);
  const int rc = s->Step();
  s->Reset();
  if (rc != SQLITE_DONE) return Fail(db_->LastError());
  if (mode_ == Mode::Edit && sqlite3_changes(db_->handle()) == 0)
    return Fail("the row was removed by another program");
  if (mode_ == Mode::Add && shape_.keyColumn < 0) key = sqlite3_last_insert_rowid(db_->handle());
  if (!tx.Commit()) return Fail(db_->LastError());

  // An edit is copied into the snapshot so the current row reads as stored. An added row is not;
  // it appears only after another Load, and the position stays where it was before AddNew.
  if (mode_ == Mode::Edit) {
    for (size_t c : assigned) SetCell(pos_, c, *pending_[c]);
  } else {
    lastAdded_ = key;
  }
  mode_ = Mode::Browse;
  for (auto& p : pending_) p.reset();
  return true;
}

bool Cursor::Delete() {
  if (!db_) return Fail("the store is not open");
  if (AtEnd()) return Fail("there is no current row to delete");
  mode_ = Mode::Browse;
  WriteTransaction tx(*db_);
  if (!tx.began()) return Fail(db_->LastError());
  const int64_t key = keys_[pos_];
  if (shape_.keyColumn >= 0) {
    int64_t highWater = 0;
    if (!ReadHighWater(&highWater)) return false;
    // Removing the highest key would lower the table's maximum, so it is remembered in the same
    // transaction. With keys 5 and 9, deleting 9 stores "9" and the next added row gets 10;
    // deleting 5 stores nothing.
    if (key == highWater) {
      Statement* keep = db_->Prepare(
          "INSERT INTO settings(name, value) VALUES('LastEventKey', ?1) "
          "ON CONFLICT(name) DO UPDATE SET value = excluded.value");
      if (!keep) return Fail(db_->LastError());
      keep->BindText(1, std::to_string(key));
      const int rc = keep->Step();
      keep->Reset();
      if (rc != SQLITE_DONE) return Fail(db_->LastError());
    }
  }
  const std::string sql =
      std::string("DELETE FROM ") + shape_.table + " WHERE " + shape_.key + " = ?1";
  Statement* s = db_->Prepare(sql.c_str());
  if (!s) return Fail(db_->LastError());
  s->BindInt(1, key);
  const int rc = s->Step();
  s->Reset();
  if (rc != SQLITE_DONE || !tx.Commit()) return Fail(db_->LastError());
  // A row another program removed first is gone all the same. The cursor only ever moves
  // forward, so stepping past the row is removing it from the snapshot.
  ++pos_;
  return true;
}

}  // namespace ktw::scheduler
