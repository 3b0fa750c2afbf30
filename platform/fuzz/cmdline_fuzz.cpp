// Fuzzes the Windows command-line splitter and quoting. The first byte picks the mode:
// even - the rest is a command line: splitting it must not fail, and building a command line
//        from the result and splitting that again must give the same arguments;
// odd  - the rest is a list of arguments separated by NUL bytes: building a command line from
//        them (after a fixed program name) and splitting it must give them back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

using ktw::platform::BuildCommandLine;
using ktw::platform::SplitCommandLine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1) == 0) {
    std::vector<std::string> args = SplitCommandLine(rest);
    if (!args.empty() && SplitCommandLine(BuildCommandLine(args)) != args) std::abort();
  } else {
    std::vector<std::string> args = {"C:\\Program Files\\prog.exe"};
    size_t start = 0;
    for (;;) {
      size_t nul = rest.find('\0', start);
      args.emplace_back(rest.substr(start, nul == std::string_view::npos ? nul : nul - start));
      if (nul == std::string_view::npos) break;
      start = nul + 1;
    }
    if (SplitCommandLine(BuildCommandLine(args)) != args) std::abort();
  }
  return 0;
}
