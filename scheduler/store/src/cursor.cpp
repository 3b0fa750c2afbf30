// Snapshot, edit buffer and the field-wise writes of the store's tables.
#include "cursor.h"

#include <charconv>

namespace ktw::scheduler {
namespace {

const std::string kEmpty;

std::string Join(std::span<const char* const> columns, const char* sep) {
  std::string out;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i) out += sep;
    out += columns[i];
  }
  return out;
}

}  // namespace

Cursor::Cursor(const TableShape& shape) : shape_(shape), pending_(shape.columns.size()) {
  db_ = Database::Open(&error_);
  // A file that opens but cannot be read is as unusable as one that does not open.
  if (db_ && !Load("", {}, false) && !error_.empty()) db_.reset();
}

bool Cursor::Load(const std::string& where, const std::vector<std::string>& values,
                  bool keepIfNone) {
  if (!db_) return false;
  std::string sql = std::string("SELECT ") + shape_.key + ", " + Join(shape_.columns, ", ") +
                    " FROM " + shape_.table;
  if (!where.empty()) sql += " WHERE " + where;
  sql += std::string(" ORDER BY ") + shape_.key;
  Statement* s = db_->Prepare(sql.c_str());
  if (!s) return Fail(db_->LastError());
  for (size_t i = 0; i < values.size(); ++i) s->BindText(static_cast<int>(i + 1), values[i]);
  std::vector<Row> rows;
  int rc;
  while ((rc = s->Step()) == SQLITE_ROW) {
    Row r;
    r.key = s->Int(0);
    r.values.reserve(shape_.columns.size());
    for (size_t c = 0; c < shape_.columns.size(); ++c)
      r.values.push_back(s->Bytes(static_cast<int>(c + 1)));
    rows.push_back(std::move(r));
  }
  s->Reset();
  if (rc != SQLITE_DONE) return Fail(db_->LastError());
  if (rows.empty() && keepIfNone) return false;
  rows_ = std::move(rows);
  pos_ = 0;
  mode_ = Mode::Browse;
  return !rows_.empty();
}

void Cursor::MoveNext() {
  // Moving drops an edit that was not written, as the programs expect of a recordset.
  mode_ = Mode::Browse;
  if (pos_ < rows_.size()) ++pos_;
}

bool Cursor::Edit() {
  if (!db_) return Fail("the store is not open");
  if (AtEnd()) return Fail("there is no current row to edit");
  mode_ = Mode::Edit;
  for (auto& p : pending_) p.reset();
  return true;
}

bool Cursor::AddNew() {
  if (!db_) return Fail("the store is not open");
  mode_ = Mode::Add;
  for (auto& p : pending_) p.reset();
  return true;
}

const std::string& Cursor::Value(size_t column) const {
  if (mode_ != Mode::Browse && pending_[column]) return *pending_[column];
  if (mode_ == Mode::Add || AtEnd()) return kEmpty;
  return rows_[pos_].values[column];
}

bool Cursor::Assign(size_t column, std::string value) {
  if (mode_ == Mode::Browse) return Fail("a field is written only after Edit or AddNew");
  pending_[column] = std::move(value);
  return true;
}

