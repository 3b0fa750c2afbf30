/* A plain C program built against the installed library with
 *   cc installed_caller.c $(pkg-config --cflags --libs ktrpt32)
 * It opens REPORT of LIBRARY, sends the output to the text file OUTFILE and runs it through
 * the runtime program, waiting for the end. Nothing tells it where the runtime program is:
 * the library finds it in its own directory. Exit 0 when the run ended with status N. */
#include <stdio.h>
#include <string.h>

#include <ktrpt32.h>

static int fail(int32_t handle, const char* what) {
  char msg[512] = "";
  uint32_t letter = 0;
  if (getErrorInfo(handle, msg, sizeof msg, &letter))
    fprintf(stderr, "installed_caller: %s: %c %s\n", what, (char)letter, msg);
  else
    fprintf(stderr, "installed_caller: %s\n", what);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: installed_caller LIBRARY REPORT OUTFILE\n");
    return 2;
  }
  uint32_t version = 0;
  if (!getAPIVersion(&version)) return fail(0, "getAPIVersion");
  printf("API version %u.%u\n", (unsigned)(version >> 16), (unsigned)(version & 0xffffu));
  if (version != KTRPT32_API_VERSION) {
    fprintf(stderr, "installed_caller: the header is for version %#x\n", KTRPT32_API_VERSION);
    return 1;
  }

  char lib[261], rep[261], ds[64] = "";
  snprintf(lib, sizeof lib, "%s", argv[1]);
  snprintf(rep, sizeof rep, "%s", argv[2]);
  int32_t h =
      chooseReport("installed caller", lib, sizeof lib, rep, sizeof rep, "", "", ds, sizeof ds);
  if (!h) return fail(0, "chooseReport");
  if (!setOutputDest(h, "T") || !setOutputFile(h, argv[3])) {
    fail(h, "setting the output");
    endReport(h);
    return 1;
  }

  uint32_t status = 0, page = 0;
  char message[256] = "";
  int32_t ran = execRuntime(h, 1, 1, &status, &page, message, sizeof message);
  printf("execRuntime returned %d: status %c, page %u, message \"%s\"\n", (int)ran, (char)status,
         (unsigned)page, message);
  if (!ran) {
    fail(h, "execRuntime");
    endReport(h);
    return 1;
  }
  endReport(h);
  return status == 'N' ? 0 : 1;
}
