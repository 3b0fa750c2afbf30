// The get and set exports of single job control variables, and the settings a report handle
// keeps outside its runtime record (user name, password, flags, language id).
#include <algorithm>
#include <cstdio>
#include <new>

#include "job_variables.h"
#include "runtime/api/c_convention.h"
#include "runtime/api/exports.h"
#include "runtime/core/handle_tables.h"
#include "runtime/core/runtime_app.h"
#include "runtime/core/strings.h"

namespace ktw::rt {

namespace {

// Finds the report handle, reads one variable of its job record and lets Answer turn the Result
// into the export's return value, with errors kept in the handle's errorInfo. The other helpers of
// this block follow the same path and differ in the typed accessor they call. A handle that is not
// found returns 0 before the caller's buffer is touched.
int32_t TextGetter(int32_t handle, const char* key, char* buf, int32_t size) {
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  ClearBlankBuffer(buf, size);
  return Answer(h->errorInfo, h->GetJobText(key, buf, size));
}

// One-letter outputs are a two-byte caller buffer: the letter and a NUL.
int32_t LetterGetter(int32_t handle, const char* key, char* letter) {
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  // The 2 is the fixed size of the caller's buffer. No size argument comes with the pointer, so
  // the caller must own two bytes.
  return Answer(h->errorInfo, h->GetJobText(key, letter, 2));
}

// The returned number tells whether the read worked, while the value itself goes to *flag. A
// successful read of a flag that is off is therefore not a return of 0.
int32_t BoolGetter(int32_t handle, const char* key, uint32_t* flag) {
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  return Answer(h->errorInfo, h->GetJobBool(key, flag));
}

// The result is unsigned, whereas NumberSetter takes a signed number for the same kind of key.
int32_t NumberGetter(int32_t handle, const char* key, uint32_t* number) {
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  return Answer(h->errorInfo, h->GetJobInt(key, number));
}

// The key may also come from the caller: setUserParam passes its name argument straight through
// here.
int32_t TextSetter(int32_t handle, const char* key, const char* text) {
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  return Answer(h->errorInfo, h->SetJobText(key, text));
}

// The low byte of the argument is the letter; 0 returns the key to its default.
int32_t LetterSetter(int32_t handle, const char* key, int32_t letter) {
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  // The mask drops the upper bytes: 0x150 becomes 0x50, the letter P, and 0x100 becomes 0, which
  // counts as a return to the default.
  return Answer(h->errorInfo, h->SetJobLetter(key, static_cast<char>(letter & 0xFF)));
}

// The flag is handed on as the caller gave it, with no reduction to 0 or 1 at this level.
int32_t BoolSetter(int32_t handle, const char* key, int32_t flag) {
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  return Answer(h->errorInfo, h->SetJobBool(key, flag));
}

int32_t NumberSetter(int32_t handle, const char* key, int32_t number) {
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  return Answer(h->errorInfo, h->SetJobInt(key, number));
}

// Directory and file settings handed to the runtime program on its command line: a value with
// a blank goes in double quotes; a missing value counts as empty.
int32_t QuotedSetter(int32_t handle, const char* key, const char* text) {
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  // A null pointer must not reach the string_view parameter of QuoteIfBlank, so it is replaced by
  // an empty text first. A value such as C:\My Data is stored with quotes around it, while C:\Data
  // is stored as it is.
  std::string value = QuoteIfBlank(text ? text : "");
  return Answer(h->errorInfo, h->SetJobText(key, value.c_str()));
}

// Replaces a secret or a name kept on the heap; an empty or missing text leaves none. The old
// text is wiped before its memory is given back.
void ReplaceKeptText(std::optional<std::string>& slot, const char* text) {
  // The fill has to come before the reset, because after the reset the old characters can no
  // longer be reached through the slot.
  if (slot) {
    std::fill(slot->begin(), slot->end(), '\0');
    slot.reset();
  }
  // An empty text and a null pointer end in the same state, an optional without a value, so
  // readers of the slot need only one test for "not set".
  if (!text || !*text) return;
  try {
    // The allocation may throw, and an exception must not leave through the C-style exports that
    // call this. After a failure the slot is empty; the former text is already gone and does not
    // come back.
    slot.emplace(text);
  } catch (const std::bad_alloc&) {
    slot.reset();
  }
}

}  // namespace

// ---- text getters

int32_t Export_getDatabase(int32_t handle, char* buf, int32_t size) {
  return TextGetter(handle, "RI_DB", buf, size);
}
int32_t Export_getDataSource(int32_t handle, char* buf, int32_t size) {
  return TextGetter(handle, "RI_DSOURCE", buf, size);
}
int32_t Export_getFilter(int32_t handle, char* buf, int32_t size) {
  return TextGetter(handle, "RI_FILTER", buf, size);
}
// Gives the stored value, which after setLibrary is the joined path and not the bare name the
// caller passed.
int32_t Export_getLibrary(int32_t handle, char* buf, int32_t size) {
  return TextGetter(handle, "RI_LIBRARY", buf, size);
}
int32_t Export_getMasterTableName(int32_t handle, char* buf, int32_t size) {
  return TextGetter(handle, "RI_MASTER", buf, size);
}
int32_t Export_getMemoName(int32_t handle, char* buf, int32_t size) {
  return TextGetter(handle, "RI_MEMO", buf, size);
}
// The output destination is kept under RI_PRINTER, while the printer itself is kept under RI_WPTR.
// The two keys are easily swapped; the setters use the same pairing.
int32_t Export_getOutputDest(int32_t handle, char* buf, int32_t size) {
  return TextGetter(handle, "RI_PRINTER", buf, size);
}
int32_t Export_getOutputFile(int32_t handle, char* buf, int32_t size) {
  return TextGetter(handle, "RI_OUTFILE", buf, size);
}
int32_t Export_getPrinter(int32_t handle, char* buf, int32_t size) {
  return TextGetter(handle, "RI_WPTR", buf, size);
}
int32_t Export_getPrinterPort(int32_t handle, char* buf, int32_t size) {
  return TextGetter(handle, "RI_WPORT", buf, size);
}
int32_t Export_getWinTitle(int32_t handle, char* buf, int32_t size) {
  return TextGetter(handle, "RI_WTITLE", buf, size);
}

// ---- letter getters

int32_t Export_getExportDest(int32_t handle, char* letter) {
  return LetterGetter(handle, "RI_EXPDST", letter);
}
// The key is RI_INCLUDE, not the filter text, which getFilter reads from RI_FILTER.
int32_t Export_getFilterUsage(int32_t handle, char* letter) {
  return LetterGetter(handle, "RI_INCLUDE", letter);
}
int32_t Export_getReportPick(int32_t handle, char* letter) {
  return LetterGetter(handle, "RI_REPPICK", letter);
}

// ---- flag and number getters

int32_t Export_getDisplayErrors(int32_t handle, uint32_t* flag) {
  return BoolGetter(handle, "RI_DISPERR", flag);
}
int32_t Export_getDisplayStatus(int32_t handle, uint32_t* flag) {
  return BoolGetter(handle, "RI_STATUS", flag);
}
// The flag is passed on without inversion: it is set when RI_NOESC is set.
int32_t Export_getPreventEscape(int32_t handle, uint32_t* flag) {
  return BoolGetter(handle, "RI_NOESC", flag);
}
int32_t Export_getTestPattern(int32_t handle, uint32_t* flag) {
  return BoolGetter(handle, "RI_TEST", flag);
}
// Read through GetJobInt, although setBeginPage writes the same key through SetJobLong. The same
// holds for the end page.
int32_t Export_getBeginPage(int32_t handle, uint32_t* number) {
  return NumberGetter(handle, "RI_BEGPAGE", number);
}
int32_t Export_getEndPage(int32_t handle, uint32_t* number) {
  return NumberGetter(handle, "RI_ENDPAGE", number);
}
int32_t Export_getCopies(int32_t handle, uint32_t* number) {
  return NumberGetter(handle, "RI_COPIES", number);
}

// "P": a status message after every page; "R": at the end of the run only.
int32_t Export_getStatusEveryPage(int32_t handle, uint32_t* flag) {
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  // The flag is written here and not by a typed accessor of the handle, so the null test has to be
  // made here too, before the record is read.
  if (!flag) {
    h->errorInfo.SetError(ErrorLetter::kArgument, IDS_MISSING_RESULT_BUFFER);
    return 0;
  }
  // Room for one letter and its NUL. It starts empty, so the comparisons below work on defined
  // bytes.
  char text[2] = "";
  if (Result<void> r = h->GetJobText("RI_CHKTIME", text, sizeof text); !r)
    return Answer(h->errorInfo, r);
  // The letters are the ones setStatusEveryPage stores: a flag of 1 is kept as "P" and comes back
  // as 1, a flag of 0 is kept as "R" and comes back as 0.
  if (text[0] == 'P') {
    *flag = 1;
    return 1;
  }
  if (text[0] == 'R') {
    *flag = 0;
    return 1;
  }
  // Reached when the value is neither letter, an empty one included. The caller's flag is left
  // unwritten, so it must not be read after a return of 0.
  h->errorInfo.SetError(ErrorLetter::kArgument, IDS_INVALID_STATUS_EVERY_PAGE);
  return 0;
}

// ---- text setters

int32_t Export_setDatabase(int32_t handle, const char* text) {
  return TextSetter(handle, "RI_DB", text);
}
int32_t Export_setDataSource(int32_t handle, const char* text) {
  return TextSetter(handle, "RI_DSOURCE", text);
}
int32_t Export_setFilter(int32_t handle, const char* text) {
  return TextSetter(handle, "RI_FILTER", text);
}
int32_t Export_setMasterTableName(int32_t handle, const char* text) {
  return TextSetter(handle, "RI_MASTER", text);
}
int32_t Export_setMemoName(int32_t handle, const char* text) {
  return TextSetter(handle, "RI_MEMO", text);
}
int32_t Export_setOutputDest(int32_t handle, const char* text) {
  return TextSetter(handle, "RI_PRINTER", text);
}
int32_t Export_setOutputFile(int32_t handle, const char* text) {
  return TextSetter(handle, "RI_OUTFILE", text);
}
int32_t Export_setPrinter(int32_t handle, const char* text) {
  return TextSetter(handle, "RI_WPTR", text);
}
int32_t Export_setPrinterPort(int32_t handle, const char* text) {
  return TextSetter(handle, "RI_WPORT", text);
}
// The walk of getFirstReplace and getNextReplace goes over the handle's replaceText and does not
// read this key itself.
int32_t Export_setReplace(int32_t handle, const char* text) {
  return TextSetter(handle, "RI_REPLACE", text);
}
int32_t Export_setWhere(int32_t handle, const char* text) {
  return TextSetter(handle, "RI_WHERE", text);
}
int32_t Export_setWinTitle(int32_t handle, const char* text) {
  return TextSetter(handle, "RI_WTITLE", text);
}

// Any key of the record may be set by name, user parameter or not.
int32_t Export_setUserParam(int32_t handle, const char* name, const char* value) {
  // The value goes in as text, past the extra work of the dedicated setters: a DUMMY_LIBDIR set
  // here is not quoted, an RI_LIBRARY gets no directory in front, and an RI_WBORDER is not held to
  // 0 to 3 by this file.
  return TextSetter(handle, name, value);
}

// The directory is joined to the name at the moment of this call. A caller that wants its own
// library directory must call setLibraryDir first; a later call does not change the path already
// stored.
int32_t Export_setLibrary(int32_t handle, const char* text) {
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  // A null text goes on unchanged, as in the plain text setters. JoinLibraryPath takes a
  // string_view, which must not be built from a null pointer.
  if (!text) return Answer(h->errorInfo, h->SetJobText("RI_LIBRARY", text));
  // The directory set on this handle wins over the installation's library directory.
  std::string dir;
  // setLibraryDir may have stored the directory in quotes, and they must go before a name is
  // appended. A stored "C:\My Libs" in quotes and the name sales.lib give C:\My Libs\sales.lib
  // without quotes.
  if (const JobControlVariable* libDir = h->FindJobVariable("DUMMY_LIBDIR"))
    dir = Unquoted(libDir->Effective());
  // The shared paths are read only when the handle gives no directory. If they give none either,
  // JoinLibraryPath returns the name unchanged.
  if (dir.empty()) dir = ReadSharedPaths().libDir;
  std::string path = JoinLibraryPath(dir, text);
  return Answer(h->errorInfo, h->SetJobText("RI_LIBRARY", path.c_str()));
}

int32_t Export_setDataDir(int32_t handle, const char* directory) {
  return QuotedSetter(handle, "DUMMY_DATADIR", directory);
}
int32_t Export_setImageDir(int32_t handle, const char* directory) {
  return QuotedSetter(handle, "DUMMY_IMAGEDIR", directory);
}
// setLibrary reads this value back and takes the quotes off again, so the two must agree on the
// quoting rule.
int32_t Export_setLibraryDir(int32_t handle, const char* directory) {
  return QuotedSetter(handle, "DUMMY_LIBDIR", directory);
}
// A file path, not a directory, but it follows the same quoting rule as the directory settings.
int32_t Export_setStatusFileName(int32_t handle, const char* path) {
  return QuotedSetter(handle, "DUMMY_STATUS_FILE", path);
}

// ---- letter setters

int32_t Export_setExportDest(int32_t handle, int32_t letter) {
  // The letter comes in as a number, unlike the getter's two-byte text buffer. LetterSetter uses
  // its low byte.
  return LetterSetter(handle, "RI_EXPDST", letter);
}
int32_t Export_setFilterUsage(int32_t handle, int32_t letter) {
  return LetterSetter(handle, "RI_INCLUDE", letter);
}
int32_t Export_setReportPick(int32_t handle, int32_t letter) {
  return LetterSetter(handle, "RI_REPPICK", letter);
}

// ---- flag and number setters

int32_t Export_setDisplayErrors(int32_t handle, int32_t flag) {
  return BoolSetter(handle, "RI_DISPERR", flag);
}
int32_t Export_setDisplayStatus(int32_t handle, int32_t flag) {
  return BoolSetter(handle, "RI_STATUS", flag);
}
int32_t Export_setPreventEscape(int32_t handle, int32_t flag) {
  return BoolSetter(handle, "RI_NOESC", flag);
}
int32_t Export_setTestPattern(int32_t handle, int32_t flag) {
  return BoolSetter(handle, "RI_TEST", flag);
}
int32_t Export_setWinControlBox(int32_t handle, int32_t flag) {
  return BoolSetter(handle, "RI_WCTRL", flag);
}
int32_t Export_setWinMaxButton(int32_t handle, int32_t flag) {
  return BoolSetter(handle, "RI_WMAX", flag);
}
int32_t Export_setWinMinButton(int32_t handle, int32_t flag) {
  return BoolSetter(handle, "RI_WMIN", flag);
}

// Any non-zero flag is stored as "P", so a flag of 5 reads back as 1.
int32_t Export_setStatusEveryPage(int32_t handle, int32_t flag) {
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  return Answer(h->errorInfo, h->SetJobText("RI_CHKTIME", flag ? "P" : "R"));
}

// The page limits go through SetJobLong, while NumberSetter uses SetJobInt. That is why these two
// setters are written out; keep the accessor when merging them with the others.
int32_t Export_setBeginPage(int32_t handle, int32_t number) {
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  return Answer(h->errorInfo, h->SetJobLong("RI_BEGPAGE", number));
}
int32_t Export_setEndPage(int32_t handle, int32_t number) {
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  return Answer(h->errorInfo, h->SetJobLong("RI_ENDPAGE", number));
}
int32_t Export_setCopies(int32_t handle, int32_t number) {
  return NumberSetter(handle, "RI_COPIES", number);
}
int32_t Export_setWinHeight(int32_t handle, int32_t number) {
  return NumberSetter(handle, "RI_WHEIGHT", number);
}
int32_t Export_setWinLeft(int32_t handle, int32_t number) {
  return NumberSetter(handle, "RI_WLEFT", number);
}
int32_t Export_setWinTop(int32_t handle, int32_t number) {
  return NumberSetter(handle, "RI_WTOP", number);
}
int32_t Export_setWinWidth(int32_t handle, int32_t number) {
  return NumberSetter(handle, "RI_WWIDTH", number);
}
// The window handle travels as a signed 32-bit number, so one above 0x7FFFFFFF arrives here as a
// negative value.
int32_t Export_setWinParentHandle(int32_t handle, int32_t window) {
  return NumberSetter(handle, "RI_WPARENT", window);
}

// The runtime program knows four border styles, 0 to 3.
int32_t Export_setWinBorderStyle(int32_t handle, int32_t style) {
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  // The range is tested before the record is touched, so a style of -1 or 4 records an error and
  // leaves the earlier border style in force.
  if (style < 0 || style > 3) {
    h->errorInfo.SetError(ErrorLetter::kArgument, IDS_INVALID_VALUE_ARGUMENT);
    return 0;
  }
  return Answer(h->errorInfo, h->SetJobInt("RI_WBORDER", style));
}

// ---- settings kept in the handle

int32_t Export_setUserName(int32_t handle, const char* text) {
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  // The name lives in the handle and not in the job record, so no key is written. An empty text
  // removes a name set earlier.
  ReplaceKeptText(h->userName, text);
  return 1;
}

int32_t Export_setPassword(int32_t handle, const char* text) {
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  // Goes through the same helper as the user name, which overwrites the former password before it
  // releases it.
  ReplaceKeptText(h->password, text);
  return 1;
}

int32_t Export_setSuppressTitle(int32_t handle, int32_t flag) {
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  // The value is kept as given and not reduced to 0 or 1: -1 becomes 0xFFFFFFFF. Code that reads
  // the field should test for non-zero, not for 1.
  h->suppressTitle = static_cast<uint32_t>(flag);
  return 1;
}

int32_t Export_setLiveMode(int32_t handle, int32_t flag) {
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  // Kept unreduced, like suppressTitle above.
  h->liveMode = static_cast<uint32_t>(flag);
  return 1;
}

int32_t Export_setLanguageID(int32_t handle, int32_t languageId) {
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  char text[8];
  // The mask keeps the text within the buffer: four hex digits after "0x" make six characters and
  // a NUL, seven of the eight bytes. For example, 1033 gives "0x0409". Without the mask, a
  // negative number would need eight digits and be cut short.
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(languageId) & 0xFFFFu);
  h->languageId = text;
  return 1;
}

}  // namespace ktw::rt
