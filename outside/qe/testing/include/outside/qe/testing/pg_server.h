// Test helper: a throw-away PostgreSQL server in a temporary folder on 127.0.0.1 and a free
// port, started with initdb and pg_ctl and stopped when the object goes. initdb refuses to run
// as root, so as root the server runs as the "postgres" system user (runuser).
// Start() says why when the server binaries are missing or the server cannot start, so the
// caller can skip.
#pragma once
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "outside/qe/testing/free_port.h"

namespace ktw::qe::testing {

class PgServer {
 public:
  ~PgServer() { Stop(); }

  // "" when the server runs; otherwise why not.
  std::string Start() {
    bin_ = FindBin();
    if (bin_.empty()) return "PostgreSQL server binaries (initdb, pg_ctl) are not installed";
    char tmpl[] = "/tmp/ktw-pg-XXXXXX";
    if (!mkdtemp(tmpl)) return "cannot make a temporary folder";
    dir_ = tmpl;
    if (geteuid() == 0) {
      passwd* pw = getpwnam("postgres");
      if (!pw) return "running as root and there is no postgres user to run the server";
      if (chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) return "cannot hand the folder over";
      runAs_ = "runuser -u postgres -- ";
    }
    port_ = FreeLoopbackPort();
    if (!port_) return "no free port on 127.0.0.1";
    std::string d = (dir_ / "data").string();
    if (Run(bin_ + "/initdb -D " + d + " -U postgres -A trust -E UTF8 --no-sync >" +
            (dir_ / "initdb.log").string() + " 2>&1") != 0)
      return "initdb failed (see " + (dir_ / "initdb.log").string() + ")";
    std::string opts = "-p " + std::to_string(port_) + " -k " + dir_.string() +
                       " -c listen_addresses=127.0.0.1 -c fsync=off";
    if (Run(bin_ + "/pg_ctl -D " + d + " -o '" + opts + "' -w -t 30 -l " +
            (dir_ / "server.log").string() + " start >/dev/null 2>&1") != 0)
      return "pg_ctl start failed (see " + (dir_ / "server.log").string() + ")";
    running_ = true;
    return "";
  }

  void Stop() {
    if (running_)
      Run(bin_ + "/pg_ctl -D " + (dir_ / "data").string() + " -m fast -w stop >/dev/null 2>&1");
    running_ = false;
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
      dir_.clear();
    }
  }

  int port() const { return port_; }

  // The server's main process (from its pid file), 0 when it is not running. Tests stop it with
  // SIGSTOP to stand for a server that no longer answers.
  pid_t pid() const {
    if (!running_) return 0;
    std::ifstream in(dir_ / "data" / "postmaster.pid");
    long pid = 0;
    in >> pid;
    return static_cast<pid_t>(pid);
  }

 private:
  static std::string FindBin() {
    std::error_code ec;
    std::string best;
    for (auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
      auto bin = e.path() / "bin";
      if (std::filesystem::exists(bin / "initdb") && std::filesystem::exists(bin / "pg_ctl") &&
          bin.string() > best)
        best = bin.string();
    }
    return best;
  }
  int Run(const std::string& cmd) { return std::system((runAs_ + cmd).c_str()); }

  std::string bin_, runAs_;
  std::filesystem::path dir_;
  int port_ = 0;
  bool running_ = false;
};

}  // namespace ktw::qe::testing
