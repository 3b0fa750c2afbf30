// Single instance, starting the other programs, and the common error report.
#include "scheduler/common/common.h"

#include <cstdio>
#include <exception>
#include <map>
#include <memory>

#include "platform/module.h"
#include "platform/process.h"
#include "scheduler/common/single_instance.h"
#include "scheduler/store/scheduler_settings.h"
#include "ui/host.h"

namespace ktw::scheduler {
namespace {

// Keeps the program's title, its log sink and the instance locks it holds in function-local
// statics, and builds the start-up check, the launching of other programs and the error box on
// them. CheckSoftware stores a lock it wins under the program's name, and the two raise-request
// functions find it by that same name, so they report nothing until a check has won one. Log lines
// go to the sink when one is set and otherwise to stderr under the title.
constexpr intptr_t kInstanceMarker = 1;
constexpr char kFallbackText[] = "Error occured but details could not be displayed";

std::string& TitleSlot() {
  static std::string title;
  return title;
}

SchedulerLogSink& LogSlot() {
  static SchedulerLogSink sink;
  return sink;
}

// Held until the program ends; never destroyed before the program's own statics.
std::map<std::string, std::unique_ptr<InstanceLock>, std::less<>>& Locks() {
  // As the map is never freed, no InstanceLock destructor runs at exit: the kernel drops the lock
  // with the descriptor, and the socket file stays until the next Acquire unlinks it.
  static auto* locks = new std::map<std::string, std::unique_ptr<InstanceLock>, std::less<>>;
  return *locks;
}

bool StartProgram(std::string_view windowsName, std::string_view parameters) {
  std::string dir;
  {
    SchedulerSettings settings;
    dir = settings.ProgramDirectory();
  }
  // The folder and file name are joined with no separator between them, so this relies on
  // ProgramDirectory ending in one, as EnsureServerPath does too.
  const std::string path = dir + platform::ArtifactName(windowsName);
  std::vector<std::string> argv{path};
  for (std::string& word : platform::SplitParameters(parameters)) argv.push_back(std::move(word));
  platform::SpawnOptions options;
  options.nullStdio = true;
  std::error_code ec;
  if (platform::SpawnDetached(argv, options, ec)) return true;
  SchedulerLog("cannot start " + std::string(windowsName) + " (" + path + "): " + ec.message());
  return false;
}

}  // namespace

void SetProgramTitle(std::string_view title) { TitleSlot() = std::string(title); }

std::string ProgramTitle() {
  if (!TitleSlot().empty()) return TitleSlot();
  std::error_code ec;
  // When the link cannot be read, the error overload gives an empty path, so the title is then ""
  // and nothing is thrown.
  return std::filesystem::read_symlink("/proc/self/exe", ec).filename().string();
}

void SetSchedulerLog(SchedulerLogSink sink) { LogSlot() = std::move(sink); }

void SchedulerLog(const std::string& line) {
  if (LogSlot())
    LogSlot()(line);
  else
    std::fprintf(stderr, "%s: %s\n", ProgramTitle().c_str(), line.c_str());
}

// True in one case alone: another holder has the lock. In the other cases the window gets the
// marker property and the caller carries on.
bool CheckSoftware(ui::Window& mainWindow, std::string_view programName) {
  // The raise-request functions make no such substitution, so a caller that passes "" here must
  // give them the title itself.
  const std::string name = programName.empty() ? ProgramTitle() : std::string(programName);
  // A repeated check must stop here: Acquire would open the lock file a second time, and the new
  // descriptor would conflict with the lock this process already holds, as if another instance
  // were running.
  if (Locks().count(name)) {
    mainWindow.SetProp(name, kInstanceMarker);
    return false;
  }
  std::string error;
  auto lock = InstanceLock::Acquire(name, &error);
  if (!lock) {
    // Acquire leaves the error text empty when the lock is taken and fills it when the folder or
    // file failed, which is what tells the two cases apart.
    if (!error.empty()) {
      // Without a lock folder nothing can tell two instances apart; run rather than refuse.
      SchedulerLog(error);
      mainWindow.SetProp(name, kInstanceMarker);
      return false;
    }
    // An unanswered request changes only the log: the lock is still held elsewhere, so the result
    // stays true.
    if (!RequestRaise(name)) SchedulerLog("the running " + name + " did not answer");
    return true;
  }
  Locks().emplace(name, std::move(lock));
  mainWindow.SetProp(name, kInstanceMarker);
  return false;
}

int TakeRaiseRequests(std::string_view programName) {
  auto it = Locks().find(programName);
  return it == Locks().end() ? 0 : it->second->TakeRequests();
}

bool WaitForRaiseRequest(std::string_view programName, int timeoutMs) {
  auto it = Locks().find(programName);
  return it != Locks().end() && it->second->WaitForRequest(timeoutMs);
}

bool StartBGServer(intptr_t, std::string_view parameters) {
  return StartProgram("KVBGSch.exe", parameters);
}
bool StartKVServer(intptr_t) { return StartProgram("KVServer.exe", {}); }
bool StartKVSched(intptr_t) { return StartProgram("KVSched.exe", {}); }

void EnsureServerPath() {
  SchedulerSettings settings;
  // A path that is already written is kept, whatever it names; only an empty one is filled in.
  if (!settings.ServerPath().empty()) return;
  if (!settings.SetServerPath(settings.ProgramDirectory() + "KVServer.exe"))
    SchedulerLog("cannot write ServerPath: " + settings.LastError());
}

std::string ReportErrorText(std::string_view module, std::string_view procedure, int32_t number,
                            std::string_view description) {
  std::string text = "Error occured in: ";
  text += module;
  text += "->";
  text += procedure;
  // With "SchTab", "StorageToSchRecord", 1 and "locked" the text is "Error occured in:
  // SchTab->StorageToSchRecord", then "Error Number: 1", a blank line and "locked".
  text += "\n\r";
  text += "Error Number: " + std::to_string(number);
  text += "\n\r\n\r";
  text += description;
  return text;
}

void ReportError(std::string_view module, std::string_view procedure, uint32_t style,
                 int32_t number, std::string_view description) {
  const std::string title = ProgramTitle();
  std::string failure;
  try {
    // A nonzero answer ends the report. Zero falls through with an empty failure text, so just the
    // fallback box follows; an exception has its own text shown before that box.
    if (ui::CurrentHost().MessageBox(
            nullptr, ReportErrorText(module, procedure, number, description), title, style) != 0)
      return;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "the message box failed";
  }
  try {
    if (!failure.empty()) ui::CurrentHost().MessageBox(nullptr, failure, title, 0);
    ui::CurrentHost().MessageBox(nullptr, kFallbackText, title, kReportErrorFallbackStyle);
  } catch (...) {
    SchedulerLog(kFallbackText);
  }
}

}  // namespace ktw::scheduler
