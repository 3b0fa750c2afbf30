// Choosing a 200-column SQLite table with tabChooseTable and walking all its fields,
// against a bare ODBC loop that connects, runs the same query and calls SQLDescribeCol for every
// column. Both connect and disconnect in every iteration; a second pair works on an open
// connection, to show the cost of the description alone. Prints the ratios.
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "outside/qe/testing/odbc_sandbox.h"
#include "runtime/api/exports.h"
#include "runtime/core/runtime_app.h"
#include "runtime/datasource/datasource.h"
#include "runtime/datasource/table_selection.h"

#include "recorder.h"

namespace {

// Four benchmarks form two pairs, the product's field list against direct ODBC calls, once with
// connecting included and once without. Each calls Prepare first, so any of them can be run alone
// through a filter. Each iteration must end with exactly kColumns fields, otherwise the benchmark
// is marked as failed. Recorder keeps the times, and main prints a ratio only for a pair with both
// results.
constexpr int kColumns = 200;
const char* const kDsn = "benchtables";

// The sandbox and the wide table, made once.
void Prepare() {
  // Set before the work is done, so a failed setup is not tried again; it shows up later as a
  // failed description.
  static bool done = false;
  if (done) return;
  done = true;
  auto& sandbox = ktw::qe::testing::OdbcSandbox::Shared();
  sandbox.AddSqlite(kDsn);
  std::string sql = "create table wide (";
  // Builds columns c0 to c199 with four types in turn: c0 is varchar(20), c1 integer, c2 double,
  // c3 date, c4 varchar(20) again. Each type occurs 50 times.
  for (int i = 0; i < kColumns; ++i) {
    if (i) sql += ", ";
    const char* type = i % 4 == 0   ? "varchar(20)"
                       : i % 4 == 1 ? "integer"
                       : i % 4 == 2 ? "double"
                                    : "date";
    sql += 'c';
    sql += std::to_string(i);
    sql += ' ';
    sql += type;
  }
  sql += ")";
  KvDataSourceState ds;
  // The two calls signal success differently: 1 for the data source, 0 for the statement.
  // DBIendSQL follows only a statement that ran.
  if (ds.DBIuseDataSource(kDsn) == 1 && ds.DBIexecSQL(sql.c_str(), nullptr) == 0) ds.DBIendSQL();
}

// Counts the fields of the current list: the first call passes true to start at the beginning,
// later ones pass false to move on, until no field is left.
int WalkFields(ktw::rt::TableSelection& sel) {
  char name[130];
  char type;
  uint32_t width, dec;
  int n = 0;
  for (bool first = true; sel.GetFieldInfo(first, name, sizeof name, &type, &width, &dec);
       first = false)
    ++n;
  return n;
}

void BM_ChooseTableAndWalk(benchmark::State& state) {
  Prepare();
  // Paired with ExitInstance below, both outside the timed loop. A failed iteration leaves by
  // break, so ExitInstance still runs.
  ktw::rt::App().InitInstance();
  for (auto _ : state) {
    // The call takes writable buffers with their sizes, so both names are filled in afresh for
    // each iteration.
    char table[32] = "wide", dsn[33];
    std::snprintf(dsn, sizeof dsn, "%s", kDsn);
    int32_t h = ktw::rt::Export_tabChooseTable(table, sizeof table, nullptr, 0, nullptr, nullptr,
                                               dsn, sizeof dsn);
    char name[130];
    char type;
    uint32_t width, dec;
    int n = 0;
    for (int32_t r =
             ktw::rt::Export_tabGetFirstFieldInfo(h, name, sizeof name, &type, &width, &dec);
         r; r = ktw::rt::Export_tabGetNextFieldInfo(h, name, sizeof name, &type, &width, &dec))
      ++n;
    // A zero handle means the table could not be chosen; the count catches a list that is too
    // short or too long.
    if (!h || n != kColumns) {
      state.SkipWithError("field list failed");
      break;
    }
    ktw::rt::Export_tabFreeHandle(h);
  }
  ktw::rt::App().ExitInstance();
}

// Connects, describes every column, disconnects.
bool RawDescribe(SQLHENV env, SQLHDBC* keep) {
  // Without keep, the function opens its own connection and closes it at the end. With keep, it
  // borrows the caller's and leaves it open, so only the description is timed.
  SQLHDBC dbc = keep ? *keep : nullptr;
  if (!dbc) {
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    char cs[64];
    std::snprintf(cs, sizeof cs, "DSN=%s", kDsn);
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)cs, SQL_NTS, nullptr, 0, nullptr,
                                        SQL_DRIVER_NOPROMPT)))
      return false;
  }
  SQLHSTMT stmt;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  // The condition is never true, so no rows come back, but the result still carries the
  // description of every column.
  bool ok =
      SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)"select * from \"wide\" where 0 = 1", SQL_NTS));
  // Starts at 0 so that a failed query leaves the loop below with nothing to describe.
  SQLSMALLINT n = 0;
  SQLNumResultCols(stmt, &n);
  // ODBC numbers result columns from 1; column 0 is the bookmark.
  for (SQLSMALLINT c = 1; c <= n; ++c) {
    SQLCHAR name[130];
    SQLSMALLINT len, type, digits, nullable;
    SQLULEN size;
    SQLDescribeCol(stmt, c, name, sizeof name, &len, &type, &size, &digits, &nullable);
    benchmark::DoNotOptimize(size);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  if (!keep) {
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  }
  return ok && n == kColumns;
}

