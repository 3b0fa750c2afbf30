/*
 * Exercises the mapping of Windows module names to host artifact names and the loading of shared
 * libraries from an explicit list of directories. The loading tests build a scratch tree with
 * copies of a prebuilt test library, hand its directories to Module::Load in a chosen order, and
 * check which copy was opened or what the error text mentions. The test of the loader's
 * environment variable runs in a helper child, which reports through a file that the test reads
 * back.
 */
#include "platform/module.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/process.h"
#include "platform/roots.h"
#include "testing/scratch.h"

namespace fs = std::filesystem;
using namespace ktw::platform;

namespace {

using ktw::testing::TempDir;

// A directory holding a copy of the test library under its artifact name.
fs::path WithLibrary(const fs::path& dir) {
  // The directory has to exist first, because copy_file does not create missing parents. The copy
  // fails if the target is already there, so each directory is filled once.
  fs::create_directories(dir);
  fs::copy_file(KTW_TESTMOD, dir / "libktwtestmod.so");
  return dir;
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(Module, ArtifactNames) {
  // Directory parts go, whether split by backslash or slash, and the rest becomes lower case. An
  // .exe loses its extension, while .dll, .ocx and .drv turn into a lib prefix and .so:
  // KTRPT32.DLL gives libktrpt32.so.
  struct Case {
    const char* windows;
    const char* artifact;
  } cases[] = {
      {"KVBGSch.exe", "kvbgsch"},           {"KVSched.EXE", "kvsched"},
      {"KTRPT32.DLL", "libktrpt32.so"},     {"kvw32.ocx", "libkvw32.so"},
      {"PRINTER.DRV", "libprinter.so"},     {"C:\\WINDOWS\\SYSTEM\\MORLODIR.dll", "libmorlodir.so"},
      {"..\\bin/KVServer.exe", "kvserver"}, {"KTWRUN", "ktwrun"},
      {"ODBCJT32.DLL", "libodbcjt32.so"},   {"my.tool.exe", "my.tool"},
  };
  for (const Case& c : cases) EXPECT_EQ(ArtifactName(c.windows), c.artifact) << c.windows;
}

TEST(Module, ProductDirsAreProgramThenSystem) {
  EXPECT_EQ(ProductDirs(), (std::vector<fs::path>{ProgramDir(), SystemDir()}));
}

TEST(Module, LoadsFromTheFirstDirectoryThatHoldsIt) {
  TempDir t;
  fs::create_directories(t.path / "empty");
  fs::path first = WithLibrary(t.path / "first");
  WithLibrary(t.path / "second");
  std::string error;
  // The empty directory is passed over without an error, and the search stops at first although
  // second holds a copy too.
  auto m = Module::Load("KTWTESTMOD.DLL", {t.path / "empty", first, t.path / "second"}, &error);
  ASSERT_TRUE(m) << error;
  EXPECT_EQ(m->path(), first / "libktwtestmod.so");
  auto answer = reinterpret_cast<int (*)()>(m->Symbol("ktw_testmod_answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(m->Symbol("no_such_symbol"), nullptr);
  EXPECT_EQ(m->Symbol(nullptr), nullptr);

  // A moved module keeps the library loaded; the one moved from has nothing.
  auto bump = reinterpret_cast<int (*)()>(m->Symbol("ktw_testmod_bump"));
  // This call returns 1 and the one after the move returns 2, so the library's state has survived
  // the move.
  EXPECT_EQ(bump(), 1);
  Module moved = std::move(*m);
  EXPECT_EQ(m->Symbol("ktw_testmod_bump"), nullptr);
  EXPECT_EQ(reinterpret_cast<int (*)()>(moved.Symbol("ktw_testmod_bump"))(), 2);
}

TEST(Module, NeverLoadsFromTheCurrentDirectory) {
  TempDir t;
  fs::path here = WithLibrary(t.path / "here");
  fs::create_directories(t.path / "elsewhere");
  fs::path cwd = fs::current_path();
  fs::current_path(here);
  std::string error;
  // The current directory holds a copy at this moment, so searching the empty or the dot entry
  // would load it.
  auto m = Module::Load("ktwtestmod.dll", {"", ".", "here", t.path / "elsewhere"}, &error);
  fs::current_path(cwd);
  EXPECT_FALSE(m);
  EXPECT_NE(error.find("libktwtestmod.so"), std::string::npos) << error;
  // An empty directory list fails, and so does an empty name even when the directory holds the
  // library.
  EXPECT_FALSE(Module::Load("ktwtestmod.dll", {}, &error));
  EXPECT_FALSE(Module::Load("", {here}, &error));
}

// The loader's own search (LD_LIBRARY_PATH is read at process start, so a child is started
// with it set) and the current directory are both ignored; the same child does find the
// library in a directory it is given.
TEST(Module, NeverLoadsFromLdLibraryPath) {
  TempDir t;
  fs::path libs = WithLibrary(t.path / "libs");
  fs::create_directories(t.path / "product");
  SpawnOptions o;
  o.setEnv = {{"LD_LIBRARY_PATH", libs.string()}};
  o.workingDir = libs;
  struct Case {
    fs::path dir;
    std::string expect;
  } cases[] = {
      {t.path / "product", "none"},
      {libs, "found " + (libs / "libktwtestmod.so").string()},
  };
  // Each run writes a file of its own, so the first result cannot be read as the second.
  int n = 0;
  for (const Case& c : cases) {
    fs::path out = t.path / ("out" + std::to_string(n++));
    std::error_code ec;
    auto p = Process::Spawn(
        {KTW_PROC_HELPER, "load", "KTWTESTMOD.DLL", c.dir.string(), out.string()}, o, ec);
    ASSERT_TRUE(p) << ec.message();
    int code = -1;
    ASSERT_TRUE(p->Wait(-1, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Slurp(out), c.expect);
  }
}

TEST(Module, ABrokenFileIsAnErrorNotAFallThrough) {
  TempDir t;
  fs::create_directories(t.path / "bad");
  std::ofstream(t.path / "bad" / "libktwtestmod.so") << "not an ELF file";
  fs::path good = WithLibrary(t.path / "good");
  std::string error;
  // The good copy stands later in the list and must not hide the broken one. The error has to
  // mention the directory bad.
  EXPECT_FALSE(Module::Load("ktwtestmod.dll", {t.path / "bad", good}, &error));
  EXPECT_NE(error.find("bad"), std::string::npos) << error;
}
