// The cursor both tables share: a snapshot of rows, an edit buffer that remembers which
// fields were assigned, and the writes that turn it into one short transaction.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database.h"

namespace ktw::scheduler {

struct TableShape {
  const char* table;
  const char* key;                       // the row's identity column
  std::span<const char* const> columns;  // the fields callers see, in stored order
  int keyColumn;                         // index of key in columns, -1 when not a field
  // New rows of a table with a key field take a fresh key in 1..maxKey, never the caller's.
  int64_t maxKey;
};

class Cursor {
 public:
  explicit Cursor(const TableShape& shape);

  bool usable() const { return db_ != nullptr; }
  const std::string& error() const { return error_; }
  void set_error(std::string e) { error_ = std::move(e); }
  Database* db() { return db_.get(); }

  // Replaces the snapshot with the rows matching `where` (SQL over fixed column names with
  // ?1, ?2 ... bound to `values`). With keepIfNone, no match leaves the cursor as it was.
  // False when nothing matched or the query failed (error() then says why).
  bool Load(const std::string& where, const std::vector<std::string>& values, bool keepIfNone);

  bool AtEnd() const { return pos_ >= keys_.size(); }
  void MoveNext();
  [[nodiscard]] bool Edit();
  [[nodiscard]] bool AddNew();
  [[nodiscard]] bool Update();
  [[nodiscard]] bool Delete();

  // The field as the edit buffer or the current row holds it, valid until the cursor moves,
  // updates or a field is assigned; "" past the end.
  std::string_view Value(size_t column) const;
  [[nodiscard]] bool Assign(size_t column, std::string value);
  int64_t last_added_key() const { return lastAdded_; }

 private:
  enum class Mode { Browse, Edit, Add };
  bool ReadHighWater(int64_t* highWater);
  bool NextFreeKey(int64_t* key);
  bool Fail(std::string why) {
    error_ = std::move(why);
    return false;
  }

  const TableShape& shape_;
  std::unique_ptr<Database> db_;
  std::string error_;
  // The snapshot: row r's key is keys_[r]; its field c is the span cells_[r * columns + c]
  // of arena_, where every field of every row lies end to end, so a large snapshot costs one
  // growing buffer rather than a string per field. A field rewritten by Update is appended.
  struct Span {
    uint32_t offset = 0, size = 0;
  };
  std::vector<int64_t> keys_;
  std::vector<Span> cells_;
  std::string arena_;
  std::string_view Cell(size_t row, size_t column) const {
    const Span& s = cells_[row * shape_.columns.size() + column];
    return std::string_view(arena_).substr(s.offset, s.size);
  }
  void SetCell(size_t row, size_t column, std::string_view value);
  size_t pos_ = 0;
  Mode mode_ = Mode::Browse;
  std::vector<std::optional<std::string>> pending_;
  int64_t lastAdded_ = 0;
  Statement* select_ = nullptr;  // owned by db_; the statement of selectWhere_
  std::string selectWhere_;
};

}  // namespace ktw::scheduler
