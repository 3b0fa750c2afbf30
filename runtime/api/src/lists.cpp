// The enumeration exports over a report's lists (fields, sort and group levels, joins,
// replaceable strings, user parameters) and the setters of list entries.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "doclib/KvRecords.h"
#include "job_variables.h"
#include "platform/text.h"
#include "runtime/api/c_convention.h"
#include "runtime/api/exports.h"
#include "runtime/core/handle_tables.h"
#include "runtime/core/key_table.h"
#include "runtime/core/strings.h"

namespace ktw::rt {

// ---- helpers

FieldFilter FieldFilterOfKind(int32_t kind) {
  // Kinds other than 1 and 2, negative ones included, select the unfiltered walk and are not
  // reported as errors.
  if (kind == 1) return FieldFilter::Sortable;
  if (kind == 2) return FieldFilter::Groupable;
  return FieldFilter::All;
}

// The first test is a refusal with an exception: kind 0x02 alone fails, kind 0x12 passes because
// 0x10 lifts the refusal, and kind 0x12 with extra attribute 0x0002 fails again. That extra bit
// has no effect on a field which does not enter the first test. The later tests refuse regardless
// of 0x10.
bool FitForSorting(const FieldEntry& f) {
  if ((f.kind & 0x02) || (f.attributes & 0x40)) {
    if (!(f.kind & 0x10) || (f.extraAttributes & 0x0002)) return false;
  }
  if (f.attributes & 0x2C03) return false;
  if (f.kind & 0x40) return false;
  if (f.extraAttributes & 0x0100) return false;
  return true;
}

// Close to FitForSorting but looser: attribute 0x0400 is in the mask 0x2C03 and not in 0x2803, and
// neither kind 0x40 nor extra attribute 0x0002 is tested. A field can thus be fit for grouping and
// not for sorting, so keep the masks separate.
bool FitForGrouping(const FieldEntry& f) {
  if (((f.kind & 0x02) || (f.attributes & 0x40)) && !(f.kind & 0x10)) return false;
  if (f.attributes & 0x2803) return false;
  if (f.extraAttributes & 0x0100) return false;
  return true;
}

bool FieldPasses(const FieldEntry& field, FieldFilter filter) {
  switch (filter) {
    case FieldFilter::Sortable:
      return FitForSorting(field);
    case FieldFilter::Groupable:
      return FitForGrouping(field);
    case FieldFilter::All:
      break;
  }
  return true;
}

std::string QualifiedFieldName(const CReportHandle& handle, const FieldEntry& field) {
  // A negative number is a reference the report never resolved: it names no alias.
  if (field.aliasNumber >= 0) {
    uint32_t number = static_cast<uint32_t>(field.aliasNumber);
    // The mapping comes before the search, so an alias entry numbered 254 or 255 would not be
    // matched.
    if (number == 254 || number == 255) number = 0;
    for (const AliasEntry& alias : handle.aliases)
      if (alias.number == number) {
        // An alias without a name ends the search, and the field name is returned alone instead of
        // with a leading dot.
        if (alias.name.empty()) break;
        return alias.name + "." + field.name;
      }
  }
  return field.name;
}

// The pointer goes into the handle's own field list, so it holds only as long as that list is not
// changed.
const FieldEntry* FindFieldById(const CReportHandle& handle, uint32_t fieldId) {
  for (const FieldEntry& f : handle.fields)
    if (f.fieldId == fieldId) return &f;
  return nullptr;
}

std::optional<SortGroupLevel> DecodeSortGroupLevel(std::string_view bytes, bool libraryMode) {
  // The last argument is the inverse of libraryMode: it selects the wider field id of a report
  // compound file.
  std::optional<KvSortLevel> level =
      DecodeSortLevel({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, !libraryMode);
  if (!level) return std::nullopt;
  return SortGroupLevel{level->fieldId, level->ascending};
}

// Without an "=" the two output strings keep what they held before. Otherwise the first "="
// divides the value.
bool SplitJoinValue(std::string_view value, std::string& table, std::string& alias) {
  size_t eq = value.find('=');
  if (eq == std::string_view::npos) return false;
  std::string_view rest = value.substr(eq + 1);
  alias.assign(ktw::platform::Trim(value.substr(0, eq), ktw::platform::kSpaces));
  // The table ends at the first comma: "cust=customer,1,2" gives customer. In the form "cust =
  // customer" there is no comma, find returns npos, and the whole rest is taken before the blanks
  // are trimmed.
  table.assign(ktw::platform::Trim(rest.substr(0, rest.find(',')), ktw::platform::kSpaces));
  return true;
}

// The result must stay readable for SplitJoinValue, which getNextJoinInfo uses on it. For example,
// cust and customer give "cust = customer".
std::string JoinValue(std::string_view alias, std::string_view table) {
  std::string value(alias);
  value += " = ";
  value += table;
  return value;
}

std::optional<std::string_view> NextReplaceToken(std::string_view text, size_t& pos) {
  if (pos > text.size()) return std::nullopt;
  size_t open = text.find("<<", pos);
  if (open == std::string_view::npos) return std::nullopt;
  // The search for the end starts after the opening brackets. In "a <<x>> b" from position 0, open
  // is 2 and close is 5, pos becomes 7, and the five characters "<<x>>" are returned. A "<<" that
  // is never closed ends the walk, and pos stays where it was.
  size_t close = text.find(">>", open + 2);
  if (close == std::string_view::npos) return std::nullopt;
  pos = close + 2;
  return text.substr(open, pos - open);
}

std::string QuoteIfBlank(std::string_view value) {
  // The size test keeps a single quote character from counting as both ends of a wrapped value.
  const bool wrapped = value.size() >= 2 && value.front() == '"' && value.back() == '"';
  // Only the space character causes quoting; a tab does not.
  if (wrapped || value.find(' ') == std::string_view::npos) return std::string(value);
  std::string quoted = "\"";
  quoted += value;
  quoted += '"';
  return quoted;
}

std::string_view Unquoted(std::string_view value) {
  // One pair is removed, not more, and a value with a quote at one end stays as it is. The view
  // returned points into the caller's text, so that text must outlive it.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    return value.substr(1, value.size() - 2);
  return value;
}

std::string JoinLibraryPath(std::string_view dir, std::string_view name) {
  // Both separators count, so a name given the host's way is kept as well.
  if (name.empty() || dir.empty() || name.find_first_of("\\/") != std::string_view::npos)
    return std::string(name);
  std::string path(dir);
  if (path.back() != '\\' && path.back() != '/') path += '\\';
  path += name;
  return path;
}

namespace {

// The checks every enumerator makes of an output buffer.
bool CheckOutput(CReportHandle& h, const char* buf, int32_t size) {
  if (!buf) {
    h.errorInfo.SetError(ErrorLetter::kArgument, IDS_MISSING_RESULT_BUFFER);
    return false;
  }
  if (size < 1) {
    h.errorInfo.SetError(ErrorLetter::kArgument, IDS_INVALID_RESULT_SIZE);
    return false;
  }
  return true;
}

// Two result buffers: both are looked for before either size is checked.
bool CheckOutputPair(CReportHandle& h, const char* a, int32_t aSize, const char* b, int32_t bSize) {
  // The null pointer is passed on purpose, to have CheckOutput record the missing-buffer error.
  if (!a || !b) return CheckOutput(h, nullptr, 0);
  // The smaller size stands for both: with 80 and 0 the minimum is 0, and the pair is refused.
  return CheckOutput(h, a, std::min(aSize, bSize));
}

// The end of an enumeration: the buffer (of a checked size) emptied and "I" recorded.
int32_t EndOfList(CReportHandle& h, char* buf, uint32_t id) {
  // Writes one byte without a test, so callers must have passed CheckOutput first.
  buf[0] = '\0';
  h.errorInfo.SetError(ErrorLetter::kEndOfList, id);
  return 0;
}

// A whole item or nothing: a name cut short would name another field.
int32_t PutItem(CReportHandle& h, std::string_view item, char* buf, int32_t size) {
  // The added 1 is for the NUL: a name of 10 characters needs a buffer of 11.
  if (item.size() + 1 > static_cast<size_t>(size)) {
    buf[0] = '\0';
    h.errorInfo.SetError(ErrorLetter::kArgument, IDS_RESULT_TOO_SMALL);
    return 0;
  }
  ktw::platform::CopyToBufferPadded(item, buf, static_cast<size_t>(size));
  return 1;
}

// The counter of a numbered walk: getFirst starts at 1; each call takes the value and moves
// it on. 0 means getNext came before any getFirst.
uint32_t TakeNumber(uint32_t& counter, bool first) {
  if (first) counter = 1;
  const uint32_t n = counter;
  // After getFirst takes 1 the counter is 2, and the next call takes 2. The counter stops at its
  // maximum, because wrapping round to 0 would look like a walk that was never started.
  if (counter < UINT32_MAX) ++counter;
  return n;
}

// The plain and the filtered exports share this cursor. The filter belongs to the single call and
// is not remembered from getFirst.
int32_t FieldWalk(int32_t handle, bool first, char* buf, int32_t size, FieldFilter filter) {
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  ClearBlankBuffer(buf, size);
  if (!CheckOutput(*h, buf, size)) return 0;
  if (first) {
    h->fieldCursor = 0;
    h->hasFieldCursor = true;
  }
  // A getNext without an earlier getFirst falls through to the end of the list.
  if (h->hasFieldCursor) {
    while (h->fieldCursor < h->fields.size()) {
      // The cursor moves on before the field is tested, so refused fields are stepped over within
      // one call. A field whose name does not fit the buffer is passed too: the next call goes on
      // with the one after it.
      const FieldEntry& field = h->fields[h->fieldCursor++];
      if (FieldPasses(field, filter)) return PutItem(*h, QualifiedFieldName(*h, field), buf, size);
    }
  }
  return EndOfList(*h, buf, IDS_NO_MORE_FIELDS);
}

// Sort items are the direction sign and the field name; group items the name alone. A level
// that the caller or a control file set is a text and is given as it stands; the report's own
// levels are binary and name their field by id.
int32_t LevelWalk(int32_t handle, bool group, bool first, char* buf, int32_t size) {
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  ClearBlankBuffer(buf, size);
  if (!CheckOutput(*h, buf, size)) return 0;
  // Sort and group walks have separate counters, so a caller may interleave them.
  const uint32_t n = TakeNumber(group ? h->groupFieldCounter : h->sortFieldCounter, first);
  if (n == 0) return 0;
  const uint32_t endId = group ? IDS_NO_MORE_GROUP_FIELDS : IDS_NO_MORE_SORT_FIELDS;
  const std::string key = FormatText(group ? kGroupKeyFormat : kSortKeyFormat, {std::to_string(n)});
  Result<const char*> value = h->GetJobValue(key.c_str());
  if (!value) {
    // A number above kSortGroupCount is past the last possible level and is a normal end. Within
    // the range, a failed read is a real error and is reported as such.
    if (n > static_cast<uint32_t>(kSortGroupCount)) return EndOfList(*h, buf, endId);
    buf[0] = '\0';
    return Answer(h->errorInfo, value);
  }
  const JobControlVariable* v = h->FindJobVariable(key);
  // Either text source rules out decoding the default block. The text is given without an added
  // sign, even in a sort walk.
  if (!v->overrideValue.empty() || !v->controlValue.empty())
    return PutItem(*h, value.value(), buf, size);
  std::optional<SortGroupLevel> level = DecodeSortGroupLevel(v->defaultBlock, h->libraryMode != 0);
  // A block that is too short and an id that no field has both end the walk.
  const FieldEntry* field = level ? FindFieldById(*h, level->fieldId) : nullptr;
  if (!field) return EndOfList(*h, buf, endId);
  std::string item = QualifiedFieldName(*h, *field);
  // The sign goes in front of the alias as well: a descending level on city of alias cust gives
  // "-cust.city".
  if (!group) item.insert(item.begin(), level->ascending ? '+' : '-');
  return PutItem(*h, item, buf, size);
}

int32_t JoinWalk(int32_t handle, bool first, char* tableBuf, int32_t tableSize, char* aliasBuf,
                 int32_t aliasSize) {
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  ClearBlankBuffer(tableBuf, tableSize);
  ClearBlankBuffer(aliasBuf, aliasSize);
  if (!CheckOutputPair(*h, tableBuf, tableSize, aliasBuf, aliasSize)) return 0;
  // Taken after the buffer checks, so a call with unusable buffers does not use up a number.
  const uint32_t n = TakeNumber(h->relatedTableCounter, first);
  if (n == 0) return 0;
  const std::string key = FormatText(kAliasKeyFormat, {std::to_string(n)});
  Result<const char*> value = h->GetJobValue(key.c_str());
  std::string table, alias;
  // Alias numbers have no fixed end here: the first number whose key cannot be read ends the walk.
  if (!value) {
    // EndOfList empties just the one buffer it is given, so the other has to be emptied here.
    aliasBuf[0] = '\0';
    return EndOfList(*h, tableBuf, IDS_NO_MORE_RELATED_TABLES);
  }
  // The report's own value always carries the index and tag after its table; one without
  // them was cut to the key's width inside the table name, which would then name another table.
  const JobControlVariable* v = h->FindJobVariable(key);
  const bool reportValue = v->overrideValue.empty() && v->controlValue.empty();
  const std::string_view text(value.value());
  // The comma is looked for from the "=" on, so one inside the alias does not count. Values set by
  // the caller are exempt, because "alias = table" has no comma by design. A report value without
  // "=" also counts as cut.
  const bool cut = reportValue && text.find(',', text.find('=')) == std::string_view::npos;
  if (cut || !SplitJoinValue(text, table, alias)) {
    tableBuf[0] = aliasBuf[0] = '\0';
    h->errorInfo.SetError(ErrorLetter::kArgument, IDS_INVALID_JOIN_STRING);
    return 0;
  }
  ktw::platform::CopyToBufferPadded(table, tableBuf, static_cast<size_t>(tableSize));
  ktw::platform::CopyToBufferPadded(alias, aliasBuf, static_cast<size_t>(aliasSize));
  return 1;
}

int32_t ReplaceWalk(int32_t handle, bool first, char* buf, int32_t size) {
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  ClearBlankBuffer(buf, size);
  if (!CheckOutput(*h, buf, size)) return 0;
  // getFirst rewinds even when there is no replace text. replaceCursor is an offset into that
  // text, not a token number.
  if (first) h->replaceCursor = 0;
  if (!h->replaceText) return EndOfList(*h, buf, IDS_NO_MORE_REPLACE);
  // A copy of the cursor is moved, and it is stored only once a token was found. At the end of the
  // list the cursor stays, so a repeated getNext gives the same end.
  size_t pos = h->replaceCursor;
  std::optional<std::string_view> token = NextReplaceToken(*h->replaceText, pos);
  if (!token) return EndOfList(*h, buf, IDS_NO_MORE_REPLACE);
  h->replaceCursor = pos;
  ktw::platform::CopyToBufferPadded(*token, buf, static_cast<size_t>(size));
  if (buf[0] == '\0') {
    // A one-byte buffer has no room for any of the token.
    h->errorInfo.SetError(ErrorLetter::kArgument, IDS_RESULT_TOO_SMALL);
    return 0;
  }
  return 1;
}

int32_t UserParamWalk(int32_t handle, bool first, char* nameBuf, int32_t nameSize, char* valueBuf,
                      int32_t valueSize) {
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  ClearBlankBuffer(nameBuf, nameSize);
  ClearBlankBuffer(valueBuf, valueSize);
  if (!CheckOutputPair(*h, nameBuf, nameSize, valueBuf, valueSize)) return 0;
  std::string name, value;
  // NextUserVariable keeps the position of this walk itself; first tells it to start over.
  if (!h->NextUserVariable(first, true, name, value)) {
    valueBuf[0] = '\0';
    return EndOfList(*h, nameBuf, IDS_NO_MORE_USER_PARAMS);
  }
  ktw::platform::CopyToBufferPadded(name, nameBuf, static_cast<size_t>(nameSize));
  ktw::platform::CopyToBufferPadded(value, valueBuf, static_cast<size_t>(valueSize));
  return 1;
}

// Builds the key with the same format as LevelWalk, so a level set here is the one the walk
// returns under that number. A sort direction sign must be part of the field text, as none is
// added on either side.
int32_t SetLevel(int32_t handle, bool group, const char* field, int32_t number) {
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  // Levels count from 1. The number is checked before a key is built from it, so 0 or a number
  // above kSortGroupCount leaves the record unchanged.
  if (number < 1 || number > kSortGroupCount) {
    h->errorInfo.SetError(ErrorLetter::kArgument,
                          group ? IDS_INVALID_GROUP_NUMBER : IDS_INVALID_SORT_NUMBER);
    return 0;
  }
  const std::string key =
      FormatText(group ? kGroupKeyFormat : kSortKeyFormat, {std::to_string(number)});
  return Answer(h->errorInfo, h->SetJobText(key.c_str(), field));
}

}  // namespace

// ---- exports

int32_t Export_getFirstFieldName(int32_t handle, char* buf, int32_t size) {
  return FieldWalk(handle, true, buf, size, FieldFilter::All);
}
int32_t Export_getNextFieldName(int32_t handle, char* buf, int32_t size) {
  return FieldWalk(handle, false, buf, size, FieldFilter::All);
}
int32_t Export_getFirstFilteredFieldName(int32_t handle, char* buf, int32_t size, int32_t kind) {
  return FieldWalk(handle, true, buf, size, FieldFilterOfKind(kind));
}
// Pass the same kind as in the getFirst call to keep one filter through the walk.
int32_t Export_getNextFilteredFieldName(int32_t handle, char* buf, int32_t size, int32_t kind) {
  return FieldWalk(handle, false, buf, size, FieldFilterOfKind(kind));
}

int32_t Export_getFirstSortField(int32_t handle, char* buf, int32_t size) {
  return LevelWalk(handle, false, true, buf, size);
}
int32_t Export_getNextSortField(int32_t handle, char* buf, int32_t size) {
  return LevelWalk(handle, false, false, buf, size);
}
int32_t Export_getFirstGroupField(int32_t handle, char* buf, int32_t size) {
  return LevelWalk(handle, true, true, buf, size);
}
int32_t Export_getNextGroupField(int32_t handle, char* buf, int32_t size) {
  return LevelWalk(handle, true, false, buf, size);
}

int32_t Export_getFirstJoinInfo(int32_t handle, char* tableBuf, int32_t tableSize, char* aliasBuf,
                                int32_t aliasSize) {
  return JoinWalk(handle, true, tableBuf, tableSize, aliasBuf, aliasSize);
}
int32_t Export_getNextJoinInfo(int32_t handle, char* tableBuf, int32_t tableSize, char* aliasBuf,
                               int32_t aliasSize) {
  return JoinWalk(handle, false, tableBuf, tableSize, aliasBuf, aliasSize);
}

int32_t Export_getFirstReplace(int32_t handle, char* buf, int32_t size) {
  return ReplaceWalk(handle, true, buf, size);
}
int32_t Export_getNextReplace(int32_t handle, char* buf, int32_t size) {
  return ReplaceWalk(handle, false, buf, size);
}

int32_t Export_getFirstUserParam(int32_t handle, char* nameBuf, int32_t nameSize, char* valueBuf,
                                 int32_t valueSize) {
  return UserParamWalk(handle, true, nameBuf, nameSize, valueBuf, valueSize);
}
int32_t Export_getNextUserParam(int32_t handle, char* nameBuf, int32_t nameSize, char* valueBuf,
                                int32_t valueSize) {
  return UserParamWalk(handle, false, nameBuf, nameSize, valueBuf, valueSize);
}

// The field text is stored as given; it is not looked up among the report's fields.
int32_t Export_setSortField(int32_t handle, const char* field, int32_t number) {
  return SetLevel(handle, false, field, number);
}
int32_t Export_setGroupField(int32_t handle, const char* field, int32_t number) {
  return SetLevel(handle, true, field, number);
}

// Only an alias number the report defines can be set: the key must exist.
int32_t Export_setJoinInfo(int32_t handle, const char* table, const char* alias, int32_t number) {
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  if (!alias || !*alias) {
    h->errorInfo.SetError(ErrorLetter::kArgument, IDS_MISSING_ALIAS_NAME);
    return 0;
  }
  if (number < 1 || number > 99) {
    h->errorInfo.SetError(ErrorLetter::kArgument, IDS_INVALID_ALIAS_NUMBER);
    return 0;
  }
  // A missing table is not an error: the call succeeds and leaves the join as it is. The alias and
  // the number have been checked by then, so faults in them are still reported.
  if (!table || !*table) return 1;
  const std::string key = FormatText(kAliasKeyFormat, {std::to_string(number)});
  // Holds neither index nor tag. JoinWalk accepts that for a value that does not come from the
  // report itself.
  const std::string value = JoinValue(alias, table);
  return Answer(h->errorInfo, h->SetJobText(key.c_str(), value.c_str()));
}

}  // namespace ktw::rt
