// The product-file locator's searches and the directory browser's path tests.
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "doclib/KvLocator.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/roots.h"
#include "test_util.h"

using namespace doctest;
namespace fs = std::filesystem;

namespace {

// A clean root, current directory and PATH for one test.
struct LocatorTest : ::testing::Test {
  TempDir root, cwd, pathDir;
  fs::path oldCwd = fs::current_path();
  std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  std::string oldRoot = getenv("KTW_ROOT") ? getenv("KTW_ROOT") : "";
  void SetUp() override {
    setenv("KTW_ROOT", root.path.c_str(), 1);
    ktw::platform::EnsureRoots();
    fs::current_path(cwd.path);
    setenv("PATH", pathDir.path.c_str(), 1);
  }
  void TearDown() override {
    fs::current_path(oldCwd);
    setenv("PATH", oldPath.c_str(), 1);
    setenv("KTW_ROOT", oldRoot.c_str(), 1);
  }
  static void Touch(const fs::path& p) { std::ofstream(p) << "x"; }
};

}  // namespace

TEST_F(LocatorTest, ConstructionOnABareMachine) {
  CExplicitLibraryManager m;
  EXPECT_EQ(m.m_moduleDir, ktw::platform::ProgramDir().string() + "/");
  EXPECT_EQ(m.m_settingsPath, CExplicitLibraryManager::SettingsFileName());
  EXPECT_EQ(m.m_productDir, "");
  EXPECT_EQ(m.m_helpDir, "");  // no help-directory library anywhere
  EXPECT_EQ(m.GetOdbcIniPath(), "odbc.ini");
  EXPECT_EQ(m.GetOdbcInstIniPath(), "odbcinst.ini");
  EXPECT_EQ(m.GetSqlIniPath(), "ktwsql.ini");
  EXPECT_EQ(m.GetOdbcInstallerPath(), "");
  m.ClearPaths();
  EXPECT_EQ(m.m_moduleDir, "");
  EXPECT_EQ(m.m_settingsPath, "");
#if defined(KTW_DOCLIB_SQL)
  EXPECT_STREQ(CExplicitLibraryManager::SettingsFileName(), "ktw.ini");
#else
  EXPECT_STREQ(CExplicitLibraryManager::SettingsFileName(), "kvw.ini");
#endif
}

TEST_F(LocatorTest, GeneralSearchOrder) {
  CExplicitLibraryManager m;
  const fs::path windows = ktw::platform::WindowsDir(), system = ktw::platform::SystemDir();
  EXPECT_EQ(m.FindFile("thing.ini"), "thing.ini");
  Touch(pathDir.path / "THING.INI");  // found without regard to case
  EXPECT_EQ(m.FindFile("thing.ini"), (pathDir.path / "THING.INI").string());
  Touch(windows / "thing.ini");
  EXPECT_EQ(m.FindFile("thing.ini"), (windows / "thing.ini").string());
  Touch(system / "thing.ini");
  EXPECT_EQ(m.FindFile("thing.ini"), (system / "thing.ini").string());
  Touch(cwd.path / "thing.ini");
  EXPECT_EQ(m.FindFile("thing.ini"), (cwd.path / "thing.ini").string());
  // A name with a directory is tested as it is.
  EXPECT_EQ(m.FindFile((system / "THING.ini").string()), (system / "thing.ini").string());
  EXPECT_EQ(m.FindFile("/no/such/thing.ini"), "/no/such/thing.ini");

  // A PATH of 260 characters or more is not searched.
  Touch(pathDir.path / "onpath.ini");
  std::string longPath = pathDir.path.string() + ":" + std::string(300, 'x');
  setenv("PATH", longPath.c_str(), 1);
  EXPECT_EQ(m.FindFile("onpath.ini"), "onpath.ini");
}

TEST_F(LocatorTest, RuntimeSearchUsesTheProgramDirectory) {
  CExplicitLibraryManager m;
  TempDir prog;
  m.m_progDirSource = [&]() -> std::optional<std::string> { return prog.path.string(); };
  EXPECT_EQ(m.GetSqlIniPath(), "ktwsql.ini");
  Touch(cwd.path / "ktwsql.ini");  // the current directory is not searched
  EXPECT_EQ(m.GetSqlIniPath(), "ktwsql.ini");
  Touch(prog.path / "KTWSQL.INI");
  EXPECT_EQ(m.GetSqlIniPath(), (prog.path / "KTWSQL.INI").string());
  // A bare name is tested in the Windows directory.
  EXPECT_FALSE(CExplicitLibraryManager::FileExists("win.ini"));
  Touch(ktw::platform::WindowsDir() / "WIN.INI");
  EXPECT_TRUE(CExplicitLibraryManager::FileExists("win.ini"));
}

TEST_F(LocatorTest, OdbcInstallerIsLookedForByItsArtifactName) {
  CExplicitLibraryManager m;
  EXPECT_EQ(m.GetOdbcInstallerPath(), "");
  Touch(ktw::platform::SystemDir() / "libodbccp32.so");
  EXPECT_EQ(m.GetOdbcInstallerPath(), "odbccp32.dll");
}

TEST(PathTests, UncAndRoots) {
  struct Case {
    const char* path;
    bool unc;
    int skip;  // offset SkipPathRoot gives; -1 for the end of the text
    bool root;
  } cases[] = {
      {"\\\\server\\share", true, -1, true},
      {"\\\\server\\share\\", true, 14, true},
      {"\\\\server\\share\\dir", true, 14, false},
      {"\\\\server", true, -1, true},
      {"C:", false, -1, true},
      {"C:\\", false, 2, true},
      {"C:\\dir", false, 2, false},
      {"C:dir", false, 2, false},
      {"C", false, -1, false},
      {"dir\\x", false, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IsUncPath(c.path), c.unc);
    const char* end = c.path + std::strlen(c.path);
    EXPECT_EQ(SkipPathRoot(c.path), c.skip < 0 ? end : c.path + c.skip);
    EXPECT_EQ(IsRootPath(c.path), c.root);
  }
  EXPECT_FALSE(IsRootPath(nullptr));
  EXPECT_FALSE(IsRootPath(""));
  EXPECT_FALSE(IsUncPath(nullptr));
}

