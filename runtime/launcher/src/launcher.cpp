#include "runtime/launcher/launcher.h"

#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "outside/conversation/conversation.h"
#include "platform/bytes.h"
#include "platform/ipc.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/roots.h"
#include "platform/text.h"
#include "runtime/core/failure.h"
#include "ui/host.h"

namespace ktw::rt {
namespace fs = std::filesystem;
namespace {

using namespace conversation;
constexpr const char* kAbnormalEnd = "Abnormal Viewer termination";

// While the caller waits for the runtime program, its windows are kept painted by whatever
// host shows them.
void PumpCallersWindows() { ui::CurrentHost().PumpPaint(); }

// Programs that were still running when their run returned, by process id only: they are not
// our children (init reaps them), and no descriptor is kept for them.
std::vector<pid_t>& StartedPrograms() {
  static std::vector<pid_t> started;
  return started;
}

std::string Hex(uint32_t v, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*x", width, v);
  return buf;
}

uint32_t GetU32(std::span<const std::uint8_t> b, std::size_t at) {
  return platform::ReadU32LE(b, at).value_or(0);
}

// Writes text and its NUL at offset 0 of the view, cut to the view. False when the view is
// no longer what it was made (a program changed its size).
bool PutText(platform::SharedMemory& view, std::string_view text, std::error_code& ec) {
  std::size_t n = std::min(text.size(), view.size() - 1);
  std::vector<std::uint8_t> bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
  bytes.push_back(0);
  return view.WriteAt(0, bytes, ec);
}

// One switch of the command line: its letters, the name used when it is refused, and its value.
struct Switch {
  const char* sw;
  const char* what;
  std::string value;
};

// One pair of enclosing quotes, as the directory setters wrap a value with a blank.
std::string Unwrapped(const std::string& v) {
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
  return v;
}

std::vector<Switch> Switches(const LaunchSettings& s, uint32_t processId) {
  auto has = [](const std::optional<std::string>& v) { return v && !v->empty(); };
  std::vector<Switch> out = {{"/HI", "the handle number", Hex(s.handleNumber, 2)},
                             {"/HS", "the process id", Hex(processId, 8)}};
  if (!s.wait) out.push_back({"/HO", "the no-wait switch", ""});
  if (has(s.userName)) out.push_back({"/U", "the user name", *s.userName});
  if (has(s.password)) out.push_back({"/P", "the password", *s.password});
  if (s.suppressTitle) out.push_back({"/H", "the title switch", ""});
  if (!s.statusFile.empty()) out.push_back({"/O", "DUMMY_STATUS_FILE", Unwrapped(s.statusFile)});
  if (!s.dataDir.empty()) out.push_back({"/D", "DUMMY_DATADIR", Unwrapped(s.dataDir)});
  if (!s.imageDir.empty()) out.push_back({"/I", "DUMMY_IMAGEDIR", Unwrapped(s.imageDir)});
  if (!s.libDir.empty()) out.push_back({"/R", "DUMMY_LIBDIR", Unwrapped(s.libDir)});
  if (s.liveMode) out.push_back({"/HL", "the language id", s.languageId});
  out.push_back({"/B", "the end switch", ""});
  return out;
}

// The program as the command line names it: the directory, with its backslash, and KTWRUN.
std::string ProgramText(std::string_view programDir) {
  std::string dir(programDir);
  if (!dir.empty() && !platform::IsPathSeparator(dir.back())) dir += '\\';
  return dir + "KTWRUN";
}

std::string CannotExecute(const std::string& why) { return "Cannot execute Viewer EXE: " + why; }

void WriteOutputs(const RunOutputs& out, ErrorLetter letter, const std::string& message,
                  const uint32_t* page) {
  if (out.status) *out.status = static_cast<unsigned char>(LetterChar(letter));
  if (page && out.page) *out.page = *page;
  platform::CopyToBuffer(message, out.msgBuf, platform::BufferRoom(out.msgSize));
}

bool IsErrorLetter(char c) { return c != 0 && c != 'N'; }

}  // namespace

std::vector<std::string> IntendedArguments(const LaunchSettings& settings, uint32_t processId) {
  std::vector<std::string> args;
  for (const Switch& sw : Switches(settings, processId)) args.push_back(sw.sw + sw.value);
  return args;
}

std::string FormatSwitches(const LaunchSettings& settings, uint32_t processId) {
  std::string s;
  for (const Switch& sw : Switches(settings, processId)) {
    if (!s.empty()) s += ' ';
    s += platform::QuoteSwitch(sw.sw, sw.value);
  }
  return s;
}

std::string FormatCommandLine(std::string_view programDir, std::string_view switches) {
  std::string program = ProgramText(programDir);
  // Quoted, a program text with a blank stays one argument (a quote in it cannot be quoted,
  // and the check below refuses it).
  if (program.find_first_of(" \t") != std::string::npos) program = '"' + program + '"';
  return program + " " + std::string(switches);
}

std::string CheckCommandLine(const LaunchSettings& settings, uint32_t processId) {
  const std::vector<Switch> switches = Switches(settings, processId);
  const std::string text = FormatSwitches(settings, processId);
  const std::string line = FormatCommandLine(settings.programDir, text);
  std::vector<std::string> want = {ProgramText(settings.programDir)};
  for (const Switch& sw : switches) want.push_back(sw.sw + sw.value);
  // The whole line, split as the program will split it, must give back every argument as it
  // was meant: a value that adds, drops, merges or changes an argument could hand the program
  // switches nobody set.
  if (std::optional<std::size_t> at = platform::FirstDifferentArgument(line, want)) {
    if (*at == 0) return CannotExecute("the program directory would not reach the system intact");
    const Switch& culprit = switches[std::min(*at, switches.size()) - 1];
    return CannotExecute(std::string("the ") + culprit.sw + " switch (" + culprit.what +
                         ") would not reach the program as it was set");
  }
  if (text.size() > kMaxCommandLine || line.size() > kMaxCommandLine)
    return CannotExecute("the command line is longer than " + std::to_string(kMaxCommandLine) +
                         " characters");
  return {};
}

std::optional<fs::path> FindRuntimeProgram(std::string_view programDir, std::error_code& ec) {
  ec.clear();
  const std::string name = platform::ArtifactName("KTWRUN");
  auto usable = [&](const fs::path& p) {
    std::error_code fec;
    return fs::is_regular_file(p, fec) && ::access(p.c_str(), X_OK) == 0;
  };
  if (!programDir.empty()) {
    fs::path p = platform::HostPath(programDir) / name;
    if (usable(p)) return p;
    std::error_code fec;
    ec = std::error_code(fs::exists(p, fec) ? EACCES : ENOENT, std::generic_category());
    return std::nullopt;
  }
  std::vector<fs::path> dirs = {
      platform::ModuleDirOf(reinterpret_cast<const void*>(&FindRuntimeProgram)),
      platform::ProgramDir(), platform::SystemDir(), platform::WindowsDir()};
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest = path;
    while (!rest.empty()) {
      std::size_t colon = rest.find(':');
      std::string_view entry = rest.substr(0, colon);
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
      // Relative entries (and the empty one) would mean the current directory.
      if (!entry.empty() && entry.front() == '/') dirs.emplace_back(entry);
    }
  }
  for (const fs::path& d : dirs)
    if (usable(d / name)) return d / name;
  ec = std::error_code(ENOENT, std::generic_category());
  return std::nullopt;
}

