// A runtime library that records every call the bridge makes, as "name(arg, ...)", and answers
// from a report made in the test. Texts show quoted, output pointers as "&"; a call named in
// `refuse` fails and records an "S" error on its handle, the way the library refuses a value.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "control/bridge/runtime_api.h"

namespace ktw::control::bridge::testing {

struct RecordingRuntime {
  // What the library knows of the opened report.
  std::string data_source = "SALES", output_file, memo, master, filter;
  uint32_t copies = 1, begin_page = 1, end_page = 0;
  char export_dest = 'D', filter_usage = 'S';
  std::vector<std::string> sorts, groups, sortable, groupable, replaces;
  std::vector<std::pair<std::string, std::string>> joins;   // alias, table
  std::vector<std::pair<std::string, std::string>> params;  // name, value
  uint32_t list_end_letter = 'I';                           // recorded when an enumeration runs out

  // Creating calls return this (0: they fail with creation_error recorded on handle 0).
  int32_t handle = 1;
  std::pair<uint32_t, std::string> creation_error{'D', "Cannot open file"};
  // execRuntime's answer.
  int32_t exec_result = 1;
  uint32_t exec_letter = 'N', exec_page = 1;
  std::string exec_message = "Report complete";

  std::set<std::string> refuse;
  std::vector<std::string> calls;
  std::map<int32_t, std::pair<uint32_t, std::string>> errors;  // by handle

  // The table over this recorder; one recorder is current at a time.
  RuntimeApi Api();
  ~RecordingRuntime();

  // The calls named `name`.
  int Count(const std::string& name) const { return CountStarting(name + "("); }
  int CountStarting(const std::string& prefix) const {
    int n = 0;
    for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
    return n;
  }

  using Arg = std::variant<int32_t, const char*, char*, uint32_t*>;
  int32_t Answer(int ordinal, const char* name, std::vector<Arg>& args);

 private:
  size_t sort_pos_ = 0, group_pos_ = 0, fit_pos_ = 0, join_pos_ = 0, param_pos_ = 0,
         replace_pos_ = 0;
};

RecordingRuntime*& CurrentRecorder();

template <int Ordinal, class R, class... A>
R RecordedCall(A... a) {
  std::vector<RecordingRuntime::Arg> args{RecordingRuntime::Arg(a)...};
  return CurrentRecorder()->Answer(Ordinal, ktrpt32_name_of_ordinal(Ordinal), args);
}

}  // namespace ktw::control::bridge::testing
