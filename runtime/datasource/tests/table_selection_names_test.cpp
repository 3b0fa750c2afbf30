// Review tests of the data-source layer and table handles: caller buffers taken at their
// stated size, and the text-file data-dictionary question answered Yes.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/datasource/table_selection.h"
#include "runtime/datasource/testing/datasource_fixture.h"
#include "runtime/datasource/testing/filing.h"

namespace ktw::rt::testing {
namespace {

class ReviewTables : public DataSourceTest {
 protected:
  void SetUp() override {
    DataSourceTest::SetUp();
    UseSqlite("review_tables");
    Exec("create table orders (a integer)");
  }
  std::vector<std::pair<char, std::string>> recorded_;
  ErrorRecorder record_ = [this](ktw::rt::ErrorLetter e, const std::string& m) {
    recorded_.emplace_back(ktw::rt::LetterChar(e), m);
  };
  TableSelection sel_{ds_, record_};
};

// A table name that fills its buffer to the stated size (no NUL inside it) is read at that
// size, and the normalised name written back stays inside it too.
TEST_F(ReviewTables, ATableNameFillingItsBufferIsNeverWrittenPast) {
  for (bool withFullName : {true, false}) {
    char table[8] = {'o', 'r', 'd', 'e', 'r', 's', 'Z', '\0'};  // size 6: "orders", then a guard
    char full[64] = "";
    char dsn[33] = "review_tables";
    ASSERT_EQ(FileThrough(record_, sel_.SelectTable(table, 6, withFullName ? full : nullptr,
                                                    withFullName ? 64 : 0, nullptr, nullptr, dsn,
                                                    sizeof dsn)),
              1)
        << (recorded_.empty() ? "" : recorded_.back().second);
    EXPECT_EQ(table[6], 'Z') << withFullName;
    EXPECT_STREQ(table, "order") << withFullName;  // cut to size - 1, as every copy out
    if (withFullName) {
      EXPECT_STREQ(full, "orders");
    }
  }
}

// A caller's fixed-length field pads the name with blanks: they are no part of the table name
// (only blanks inside a quoted name are), with or without a NUL after them.
TEST_F(ReviewTables, BlanksAroundATableNameAreNotPartOfIt) {
  Exec("create table \"two words\" (a integer)");
  struct Case {
    std::string given;
    const char* found;
  } cases[] = {
      {"orders" + std::string(25, ' '), "orders"},  // the whole field, no NUL
      {"orders   ", "orders"},
      {"   orders", "orders"},
      {"  \"two words\"  ", "\"two words\""},
  };
  for (const Case& c : cases) {
    char table[32];
    std::memset(table, 0, sizeof table);
    std::memcpy(table, c.given.data(), c.given.size());
    char full[64] = "";
    char dsn[33] = "review_tables";
    recorded_.clear();
    ASSERT_EQ(
        FileThrough(record_, sel_.SelectTable(table, static_cast<int32_t>(c.given.size()), full,
                                              sizeof full, nullptr, nullptr, dsn, sizeof dsn)),
        1)
        << "[" << c.given << "] " << (recorded_.empty() ? "" : recorded_.back().second);
    EXPECT_STREQ(full, c.found) << "[" << c.given << "]";
    EXPECT_EQ(sel_.fields().size(), 1u) << "[" << c.given << "]";
  }
}

// A data-source buffer of size 0 holds no name, whatever its first byte: the active
// connection serves, and no data source is connected under an empty name ("Default").
TEST_F(ReviewTables, ADataSourceBufferOfSizeZeroNamesNoDataSource) {
  char table[32] = "orders";
  char dsn[33] = "nowhere";
  ASSERT_EQ(FileThrough(record_, sel_.SelectTable(table, sizeof table, nullptr, 0, nullptr, nullptr,
                                                  dsn, 0)),
            1)
      << (recorded_.empty() ? "" : recorded_.back().second);
  EXPECT_EQ(ds_.DBIactiveConnection()->name, "review_tables");
  EXPECT_EQ(ds_.DBIconnectionCount(), 1);
  EXPECT_STREQ(dsn, "nowhere");  // nothing is written into a buffer without room
}

struct DriverNameFake : ktw::qe::OdbcApi {
  SQLRETURN GetInfo(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT max,
                    SQLSMALLINT* len) override {
    if (type != SQL_DRIVER_NAME) return OdbcApi::GetInfo(dbc, type, value, max, len);
    snprintf(static_cast<char*>(value), max, "%s", "ODBCJT32.DLL");
    return SQL_SUCCESS;
  }
};

// Yes to the text-file question writes the attribute where the next connect reads it: the
// data source connects when it is chosen again, without asking once more.
TEST_F(DataSourceTest, TextFileSourceConnectsOnceTheAttributeIsAdded) {
  DriverNameFake fake;
  ktw::qe::SetOdbcApi(&fake);
  sandbox_.AddSqlite("review_text");
  sandbox_.SetAttribute("review_text", "FIL", "text;");
  int asked = 0;
  ds_.showMessage = [&](const std::string&, int type) {
    ++asked;
    return type == kMsgQuestion ? kAnswerYes : kAnswerOk;
  };
  EXPECT_EQ(ds_.DBIconnect("review_text", false, true), 0);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(ds_.DBIconnect("review_text", false, true), 1) << LastError();
  EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace ktw::rt::testing
