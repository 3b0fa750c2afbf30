// A caller that leaves handles open when it ends, run by the unload tests as a child process:
// libktrpt32.so must end every handle, and close every connection, while it is unloaded.
//
//   unload_child <library> <data source> <handles> <ending>
//     handles: error-holder (tabChooseTable of a missing table: the failed handle keeps its
//              connection as the slot-0 holder), table (a chosen table), report (a report
//              handle whose document is connected), all (every one of them)
//     ending:  return (from main), exit (std::exit), dlclose (unload, load again, open the
//              same handles again, unload again, then return)
//
// Exit status 0 means the handles were opened as asked and the process ended cleanly; 2-4
// mean the caller could not set up what it was asked for, 5 that dlclose did not unload.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ktrpt32.h"
#include "outside/qe/testing/odbc_sandbox.h"

namespace {

constexpr int kUsage = 2;
constexpr int kCannotLoad = 3;
constexpr int kCannotOpen = 4;
constexpr int kStayedLoaded = 5;

struct Library {
  void* dl = nullptr;
  ktrpt32_tabChooseTable_fn tabChooseTable = nullptr;
  ktrpt32_tabGetErrorInfo_fn tabGetErrorInfo = nullptr;
  ktrpt32_getNewReportHandle_fn getNewReportHandle = nullptr;
  ktrpt32_chooseTable_fn chooseTable = nullptr;
};

template <class Fn>
bool Bind(void* dl, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(dlsym(dl, name));
  if (!fn) std::fprintf(stderr, "unload_child: %s not found\n", name);
  return fn != nullptr;
}

bool Load(const char* path, Library& lib) {
  lib.dl = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!lib.dl) {
    std::fprintf(stderr, "unload_child: dlopen: %s\n", dlerror());
    return false;
  }
  return Bind(lib.dl, "tabChooseTable", lib.tabChooseTable) &&
         Bind(lib.dl, "tabGetErrorInfo", lib.tabGetErrorInfo) &&
         Bind(lib.dl, "getNewReportHandle", lib.getNewReportHandle) &&
         Bind(lib.dl, "chooseTable", lib.chooseTable);
}

std::string TableError(const Library& lib) {
  char msg[256] = {};
  uint32_t letter = 0;
  lib.tabGetErrorInfo(0, msg, sizeof msg, &letter);
  return std::string(1, static_cast<char>(letter)) + " " + msg;
}

// Opens the handles asked for; false with the reason on standard error when one could not be.
bool OpenHandles(const Library& lib, const std::string& which, const char* dsn) {
  bool all = which == "all";
  if (all || which == "error-holder") {
    char table[32] = "no_such_table";
    char full[64] = "";
    char ds[33] = {};
    std::snprintf(ds, sizeof ds, "%s", dsn);
    if (lib.tabChooseTable(table, sizeof table, full, sizeof full, "", "", ds, sizeof ds) != 0) {
      std::fprintf(stderr, "unload_child: a missing table was chosen\n");
      return false;
    }
  }
  if (all || which == "table") {
    char table[32] = "orders";
    char full[64] = "";
    char ds[33] = {};
    std::snprintf(ds, sizeof ds, "%s", dsn);
    if (lib.tabChooseTable(table, sizeof table, full, sizeof full, "", "", ds, sizeof ds) <= 0) {
      std::fprintf(stderr, "unload_child: tabChooseTable: %s\n", TableError(lib).c_str());
      return false;
    }
  }
  if (all || which == "report") {
    int32_t h = lib.getNewReportHandle("unload_child");
    if (h <= 0) {
      std::fprintf(stderr, "unload_child: getNewReportHandle failed\n");
      return false;
    }
    // Naming the data source connects the handle's document before the table dialog opens;
    // the dialog's outcome does not matter here.
    char table[32] = "orders";
    char ds[33] = {};
    std::snprintf(ds, sizeof ds, "%s", dsn);
    lib.chooseTable(h, table, sizeof table, ds, sizeof ds, "", "");
  }
  return all || which == "error-holder" || which == "table" || which == "report";
}

// The ODBC driver manager and the driver keep allocations for the life of the process that
// they never free; unloaded with this library they would read as its leaks. A caller that
// keeps them loaded, as this one does, sees only what the library itself leaves behind.
void KeepOdbcLoaded() {
  for (const char* lib : {"libodbc.so.2", "libodbcinst.so.2", ktw::qe::testing::kSqliteDriver})
    if (!dlopen(lib, RTLD_NOW | RTLD_NODELETE))
      std::fprintf(stderr, "unload_child: cannot keep %s loaded: %s\n", lib, dlerror());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: unload_child <library> <data source> <handles> <ending>\n");
    return kUsage;
  }
  const char* path = argv[1];
  const char* dsn = argv[2];
  std::string which = argv[3], ending = argv[4];
  if (ending != "return" && ending != "exit" && ending != "dlclose") return kUsage;

  KeepOdbcLoaded();
  Library lib;
  if (!Load(path, lib)) return kCannotLoad;
  if (!OpenHandles(lib, which, dsn)) return kCannotOpen;
  if (ending == "exit") std::exit(0);
  if (ending == "dlclose") {
    dlclose(lib.dl);
    // Only a library that really went away has run its unload.
    if (void* still = dlopen(path, RTLD_NOW | RTLD_NOLOAD)) {
      std::fprintf(stderr, "unload_child: the library stayed loaded after dlclose\n");
      dlclose(still);
      return kStayedLoaded;
    }
    Library again;
    if (!Load(path, again)) return kCannotLoad;
    if (!OpenHandles(again, which, dsn)) return kCannotOpen;
    dlclose(again.dl);
  }
  return 0;
}
