/*
 * Stores and looks up the job control variables of one report handle and converts their values
 * between text, flags and numbers. Setters end in SetJobOverride or SetJobControlValue, which
 * apply the width rule; the typed getters go through GetJobValue, which picks the effective text.
 * The walks over changed and user variables share one cursor, so starting one loses the place of
 * the other. FreeReportLists empties the record and ends any walk.
 */
#include "runtime/core/report_handle.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/text.h"
#include "runtime/core/key_table.h"
#include "runtime/core/strings.h"

using namespace ktw::rt;

// Empty means "not set", so setting an empty override brings the control value or the default
// back. The pointer refers to the entry's own string and goes stale when that string changes.
const char* JobControlVariable::Effective() const {
  if (!overrideValue.empty()) return overrideValue.c_str();
  if (!controlValue.empty()) return controlValue.c_str();
  return defaultBlock.c_str();
}

// The cursor starts at the end, so a NextChangedVariable call before any FirstChangedVariable
// returns false.
CReportHandle::CReportHandle() : cursor_(record_.end()), document_(CreateDocumentSet(this)) {
  errorInfo.document = document_.get();
}

CReportHandle::~CReportHandle() {
  // A report still open (an exception ended its opening) holds a library or file of the
  // document set: it is closed while the document is there, since the set frees its libraries.
  if (report) {
    report->Close();
    report.reset();
  }
  // This runs in the destructor body because document_ is still alive here; the members are
  // destroyed after it.
  if (document_) DataSources().ReleaseDocument(document_.get());
}

// The returned pointer survives later additions, since list entries do not move, but not
// FreeReportLists. With duplicate names the earliest entry wins.
JobControlVariable* CReportHandle::FindJobVariable(std::string_view name) {
  for (JobControlVariable& v : record_)
    if (ktw::platform::EqualsNoCaseAscii(v.name, name)) return &v;
  return nullptr;
}

const JobControlVariable* CReportHandle::FindJobVariable(std::string_view name) const {
  for (const JobControlVariable& v : record_)
    if (ktw::platform::EqualsNoCaseAscii(v.name, name)) return &v;
  return nullptr;
}

