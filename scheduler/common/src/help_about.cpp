// The help file and the about box of both scheduler programs.
#include "scheduler/common/help_about.h"

#include <filesystem>
#include <optional>

#include "platform/module.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/roots.h"
#include "platform/text.h"
#include "ui/host.h"

namespace ktw::scheduler {
namespace {

std::string WithSeparator(std::string dir) {
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
  return dir;
}

// The App Paths folder of a runtime program, ending in a separator; "" when none is written.
std::string RuntimeFolder(std::string_view program) {
  return WithSeparator(platform::AppPathsValue(program, "Path").value_or(""));
}

bool FileThere(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(platform::HostPath(path), ec);
}

// An outside library of the runtime program's folder, and nowhere else: a copy elsewhere is
// not the one that belongs to the installed runtime.
std::optional<platform::Module> LoadFromFolder(std::string_view library, const std::string& dir) {
  if (dir.empty()) return std::nullopt;
  return platform::Module::Load(library, {platform::HostPath(dir)});
}

// The help folder the outside library names, or "" when it is absent or names none.
std::string HelpDirectoryFromLibrary(const std::string& dir) {
  auto module = LoadFromFolder(kHelpDirectoryLibrary, dir);
  if (!module) return "";
  using Fn = int32_t (*)(char*, int32_t);
  auto fn = reinterpret_cast<Fn>(module->Symbol(std::string(kHelpDirectoryFunction).c_str()));
  if (!fn) return "";
  char buffer[kHelpDirectoryBufferSize] = {};
  if (fn(buffer, kHelpDirectoryBufferSize) == 0) return "";
  return TrimAtNull(std::string_view(buffer, kHelpDirectoryBufferSize));
}

}  // namespace

std::string TrimAtNull(std::string_view text) {
  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  return std::string(platform::Trim(text));
}

std::string FindHelpFile(int edition) {
  const std::string alone(kHelpFileName);
  if (edition == 0) {
    const std::string helpDir = HelpDirectoryFromLibrary(RuntimeFolder(kRuntimeProgram));
    if (!helpDir.empty()) return helpDir + alone;
    const std::string beside = WithSeparator(platform::ProgramDir().string()) + alone;
    return FileThere(beside) ? beside : alone;
  }
  const std::string dir = RuntimeFolder(kOlderRuntimeProgram);
  return !dir.empty() && FileThere(dir + alone) ? dir + alone : alone;
}

std::string AboutText(std::string_view programName, std::string_view whatItIs) {
  std::string text(programName);
  text += "\r\n";
  text += whatItIs;
  text +=
      "\r\n\r\nThis program is part of the report writer's run-time tools.\r\n"
      "It is distributed with the run-time library and under its terms.";
  return text;
}

AboutShown ShowAbout(int edition, ui::Window* window, std::string_view programName,
                     std::string_view whatItIs) {
  if (edition == 0) {
    auto module = LoadFromFolder(kAboutLibrary, RuntimeFolder(kRuntimeProgram));
    if (!module) return AboutShown::Nothing;
    auto fn = reinterpret_cast<ShowAboutBoxFn>(module->Symbol(std::string(kAboutFunction).c_str()));
    if (!fn) return AboutShown::Nothing;
    fn(kSchedulerAboutBox, reinterpret_cast<intptr_t>(window));
    return AboutShown::Library;
  }
  ui::CurrentHost().MessageBox(window, AboutText(programName, whatItIs),
                               "About " + std::string(programName),
                               ui::MB_OK | ui::MB_ICONASTERISK);
  return AboutShown::OwnBox;
}

}  // namespace ktw::scheduler
