/* A caller written in plain C: loads libktrpt32.so with dlopen, binds functions by ordinal
 * through the header's ordinal table and calls them. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "ktrpt32.h"

/* Checks that a plain C caller can use the library through function pointers found by ordinal.
   bind turns an ordinal into a name and the name into an address, giving NULL when either lookup
   fails. The check then takes one report handle from creation to its end, stopping at the first
   step that misbehaves. */
static void* bind(void* lib, int ordinal) {
  const char* name = ktrpt32_name_of_ordinal(ordinal);
  return name ? dlsym(lib, name) : NULL;
}

/* 0 when every step behaves; otherwise 1 with the reason in why. */
int ktw_c_binding_check(const char* path, char* why, size_t whySize) {
  void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    snprintf(why, whySize, "dlopen: %s", dlerror());
    return 1;
  }
  ktrpt32_getAPIVersion_fn getVersion =
      (ktrpt32_getAPIVersion_fn)bind(lib, KTRPT32_ORD_getAPIVersion);
  ktrpt32_getNewReportHandle_fn newHandle =
      (ktrpt32_getNewReportHandle_fn)bind(lib, KTRPT32_ORD_getNewReportHandle);
  /* The literal 15 and 5 take the same path through the name table as the constants, so they also
     pin those two ordinals. */
  ktrpt32_getErrorInfo_fn errorInfo = (ktrpt32_getErrorInfo_fn)bind(lib, 15);
  ktrpt32_endReport_fn endReport = (ktrpt32_endReport_fn)bind(lib, 5);
  ktrpt32_setCopies_fn setCopies = (ktrpt32_setCopies_fn)bind(lib, KTRPT32_ORD_setCopies);
  /* Starts as failure, so every goto done returns 1; success and failure after loading share the
     one dlclose. */
  int rc = 1;
  uint32_t version = 0, letter = 0;
  char msg[64];
  int32_t h;
  if (!getVersion || !newHandle || !errorInfo || !endReport || !setCopies) {
    snprintf(why, whySize, "a function could not be bound by ordinal");
    goto done;
  }
  if (getVersion(&version) != 1 || version != KTRPT32_API_VERSION) {
    snprintf(why, whySize, "getAPIVersion gave 0x%08x", (unsigned)version);
    goto done;
  }
  if (errorInfo(0, msg, sizeof msg, &letter) != 0) {
    snprintf(why, whySize, "error holder 0 reports an error right after load");
    goto done;
  }
  h = newHandle("C caller");
  if (h != 1) {
    snprintf(why, whySize, "getNewReportHandle gave %d", (int)h);
    goto done;
  }
  /* Success, or a failure that the handle explains. */
  if (setCopies(h, 2) != 1 && errorInfo(h, msg, sizeof msg, &letter) != 1) {
    snprintf(why, whySize, "setCopies failed without explanation");
    goto done;
  }
  /* The same h is queried after it was ended; letter and msg are compared only once errorInfo has
     returned 1. */
  if (endReport(h) != 1 || errorInfo(h, msg, sizeof msg, &letter) != 1 || letter != 'S' ||
      strcmp(msg, "Invalid report handle") != 0) {
    snprintf(why, whySize, "an ended handle is not reported invalid (%s)", msg);
    goto done;
  }
  rc = 0;
done:
  dlclose(lib);
  return rc;
}
