// A database server that has stopped answering (its PostgreSQL process held by SIGSTOP) fails
// a connect after the profile's login timeout instead of holding the caller for ever, on both
// ways a connection is made: a data source by name, and another directory of the active one.
// Skipped with a message when the server binaries are not installed.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "runtime/datasource/testing/pg_fixture.h"

namespace ktw::rt::testing {
namespace {

// Holds the server stopped for its own life. Should a connect wait past the login timeout
// after all, the server is let go after a grace period, so the connect then succeeds and the
// test fails on its outcome rather than hanging.
class FrozenServer {
 public:
  explicit FrozenServer(pid_t pid) : pid_(pid) {
    kill(pid_, SIGSTOP);
    watchdog_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      done_.wait_for(lock, kGrace, [this] { return released_; });
      kill(pid_, SIGCONT);
    });
  }
  ~FrozenServer() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    done_.notify_one();
    watchdog_.join();
  }
  FrozenServer(const FrozenServer&) = delete;
  FrozenServer& operator=(const FrozenServer&) = delete;

 private:
  static constexpr std::chrono::seconds kGrace{40};
  pid_t pid_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool released_ = false;
  std::thread watchdog_;
};

class LoginTimeoutTest : public PgDataSourceTest {
 protected:
  void SetUp() override {
    PgDataSourceTest::SetUp();
    if (IsSkipped()) return;
    // A short timeout keeps the test quick; the platform is known before connecting by the
    // driver file that the data source names.
    WriteSqlIni(
        "[Platforms]\nPostgreSQL=PostgreSQL\n[PostgreSQL]\n"
        "DataSourceDriver=psqlodbcw.so:psqlodbca.so\nDataSourceDBTerm=Database\n"
        "LoginTimeout=2\n");
    for (const char* dsn : {"pgactive", "pgother"})
      sandbox_.AddSource(dsn, "PostgreSQL",
                         {{"Servername", "127.0.0.1"},
                          {"Port", std::to_string(server_->port())},
                          {"Database", "postgres"},
                          {"Username", "postgres"}});
  }
};

TEST_F(LoginTimeoutTest, AServerThatDoesNotAnswerFailsTheConnect) {
  ASSERT_EQ(ds_.DBIuseDataSource("pgactive"), 1) << LastError();
  ASSERT_EQ(ds_.DBIactiveConnection()->profile.loginTimeout, 2);
  DataSourceConnection* other = nullptr;
  {
    FrozenServer frozen(server_->pid());
    errors_.clear();
    EXPECT_EQ(ds_.DBIconnect("pgother", false, true), 0);
    ASSERT_FALSE(errors_.empty());
    // A failed connection with the driver's text, which says why.
    EXPECT_EQ(LastError().rfind("DB access: ", 0), 0u) << LastError();
    EXPECT_NE(LastError().find("timeout"), std::string::npos) << LastError();
    EXPECT_FALSE(ds_.DBIisConnected("pgother"));

    errors_.clear();
    EXPECT_EQ(ds_.DBIconnectDirectory("postgres", "KV SET JOIN", &other), 0);
    EXPECT_EQ(other, nullptr);
    EXPECT_FALSE(errors_.empty());
    EXPECT_FALSE(ds_.DBIisConnected("KV SET JOIN"));
  }
  // Once the server answers again, so do connects.
  EXPECT_EQ(ds_.DBIconnect("pgother", false, true), 1) << LastError();
}

}  // namespace
}  // namespace ktw::rt::testing
