// The product-file locator and the directory browser's path tests.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "doclib/KvLocator.h"
#include "platform/fsutil.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/roots.h"

namespace fs = std::filesystem;
namespace plat = ktw::platform;

namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

// A trailing separator of the path's own kind.
std::string WithSeparator(std::string dir) {
  // An empty directory stays empty, so it is not turned into the root "/". A backslash is added
  // only when the path has backslashes and no slash: "C:\KTW" becomes "C:\KTW\", while "/opt/ktw"
  // and a bare "dir" get "/".
  if (dir.empty() || IsSep(dir.back())) return dir;
  dir += dir.find('\\') != std::string::npos && dir.find('/') == std::string::npos ? '\\' : '/';
  return dir;
}

std::string HostDirText(const fs::path& dir) { return WithSeparator(dir.string()); }

bool HasDirectory(const std::string& name) {
  for (char c : name)
    if (IsSep(c) || c == ':') return true;
  return false;
}

// The file's path as the file system has it (letter case resolved), or "" when it is not there.
std::string Existing(const std::string& path) {
  if (path.empty()) return {};
  // A name without a separator or colon is looked up in the Windows directory, not in the current
  // one, so a caller that means another place must join the directory first.
  fs::path host = HasDirectory(path) ? plat::HostPath(path) : plat::WindowsDir() / path;
  fs::path found = plat::ResolveCaseInsensitive(host);
  std::error_code ec;
  if (!fs::is_regular_file(found, ec)) return {};
  return found.string();
}

using HelpDirFn = int (*)(char*, int);

}  // namespace

const char* CExplicitLibraryManager::SettingsFileName() {
#if defined(KTW_DOCLIB_SQL)
  return "ktw.ini";
#else
  return "kvw.ini";
#endif
}

const char* CExplicitLibraryManager::AppPathsKey() {
#if defined(KTW_DOCLIB_SQL)
  return "ktw.exe";
#else
  return "kvw.exe";
#endif
}

CExplicitLibraryManager::CExplicitLibraryManager() {
  m_moduleDir = HostDirText(plat::ProgramDir());
  std::string settings = m_moduleDir + SettingsFileName();
  // If the settings file is not beside the program, the bare name is kept, which Existing takes as
  // a file in the Windows directory.
  m_settingsPath = Existing(settings).empty() ? std::string(SettingsFileName()) : settings;

  // Read-only: the registry file is only looked at, no key is created.
  if (auto path = plat::AppPathsValue(AppPathsKey(), "Path"); path && !path->empty())
    m_productDir = WithSeparator(*path);

  // The help-directory library is taken from the product's own directories only: a copy in
  // the current directory or on PATH is never loaded.
  std::vector<fs::path> dirs{plat::ProgramDir()};
  if (!m_productDir.empty())
    dirs.push_back(plat::ResolveCaseInsensitive(plat::HostPath(m_productDir)));
  dirs.push_back(plat::SystemDir());
  if (auto lib = plat::Module::Load("morlodir.dll", dirs)) {
    if (auto fn = reinterpret_cast<HelpDirFn>(lib->Symbol("MorloGetHelpDirectory"))) {
      char buf[260] = {};
      if (fn(buf, 260) != 0) {
        // The buffer is terminated here before it is read as a text, in case the answer fills it
        // to the last byte. A zero result or an empty text leaves m_helpDir empty.
        buf[259] = 0;
        if (buf[0]) m_helpDir = WithSeparator(buf);
      }
    }
  }
}

void CExplicitLibraryManager::ClearPaths() {
  m_moduleDir.clear();
  m_productDir.clear();
  m_helpDir.clear();
  m_settingsPath.clear();
}

bool CExplicitLibraryManager::FileExists(const std::string& path) {
  return !Existing(path).empty();
}

