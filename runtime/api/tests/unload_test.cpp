// Unloading the library with handles still open: at process end (return from main, exit) and
// at dlclose followed by a new dlopen, every mix of open report and table handles, connected
// or not, is ended and the process ends cleanly. Each case runs in a child process, because a
// fault here shows as an abort while the process ends.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "outside/qe/testing/odbc_sandbox.h"
#include "runtime/datasource/datasource.h"

extern char** environ;

namespace {

using ktw::qe::testing::OdbcSandbox;

constexpr const char* kDataSource = "unload";

class LibraryUnload : public ::testing::TestWithParam<std::tuple<const char*, const char*>> {
 protected:
  static void SetUpTestSuite() {
    auto& sandbox = OdbcSandbox::Shared();  // the children inherit its ODBC settings
    sandbox.AddSqlite(kDataSource);
    KvDataSourceState ds;
    ASSERT_EQ(ds.DBIuseDataSource(kDataSource), 1);
    ASSERT_EQ(ds.DBIexecSQL("create table orders (name char(10), qty integer)", nullptr), 0);
    ds.DBIendSQL();
  }

  // The child's wait status.
  static int RunChild(const std::string& handles, const std::string& ending) {
    std::vector<std::string> args = {KTRPT32_UNLOAD_CHILD_PATH, KTRPT32_PATH, kDataSource, handles,
                                     ending};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return status;
  }
};

TEST_P(LibraryUnload, EndsOpenHandlesAndExitsCleanly) {
  auto [handles, ending] = GetParam();
  int status = RunChild(handles, ending);
  ASSERT_NE(status, -1) << "the child could not be run";
  ASSERT_FALSE(WIFSIGNALED(status)) << "the child died of signal " << WTERMSIG(status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "see the child's output above";
}

INSTANTIATE_TEST_SUITE_P(EveryHandleKindAndEnding, LibraryUnload,
                         ::testing::Combine(::testing::Values("error-holder", "table", "report",
                                                              "all"),
                                            ::testing::Values("return", "exit", "dlclose")),
                         [](const auto& info) {
                           std::string name =
                               std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param);
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
