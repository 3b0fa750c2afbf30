// The main job, end to end: a report library with one report over an SQLite data source
// reached through unixODBC, opened with chooseReport through the C API, a few settings
// overridden, and run with execRuntime by the runtime program; then what came of it. Then the
// same report once more the way a host program runs it: through the report control of
// libktw32.so, by property puts and Action. Last, a report file scheduled to run this minute,
// run unattended by the background scheduler kvbgsch through the registered control.
//
// Everything it makes lives under $KTW_ROOT (scripts/demo.sh points that at a scratch folder).
#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "automation/dispatch.h"
#include "automation/guid.h"
#include "automation/unknown.h"
#include "control/object/identifiers.h"
#include "demo_library.h"
#include "ktrpt32.h"
#include "platform/module.h"
#include "platform/process.h"
#include "scheduler/common/sch_tab.h"
#include "scheduler/store/event_table.h"
#include "scheduler/store/log_table.h"
#include "scheduler/store/scheduler_settings.h"
#include "testing/reportbuilder.h"

namespace fs = std::filesystem;

namespace {

const char* kDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

int Fail(const std::string& what) {
  std::cerr << "demo: " << what << "\n";
  return 1;
}

std::string LastError(int32_t handle, bool table = false) {
  char msg[512] = "";
  uint32_t letter = 0;
  int32_t r = table ? tabGetErrorInfo(handle, msg, sizeof msg, &letter)
                    : getErrorInfo(handle, msg, sizeof msg, &letter);
  if (!r) return "(no error recorded)";
  return std::string(1, static_cast<char>(letter)) + " " + msg;
}

bool MakeDatabase(const fs::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);  // a failed open may still have made a handle
    return false;
  }
  const char* sql =
      "CREATE TABLE CUST (CUSTNO INTEGER PRIMARY KEY, NAME VARCHAR(40), CITY VARCHAR(30),"
      " BALANCE NUMERIC(10,2), SINCE DATE);"
      "INSERT INTO CUST VALUES (1, 'Abel Hardware', 'Leeds', 1250.50, '2019-04-01');"
      "INSERT INTO CUST VALUES (2, 'Birch & Sons', 'York', 310.00, '2021-11-15');"
      "INSERT INTO CUST VALUES (3, 'Cole Supplies', 'Hull', 0, '2024-02-29');";
  char* err = nullptr;
  bool ok = sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK;
  sqlite3_free(err);
  sqlite3_close(db);
  return ok;
}

}  // namespace

// 5. The same report through the report control, as a host drives it by dispatch identifier.
int RunThroughTheControl(const fs::path& lib, const fs::path& out) {
  namespace ac = ktw::automation;
  using ac::Variant;
  std::string why;
  auto module = ktw::platform::Module::Load("KTW32.OCX", {KTW_PRODUCT_DIR}, &why);
  if (!module) return Fail("cannot load the report control: " + why);
  using GetClassObjectFn = ac::HRESULT (*)(const ac::Guid*, const ac::Guid*, void**);
  auto get = reinterpret_cast<GetClassObjectFn>(module->Symbol("DllGetClassObject"));
  void* factoryOut = nullptr;
  if (!get || get(&ktw::control::kClsidKTReport, &ac::IID_IClassFactory, &factoryOut) != ac::S_OK)
    return Fail("the report control has no class factory");
  auto* factory = static_cast<ac::ClassFactory*>(factoryOut);
  void* obj = nullptr;
  const ac::HRESULT made = factory->CreateInstance(nullptr, ac::IID_IDispatch, &obj);
  factory->Release();
  if (made != ac::S_OK) return Fail("the report control refused to be made (see above)");
  auto* control = static_cast<ac::Dispatch*>(obj);
  ac::Put(*control, 37, Variant::Bstr(lib.string()));            // ReportLibrary
  ac::Put(*control, 38, Variant::Bstr(ktw::demo::kReportName));  // ReportName
  ac::Put(*control, 9, Variant::Bstr("3"));                      // Destination: text file
  ac::Put(*control, 19, Variant::Bstr(out.string()));            // PrintFileName
  ac::Put(*control, 33, Variant::Bstr("Customer balances"));     // WindowTitle
  ac::CallResult run = ac::Put(*control, 1, Variant::I2(1));     // Action: run and wait
  const int16_t code = ac::Get(*control, 4).value.i2();
  std::cout << "\nThrough the report control: Action = 1 gave LastErrorCode " << code
            << ", LastErrorPage " << ac::Get(*control, 6).value.i2() << ", LastErrorString \""
            << ac::Get(*control, 5).value.bstr() << "\"\n";
  control->Release();
  if (!run.ok()) return Fail("the control's run raised: " + run.excep.description);
  std::ifstream in(out);
  if (!in) return Fail("the control's run wrote no output file");
  std::stringstream text;
  text << in.rdbuf();
  std::cout << "--- " << out.string() << " ---\n" << text.str() << "--- end ---\n";
  return code == 0 ? 0 : 1;
}