namespace {
void SetAppPath(const std::string& value) {
  ASSERT_TRUE(ktw::platform::Registry::Update([&](ktw::platform::Registry& r) {
    r.SetValue(std::string("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                           "App Paths\\") +
                   CExplicitLibraryManager::AppPathsKey(),
               "Path", value);
  }));
}
}  // namespace

TEST_F(LocatorTest, ProductDirectoryComesFromAppPathsWithoutWriting) {
  TempDir product;
  SetAppPath(product.path.string());
  auto before = ReadAll(ktw::platform::RegistryFile().string());
  CExplicitLibraryManager m;
  EXPECT_EQ(m.m_productDir, product.path.string() + "/");
  EXPECT_EQ(ReadAll(ktw::platform::RegistryFile().string()), before);
  // The product directory comes after the module directory, before the general search.
  Touch(product.path / "Morlo.Txt");
  Touch(ktw::platform::SystemDir() / "morlo.txt");
  EXPECT_EQ(m.FindProductFile("morlo.txt"), (product.path / "Morlo.Txt").string());
  EXPECT_EQ(m.FindFile("morlo.txt"), (ktw::platform::SystemDir() / "morlo.txt").string());
  EXPECT_EQ(m.GetSqlIniPath(), "ktwsql.ini");
  Touch(product.path / "ktwsql.ini");
  EXPECT_EQ(m.GetSqlIniPath(), (product.path / "ktwsql.ini").string());
  // Help files: help directory, module directory, product directory.
  EXPECT_EQ(m.GetHelpFilePath("ktw.hlp"), "ktw.hlp");
  Touch(product.path / "ktw.hlp");
  EXPECT_EQ(m.GetHelpFilePath("ktw.hlp"), (product.path / "ktw.hlp").string());

  // No App Paths entry: no directory, and no key is made.
  TempDir other;
  setenv("KTW_ROOT", other.path.c_str(), 1);
  ktw::platform::EnsureRoots();
  CExplicitLibraryManager bare;
  EXPECT_EQ(bare.m_productDir, "");
  EXPECT_FALSE(fs::exists(ktw::platform::RegistryFile()) &&
               ktw::platform::Registry::Open().KeyExists(
                   "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths"));
}

TEST_F(LocatorTest, HelpDirectoryLibraryOnlyFromProductDirectories) {
  const fs::path standin = MORLODIR_STANDIN;
  setenv("KTW_TEST_HELP_DIR", "/usr/share/ktw-help", 1);
  // In the current directory and on PATH it is not loaded.
  fs::copy_file(standin, cwd.path / "libmorlodir.so");
  fs::copy_file(standin, pathDir.path / "libmorlodir.so");
  EXPECT_EQ(CExplicitLibraryManager().m_helpDir, "");
  // In the product directory (App Paths) or the system directory it is.
  TempDir product;
  SetAppPath(product.path.string());
  fs::copy_file(standin, product.path / "libmorlodir.so");
  EXPECT_EQ(CExplicitLibraryManager().m_helpDir, "/usr/share/ktw-help/");
  fs::remove(product.path / "libmorlodir.so");
  fs::copy_file(standin, ktw::platform::SystemDir() / "libmorlodir.so");
  CExplicitLibraryManager m;
  EXPECT_EQ(m.m_helpDir, "/usr/share/ktw-help/");
  // A help file there comes first.
  Touch(product.path / "kvsqlwiz.hlp");
  EXPECT_EQ(m.GetHelpFilePath("kvsqlwiz.hlp"), (product.path / "kvsqlwiz.hlp").string());
  // A library that reports nothing leaves the directory empty.
  unsetenv("KTW_TEST_HELP_DIR");
  EXPECT_EQ(CExplicitLibraryManager().m_helpDir, "");
}

// The module directory is the running program's: the test runs a copy of itself from a
// directory that holds the settings file.
TEST_F(LocatorTest, SettingsFileBesideTheProgramIsTakenByFullPath) {
  if (const char* want = getenv("KTW_TEST_WANT_SETTINGS")) {
    CExplicitLibraryManager m;
    EXPECT_EQ(m.m_settingsPath, want);
    EXPECT_EQ(m.m_moduleDir, fs::path(want).parent_path().string() + "/");
    return;
  }
  TempDir bin;
  fs::copy_file("/proc/self/exe", bin.path / "locator_child");
  fs::permissions(bin.path / "locator_child", fs::perms::owner_all);
  const fs::path settings = bin.path / CExplicitLibraryManager::SettingsFileName();
  Touch(settings);
  ktw::platform::SpawnOptions opt;
  opt.setEnv["KTW_TEST_WANT_SETTINGS"] = settings.string();
  opt.nullStdio = true;
  std::error_code ec;
  auto child = ktw::platform::Process::Spawn(
      {(bin.path / "locator_child").string(),
       "--gtest_filter=LocatorTest.SettingsFileBesideTheProgramIsTakenByFullPath"},
      opt, ec);
  ASSERT_TRUE(child) << ec.message();
  int code = -1;
  ASSERT_TRUE(child->Wait(-1, &code));
  EXPECT_EQ(code, 0);
}
