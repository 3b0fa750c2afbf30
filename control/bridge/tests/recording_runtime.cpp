/*
 * Stands in for the runtime library: each entry of the function table writes its call down as text
 * and answers from values that the test has set. The table holds plain function pointers, so the
 * calls find their recorder through one process-wide pointer, which Api sets. Answer then handles
 * them all, choosing by ordinal. Failures and list ends are stored by handle and read back through
 * getErrorInfo, and a list keeps its position between calls, so a getFirst call has to come before
 * its getNext calls.
 */
#include "recording_runtime.h"

#include <algorithm>

namespace ktw::control::bridge::testing {

// Returned by reference so that callers can assign it. It does not own the recorder.
RecordingRuntime*& CurrentRecorder() {
  static RecordingRuntime* current = nullptr;
  return current;
}

RecordingRuntime::~RecordingRuntime() {
  // Cleared only if it still points here: a recorder destroyed after another has taken over must
  // not disconnect that one.
  if (CurrentRecorder() == this) CurrentRecorder() = nullptr;
}

RuntimeApi RecordingRuntime::Api() {
  // The last recorder to hand out a table receives the calls, even those made through an older
  // table.
  CurrentRecorder() = this;
  RuntimeApi api;
// The ordinal is a template argument, so each entry gets its own function and needs no extra
// parameter to say which one was called.
#define KTW_FAKE_BIND(name) api.name = &RecordedCall<KTRPT32_ORD_##name>;
  KTW_BRIDGE_EXPORTS(KTW_FAKE_BIND)
#undef KTW_FAKE_BIND
  return api;
}

namespace {
std::string Show(const RecordingRuntime::Arg& a) {
  if (auto* i = std::get_if<int32_t>(&a)) return std::to_string(*i);
  if (auto* s = std::get_if<const char*>(&a)) return *s ? "\"" + std::string(*s) + "\"" : "null";
  if (auto* b = std::get_if<char*>(&a)) return *b ? "\"" + std::string(*b) + "\"" : "null";
  // What remains is a pointer to a number to be filled in; its value means nothing before the
  // call.
  return "&";
}

// Cuts the text to fit and always leaves room for the zero: "CUSTOMER" into 5 bytes gives "CUST".
// A null buffer or a size of 0 is left alone.
void Copy(char* buf, int32_t size, const std::string& text) {
  if (!buf || size <= 0) return;
  size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buf, text.data(), n);
  buf[n] = '\0';
}
}  // namespace

