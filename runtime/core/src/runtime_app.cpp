#include "runtime/core/runtime_app.h"

#include <new>
#include <optional>

#include "platform/profile.h"
#include "runtime/core/handle_tables.h"

namespace ktw::rt {

namespace {
// A plain pointer: unload frees it in ExitInstance, whatever the order of static destruction.
SharedPaths* g_paths = nullptr;
constexpr size_t kMaxPath = 260;
}  // namespace

CRuntimeApp& App() {
  static CRuntimeApp app;
  return app;
}

SharedPaths* PathBlock() { return g_paths; }

SharedPaths& ReadSharedPaths() {
  if (!g_paths) g_paths = new SharedPaths;
  char buf[kMaxPath + 1];
  ktw::platform::GetPrivateProfileString("Defaults", "ProgDir32", "", buf, sizeof buf, "KTW.INI");
  g_paths->progDir = buf;
  // Room was kept for the separator, so a directory of the full 260 characters keeps it.
  if (!g_paths->progDir.empty() && g_paths->progDir.back() != '\\' && g_paths->progDir.back() != '/')
    g_paths->progDir += '\\';
  ktw::platform::GetPrivateProfileString("Defaults", "LibDir", "", buf, sizeof buf, "KTW.INI");
  g_paths->libDir = buf;
  return *g_paths;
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
  delete g_paths;
  g_paths = new (std::nothrow) SharedPaths;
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
  delete g_paths;
  g_paths = nullptr;
  m_locator.ClearPaths();
  started = false;
  return 0;
}

