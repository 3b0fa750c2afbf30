/* Test stand-in for the optional help-directory library: reports the directory named by
   KTW_TEST_HELP_DIR, or nothing (result 0) when that variable is unset. */
#include <stdlib.h>
#include <string.h>

int MorloGetHelpDirectory(char* buffer, int size) {
  const char* dir = getenv("KTW_TEST_HELP_DIR");
  if (!dir || size <= 0) return 0;
  strncpy(buffer, dir, (size_t)size - 1);
  buffer[size - 1] = 0;
  return 1;
}