// Runs a program of the product directory and waits for it; its exit code, or -1.
int RunProduct(const std::vector<std::string>& args) {
  std::vector<std::string> argv{(fs::path(KTW_PRODUCT_DIR) / args.front()).string()};
  argv.insert(argv.end(), args.begin() + 1, args.end());
  std::error_code ec;
  auto p = ktw::platform::Process::Spawn(argv, {}, ec);
  int code = -1;
  if (p) p->Wait(-1, &code);
  return code;
}

// 6. The report scheduled: a report file, an event that runs it once this minute, and the
// background scheduler started with "StopNow", which runs what is due and ends.
int RunScheduled(const fs::path& data) {
  namespace sch = ktw::scheduler;
  if (RunProduct({"ktw-regsvr", "KTW32.OCX"}) != 0) return Fail("cannot register the control");
  const fs::path report = data / "customers.ktw";
  ktw::testing::ReportBuilder b;
  b.DataSource("DemoSales").MasterTable("CUST");
  if (b.WriteCompoundFile(report) != 0u) return Fail("cannot write " + report.string());

  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char date[32], minute[16];
  std::snprintf(date, sizeof date, "%02d/%02d/%04d", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900);
  std::snprintf(minute, sizeof minute, "%02d:%02d", local.tm_hour, local.tm_min);
  sch::SchRecord event;
  event.EventPath = data.string() + "/";
  event.EventName = report.filename().string();
  event.Description = "Customers, once";
  event.SD = date;
  event.ST = minute;
  event.Freq = "O";
  event.UFY = "0";
  event.Days = event.ExDays = "00000000";
  event.Ord = std::string(32, '0');
  event.OutputDest = "3";  // a text file
  event.OutputFile = (data / "scheduled.txt").string();
  event.Status = event.Errors = event.DateAndTime = "F";
  event.EventType = "0";
  {
    sch::EventTable table;
    if (!table.AddNew() ||
        !sch::StorageToSchRecord(table, event, sch::SchedulerSettings().OwnerKey()) ||
        !table.Update())
      return Fail("cannot add the event: " + table.LastError());
  }
  std::cout << "\nScheduled " << event.EventName << " for " << date << " " << minute
            << "; kvbgsch StopNow:\n"
            << std::flush;
  if (int code = RunProduct({"kvbgsch", "StopNow"}); code != 0)
    return Fail("kvbgsch ended with " + std::to_string(code));
  for (sch::LogTable log; log.AtEnd() == 0; log.MoveNext())
    std::cout << "Run log: " << log.Text(sch::LogField::Report) << " "
              << log.Text(sch::LogField::EndingDate) << " " << log.Text(sch::LogField::EndingTime)
              << " " << log.Text(sch::LogField::Status) << "\n";
  std::cout << "NextRunTime: \"" << sch::SchedulerSettings().NextRunTime() << "\"\n";
  std::ifstream in(event.OutputFile);
  if (!in) return Fail("the scheduled run wrote no output file");
  std::stringstream text;
  text << in.rdbuf();
  std::cout << "--- " << event.OutputFile << " ---\n" << text.str() << "--- end ---\n";
  return 0;
}

