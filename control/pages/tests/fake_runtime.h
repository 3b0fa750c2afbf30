// A runtime table for the pages' tests: the choosers answer from a script the test sets, and
// every call is recorded with the buffer sizes it was given.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "control/bridge/runtime_api.h"

namespace ktw::control::pages::testing {

// Gives the pages a bridge::RuntimeApi made of static functions that record their arguments in
// calls and then reply from the Answer members. The functions take no context argument, so each
// finds its object through Current(), which the constructor sets and the destructor clears; use
// one instance at a time and keep it alive while its api is in use. A chooser whose Answer has
// handle 0 stores the error text and letter, and a later getErrorInfo reads them back.
struct FakeRuntime {
  struct Answer {
    int32_t handle = 0;  // 0: the call fails
    std::string lib, name, ds, table, printer, port;
    std::string error;
    uint32_t letter = 0;
  };
  static Answer Ok(int32_t handle) {
    Answer a;
    a.handle = handle;
    return a;
  }
  static Answer Failed(std::string error, uint32_t letter) {
    Answer a;
    a.error = std::move(error);
    a.letter = letter;
    return a;
  }
  std::vector<std::string> calls;
  // For report the handle is the number handed out; for the other three a nonzero handle just
  // means success, and the call returns 1.
  Answer report, dataSource, table, printer;
  std::string masterTable;
  // Added to report.handle and then raised by one, so each successful chooseReport yields a new
  // handle: Ok(3) gives 3, then 4.
  int32_t nextHandle = 0;
  int32_t newHandle = 0;
  std::string lastError;
  uint32_t lastLetter = 0;
  std::vector<int32_t> ended;

  static FakeRuntime*& Current() {
    static FakeRuntime* f = nullptr;
    return f;
  }
  bridge::RuntimeApi api;
  FakeRuntime() {
    Current() = this;
    api.chooseReport = &ChooseReport;
    api.chooseDataSource = &ChooseDataSource;
    api.chooseTable = &ChooseTable;
    api.choosePrinter = &ChoosePrinter;
    api.getErrorInfo = &GetErrorInfo;
    api.endReport = &EndReport;
    api.getMasterTableName = &GetMasterTableName;
    api.getNewReportHandle = &GetNewReportHandle;
  }
  ~FakeRuntime() { Current() = nullptr; }

  static std::string Text(const char* p) { return p ? std::string(p) : std::string("<null>"); }
  // Truncates to fit: strncpy copies at most size - 1 bytes and the last byte is forced to zero,
  // so size 33 keeps 32 characters. Nothing is written for a null buffer or a size of zero or
  // less.
  static void Put(char* buf, int32_t size, const std::string& v) {
    if (buf && size > 0) {
      std::strncpy(buf, v.c_str(), static_cast<size_t>(size - 1));
      buf[size - 1] = 0;
    }
  }
  // A later success does not clear these, so getErrorInfo keeps reporting the latest failure.
  void Fail(const Answer& a) {
    lastError = a.error;
    lastLetter = a.letter;
  }
  static int32_t ChooseReport(const char* app, char* lib, int32_t libSize, char* name,
                              int32_t nameSize, const char* user, const char* pw, char* ds,
                              int32_t dsSize) {
    FakeRuntime& f = *Current();
    // Recorded before Put overwrites the buffers, so the entry shows what the caller passed in.
    f.calls.push_back("chooseReport " + Text(app) + " lib=" + Text(lib) + "/" +
                      std::to_string(libSize) + " name=" + Text(name) + "/" +
                      std::to_string(nameSize) + " user=" + Text(user) + " pw=" + Text(pw) +
                      " ds=" + (ds ? Text(ds) : "<null>") + "/" + std::to_string(dsSize));
    if (f.report.handle == 0) {
      f.Fail(f.report);
      return 0;
    }
    Put(lib, libSize, f.report.lib);
    Put(name, nameSize, f.report.name);
    Put(ds, dsSize, f.report.ds);
    return f.report.handle + f.nextHandle++;
  }
  static int32_t ChooseDataSource(int32_t h, char* ds, int32_t size) {
    FakeRuntime& f = *Current();
    f.calls.push_back("chooseDataSource " + std::to_string(h) + " " + Text(ds) + "/" + std::to_string(size));
    if (f.dataSource.handle == 0) {
      f.Fail(f.dataSource);
      return 0;
    }
    Put(ds, size, f.dataSource.ds);
    return 1;
  }
  // The data-source buffer is neither filled nor quoted in the entry, which has just its size.
  static int32_t ChooseTable(int32_t h, char* table, int32_t tableSize, char* /*ds*/, int32_t dsSize,
                             const char* user, const char* pw) {
    FakeRuntime& f = *Current();
    f.calls.push_back("chooseTable " + std::to_string(h) + " " + Text(table) + "/" +
                      std::to_string(tableSize) + " ds/" + std::to_string(dsSize) + " user=" +
                      Text(user) + " pw=" + Text(pw));
    if (f.table.handle == 0) {
      f.Fail(f.table);
      return 0;
    }
    Put(table, tableSize, f.table.table);
    return 1;
  }
  static int32_t ChoosePrinter(int32_t h, char* printer, int32_t ps, char* port, int32_t qs) {
    FakeRuntime& f = *Current();
    f.calls.push_back("choosePrinter " + std::to_string(h));
    if (f.printer.handle == 0) {
      f.Fail(f.printer);
      return 0;
    }
    Put(printer, ps, f.printer.printer);
    Put(port, qs, f.printer.port);
    return 1;
  }
  // Callers must pass a valid letter pointer; msg may be null, as Put skips it.
  static int32_t GetErrorInfo(int32_t h, char* msg, int32_t size, uint32_t* letter) {
    FakeRuntime& f = *Current();
    f.calls.push_back("getErrorInfo " + std::to_string(h) + "/" + std::to_string(size));
    Put(msg, size, f.lastError);
    *letter = f.lastLetter;
    return 1;
  }
  static int32_t EndReport(int32_t h) {
    FakeRuntime& f = *Current();
    f.calls.push_back("endReport " + std::to_string(h));
    f.ended.push_back(h);
    return 1;
  }
  static int32_t GetMasterTableName(int32_t h, char* buf, int32_t size) {
    FakeRuntime& f = *Current();
    f.calls.push_back("getMasterTableName " + std::to_string(h) + "/" + std::to_string(size));
    Put(buf, size, f.masterTable);
    return 1;
  }
  static int32_t GetNewReportHandle(const char* app) {
    FakeRuntime& f = *Current();
    f.calls.push_back("getNewReportHandle " + Text(app));
    return f.newHandle;
  }
};

}  // namespace ktw::control::pages::testing