void BM_RawOdbcDescribe(benchmark::State& state) {
  Prepare();
  SQLHENV env;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  // The version must be set before a connection can be allocated from this environment. The number
  // itself travels in the pointer argument.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  for (auto _ : state) {
    if (!RawDescribe(env, nullptr)) {
      state.SkipWithError("raw describe failed");
      break;
    }
  }
  SQLFreeHandle(SQL_HANDLE_ENV, env);
}

// The same two on a connection opened once.
void BM_FieldListConnected(benchmark::State& state) {
  Prepare();
  KvDataSourceState ds;
  ds.DBIuseDataSource(kDsn);
  // sel works on ds, so it is declared after it and destroyed before it. The error callback does
  // nothing, because failures are seen in the return values below.
  ktw::rt::TableSelection sel(ds, [](ktw::rt::ErrorLetter, const std::string&) {});
  for (auto _ : state) {
    // The list is built again in each iteration, and it is walked only if that worked.
    if (!sel.BuildFieldList("wide") || WalkFields(sel) != kColumns) {
      state.SkipWithError("field list failed");
      break;
    }
  }
}

void BM_RawDescribeConnected(benchmark::State& state) {
  Prepare();
  SQLHENV env;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  SQLHDBC dbc = nullptr;
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  char cs[64];
  std::snprintf(cs, sizeof cs, "DSN=%s", kDsn);
  SQLDriverConnect(dbc, nullptr, (SQLCHAR*)cs, SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  for (auto _ : state) {
    // Passing the open connection makes RawDescribe skip both connecting and disconnecting.
    if (!RawDescribe(env, &dbc)) {
      state.SkipWithError("raw describe failed");
      break;
    }
  }
  // The order is fixed by ODBC: disconnect, free the connection, and only then the environment it
  // came from.
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
}

// All four use the same unit, which the ratios in main rely on, as Recorder keeps times in each
// benchmark's own unit.
BENCHMARK(BM_ChooseTableAndWalk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawOdbcDescribe)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FieldListConnected)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawDescribeConnected)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();
  auto& t = recorder.times;
  // count looks without inserting, so a benchmark that was filtered out or failed leads to no
  // division. With 900 and 750 microseconds the ratio is 1.20.
  if (t.count("BM_ChooseTableAndWalk") && t.count("BM_RawOdbcDescribe"))
    std::printf(
        "choose table and walk %d fields / raw SQLDescribeCol loop: %.2f (goal: at most 1.5)\n",
        kColumns, t["BM_ChooseTableAndWalk"] / t["BM_RawOdbcDescribe"]);
  if (t.count("BM_FieldListConnected") && t.count("BM_RawDescribeConnected"))
    std::printf("on an open connection, field list / raw loop: %.2f\n",
                t["BM_FieldListConnected"] / t["BM_RawDescribeConnected"]);
  return 0;
}
