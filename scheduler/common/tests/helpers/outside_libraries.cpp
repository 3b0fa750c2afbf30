// Test stand-ins of the two optional outside libraries the scheduler programs load from the
// runtime program's folder: the help-directory library and the about-box library. Built twice,
// once under each library's artifact name. What they answer is set by the test through the
// environment, and the about box writes what it was asked into a file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {

// KTW_TEST_HELP_DIRECTORY is returned as it stands (blanks and all); unset means "none".
__attribute__((visibility("default"))) int32_t MorloGetHelpDirectory(char* buffer, int32_t size) {
  const char* dir = std::getenv("KTW_TEST_HELP_DIRECTORY");
  if (dir == nullptr || size <= 0) return 0;
  std::snprintf(buffer, static_cast<size_t>(size), "%s", dir);
  return 1;
}

// Writes "box <number>" to the file KTW_TEST_ABOUT_LOG names.
__attribute__((visibility("default"))) int32_t ShowAboutBox(int32_t box, intptr_t) {
  const char* log = std::getenv("KTW_TEST_ABOUT_LOG");
  if (log == nullptr) return 0;
  if (FILE* f = std::fopen(log, "w")) {
    std::fprintf(f, "box %d\n", static_cast<int>(box));
    std::fclose(f);
  }
  return 1;
}
}
