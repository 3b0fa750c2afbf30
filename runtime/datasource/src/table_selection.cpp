// Table handles' work: connecting the named (or chosen) data source, reading the field list
// of one table, and walking it.
#include "runtime/datasource/table_selection.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/codepage.h"
#include "platform/text.h"

namespace ktw::rt {

namespace {

using ktw::platform::CopyUtf8ToBuffer;
using ktw::platform::Utf8Head;

// The field name width of a table's field list, in characters.
constexpr size_t kFieldNameChars = 129;

void Wipe(std::string& s) {
  std::fill(s.begin(), s.end(), '\0');
  s.clear();
}

}  // namespace

TableSelection::TableSelection(KvDataSourceState& ds, ErrorRecorder record)
    : ds_(ds), record_(std::move(record)) {}

TableSelection::TableSelection(KvDataSourceState* ds, ErrorRecorder record)
    : own_(ds ? nullptr : std::make_unique<KvDataSourceState>()),
      ds_(ds ? *ds : *own_),
      record_(std::move(record)) {
  if (own_) own_->routeError = [this](const std::string& m) { record_(ErrorLetter::kFailed, m); };
}

TableSelection::~TableSelection() {
  FreeTableLists();
  // The layer of its own goes with the selection: its connections are closed with it.
  if (own_) own_->DropDataSource();
}

int TableSelection::FreeTableLists() {
  fields_.clear();
  walk_ = SIZE_MAX;
  Wipe(user_);
  Wipe(password_);
  return 1;
}

Result<void> TableSelection::SelectTable(char* tableBuf, int32_t tableSize, char* fullNameBuf,
                                         int32_t fullNameSize, const char* userName,
                                         const char* password, char* dsBuf, int32_t dsSize) {
  if (!tableBuf || !dsBuf) return Failure{ErrorLetter::kArgument, "Missing result-buffer argument"};
  if (tableSize <= 0) return Failure{ErrorLetter::kArgument, "Invalid result-buffer size"};
  FreeTableLists();
  if (userName && *userName) {
    ds_.SetLoginUser(userName);
    user_ = userName;
  }
  if (password && *password) {
    ds_.SetLoginPassword(password);
    password_ = password;
  }
  // The name is what the buffer holds within its size: a buffer without room names none.
  std::string ds(dsBuf, strnlen(dsBuf, dsSize > 0 ? static_cast<size_t>(dsSize) : 0));
  if (!ds.empty()) {
    if (ds_.DBIconnect(ds.c_str(), true, true) != 1)
      return Failure{ErrorLetter::kArgument, "Cannot connect to data source '" + ds + "'"};
    DataSourceConnection* active = ds_.DBIactiveConnection();
    if (!active || active->name != ds.substr(0, 32)) {
      std::string previous = active ? active->name : "";
      ds_.DBIsetActive(ds.substr(0, 32).c_str());
      if (!previous.empty()) ds_.DBIdisconnect(previous.c_str());
    }
  } else if (!ds_.DBIactiveConnection()) {
    if (!chooseDataSource) return Failure{ErrorLetter::kCancelled, "User canceled"};
    if (Result<void> chosen = chooseDataSource(dsBuf, dsSize); !chosen) return chosen;
  }
  if (!tableBuf[0]) {
    if (!chooseTable) return Failure{ErrorLetter::kCancelled, "User canceled"};
    if (Result<void> chosen = chooseTable(tableBuf, tableSize, dsBuf, dsSize); !chosen)
      return chosen;
  }
  // A caller's fixed-length field pads the name with blanks, which quoting would make part of
  // the identifier.
  std::string_view given(tableBuf, strnlen(tableBuf, static_cast<size_t>(tableSize)));
  std::string table(ktw::platform::Trim(given, ktw::platform::kSpaces));
  if (Result<void> built = BuildFieldList(table); !built) return built;
  // The name is normalised from what was read at tableSize, and written back cut to that
  // size: a name that filled the caller's buffer has no NUL of its own to stop at.
  std::string normal(table.size() + 1, '\0');
  ds_.DBInormaliseName(table.c_str(), normal.data());
  normal.resize(strlen(normal.c_str()));
  if (fullNameBuf && fullNameSize >= tableSize)
    CopyUtf8ToBuffer(table, fullNameBuf, ktw::platform::BufferRoom(fullNameSize));
  CopyUtf8ToBuffer(normal, tableBuf, ktw::platform::BufferRoom(tableSize));
  return Success();
}

Result<void> TableSelection::BuildFieldList(const std::string& tableName) {
  std::string name = tableName;
  std::string q = ds_.DBIquoteChar();
  char qc = q.empty() ? '\0' : q[0];
  if (!ds_.ProfileUseFileExt()) {
    // The extension is the part after the last "." of the last path part only.
    size_t dot = name.rfind('.');
    size_t sep = name.find_last_of("\\/");
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) {
      if (qc && name.back() == qc) {
        name[dot] = qc;
        name.resize(dot + 1);
      } else {
        name.resize(dot);
      }
    }
  }
  if (ds_.IsBtrievePlatform() && qc && name.size() > 1 && name.back() == qc) {
    size_t first = name.find(qc);
    if (first != std::string::npos && first > 0 && first < name.size() - 1) {
      name.erase(first, 1);
      name.insert(name.begin(), qc);
    }
  }
  auto quoted = ds_.QuoteIdentifier(name);
  if (!quoted) return Failure{ErrorLetter::kFailed, "DB access: invalid table name '" + name + "'"};
  std::string sql = "select * from " + *quoted;
  if (ds_.ProfileAddWhereFalse()) sql += " where 0 = 1";
  std::string err;
  if (ds_.DBIexecSQL(sql.c_str(), &err) != 0) return Failure{ErrorLetter::kFailed, err};
  std::vector<TableField> list;
  int n = ds_.DBInumCols();
  for (int col = 1; col <= n; ++col) {
    int k = ds_.DBIcolType(col);
    if (k == -1) continue;
    if (k == kColTypeError) {
      // The layer has filed the error: the list is not read on.
      ds_.DBIendSQL();
      fields_ = std::move(list);
      return Failure::AlreadyFiled();
    }
    TableField f;
    char colName[QE_NAME_MAX + 1] = {};
    ds_.DBIcolName(col, colName);
    f.name = std::string(Utf8Head(colName, kFieldNameChars));
    int32_t width = ds_.DBIcolWidth(col);
    uint32_t w = width > 0 ? static_cast<uint32_t>(width) : 0;
    switch (k) {
      case 3:
      case 10:
        f.type = 'N';
        f.width = static_cast<uint32_t>(std::max(ds_.DBIcolPrecision(col), 0));
        f.decimals = static_cast<uint32_t>(std::max(ds_.DBIcolScale(col), 0));
        break;
      case 4:
      case 5:
      case 6:
      case 7:
        f.type = 'N';
        f.width = w;
        break;
      case 8:
        if (ds_.DBIcolIsDate(col)) {
          f.type = 'D';
          f.width = 8;
        } else if (ds_.DBIcolIsTime(col)) {
          f.type = 'T';
          f.width = 8;
        } else {
          f.type = 'd';
          f.width = w;
        }
        break;
      case 9:
        f.type = 'L';
        f.width = 1;
        break;
      default:
        // The library's width counts the terminator; a width of 0 stays 0.
        f.type = 'C';
        f.width = w > 0 ? w - 1 : 0;
        break;
    }
    try {
      list.push_back(std::move(f));
    } catch (const std::bad_alloc&) {
      ds_.DBIendSQL();
      fields_ = std::move(list);
      return Failure{ErrorLetter::kFailed, "Insufficient memory for field list"};
    }
  }
  ds_.DBIendSQL();
  fields_ = std::move(list);
  walk_ = SIZE_MAX;
  return Success();
}

Result<void> TableSelection::GetFieldInfo(bool first, char* nameBuf, int32_t nameSize,
                                          char* typeOut, uint32_t* widthOut,
                                          uint32_t* decimalsOut) {
  if (!nameBuf) return Failure{ErrorLetter::kArgument, "Missing result-buffer argument"};
  if (nameSize < 1) return Failure{ErrorLetter::kArgument, "Invalid result-buffer size"};
  if (first) walk_ = 0;
  if (walk_ >= fields_.size()) return Failure{ErrorLetter::kEndOfList, "No more fields"};
  const TableField& f = fields_[walk_++];
  CopyUtf8ToBuffer(f.name, nameBuf, ktw::platform::BufferRoom(nameSize));
  if (typeOut) *typeOut = f.type;
  if (widthOut) *widthOut = f.width;
  if (decimalsOut) *decimalsOut = f.decimals;
  return Success();
}

}  // namespace ktw::rt
