#include "runtime/launcher/launcher.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/ipc.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/roots.h"
#include "ui/host.h"

namespace ktw::rt {
namespace fs = std::filesystem;
namespace {

constexpr const char* kMapPrefix = "K&VMapFile";
constexpr const char* kStartPrefix = "K&VStart";
constexpr const char* kEventPrefix = "K&VEvent";
constexpr const char* kAbnormalEnd = "Abnormal Viewer termination";

// While the caller waits for the runtime program, its windows are kept painted by whatever
// host shows them.
void PumpCallersWindows() { ui::CurrentHost().PumpPaint(); }

// Programs left running by a run that did not wait (or that ended its conversation before
// its process ended); reaped by later runs so that no child stays a zombie.
std::vector<platform::Process>& RunningPrograms() {
  static std::vector<platform::Process> running;
  return running;
}

std::string Hex(uint32_t v, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*x", width, v);
  return buf;
}

uint32_t GetU32(std::span<const std::uint8_t> b, std::size_t at) {
  if (at + 4 > b.size()) return 0;
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The text at `at`, up to its NUL or the end of the view.
std::string TextAt(std::span<const std::uint8_t> b, std::size_t at) {
  if (at >= b.size()) return {};
  auto begin = b.begin() + static_cast<std::ptrdiff_t>(at);
  return std::string(begin, std::find(begin, b.end(), std::uint8_t{0}));
}

// Writes text and its NUL at offset 0, cut to the view.
void PutText(std::span<std::uint8_t> b, std::string_view text) {
  std::size_t n = std::min(text.size(), b.size() - 1);
  if (n) std::memcpy(b.data(), text.data(), n);
  b[n] = 0;
}

// One optional switch of the command line, with the name used when its value is refused.
struct OptionalSwitch {
  const char* sw;
  const char* what;
  std::string value;
  bool present;
};

std::vector<OptionalSwitch> OptionalSwitches(const LaunchSettings& s) {
  auto has = [](const std::optional<std::string>& v) { return v && !v->empty(); };
  return {
      {"/HO", "", "", !s.wait},
      {"/U", "the user name", s.userName.value_or(""), has(s.userName)},
      {"/P", "the password", s.password.value_or(""), has(s.password)},
      {"/H", "", "", s.suppressTitle},
      {"/O", "DUMMY_STATUS_FILE", s.statusFile, !s.statusFile.empty()},
      {"/D", "DUMMY_DATADIR", s.dataDir, !s.dataDir.empty()},
      {"/I", "DUMMY_IMAGEDIR", s.imageDir, !s.imageDir.empty()},
      {"/R", "DUMMY_LIBDIR", s.libDir, !s.libDir.empty()},
      {"/HL", "the language id", s.languageId, s.liveMode},
  };
}

std::string CannotExecute(const std::string& why) { return "Cannot execute Viewer EXE: " + why; }

void WriteOutputs(const RunOutputs& out, char letter, const std::string& message,
                  const uint32_t* page) {
  if (out.status) *out.status = static_cast<unsigned char>(letter);
  if (page && out.page) *out.page = *page;
  if (out.msgBuf && out.msgSize >= 1) {
    std::size_t n = std::min(message.size(), static_cast<std::size_t>(out.msgSize - 1));
    std::memcpy(out.msgBuf, message.data(), n);
    out.msgBuf[n] = 0;
  }
}

bool IsErrorLetter(char c) { return c != 0 && c != 'N'; }

}  // namespace

std::string FormatSwitches(const LaunchSettings& settings, uint32_t processId) {
  std::string s = "/HI" + Hex(settings.handleNumber, 2) + " /HS" + Hex(processId, 8);
  for (const OptionalSwitch& o : OptionalSwitches(settings)) {
    if (!o.present) continue;
    s += ' ';
    s += o.sw;
    s += o.value;
  }
  s += " /B";
  return s;
}

std::string FormatCommandLine(std::string_view programDir, std::string_view switches) {
  std::string dir(programDir);
  if (!dir.empty() && !platform::IsPathSeparator(dir.back())) dir += '\\';
  return dir + "KTWRUN " + std::string(switches);
}

std::string CheckCommandLine(const LaunchSettings& settings, uint32_t processId) {
  for (const OptionalSwitch& o : OptionalSwitches(settings)) {
    if (!o.present || !*o.what) continue;
    // Split after a program name, as the runtime program will: the switch must come back as
    // one argument. A blank outside quotes, or a quote that closes early, would hand the
    // program extra arguments, and with them switches nobody asked for.
    std::vector<std::string> args = platform::SplitCommandLine("KTWRUN " + std::string(o.sw) + o.value);
    if (args.size() != 2)
      return CannotExecute(std::string("the value of ") + o.what +
                           " would add arguments to the command line");
  }
  std::string switches = FormatSwitches(settings, processId);
  if (switches.size() > kMaxCommandLine ||
      FormatCommandLine(settings.programDir, switches).size() > kMaxCommandLine)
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
  std::vector<fs::path> dirs = {platform::ModuleDirOf(reinterpret_cast<const void*>(&FindRuntimeProgram)),
                                platform::ProgramDir(), platform::SystemDir(),
                                platform::WindowsDir()};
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

int ReapFinishedRuntimePrograms() {
  auto& running = RunningPrograms();
  std::erase_if(running, [](platform::Process& p) { return p.Wait(0, nullptr); });
  return static_cast<int>(running.size());
}

int RunRuntimeConversation(const LaunchSettings& settings, ConversationResults& results,
                           ConversationHost& host, const RunOutputs& outputs) {
  ReapFinishedRuntimePrograms();
  // A fresh run: nothing of the previous one may come back as this run's result.
  results = ConversationResults{};

  auto startFailure = [&](const std::string& message) {
    host.RecordError('X', message);
    if (settings.wait) WriteOutputs(outputs, 'X', message, nullptr);
    return 0;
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

  // Objects a crashed process of ours left behind; names carry the process id, so a leftover
  // under our own id can only come from a dead process that had it before us.
  const std::string_view prefixes[] = {kMapPrefix, kStartPrefix, kEventPrefix};
  platform::RemoveStaleObjects(prefixes);
  const std::string suffix = Hex(pid, 8) + Hex(settings.handleNumber, 2);

  // All three objects exist and are checked before anything is started.
  auto view = platform::SharedMemory::Create(kMapPrefix + suffix, kConversationViewSize, ec, true);
  if (!view) return startFailure(errorCode(ec));
  {
    char greeting[64];
    std::snprintf(greeting, sizeof greeting, "Conversation Version = %u", kConversationVersion);
    PutText(view->bytes(), greeting);
  }
  auto start = platform::NamedEvent::Create(kStartPrefix + suffix, ec, true);
  if (!start) return startFailure(errorCode(ec));
  auto event = platform::NamedEvent::Create(kEventPrefix + suffix, ec, true);
  if (!event) return startFailure(errorCode(ec));

  // argv as the program would split its command line; the program itself is named by its
  // host path, which may hold blanks the command line text leaves unquoted.
  std::vector<std::string> argv = platform::SplitCommandLine("KTWRUN " + switches);
  argv[0] = program->string();
  auto process = platform::Process::Spawn(argv, platform::SpawnOptions{}, ec);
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
    auto b = view->bytes();
    bool answer = true;
    switch (GetU32(b, 0)) {
      case CONV_STATUS:
        results.statusLetter = b[4] ? static_cast<char>(b[4]) : 'X';
        break;
      case CONV_MESSAGE: {
        std::string text = TextAt(b, 4);
        if (text.size() > kMaxRunMessage) text.resize(kMaxRunMessage);
        results.message = std::move(text);
        break;
      }
      case CONV_NUMBER_1: results.numbers[0] = GetU32(b, 4); break;
      case CONV_PAGE: results.numbers[1] = GetU32(b, 4); break;
      case CONV_NUMBER_3: results.numbers[2] = GetU32(b, 4); break;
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
        if (host.NextVariable(firstVariable, name, value)) {
          PutText(b, name + "=" + value);
        } else {
          PutText(b, "");
          noteRelease();
        }
        firstVariable = false;
        break;
      }
      default:
        break;
    }
    if (answer) start->Set();
    if (results.finished || (results.released && !settings.wait)) break;
  }

  // Whatever still runs (a caller that did not wait, or a program between its last message
  // and its end) is reaped by a later run.
  if (!process->Wait(0, nullptr)) RunningPrograms().push_back(std::move(*process));

  if (abnormal) {
    host.RecordError('D', kAbnormalEnd);
    if (settings.wait) WriteOutputs(outputs, 'D', kAbnormalEnd, nullptr);
    return 0;
  }
  if (!settings.wait) {
    char letter = releasedError ? releasedError : results.statusLetter;
    if (IsErrorLetter(letter)) {
      host.RecordError(letter, releasedError ? releasedMessage : results.message);
      return 0;
    }
    return 1;
  }
  char letter = results.statusLetter ? results.statusLetter : 'N';
  WriteOutputs(outputs, letter, results.message, &results.numbers[1]);
  if (IsErrorLetter(results.statusLetter)) {
    host.RecordError(results.statusLetter, results.message);
    return 0;
  }
  host.KeepMessage(results.message);
  return 1;
}

}  // namespace ktw::rt