// Duplicate names are not checked: a second entry of the same name is stored, but FindJobVariable
// does not reach it.
bool CReportHandle::AddJobVariable(std::string_view name, uint32_t width, bool userParameter,
                                   const char* def, bool enforced, uint32_t defaultLength) {
  if (name.empty() || name.size() > kMaxVariableName || !def) return false;
  try {
    JobControlVariable v;
    v.width = width;
    v.userParameter = userParameter;
    v.enforced = enforced;
    v.name.assign(name);
    // A width of 50 gives 51 zero bytes, so even a text default of full width ends in a NUL.
    v.defaultBlock.assign(size_t{width} + 1, '\0');
    // A text default keeps its terminator inside the block; binary defaults fill it.
    size_t n = defaultLength == 0 ? strnlen(def, width)
                                  : std::min<size_t>(defaultLength, size_t{width} + 1);
    std::memcpy(v.defaultBlock.data(), def, n);
    record_.push_back(std::move(v));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

Result<void> CReportHandle::SetJobOverride(const char* name, const char* value) {
  if (!name || !*name) return Fail(ErrorLetter::kArgument, IDS_MISSING_OR_INVALID_NAME);
  if (!value) return Fail(ErrorLetter::kArgument, IDS_MISSING_RESULT_BUFFER);
  JobControlVariable* v = FindJobVariable(name);
  if (!v) return Fail(ErrorLetter::kFailed, IDS_UNDEFINED_JOB_VARIABLE, {name});
  // Looking one character past the width is enough to detect an overlong value. For width 5,
  // "1234567" gives 6: an enforced entry refuses it, any other stores "12345".
  size_t len = strnlen(value, size_t{v->width} + 1);
  if (v->enforced && len > v->width)
    return Fail(ErrorLetter::kArgument, IDS_INVALID_VALUE_WIDTH, {name});
  try {
    // The copy is made before the swap, so running out of memory leaves the previous override
    // untouched.
    std::string copy(value, std::min<size_t>(len, v->width));
    v->overrideValue.swap(copy);
  } catch (const std::bad_alloc&) {
    return Fail(ErrorLetter::kFailed, IDS_NO_MEMORY_FOR_VALUE, {name});
  }
  return Success();
}

// Follows the same width rule as SetJobOverride, but reports failure by false alone. An override
// that is already set still hides the new value from GetJobValue.
bool CReportHandle::SetJobControlValue(const char* name, const char* value) {
  if (!name || !value) return false;
  JobControlVariable* v = FindJobVariable(name);
  if (!v) return false;
  size_t len = strnlen(value, size_t{v->width} + 1);
  if (v->enforced && len > v->width) return false;
  try {
    std::string copy(value, std::min<size_t>(len, v->width));
    v->controlValue.swap(copy);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

Result<const char*> CReportHandle::GetJobValue(const char* name) {
  if (!name) return Fail(ErrorLetter::kArgument, IDS_MISSING_NAME);
  JobControlVariable* v = FindJobVariable(name);
  if (!v) return Fail(ErrorLetter::kNoValue, IDS_NO_VALUE_FOR, {name});
  // Only an RI_OUTFILE without override and control value takes this path; a value set by either
  // wins. The nested call asks for RI_PRINTER, so it cannot recurse further.
  if (ktw::platform::EqualsNoCaseAscii(v->name, "RI_OUTFILE") && v->overrideValue.empty() &&
      v->controlValue.empty()) {
    // A named export destination (more than a one-letter code) writes to the export file.
    Result<const char*> dest = GetJobValue("RI_PRINTER");
    if (!dest) return dest;
    // A destination of "D" has length 1 and leads to RI_OUTFILE's own default, while any text of
    // two or more characters selects the export file.
    if (std::strlen(dest.value()) >= 2) {
      const JobControlVariable* exportFile = FindJobVariable("DUMMY_EXPORT_OUTFILE");
      if (!exportFile)
        return Fail(ErrorLetter::kNoValue, IDS_NO_VALUE_FOR, {"DUMMY_EXPORT_OUTFILE"});
      // Just the default block of the export entry is read here; an override or control value on
      // that entry has no effect on RI_OUTFILE.
      return exportFile->DefaultText();
    }
    return v->DefaultText();
  }
  return v->Effective();
}

Result<void> CReportHandle::GetJobText(const char* name, char* buffer, int32_t size) {
  if (!name || !*name) return Fail(ErrorLetter::kArgument, IDS_MISSING_OR_INVALID_NAME);
  if (!buffer) return Fail(ErrorLetter::kArgument, IDS_MISSING_RESULT_BUFFER);
  if (size < 1) return Fail(ErrorLetter::kArgument, IDS_MISSING_RESULT_SIZE);
  Result<const char*> value = GetJobValue(name);
  if (!value) return value.failure();
  ktw::platform::CopyToBufferPadded(value.value(), buffer, static_cast<size_t>(size));
  return Success();
}

// SetJobOverride checks the name and the value.
Result<void> CReportHandle::SetJobText(const char* name, const char* value) {
  return SetJobOverride(name, value);
}

// A NUL letter makes an empty text, which clears the override.
Result<void> CReportHandle::SetJobLetter(const char* name, char letter) {
  const char text[2] = {letter, '\0'};
  return SetJobText(name, text);
}

// Only an exact "T" or "F" counts. A lowercase "t", an empty value or other text fails as having
// no value and leaves *flagOut unchanged.
Result<void> CReportHandle::GetJobBool(const char* name, uint32_t* flagOut) {
  if (!name || !*name) return Fail(ErrorLetter::kArgument, IDS_MISSING_OR_INVALID_NAME);
  if (!flagOut) return Fail(ErrorLetter::kArgument, IDS_MISSING_RESULT_BUFFER);
  Result<const char*> value = GetJobValue(name);
  if (!value) return value.failure();
  if (std::strcmp(value.value(), "T") == 0) {
    *flagOut = 1;
    return Success();
  }
  if (std::strcmp(value.value(), "F") == 0) {
    *flagOut = 0;
    return Success();
  }
  return Fail(ErrorLetter::kNoValue, IDS_NO_VALUE_FOR, {name});
}

Result<void> CReportHandle::SetJobBool(const char* name, int32_t flag) {
  return SetJobText(name, flag ? "T" : "F");
}

namespace {
// Decimal conversion as atol does it: leading blanks, an optional sign, digits up to the first
// non-digit; empty gives 0. Out-of-range values stop at the 32-bit limits.
int32_t ParseDecimal(const char* s) {
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = (*s++ == '-');
  int64_t n = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    n = n * 10 + (*s - '0');
    // Stopping at 2147483648, one above INT32_MAX, lets "-2147483648" come out exactly, while the
    // positive text is cut to 2147483647 below. It also keeps the 64-bit product from overflowing
    // on long digit strings.
    if (n > int64_t{INT32_MAX} + 1) n = int64_t{INT32_MAX} + 1;
  }
  if (negative) return static_cast<int32_t>(-n);
  return static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
}
}  // namespace

// Text without leading digits gives 0, not a failure. A negative number is returned as its
// unsigned 32-bit pattern: "-1" becomes 4294967295.
Result<void> CReportHandle::GetJobInt(const char* name, uint32_t* numberOut) {
  if (!name || !*name) return Fail(ErrorLetter::kArgument, IDS_MISSING_OR_INVALID_NAME);
  if (!numberOut) return Fail(ErrorLetter::kArgument, IDS_MISSING_RESULT_BUFFER);
  Result<const char*> value = GetJobValue(name);
  if (!value) return value.failure();
  *numberOut = static_cast<uint32_t>(ParseDecimal(value.value()));
  return Success();
}

Result<void> CReportHandle::GetJobLong(const char* name, uint32_t* numberOut) {
  return GetJobInt(name, numberOut);
}

Result<void> CReportHandle::SetJobInt(const char* name, int32_t number) {
  // The longest text, "-2147483648", needs 12 bytes with its NUL. The digits still pass the width
  // check, so 123456 fails on an enforced entry of width 5.
  char text[16];
  std::snprintf(text, sizeof text, "%d", number);
  return SetJobText(name, text);
}

Result<void> CReportHandle::SetJobLong(const char* name, int32_t number) {
  return SetJobInt(name, number);
}

bool CReportHandle::NextChanged(std::string& nameOut, std::string& valueOut) {
  for (; cursor_ != record_.end(); ++cursor_) {
    const JobControlVariable& v = *cursor_;
    if (v.overrideValue.empty() && v.controlValue.empty()) continue;
    nameOut = v.name;
    valueOut = v.overrideValue.empty() ? v.controlValue : v.overrideValue;
    // Stepping on before returning makes the next call resume after this entry instead of giving
    // it again.
    ++cursor_;
    return true;
  }
  return false;
}

bool CReportHandle::FirstChangedVariable(std::string& nameOut, std::string& valueOut) {
  cursor_ = record_.begin();
  return NextChanged(nameOut, valueOut);
}

bool CReportHandle::NextChangedVariable(std::string& nameOut, std::string& valueOut) {
  return NextChanged(nameOut, valueOut);
}

// A call with first false continues from wherever the shared cursor stands, even if another walk
// moved it.
bool CReportHandle::NextUserVariable(bool first, bool userParametersOnly, std::string& nameOut,
                                     std::string& valueOut) {
  if (first) cursor_ = record_.begin();
  for (; cursor_ != record_.end(); ++cursor_) {
    const JobControlVariable& v = *cursor_;
    const std::string& value = v.overrideValue.empty() ? v.controlValue : v.overrideValue;
    if (userParametersOnly) {
      if (!v.userParameter) continue;
    } else {
      if (value.empty()) continue;
      // The block has at least one byte, so index 0 exists. A default "F" hides the value "f", but
      // an empty default starts with a NUL and a binary key may start below 32, so their set
      // values are reported without comparison.
      unsigned char lead = static_cast<unsigned char>(v.defaultBlock[0]);
      if (lead >= 32 && ktw::platform::EqualsNoCaseAscii(value, v.DefaultText())) continue;
    }
    nameOut = v.name;
    valueOut = value;
    ++cursor_;
    return true;
  }
  return false;
}

void CReportHandle::FreeReportLists() {
  record_.clear();
  // Clearing the list invalidates an iterator to an entry, so the cursor is set back to the end,
  // where a further Next call returns false.
  cursor_ = record_.end();
  fields.clear();
  fieldCursor = 0;
  hasFieldCursor = false;
  aliases.clear();
  userName.reset();
  password.reset();
  replaceText.reset();
  replaceCursor = 0;
}

// EndReportSlot calls this before deleting the object and passes the 1 on as its result. The
// document set stays until the destructor runs.
int CReportHandle::EndReportBody() {
  FreeReportLists();
  return 1;
}