int main() {
  const char* rootEnv = getenv("KTW_ROOT");
  if (!rootEnv || !*rootEnv) return Fail("KTW_ROOT is not set (run it through make demo)");
  const fs::path root = rootEnv;
  const fs::path data = root / "data";
  const fs::path odbc = root / "odbc";
  fs::create_directories(root / "windows");
  fs::create_directories(data);
  fs::create_directories(odbc);
  if (!fs::exists(kDriver))
    return Fail(std::string("the SQLite ODBC driver is missing: ") + kDriver);

  // 1. The data source: an SQLite database, registered with unixODBC in files of the root.
  const fs::path dbFile = data / "sales.db";
  if (!MakeDatabase(dbFile)) return Fail("cannot create " + dbFile.string());
  std::ofstream(odbc / "odbcinst.ini")
      << "[SQLite3]\nDescription=SQLite 3\nDriver=" << kDriver << "\n";
  std::ofstream(odbc / "odbc.ini")
      << "[DemoSales]\nDriver=SQLite3\nDatabase=" << dbFile.string() << "\n";
  setenv("ODBCSYSINI", odbc.c_str(), 1);
  setenv("ODBCINI", (odbc / "odbc.ini").c_str(), 1);
  std::ofstream(root / "windows" / "KTW.INI")
      << "[Defaults]\r\nProgDir32=" << KTWRUN_DIR << "\r\nLibDir=" << data.string() << "\r\n";
  std::cout << "Data source DemoSales: SQLite database " << dbFile.string() << "\n";

  // 2. A report library holding one report over that data source.
  const fs::path lib = data / "DEMO.RP6";
  if (int32_t e = ktw::demo::WriteDemoLibrary(lib))
    return Fail("cannot write the library (error " + std::to_string(e) + ")");
  std::cout << "Report library " << lib.string() << " with the report \"" << ktw::demo::kReportName
            << "\"\n";

  // 3. The table's fields, as a caller would list them through the C API.
  char table[128] = "CUST", full[260] = "", ds[64] = "DemoSales";
  int32_t t = tabChooseTable(table, sizeof table, full, sizeof full, "", "", ds, sizeof ds);
  if (!t) return Fail("tabChooseTable: " + LastError(0, true));
  std::cout << "Fields of " << (*full ? full : table) << ":";
  char name[128];
  char type[2] = {0, 0};  // the walk stores one letter; the NUL stays
  uint32_t width = 0, decimals = 0;
  for (int32_t more = tabGetFirstFieldInfo(t, name, sizeof name, type, &width, &decimals); more;
       more = tabGetNextFieldInfo(t, name, sizeof name, type, &width, &decimals))
    std::cout << " " << name << "(" << type << " " << width << "," << decimals << ")";
  std::cout << "\n";
  tabFreeHandle(t);

  // 4. Open the report, override a few settings, run it and wait for the end.
  char libBuf[261], repBuf[261], dsBuf[64] = "";
  std::snprintf(libBuf, sizeof libBuf, "%s", lib.c_str());
  std::snprintf(repBuf, sizeof repBuf, "%s", ktw::demo::kReportName);
  int32_t h = chooseReport("KTW demo", libBuf, sizeof libBuf, repBuf, sizeof repBuf, "", "", dsBuf,
                           sizeof dsBuf);
  if (!h) return Fail("chooseReport: " + LastError(0));
  const fs::path out = data / "customers.txt";
  if (!setOutputDest(h, "T") || !setOutputFile(h, out.c_str()) || !setCopies(h, 2) ||
      !setWinTitle(h, "Customer balances") || !setFilter(h, "CUST.BALANCE>0")) {
    std::string why = LastError(h);
    endReport(h);
    return Fail("setting the run: " + why);
  }
  std::cout << "Opened handle " << h << "; destination T, output " << out.string()
            << ", 2 copies, a filter\n";

  uint32_t status = 0, page = 0;
  char message[256] = "";
  int32_t ran = execRuntime(h, 1, 1, &status, &page, message, sizeof message);
  std::cout << "execRuntime returned " << ran << ": status \"" << static_cast<char>(status)
            << "\", page " << page << ", message \"" << message << "\"\n";
  if (!ran) {
    std::string why = LastError(h);
    endReport(h);
    return Fail("execRuntime: " + why);
  }
  endReport(h);

  std::ifstream in(out);
  if (!in) return Fail("the runtime program wrote no output file");
  std::stringstream text;
  text << in.rdbuf();
  std::cout << "\n--- " << out.string() << " ---\n" << text.str() << "--- end ---\n";
  if (status != 'N') return 1;
  if (int r = RunThroughTheControl(lib, data / "control.txt")) return r;
  return RunScheduled(data);
}
