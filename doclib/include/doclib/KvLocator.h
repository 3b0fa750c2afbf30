// The product-file locator: the program, product and help directories, the main settings file,
// and the fixed search orders by which the data-source layer finds its settings files. Paths
// are host paths with "/"; a product directory read from the registry keeps its own form.
#pragma once
#include <functional>
#include <optional>
#include <string>

class CExplicitLibraryManager {
 public:
  // Computes the four paths; never fails (a missing piece leaves its member empty or bare).
  CExplicitLibraryManager();
  ~CExplicitLibraryManager() { ClearPaths(); }
  static const char* ClassName() { return "CExplicitLibraryManager"; }

  std::string m_moduleDir;     // directory of the running program, with a trailing separator
  std::string m_productDir;    // App Paths "Path" of the product program, with a separator
  std::string m_helpDir;       // what the help-directory library reports, with a separator
  std::string m_settingsPath;  // module directory + settings name when there, else the name

  void ClearPaths();
  std::string GetSqlIniPath() const;         // "ktwsql.ini" by the runtime-file search
  std::string GetOdbcInstallerPath() const;  // "odbccp32.dll" when found, else ""
  std::string GetOdbcIniPath() const { return "odbc.ini"; }
  std::string GetOdbcInstIniPath() const { return "odbcinst.ini"; }
  // Help file of a conversion program: help, module, then product directory; else the name.
  std::string GetHelpFilePath(const std::string& name) const;

  std::string FindFile(const std::string& name) const;
  std::string FindProductFile(const std::string& name) const;
  std::string FindRuntimeFile(const std::string& name) const;
  // The file exists (names are matched without regard to case); a bare name is looked for
  // in the Windows directory.
  static bool FileExists(const std::string& path);

  // Where the runtime program directory comes from (the runtime's shared path block): nullopt
  // while there is no block, and then the module directory serves. Unset in the converters.
  std::function<std::optional<std::string>()> m_progDirSource;

  // The settings-file name and App Paths key of this flavour.
  static const char* SettingsFileName();
  static const char* AppPathsKey();
};

// Path tests of the directory browser.
bool IsUncPath(const char* path);
const char* SkipPathRoot(const char* path);
bool IsRootPath(const char* path);
