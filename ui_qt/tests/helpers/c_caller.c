/* ktw_c_caller HOW LIBRARY: a plain C program of a user's, calling the runtime library's report
 * chooser over the report library LIBRARY and printing the report chosen (an empty line for
 * none). It loads the runtime library at run time (dlopen, as such programs often do) and ends
 * in one of the ways a program ends, HOW:
 *   return   returns from main with the library still loaded
 *   exit     calls exit() from inside a function
 *   dlclose  unloads the library, then returns from main
 *   reopen   unloads it, loads it again, chooses again (a second line), unloads it, returns
 * Exit code 0 when every step worked. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ktrpt32.h"

enum { kPathSize = 261, kDataSourceSize = 64 };

/* Under the leak checker: the QApplication the desktop host made for this program is never
 * destroyed, by design, so the font configuration it loaded is still held in fontconfig's own
 * memory when the program ends. */
const char* __lsan_default_suppressions(void) { return "leak:libfontconfig.so\n"; }

static void* Load(void) {
  void* lib = dlopen(KTRPT32_PATH, RTLD_NOW | RTLD_LOCAL);
  if (!lib) fprintf(stderr, "ktw_c_caller: %s\n", dlerror());
  return lib;
}

static int Choose(void* lib, const char* library) {
  ktrpt32_chooseReport_fn choose = (ktrpt32_chooseReport_fn)dlsym(lib, "chooseReport");
  ktrpt32_endReport_fn end = (ktrpt32_endReport_fn)dlsym(lib, "endReport");
  if (!choose || !end) return 0;
  char libBuf[kPathSize] = "", repBuf[kPathSize] = "", dsBuf[kDataSourceSize] = "";
  strncpy(libBuf, library, sizeof libBuf - 1);
  const int32_t h =
      choose("Samples", libBuf, sizeof libBuf, repBuf, sizeof repBuf, "", "", dsBuf, sizeof dsBuf);
  if (h) end(h);
  printf("%s\n", repBuf);
  fflush(stdout);
  return 1;
}

static void ChooseAndExit(void* lib, const char* library) { exit(Choose(lib, library) ? 0 : 1); }

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: ktw_c_caller return|exit|dlclose|reopen LIBRARY\n");
    return 2;
  }
  const char* how = argv[1];
  void* lib = Load();
  if (!lib) return 1;
  if (strcmp(how, "exit") == 0) ChooseAndExit(lib, argv[2]);
  if (!Choose(lib, argv[2])) return 1;
  if (strcmp(how, "return") == 0) return 0;
  if (dlclose(lib) != 0) return 1;
  if (strcmp(how, "reopen") == 0) {
    lib = Load();
    if (!lib || !Choose(lib, argv[2]) || dlclose(lib) != 0) return 1;
  }
  return 0;
}