int32_t RecordingRuntime::Answer(int ordinal, const char* name, std::vector<Arg>& a) {
  // The line is written before anything is answered, so buffers appear as the caller passed them,
  // and refused calls are recorded too.
  std::string line = std::string(name) + "(";
  for (size_t i = 0; i < a.size(); ++i) line += (i ? ", " : "") + Show(a[i]);
  calls.push_back(line + ")");

  auto i32 = [&](size_t k) { return std::get<int32_t>(a[k]); };
  auto buf = [&](size_t k) { return std::get<char*>(a[k]); };
  auto out = [&](size_t k) { return std::get<uint32_t*>(a[k]); };
  // Entries that do not start with a number, such as chooseReport, have no handle yet, and their
  // errors go under 0.
  const int32_t h = a.empty() || !std::holds_alternative<int32_t>(a[0]) ? 0 : i32(0);
  if (refuse.count(name)) {
    errors[h] = {'S', std::string(name) + " refused"};
    return 0;
  }
  // An enumeration step: the next item, or the end recorded on the handle.
  auto step = [&](auto& list, size_t& pos, bool first, auto give) {
    // A first call rewinds, so a list can be read again from the start.
    if (first) pos = 0;
    if (pos >= list.size()) {
      // Reaching the end returns 0 just as a failure does; only the stored letter tells them
      // apart.
      errors[h] = {list_end_letter, "No more entries"};
      return 0;
    }
    give(list[pos++]);
    return 1;
  };
  auto one = [&](const std::string& s) { Copy(buf(1), i32(2), s); };
  // Joins are held as alias then table, but the entry takes the table buffer first, so they are
  // swapped: {"C", "CUSTOMER"} puts CUSTOMER in buffer 1 and C in buffer 3.
  auto pair = [&](const std::pair<std::string, std::string>& p, bool aliasFirst) {
    // joins: (table buffer, alias buffer); params: (name buffer, value buffer)
    Copy(buf(1), i32(2), aliasFirst ? p.second : p.first);
    Copy(buf(3), i32(4), aliasFirst ? p.first : p.second);
  };
  switch (ordinal) {
    case KTRPT32_ORD_chooseReport:
    case KTRPT32_ORD_getNewReportHandle:
      if (!handle) errors[0] = creation_error;
      return handle;
    case KTRPT32_ORD_getErrorInfo: {
      // Reading does not remove the error, so it stays on the handle until another replaces it.
      auto it = errors.find(h);
      if (it == errors.end()) {
        Copy(buf(1), i32(2), "");
        *out(3) = 0;
        return 0;
      }
      Copy(buf(1), i32(2), it->second.second);
      *out(3) = it->second.first;
      return 1;
    }
    case KTRPT32_ORD_execRuntime:
      *out(3) = exec_letter;
      *out(4) = exec_page;
      Copy(buf(5), i32(6), exec_message);
      // The letter, page and message are given back in either case; only a failed run also leaves
      // an error on the handle.
      if (!exec_result) errors[h] = {exec_letter, exec_message};
      return exec_result;
    case KTRPT32_ORD_getDataSource:
      one(data_source);
      return 1;
    case KTRPT32_ORD_getOutputFile:
      one(output_file);
      return 1;
    case KTRPT32_ORD_getMemoName:
      one(memo);
      return 1;
    case KTRPT32_ORD_getMasterTableName:
      one(master);
      return 1;
    case KTRPT32_ORD_getFilter:
      one(filter);
      return 1;
    case KTRPT32_ORD_getCopies:
      *out(1) = copies;
      return 1;
    case KTRPT32_ORD_getBeginPage:
      *out(1) = begin_page;
      return 1;
    case KTRPT32_ORD_getEndPage:
      *out(1) = end_page;
      return 1;
    case KTRPT32_ORD_getExportDest:
      // Writes one letter and no closing zero, so the caller's buffer must hold a zero after it to
      // be read as a string.
      buf(1)[0] = export_dest;
      return 1;
    case KTRPT32_ORD_getFilterUsage:
      buf(1)[0] = filter_usage;
      return 1;
    case KTRPT32_ORD_getFirstSortField:
    case KTRPT32_ORD_getNextSortField:
      return step(sorts, sort_pos_, ordinal == KTRPT32_ORD_getFirstSortField, one);
    case KTRPT32_ORD_getFirstGroupField:
    case KTRPT32_ORD_getNextGroupField:
      return step(groups, group_pos_, ordinal == KTRPT32_ORD_getFirstGroupField, one);
    case KTRPT32_ORD_getFirstFilteredFieldName:
    case KTRPT32_ORD_getNextFilteredFieldName:
      // Both field lists share one position, so one has to be read to its end before the other is
      // begun.
      return step(i32(3) == 1 ? sortable : groupable, fit_pos_,
                  ordinal == KTRPT32_ORD_getFirstFilteredFieldName, one);
    case KTRPT32_ORD_getFirstReplace:
    case KTRPT32_ORD_getNextReplace:
      return step(replaces, replace_pos_, ordinal == KTRPT32_ORD_getFirstReplace, one);
    case KTRPT32_ORD_getFirstJoinInfo:
    case KTRPT32_ORD_getNextJoinInfo:
      return step(joins, join_pos_, ordinal == KTRPT32_ORD_getFirstJoinInfo,
                  [&](const auto& p) { pair(p, true); });
    case KTRPT32_ORD_getFirstUserParam:
    case KTRPT32_ORD_getNextUserParam:
      return step(params, param_pos_, ordinal == KTRPT32_ORD_getFirstUserParam,
                  [&](const auto& p) { pair(p, false); });
    default:
      // Other entries simply succeed and fill in nothing; the recorded call is all a test can
      // check.
      return 1;
  }
}

}  // namespace ktw::control::bridge::testing
