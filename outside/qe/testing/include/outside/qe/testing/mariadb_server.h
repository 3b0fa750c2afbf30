// Test helper: a throw-away MariaDB server in a temporary folder, made with mariadb-install-db
// and run as a child process (mariadbd) on a Unix socket and a free 127.0.0.1 port, stopped
// when the object goes. No system service is started or touched. As root the server runs as
// root (--user=root), otherwise as the invoking user.
// Start() says why when the binaries are missing or the server cannot start, so the caller
// can skip.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "outside/qe/testing/free_port.h"

namespace ktw::qe::testing {

class MariaDbServer {
 public:
  // The login every test data source uses (made by Start, with rights on its databases only,
  // so catalog lists hold the tests' databases and no system ones).
  static constexpr const char* kUser = "ktw";
  static constexpr const char* kPassword = "ktw-pw";

  ~MariaDbServer() { Stop(); }

  // "" when the server runs and has databases; otherwise why not.
  std::string Start(const std::vector<std::string>& databases) {
    const std::string install = Find({"/usr/bin/mariadb-install-db", "/usr/bin/mysql_install_db"});
    const std::string server = Find({"/usr/sbin/mariadbd", "/usr/sbin/mysqld"});
    client_ = Find({"/usr/bin/mariadb", "/usr/bin/mysql"});
    if (install.empty() || server.empty() || client_.empty())
      return "MariaDB server binaries (mariadb-install-db, mariadbd, mariadb) are not installed";
    char tmpl[] = "/tmp/ktw-mariadb-XXXXXX";
    if (!mkdtemp(tmpl)) return "cannot make a temporary folder";
    dir_ = tmpl;
    socket_ = (dir_ / "sock").string();
    port_ = FreeLoopbackPort();
    if (!port_) return "no free port on 127.0.0.1";
    const std::string user = geteuid() == 0 ? " --user=root" : "";
    const std::string data = (dir_ / "data").string();
    // A temporary folder of its own: servers that share /tmp clash over their work files.
    const std::string tmp = (dir_ / "tmp").string();
    std::error_code ec;
    std::filesystem::create_directory(tmp, ec);
    if (std::system((install + " --no-defaults --datadir=" + data + " --tmpdir=" + tmp + user +
                     " --auth-root-authentication-method=normal --skip-test-db >" +
                     (dir_ / "install.log").string() + " 2>&1")
                        .c_str()) != 0)
      return "mariadb-install-db failed: " + Tail(dir_ / "install.log");
    std::vector<std::string> args = {server,
                                     "--no-defaults",
                                     "--datadir=" + data,
                                     "--tmpdir=" + tmp,
                                     "--socket=" + socket_,
                                     "--port=" + std::to_string(port_),
                                     "--bind-address=127.0.0.1",
                                     "--pid-file=" + (dir_ / "pid").string(),
                                     "--log-error=" + (dir_ / "server.log").string(),
                                     "--skip-name-resolve",
                                     "--innodb-buffer-pool-size=16M",
                                     "--skip-log-bin"};
    if (geteuid() == 0) args.push_back("--user=root");
    pid_ = fork();
    if (pid_ < 0) return "cannot start mariadbd";
    if (pid_ == 0) {
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      // The server's own notes go to its log, not into the test's output.
      int null = open("/dev/null", O_RDWR);
      if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
      }
      execv(argv[0], argv.data());
      _exit(127);
    }
    if (!WaitUntilAnswering()) return "mariadbd did not answer: " + Tail(dir_ / "server.log");
    std::string setup =
        "CREATE USER '" + std::string(kUser) + "'@'%' IDENTIFIED BY '" + kPassword + "';";
    for (const std::string& db : databases)
      setup += "CREATE DATABASE `" + db + "` CHARACTER SET utf8mb4; GRANT ALL ON `" + db +
               "`.* TO '" + kUser + "'@'%';";
    if (!Sql(setup)) return "cannot create the test databases: " + SqlLog();
    return "";
  }

  // Runs statements as the server's root over the socket; false when one fails.
  bool Sql(const std::string& statements) const {
    auto file = dir_ / "statements.sql";
    std::ofstream(file, std::ios::trunc) << statements << "\n";
    return std::system((client_ + " --no-defaults --default-character-set=utf8mb4 -uroot -S " +
                        socket_ + " <" + file.string() + " >" + (dir_ / "sql.log").string() +
                        " 2>&1")
                           .c_str()) == 0;
  }

  // What the client said for the last Sql.
  std::string SqlLog() const { return Tail(dir_ / "sql.log"); }

  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
      dir_.clear();
    }
  }

  int port() const { return port_; }
  const std::string& socket() const { return socket_; }

 private:
  // The end of a log, for a skip message (the folder goes with the server).
  static std::string Tail(const std::filesystem::path& log) {
    constexpr size_t kTailBytes = 2000;
    std::ifstream in(log);
    std::string text(std::istreambuf_iterator<char>(in), {});
    return text.size() > kTailBytes ? text.substr(text.size() - kTailBytes) : text;
  }
  static std::string Find(std::initializer_list<const char*> candidates) {
    for (const char* c : candidates)
      if (access(c, X_OK) == 0) return c;
    return "";
  }
  // Polls the server with a trivial statement until it answers, or its process has ended, or
  // about 60 seconds have passed.
  bool WaitUntilAnswering() {
    for (int i = 0; i < 600; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      if (std::filesystem::exists(socket_) &&
          std::system(
              (client_ + " --no-defaults -uroot -S " + socket_ + " -e 'select 1' >/dev/null 2>&1")
                  .c_str()) == 0)
        return true;
      usleep(100 * 1000);
    }
    return false;
  }

  std::string client_, socket_;
  std::filesystem::path dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace ktw::qe::testing
