/*
 * Turns a Windows file name into a host file name and loads that file as a shared object from the
 * first listed directory that holds it. Module::Load gets the name from ArtifactName and passes
 * the dlopen handle to a Module, its single owner: a move transfers the handle and the destructor
 * closes it. Pointers from Symbol must not be used after that Module is gone.
 */
#include "platform/module.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include "platform/paths.h"
#include "platform/roots.h"

namespace ktw::platform {
namespace fs = std::filesystem;

// "C:\X\Foo.DLL" gives "libfoo.so", while "Foo.exe" gives "foo": other extensions are dropped.
std::string ArtifactName(std::string_view windowsName) {
  std::string_view name = PathFileName(windowsName);
  size_t dot = name.rfind('.');
  std::string_view stem = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  const std::string lower = FoldCaseAscii(stem);
  bool library = EqualsNoCase(ext, "dll") || EqualsNoCase(ext, "ocx") || EqualsNoCase(ext, "drv");
  return library ? "lib" + lower + ".so" : lower;
}

std::vector<fs::path> ProductDirs() { return {ProgramDir(), SystemDir()}; }

std::optional<Module> Module::Load(std::string_view windowsName, const std::vector<fs::path>& dirs,
                                   std::string* error) {
  std::string file = ArtifactName(windowsName);
  // ".dll" has an empty stem and gives "lib.so", so that result counts as no name too.
  if (file.empty() || file == "lib.so") {
    if (error) *error = "no module name";
    return std::nullopt;
  }
  std::string why;
  for (const fs::path& dir : dirs) {
    // A relative directory would be looked up from the current directory: never used.
    if (!dir.is_absolute()) continue;
    fs::path candidate = dir / file;
    struct stat st {};
    if (stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // The text holds a "/", so dlopen takes it as a path and searches nothing.
    void* h = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h) return Module(h, candidate);
    const char* e = dlerror();
    why = e ? e : ("cannot load " + candidate.string());
    // A file that exists but fails to load ends the search, so its error is reported and no later
    // directory's copy is used.
    break;
  }
  if (error) *error = why.empty() ? file + " not found in the product directories" : why;
  return std::nullopt;
}

Module::Module(Module&& o) noexcept : handle_(o.handle_), path_(std::move(o.path_)) {
  // Emptied so that the moved-from object's destructor does not close the same handle again.
  o.handle_ = nullptr;
}

Module& Module::operator=(Module&& o) noexcept {
  if (this != &o) {
    if (handle_) dlclose(handle_);
    handle_ = o.handle_;
    path_ = std::move(o.path_);
    o.handle_ = nullptr;
  }
  return *this;
}

Module::~Module() {
  if (handle_) dlclose(handle_);
}

void* Module::Symbol(const char* name) const {
  if (!handle_ || !name) return nullptr;
  return dlsym(handle_, name);
}

}  // namespace ktw::platform
