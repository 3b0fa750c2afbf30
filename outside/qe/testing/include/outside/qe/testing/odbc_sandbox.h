// Test helper: a temporary folder with its own odbcinst.ini and odbc.ini, and ODBCSYSINI and
// ODBCINI pointed at it, so tests reach real drivers without touching the machine's files.
// unixODBC reads those variables once per process, so a test binary has one sandbox
// (Shared()); tests add the data sources they need to it.
#pragma once
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace ktw::qe::testing {

inline constexpr const char* kSqliteDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
inline constexpr const char* kPostgresDriver = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so";
inline constexpr const char* kMariaDbDriver = "/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so";

class OdbcSandbox {
 public:
  OdbcSandbox() {
    char tmpl[] = "/tmp/ktw-odbc-XXXXXX";
    dir_ = mkdtemp(tmpl);
    drivers_["SQLite3"] = kSqliteDriver;
    drivers_["PostgreSQL"] = kPostgresDriver;
    drivers_["MariaDB"] = kMariaDbDriver;
    Write();
    setenv("ODBCSYSINI", dir_.c_str(), 1);
    setenv("ODBCINI", (dir_ / "odbc.ini").c_str(), 1);
  }
  ~OdbcSandbox() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  static OdbcSandbox& Shared() {
    static OdbcSandbox sandbox;
    return sandbox;
  }
  OdbcSandbox(const OdbcSandbox&) = delete;
  OdbcSandbox& operator=(const OdbcSandbox&) = delete;

  const std::filesystem::path& dir() const { return dir_; }

  // A data source over a new, empty SQLite file in the sandbox; returns the file's path.
  std::filesystem::path AddSqlite(const std::string& dsn, const std::string& file = "") {
    auto path = dir_ / (file.empty() ? dsn + ".db" : file);
    std::error_code ec;
    std::filesystem::remove(path, ec);
    AddSource(dsn, "SQLite3", {{"Database", path.string()}, {"Description", dsn + " test data"}});
    return path;
  }
  // A data source with the given driver (a section of odbcinst.ini) and attributes.
  void AddSource(const std::string& dsn, const std::string& driver,
                 std::map<std::string, std::string> attrs) {
    attrs["Driver"] = driver;
    sources_[dsn] = std::move(attrs);
    Write();
  }
  void RemoveSource(const std::string& dsn) {
    sources_.erase(dsn);
    Write();
  }
  // Extra lines for odbc.ini's "ODBC Data Sources" section ("" leaves it out).
  void SetSourceList(std::map<std::string, std::string> list) {
    list_ = std::move(list);
    Write();
  }
  void SetDefaultDriver(const std::string& driver) {
    defaultDriver_ = driver;
    Write();
  }

  // Adds the line key=value to the section of data source dsn (already added).
  void SetAttribute(const std::string& dsn, const std::string& key, const std::string& value) {
    sources_[dsn][key] = value;
    Write();
  }

 private:
  void Write() {
    std::ofstream inst(dir_ / "odbcinst.ini", std::ios::trunc);
    for (auto& [name, lib] : drivers_) inst << "[" << name << "]\nDriver=" << lib << "\n\n";
    if (!defaultDriver_.empty()) inst << "[Default]\nDriver=" << defaultDriver_ << "\n\n";
    std::ofstream ini(dir_ / "odbc.ini", std::ios::trunc);
    if (!list_.empty()) {
      ini << "[ODBC Data Sources]\n";
      for (auto& [k, v] : list_) ini << k << "=" << v << "\n";
      ini << "\n";
    }
    for (auto& [dsn, attrs] : sources_) {
      ini << "[" << dsn << "]\n";
      for (auto& [k, v] : attrs) ini << k << "=" << v << "\n";
      ini << "\n";
    }
    ini.close();
    inst.close();
    // unixODBC keeps what it read while a file's modification time stays the same, and that
    // time counts whole seconds: every rewrite moves it on by one.
    ++writes_;
    auto stamp = std::filesystem::file_time_type::clock::now() + std::chrono::seconds(writes_);
    std::error_code ec;
    std::filesystem::last_write_time(dir_ / "odbc.ini", stamp, ec);
    std::filesystem::last_write_time(dir_ / "odbcinst.ini", stamp, ec);
  }
  int writes_ = 0;

  std::filesystem::path dir_;
  std::map<std::string, std::string> drivers_;
  std::map<std::string, std::map<std::string, std::string>> sources_;
  std::map<std::string, std::string> list_;
  std::string defaultDriver_;
};

}  // namespace ktw::qe::testing