// An ended program may stay a zombie for a while under whichever process adopted it, so its
// pid alone does not say that it ended; its state does.
bool ProgramEnded(pid_t pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::size_t close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return !stat.is_open();
  char state = text[close + 2];
  return state == 'Z' || state == 'X';
}

int RuntimeProgramsStillRunning() {
  std::erase_if(StartedPrograms(), ProgramEnded);
  return static_cast<int>(StartedPrograms().size());
}

Result<void> RunRuntimeConversation(const LaunchSettings& settings, ConversationResults& results,
                                    ConversationHost& host, const RunOutputs& outputs) {
  RuntimeProgramsStillRunning();
  // A fresh run: nothing of the previous one may come back as this run's result.
  results = ConversationResults{};

  auto startFailure = [&](const std::string& message) {
    if (settings.wait) WriteOutputs(outputs, ErrorLetter::kCannotStart, message, nullptr);
    return Failure{ErrorLetter::kCannotStart, message};
  };
  auto errorCode = [](const std::error_code& ec) {
    return CannotExecute("error code " + std::to_string(ec.value()));
  };

  const uint32_t pid = static_cast<uint32_t>(::getpid());
  if (std::string refused = CheckCommandLine(settings, pid); !refused.empty())
    return startFailure(refused);
  const std::string switches = FormatSwitches(settings, pid);
  const std::string commandLine = FormatCommandLine(settings.programDir, switches);

  std::error_code ec;
  std::optional<fs::path> program = FindRuntimeProgram(settings.programDir, ec);
  if (!program) return startFailure(errorCode(ec));

  host.DropConnection();

  // Objects that runs of this user left when their owner died. Only runs whose owner provably
  // ended go (see RemoveStaleObjects); a name still held is never taken over below.
  const std::string_view events[] = {kStartPrefix, kEventPrefix};
  platform::RemoveStaleObjects(kMapPrefix, events);
  const std::string suffix = Hex(pid, 8) + Hex(settings.handleNumber, 2);

  // All three objects exist and are checked before anything is started; the view first, so
  // that it is the last to go.
  auto view = platform::SharedMemory::Create(kMapPrefix + suffix, kViewSize, ec);
  if (!view) return startFailure(errorCode(ec));
  if (!PutText(*view, kGreeting, ec)) return startFailure(errorCode(ec));
  auto start = platform::NamedEvent::Create(kStartPrefix + suffix, ec);
  if (!start) return startFailure(errorCode(ec));
  auto event = platform::NamedEvent::Create(kEventPrefix + suffix, ec);
  if (!event) return startFailure(errorCode(ec));

  // The argv the check above proved the command line gives; the program itself is named by
  // its host path. It is started outside our children, so that however long it runs and
  // whatever the caller does with SIGCHLD, no zombie is left.
  std::vector<std::string> argv = IntendedArguments(settings, pid);
  argv.insert(argv.begin(), program->string());
  auto process = platform::SpawnWatched(argv, platform::SpawnOptions{}, ec);
  if (!process) return startFailure(errorCode(ec));

  start->Set();

  bool firstVariable = true;
  // Under a caller that does not wait, an error status sent before the release must not be
  // washed out by the release's "N".
  char releasedError = 0;
  std::string releasedMessage;
  auto noteRelease = [&] {
    if (IsErrorLetter(results.statusLetter) && !releasedError) {
      releasedError = results.statusLetter;
      releasedMessage = results.message;
    }
    results.released = true;
  };

  bool abnormal = false;
  for (;;) {
    platform::WaitResult w = platform::WaitForEventOrProcess(
        *event, process->pidfd(), PumpCallersWindows, 20, process->pid());
    if (w != platform::WaitResult::Event) {
      if (!results.finished) abnormal = true;
      break;
    }
    // A copy, read through the descriptor: the program can change the view's size at any
    // moment, and the caller must never fault on it.
    std::array<std::uint8_t, kViewSize> copy;
    if (!view->ReadAt(0, copy, ec)) {
      abnormal = true;
      break;
    }
    std::span<const std::uint8_t> b = copy;
    bool answer = true;
    switch (GetU32(b, 0)) {
      case CONV_STATUS:
        results.statusLetter = b[4] ? static_cast<char>(b[4]) : 'X';
        break;
      case CONV_MESSAGE: {
        std::string text = platform::ReadNulText(b, 4);
        if (text.size() > kMaxRunMessage) text.resize(kMaxRunMessage);
        results.message = std::move(text);
        break;
      }
      case CONV_NUMBER_1:
        results.numbers[0] = GetU32(b, 4);
        break;
      case CONV_PAGE:
        results.numbers[1] = GetU32(b, 4);
        break;
      case CONV_NUMBER_3:
        results.numbers[2] = GetU32(b, 4);
        break;
      case CONV_FINISHED:
        results.finished = true;
        answer = false;
        break;
      case CONV_RELEASE:
        noteRelease();
        results.statusLetter = 'N';
        results.message.clear();
        results.numbers[0] = results.numbers[1] = results.numbers[2] = 0;
        break;
      case CONV_NEXT_VARIABLE: {
        std::string name, value;
        bool more = host.NextVariable(firstVariable, name, value);
        if (!PutText(*view, more ? name + "=" + value : std::string(), ec)) {
          abnormal = true;
          answer = false;
        }
        if (!more) noteRelease();
        firstVariable = false;
        break;
      }
      default:
        break;
    }
    if (abnormal) break;
    if (answer) start->Set();
    if (results.finished || (results.released && !settings.wait)) break;
  }

  // A program that runs on (a caller that did not wait, or one between its last message and
  // its end) is only counted; its pidfd goes with this call.
  if (!process->Ended()) StartedPrograms().push_back(process->pid());

  if (abnormal) {
    if (settings.wait) WriteOutputs(outputs, ErrorLetter::kFailed, kAbnormalEnd, nullptr);
    return Failure{ErrorLetter::kFailed, kAbnormalEnd};
  }
  if (!settings.wait) {
    char letter = releasedError ? releasedError : results.statusLetter;
    if (IsErrorLetter(letter))
      return Failure{LetterOf(letter), releasedError ? releasedMessage : results.message};
    return Success();
  }
  char letter = results.statusLetter ? results.statusLetter : 'N';
  WriteOutputs(outputs, LetterOf(letter), results.message, &results.numbers[1]);
  if (IsErrorLetter(results.statusLetter))
    return Failure{LetterOf(results.statusLetter), results.message};
  host.KeepMessage(results.message);
  return Success();
}

}  // namespace ktw::rt
