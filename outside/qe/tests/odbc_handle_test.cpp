// Every ODBC handle the library allocates is freed exactly once, on the failure paths too.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "outside/qe/odbc_api.h"
#include "outside/qe/qe.h"

namespace ktw::qe {
namespace {

// Hands out numbered fake handles and counts how often each is freed; connects fail.
class CountingOdbc : public OdbcApi {
 public:
  // An entry starts at 0 when its handle is given out, so size() counts allocations and a handle
  // still at 0 has leaked.
  std::map<SQLHANDLE, int> freed;
  SQLRETURN AllocHandle(SQLSMALLINT, SQLHANDLE, SQLHANDLE* out) override {
    *out = reinterpret_cast<SQLHANDLE>(++next_);
    freed[*out] = 0;
    return SQL_SUCCESS;
  }
  SQLRETURN FreeHandle(SQLSMALLINT, SQLHANDLE h) override {
    ++freed[h];
    return SQL_SUCCESS;
  }
  SQLRETURN SetEnvAttr(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER) override { return SQL_SUCCESS; }
  SQLRETURN SetConnectAttr(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER) override {
    return SQL_SUCCESS;
  }
  SQLRETURN DriverConnect(SQLHDBC, SQLHWND, const char*, char*, SQLSMALLINT, SQLSMALLINT*,
                          SQLUSMALLINT) override {
    return connectResult;
  }
  SQLRETURN GetDiagRec(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, char*, SQLINTEGER*, char*, SQLSMALLINT,
                       SQLSMALLINT*) override {
    return SQL_NO_DATA;
  }
  SQLRETURN connectResult = SQL_ERROR;

 private:
  // Raised before use, so the first handle is 0x1001; none is null, which is what an emptied owner
  // returns from get().
  uintptr_t next_ = 0x1000;
};

class OdbcHandleTest : public ::testing::Test {
 protected:
  void SetUp() override { SetOdbcApi(&api_); }
  // The library shuts down while the fake is still installed, so handles taken from it are freed
  // and counted there.
  void TearDown() override {
    qeLibTerm();
    SetOdbcApi(nullptr);
  }
  CountingOdbc api_;
};

TEST_F(OdbcHandleTest, AnOwnerFreesOnceAndHandsOverOnRelease) {
  {
    OdbcDbcHandle a;
    ASSERT_EQ(api_.AllocHandle(SQL_HANDLE_DBC, nullptr, a.out()), SQL_SUCCESS);
    OdbcDbcHandle b(std::move(a));
    EXPECT_EQ(a.get(), nullptr);
    OdbcDbcHandle c;
    c = std::move(b);
  }
  // All three owners are gone here. One entry with count 1 shows that the moved-from a and b freed
  // nothing.
  ASSERT_EQ(api_.freed.size(), 1u);
  EXPECT_EQ(api_.freed.begin()->second, 1);

  OdbcStmtHandle s;
  ASSERT_EQ(api_.AllocHandle(SQL_HANDLE_STMT, nullptr, s.out()), SQL_SUCCESS);
  SQLHANDLE raw = s.release();
  EXPECT_EQ(api_.freed[raw], 0);
}

TEST_F(OdbcHandleTest, AFailedOrCancelledConnectLeavesNoHandleBehind) {
  for (SQLRETURN rc : {SQLRETURN{SQL_ERROR}, SQLRETURN{SQL_NO_DATA}}) {
    // next_ runs on between rounds, so the second round's handles are new keys and its counts
    // start afresh.
    api_.freed.clear();
    api_.connectResult = rc;
    ASSERT_EQ(qeLibInit(), QE_OK);
    EXPECT_EQ(qeConnect("DSN=none"), 0);
    qeLibTerm();
    // Read after qeLibTerm, when the environment must be back as well; a leak shows as 0, a double
    // free as 2.
    for (const auto& [h, n] : api_.freed) EXPECT_EQ(n, 1) << "handle " << h << " rc " << rc;
    EXPECT_EQ(api_.freed.size(), 2u);  // the environment and the connection
  }
}

}  // namespace
}  // namespace ktw::qe