bool Cursor::NextFreeKey(int64_t* key) {
  // Keys count on from the last one handed out, so a key just deleted does not come back at
  // once to a program whose lists still name it; only after 32767 do they start again at 1.
  Statement* last = db_->Prepare("SELECT value FROM settings WHERE name = 'LastEventKey'");
  if (!last) return Fail(db_->LastError());
  int64_t from = 1;
  if (last->Step() == SQLITE_ROW) {
    const std::string text = last->Bytes(0);
    int64_t previous = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), previous).ec == std::errc())
      from = previous + 1;
  }
  last->Reset();
  if (from < 1 || from > shape_.maxKey) from = 1;
  const std::string sql =
      std::string("SELECT MIN(k) FROM (SELECT ?1 AS k WHERE NOT EXISTS (SELECT 1 FROM ") +
      shape_.table + " WHERE " + shape_.key + " = ?1) UNION ALL SELECT e." + shape_.key +
      " + 1 FROM " + shape_.table + " e WHERE e." + shape_.key + " >= ?1 AND e." + shape_.key +
      " < ?2 AND NOT EXISTS (SELECT 1 FROM " + shape_.table + " f WHERE f." + shape_.key +
      " = e." + shape_.key + " + 1))";
  Statement* free = db_->Prepare(sql.c_str());
  if (!free) return Fail(db_->LastError());
  for (int64_t start : {from, int64_t{1}}) {
    free->BindInt(1, start);
    free->BindInt(2, shape_.maxKey);
    const int rc = free->Step();
    const bool found = rc == SQLITE_ROW && !free->IsNull(0);
    const int64_t k = found ? free->Int(0) : 0;
    free->Reset();
    if (rc != SQLITE_ROW) return Fail(db_->LastError());
    if (found) {
      *key = k;
      Statement* keep = db_->Prepare(
          "INSERT INTO settings(name, value) VALUES('LastEventKey', ?1) "
          "ON CONFLICT(name) DO UPDATE SET value = excluded.value");
      if (!keep) return Fail(db_->LastError());
      keep->BindText(1, std::to_string(k));
      const bool kept = keep->Step() == SQLITE_DONE;
      keep->Reset();
      return kept || Fail(db_->LastError());
    }
    if (start == 1) break;
  }
  return Fail("no event key is free: the event table already holds " +
              std::to_string(shape_.maxKey) + " events");
}

bool Cursor::Update() {
  if (mode_ == Mode::Browse) return Fail("Update without Edit or AddNew");
  std::vector<size_t> assigned;
  for (size_t c = 0; c < pending_.size(); ++c)
    if (pending_[c] && static_cast<int>(c) != shape_.keyColumn) assigned.push_back(c);
  if (mode_ == Mode::Edit && shape_.keyColumn >= 0 && pending_[shape_.keyColumn] &&
      *pending_[shape_.keyColumn] != rows_[pos_].values[shape_.keyColumn])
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
    sql = std::string("INSERT INTO ") + shape_.table +
          (names.empty() ? " DEFAULT VALUES" : "(" + names + ") VALUES(" + marks + ")");
  } else {
    key = rows_[pos_].key;
    sql = std::string("UPDATE ") + shape_.table + " SET ";
    int n = 0;
    for (size_t c : assigned) {
      if (n) sql += ", ";
      sql += std::string(shape_.columns[c]) + " = ?" + std::to_string(++n);
    }
    sql += std::string(" WHERE ") + shape_.key + " = ?" + std::to_string(n + 1);
  }
  Statement* s = db_->Prepare(sql.c_str());
  if (!s) return Fail(db_->LastError());
  int n = 0;
  if (mode_ == Mode::Add && shape_.keyColumn >= 0) s->BindInt(++n, key);
  for (size_t c : assigned) {
    // The sealed password is bytes, not text.
    if (std::string_view(shape_.columns[c]) == "Password") s->BindBlob(++n, *pending_[c]);
    else s->BindText(++n, *pending_[c]);
  }
  if (mode_ == Mode::Edit) s->BindInt(++n, key);
  const int rc = s->Step();
  s->Reset();
  if (rc != SQLITE_DONE) return Fail(db_->LastError());
  if (mode_ == Mode::Edit && sqlite3_changes(db_->handle()) == 0)
    return Fail("the row was removed by another program");
  if (mode_ == Mode::Add && shape_.keyColumn < 0) key = sqlite3_last_insert_rowid(db_->handle());
  if (!tx.Commit()) return Fail(db_->LastError());

  if (mode_ == Mode::Edit) {
    for (size_t c : assigned) rows_[pos_].values[c] = std::move(*pending_[c]);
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
  const std::string sql =
      std::string("DELETE FROM ") + shape_.table + " WHERE " + shape_.key + " = ?1";
  Statement* s = db_->Prepare(sql.c_str());
  if (!s) return Fail(db_->LastError());
  s->BindInt(1, rows_[pos_].key);
  const int rc = s->Step();
  s->Reset();
  if (rc != SQLITE_DONE) return Fail(db_->LastError());
  // A row another program removed first is gone all the same.
  rows_.erase(rows_.begin() + static_cast<ptrdiff_t>(pos_));
  return true;
}

}  // namespace ktw::scheduler
