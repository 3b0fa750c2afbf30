/*
 * Works out where the platform's files live, with each place derived from Root, and finds the
 * directories of the running program and of loaded modules.
 */
#include "platform/roots.h"

#include <dlfcn.h>
#include <cstdlib>
#include <system_error>

namespace ktw::platform {
namespace fs = std::filesystem;

fs::path Root() {
  // A variable that is set but empty counts as unset.
  if (const char* r = std::getenv("KTW_ROOT"); r && *r) return fs::path(r);
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return fs::path(x) / "ktw";
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/tmp") / ".config" / "ktw";
}

fs::path WindowsDir() { return Root() / "windows"; }
fs::path SystemDir() { return Root() / "system"; }
fs::path RegistryFile() { return Root() / "registry.reg"; }

bool EnsureRoots() {
  // Root comes first, so that it gets owner-only permissions itself; directories that already
  // exist keep theirs.
  for (const fs::path& d : {Root(), WindowsDir(), SystemDir()}) {
    std::error_code ec;
    if (fs::is_directory(d, ec)) continue;
    fs::create_directories(d, ec);
    if (ec) return false;
    fs::permissions(d, fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  return true;
}

fs::path ProgramDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path(ec) : exe.parent_path();
}

fs::path ModuleDirOf(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) && info.dli_fname && *info.dli_fname) {
    std::error_code ec;
    // The loader may report a relative path; if it cannot be resolved, the program's directory
    // serves instead.
    fs::path p = fs::canonical(info.dli_fname, ec);
    if (!ec) return p.parent_path();
  }
  return ProgramDir();
}

}  // namespace ktw::platform
