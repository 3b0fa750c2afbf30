// Test support: each test gets a settings root of its own below the test binary's, so every
// test starts with no store and no instance lock.
#pragma once
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "scheduler/store/store_place.h"

namespace ktw::scheduler::testing {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = getenv("KTW_ROOT");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = std::filesystem::path(base ? base : "/tmp/ktw-store-tests") /
            (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    if (base) previous_ = base;
    setenv("KTW_ROOT", root_.c_str(), 1);
  }
  void TearDown() override {
    if (previous_.empty())
      unsetenv("KTW_ROOT");
    else
      setenv("KTW_ROOT", previous_.c_str(), 1);
  }

  // SQL run straight on the store's file, for arranging what the objects cannot (a full
  // table, a damaged schema) and for looking at what they wrote.
  static void Sql(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(StoreFile().c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, kStoreBusyTimeoutMs);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "") << " in " << sql;
    sqlite3_free(err);
    sqlite3_close(db);
  }
  static std::string SqlValue(const std::string& sql) {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open(StoreFile().c_str(), &db) != SQLITE_OK) return out;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW) {
      const void* p = sqlite3_column_blob(s, 0);
      if (p) out.assign(static_cast<const char*>(p), sqlite3_column_bytes(s, 0));
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
  }

  std::filesystem::path root_;
  std::string previous_;
};

}  // namespace ktw::scheduler::testing
