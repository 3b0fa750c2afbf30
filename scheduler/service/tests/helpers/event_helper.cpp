// The program that program events start in the tests:
//   write FILE TEXT...  writes the texts, one a line, to FILE and exits 0
//   sleep SECONDS       sleeps, then exits 0
//   wait FILE           exits 0 once FILE exists (the test creates it)
//   exit CODE           exits with CODE at once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {
constexpr useconds_t kPollMicros = 10000;
}

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "write") == 0) {
    std::FILE* f = std::fopen(argv[2], "w");
    if (f == nullptr) return 2;
    for (int i = 3; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
    return std::fclose(f) == 0 ? 0 : 2;
  }
  if (argc == 3 && std::strcmp(argv[1], "sleep") == 0) {
    sleep(static_cast<unsigned>(std::atoi(argv[2])));
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "wait") == 0) {
    while (!std::filesystem::exists(argv[2])) usleep(kPollMicros);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "exit") == 0) return std::atoi(argv[2]);
  return 64;
}
