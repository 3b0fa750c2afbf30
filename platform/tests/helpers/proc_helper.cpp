// Child program for the process and module tests. Each mode writes what it observed to the
// file named by its last argument (written to a temporary name and renamed, so a reader never
// sees half a result). Called as "xdg-open" (through a link) it records its arguments in
// $KTW_OPEN_OUT, standing in for the desktop opener.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/module.h"

namespace {

void WriteResult(const std::string& path, const std::string& text) {
  std::string tmp = path + ".part";
  {
    std::ofstream out(tmp, std::ios::binary);
    out << text;
  }
  std::rename(tmp.c_str(), path.c_str());
}

// Open descriptors with what they point to, one "fd target" per line, without the one the
// listing itself uses.
std::string ListFds() {
  std::ostringstream out;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return "error\n";
  int self = dirfd(d);
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    int fd = std::atoi(e->d_name);
    if (fd == self) continue;
    char target[4096];
    std::string link = std::string("/proc/self/fd/") + e->d_name;
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    target[n > 0 ? n : 0] = '\0';
    out << fd << ' ' << target << '\n';
  }
  closedir(d);
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  std::string self = std::filesystem::path(argv[0]).filename().string();
  if (self == "xdg-open") {
    std::string text;
    for (int i = 1; i < argc; ++i) text += std::string(argv[i]) + "\n";
    if (const char* out = std::getenv("KTW_OPEN_OUT")) WriteResult(out, text);
    return 0;
  }
  if (argc < 2) return 100;
  std::string mode = argv[1];
  std::string out = argc > 2 ? argv[argc - 1] : "";
  if (mode == "exit" && argc == 3) return std::atoi(argv[2]);
  if (mode == "wait") {
    for (;;) pause();
  }
  if (out.empty()) return 101;
  if (mode == "fds") {
    WriteResult(out, ListFds());
  } else if (mode == "args") {
    std::string text;
    for (int i = 2; i < argc - 1; ++i) text += std::string(argv[i]) + "\n";
    WriteResult(out, text);
  } else if (mode == "env" && argc == 4) {
    const char* v = std::getenv(argv[2]);
    WriteResult(out, v ? v : "<unset>");
  } else if (mode == "cwd") {
    WriteResult(out, std::filesystem::current_path().string());
  } else if (mode == "ppid") {
    WriteResult(out, std::to_string(getppid()));
  } else if (mode == "signals") {
    // Blocked SIGUSR1? Disposition of SIGINT and SIGTERM default?
    sigset_t mask;
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    struct sigaction a {
    }, b{};
    sigaction(SIGINT, nullptr, &a);
    sigaction(SIGTERM, nullptr, &b);
    std::string text = std::string(sigismember(&mask, SIGUSR1) ? "blocked" : "unblocked") + " " +
                       (a.sa_handler == SIG_DFL ? "default" : "changed") + " " +
                       (b.sa_handler == SIG_DFL ? "default" : "changed");
    WriteResult(out, text);
  } else if (mode == "load" && argc >= 4) {
    // load NAME DIR... OUT: what Module::Load finds from these directories.
    std::vector<std::filesystem::path> dirs(argv + 3, argv + argc - 1);
    std::string error;
    auto m = ktw::platform::Module::Load(argv[2], dirs, &error);
    WriteResult(out, m ? "found " + m->path().string() : "none");
  } else {
    return 102;
  }
  return 0;
}