// Collects the candidates in search order (program, current, system and Windows directory, then
// PATH) and returns the first that exists. A miss returns the name as given, so a caller can
// detect it by comparing the result with what was passed in.
std::string CExplicitLibraryManager::FindFile(const std::string& name) const {
  if (HasDirectory(name)) {
    std::string found = Existing(name);
    return found.empty() ? name : found;
  }
  std::vector<std::string> tries;
  tries.push_back(m_moduleDir + name);
  std::error_code ec;
  std::string cwd = HostDirText(fs::current_path(ec));
  // A failed current_path gives an empty path, which would add a bare name to the list. A
  // directory that is already listed is not tried twice.
  if (!ec && cwd != m_moduleDir) tries.push_back(cwd + name);
  tries.push_back(HostDirText(plat::SystemDir()) + name);
  std::string windows = HostDirText(plat::WindowsDir());
  if (windows != cwd) tries.push_back(windows + name);
  const char* pathVar = std::getenv("PATH");
  // A PATH of 260 characters or more is skipped as a whole, not cut.
  if (pathVar && std::strlen(pathVar) < 260) {
    std::string all = pathVar;
    size_t start = 0;
    // "/a::/b" gives "/a", an empty entry that is dropped, and "/b". After the last entry start is
    // past all.size(), which ends the loop.
    while (start <= all.size()) {
      size_t end = all.find(':', start);
      if (end == std::string::npos) end = all.size();
      std::string entry = all.substr(start, end - start);
      start = end + 1;
      if (entry.empty()) continue;
      entry = WithSeparator(entry);
      if (entry == windows) continue;
      tries.push_back(entry + name);
    }
  }
  for (const auto& t : tries) {
    std::string found = Existing(t);
    if (!found.empty()) return found;
  }
  return name;
}

std::string CExplicitLibraryManager::FindProductFile(const std::string& name) const {
  for (const std::string& dir : {m_moduleDir, m_productDir}) {
    // Joined to an empty directory, the name would be bare and could match a file in the Windows
    // directory.
    if (dir.empty()) continue;
    std::string found = Existing(dir + name);
    if (!found.empty()) return found;
  }
  return FindFile(name);
}

// A value from m_progDirSource replaces the module directory instead of adding to it. Unlike
// FindProductFile, a miss here does not go on to FindFile, so the current directory and PATH are
// not searched.
std::string CExplicitLibraryManager::FindRuntimeFile(const std::string& name) const {
  std::string progDir = m_moduleDir;
  if (m_progDirSource) {
    if (auto d = m_progDirSource()) progDir = WithSeparator(*d);
  }
  std::vector<std::string> dirs{progDir};
  if (!m_productDir.empty()) dirs.push_back(m_productDir);
  for (const auto& dir : dirs) {
    std::string found = Existing(dir + name);
    if (!found.empty()) return found;
  }
  return name;
}

std::string CExplicitLibraryManager::GetSqlIniPath() const { return FindRuntimeFile("ktwsql.ini"); }

// The installer library is loaded by the platform's artifact name, so that is what is looked
// for; the name handed back stays the system's own.
std::string CExplicitLibraryManager::GetOdbcInstallerPath() const {
  std::string artifact = plat::ArtifactName("odbccp32.dll");
  // FindFile hands back its argument on a miss, so a different result means the library was found.
  return FindFile(artifact) != artifact ? "odbccp32.dll" : "";
}

std::string CExplicitLibraryManager::GetHelpFilePath(const std::string& name) const {
  for (const std::string& dir : {m_helpDir, m_moduleDir, m_productDir}) {
    if (dir.empty()) continue;
    std::string found = Existing(dir + name);
    if (!found.empty()) return found;
  }
  return name;
}

// ---------------------------------------------------------------------------------------------

bool IsUncPath(const char* path) { return path && IsSep(path[0]) && IsSep(path[1]); }

// "\\srv\share\x" and "C:\x" both lead to "\x", and a server name without a share leads to the end
// of the text. The other branch skips two characters without looking for a colon, so the caller
// has to test that. The path must not be null.
const char* SkipPathRoot(const char* path) {
  if (IsUncPath(path)) {
    const char* p = path + 2;
    while (*p && !IsSep(*p)) ++p;  // server name
    if (!*p) return p;
    ++p;
    while (*p && !IsSep(*p)) ++p;  // share name
    return p;
  }
  size_t n = std::strlen(path);
  return path + (n < 2 ? n : 2);
}

// True for "C:", "C:\" and "\\srv\share\", false for "C:\x". The first test makes sure there are
// two characters before path[1] and the root are looked at.
bool IsRootPath(const char* path) {
  if (!path || !path[0] || !path[1]) return false;
  if (!IsUncPath(path) && path[1] != ':') return false;
  const char* p = SkipPathRoot(path);
  return *p == 0 || (IsSep(*p) && p[1] == 0);
}
