// LogTable over the shared cursor.
#include "scheduler/store/log_table.h"

#include "cursor.h"
#include "scheduler/store/criteria.h"

namespace ktw::scheduler {
namespace {

static_assert(std::size(kLogColumns) == kLogFieldCount);
// Log rows are told apart by a hidden row id; they have no key field of their own.
const TableShape kLogShape{"runlog", "id", kLogColumns, -1, 0};

}  // namespace

std::string_view LogFieldName(LogField field) { return kLogColumns[static_cast<size_t>(field)]; }

LogTable::LogTable() : cursor_(std::make_unique<Cursor>(kLogShape)) {}
LogTable::~LogTable() = default;

bool LogTable::OpenTable() const { return cursor_->usable(); }

bool LogTable::Find(std::string_view criteria) {
  if (!cursor_->usable()) return false;
  const auto parsed = ParseLogCriteria(criteria);
  if (!parsed) {
    cursor_->set_error(
        "Find takes only endingtime, endingdate and report with quoted values for the log");
    return false;
  }
  std::string where;
  std::vector<std::string> values;
  for (const auto& c : *parsed) {
    if (!where.empty()) where += " AND ";
    // The column name is one of the parser's own constants, never the caller's text.
    where += c.column + " = ?" + std::to_string(values.size() + 1);
    values.push_back(c.value);
  }
  cursor_->set_error({});
  return cursor_->Load(where, values, true);
}

void LogTable::MoveNext() { cursor_->MoveNext(); }
int LogTable::AtEnd() const { return cursor_->AtEnd() ? 1 : 0; }
bool LogTable::Edit() { return cursor_->Edit(); }
bool LogTable::AddNew() { return cursor_->AddNew(); }
bool LogTable::Update() { return cursor_->Update(); }
bool LogTable::Delete() { return cursor_->Delete(); }
const std::string& LogTable::LastError() const { return cursor_->error(); }

std::string_view LogTable::Text(LogField field) const {
  return cursor_->Value(static_cast<size_t>(field));
}

bool LogTable::SetText(LogField field, std::string_view value) {
  return cursor_->Assign(static_cast<size_t>(field), std::string(value));
}

}  // namespace ktw::scheduler
