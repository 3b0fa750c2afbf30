// A data-source test over a PostgreSQL server of the suite's own, started once per suite in a
// temporary directory. Without the server binaries every test of the suite is skipped with the
// reason; a derived SetUp calls PgDataSourceTest::SetUp() and returns when IsSkipped().
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "outside/qe/testing/pg_server.h"
#include "runtime/datasource/testing/datasource_fixture.h"

namespace ktw::rt::testing {

class PgDataSourceTest : public DataSourceTest {
 protected:
  static void SetUpTestSuite() {
    server_ = new ktw::qe::testing::PgServer;
    whyNot_ = server_->Start();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (!whyNot_.empty()) GTEST_SKIP() << whyNot_;
    DataSourceTest::SetUp();
  }
  static bool ServerUp() { return whyNot_.empty(); }

  static inline ktw::qe::testing::PgServer* server_ = nullptr;
  static inline std::string whyNot_;
};

}  // namespace ktw::rt::testing
