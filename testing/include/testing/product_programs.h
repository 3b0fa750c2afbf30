// The product's programs run as processes from a test: started unattended with their
// standard error kept in a log, waited for against a deadline, or run to their end (as the
// control's registration is). Header-only; the product directory is the test's to name.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/fsutil.h"
#include "platform/process.h"

namespace ktw::testing {

// A deadline against a program that hangs; every test ends long before it.
inline constexpr int kProgramEndDeadlineMs = 30000;

// The whole file, or "" when there is none (a log a program never wrote).
inline std::string Slurp(const std::filesystem::path& p) {
  std::error_code ec;
  return platform::ReadWholeFile(p, ec).value_or("");
}

struct StartedProgram {
  platform::Process process;
  std::filesystem::path log;
};

// `program` with these arguments under the headless host (unattended, whatever display the
// test runs under), its standard error in `log`.
inline StartedProgram StartProgram(const std::filesystem::path& program,
                                   const std::filesystem::path& log,
                                   const std::vector<std::string>& args = {}) {
  std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$PROGRAM_LOG\"",
                                program.string(), "--host=headless"};
  argv.insert(argv.end(), args.begin(), args.end());
  platform::SpawnOptions options;
  options.setEnv["PROGRAM_LOG"] = log.string();
  std::error_code ec;
  auto p = platform::Process::Spawn(argv, options, ec);
  if (!p) ADD_FAILURE() << ec.message();
  return {std::move(*p), log};
}

// Its exit code; nothing when it outlived the deadline (it is killed then).
inline std::optional<int> WaitForEnd(StartedProgram& run) {
  int code = -1;
  if (!run.process.Wait(kProgramEndDeadlineMs, &code)) {
    run.process.Kill();
    run.process.Wait(-1, nullptr);
    return std::nullopt;
  }
  return code;
}

// True once `answers` does, asked at most `attempts` times and only while the program runs.
inline bool AnswersWhileRunning(StartedProgram& run, int attempts,
                                const std::function<bool()>& answers) {
  for (int i = 0; i < attempts; ++i) {
    if (answers()) return true;
    if (!run.process.Running()) return false;
  }
  return false;
}

// `program` run to its end with its output dropped: its exit code, -1 when it did not start.
inline int RunToEnd(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env = {}) {
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  platform::SpawnOptions options;
  options.nullStdio = true;
  options.setEnv = env;
  std::error_code ec;
  auto p = platform::Process::Spawn(argv, options, ec);
  EXPECT_TRUE(p) << ec.message();
  int code = -1;
  if (p) p->Wait(-1, &code);
  return code;
}

// Registers the report control of `productDir` the way an installer does, into the settings
// root in force (or the one `env` names); ktw-regsvr's exit code.
inline int RegisterControl(const std::filesystem::path& productDir,
                           const std::map<std::string, std::string>& env = {}) {
  return RunToEnd(productDir / "ktw-regsvr", {"KTW32.OCX"}, env);
}

}  // namespace ktw::testing
