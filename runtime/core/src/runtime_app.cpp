#include "runtime/core/runtime_app.h"

#include <new>
#include <optional>

#include "platform/profile.h"
#include "runtime/core/handle_tables.h"
#include "runtime/core/library_state.h"

namespace ktw::rt {

namespace {
constexpr size_t kMaxPath = 260;
}  // namespace

CRuntimeApp& App() { return State().app; }

SharedPaths* PathBlock() { return State().paths.get(); }

SharedPaths& ReadSharedPaths() {
  auto& block = State().paths;
  if (!block) block = std::make_unique<SharedPaths>();
  SharedPaths& paths = *block;
  char buf[kMaxPath + 1];
  ktw::platform::GetPrivateProfileString("Defaults", "ProgDir32", "", buf, sizeof buf, "KTW.INI");
  paths.progDir = buf;
  // Room was kept for the separator, so a directory of the full 260 characters keeps it.
  if (!paths.progDir.empty() && paths.progDir.back() != '\\' && paths.progDir.back() != '/')
    paths.progDir += '\\';
  ktw::platform::GetPrivateProfileString("Defaults", "LibDir", "", buf, sizeof buf, "KTW.INI");
  paths.libDir = buf;
  return paths;
}

}  // namespace ktw::rt

using namespace ktw::rt;

bool CRuntimeApp::InitInstance() {
  auto& reports = ReportHandles();
  auto& tables = TableHandles();
  for (auto& slot : reports.slots) slot.reset();
  for (auto& slot : tables.slots) slot.reset();
  // Start-up does not fail: without memory for a holder, slot 0 stays empty and is made
  // afresh when a failure needs it.
  EnsureReportErrorHolder();
  EnsureTableErrorHolder();
  State().paths.reset(new (std::nothrow) SharedPaths);
  // The locator finds runtime files in the runtime program directory of the path block.
  m_locator.m_progDirSource = []() -> std::optional<std::string> {
    if (SharedPaths* paths = PathBlock()) return paths->progDir;
    return std::nullopt;
  };
  newShell = 1;
  started = true;
  return true;
}

int CRuntimeApp::ExitInstance() {
  EndAllHandles();
  State().paths.reset();
  m_locator.ClearPaths();
  started = false;
  return 0;
}
