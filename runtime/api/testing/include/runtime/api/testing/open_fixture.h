// Reports opened through chooseReport under a root of their own: each test gets a fresh
// KTW_ROOT (WIN.INI, KTW.INI) and a started library, and writes its fixtures with the report
// builder as a library entry or a report compound file.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "doclib/KvLibrary.h"
#include "runtime/api/exports.h"
#include "runtime/core/handle_tables.h"
#include "runtime/core/runtime_app.h"
#include "testing/reportbuilder.h"

using ktw::rt::CReportHandle;
using ktw::rt::JobControlVariable;

enum class Container { Library, Compound };

inline const char* ContainerName(Container c) {
  return c == Container::Library ? "Library" : "Compound";
}

class OpenFixture : public ::testing::Test {
 protected:
  // The root, its directories and KTW_ROOT are in place before InitInstance, so anything start-up
  // reads through the variable comes from this test's root.
  void SetUp() override {
    // mkdtemp replaces the X's in place, which needs a writable array.
    char tmpl[] = "/tmp/ktw-open-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    // Copied into a string before setenv, which may invalidate the pointer getenv returned.
    if (const char* old = getenv("KTW_ROOT")) oldRoot_ = old;
    setenv("KTW_ROOT", root_.c_str(), 1);
    std::filesystem::create_directories(root_ / "windows");
    std::filesystem::create_directories(root_ / "data");
    ktw::rt::App().InitInstance();
  }
  void TearDown() override {
    // The library ends while its root still exists and KTW_ROOT still names it.
    ktw::rt::App().ExitInstance();
    // An empty oldRoot_ stands for a variable that was not set.
    if (oldRoot_.empty())
      unsetenv("KTW_ROOT");
    else
      setenv("KTW_ROOT", oldRoot_.c_str(), 1);
    // With an error code, a failed removal does not throw out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  std::filesystem::path Data(const std::string& name) const { return root_ / "data" / name; }

  // A settings file of the Windows directory (WIN.INI, KTW.INI) with the given text.
  void WriteSetting(const std::string& file, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on disk on return.
    std::ofstream(root_ / "windows" / file) << text;
  }

  std::string WriteLibrary(
      const std::string& name,
      const std::vector<std::pair<std::string, ktw::testing::ReportBuilder>>& reports,
      uint16_t type = LIBTYPE_RP6) {
    auto path = Data(name);
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value;
    // the path is returned even after a failed write.
    EXPECT_EQ(ktw::testing::WriteLibraryFile(path, type, 64, reports), 0);
    return path.string();
  }
  std::string WriteCompound(const std::string& name, const ktw::testing::ReportBuilder& b) {
    auto path = Data(name);
    EXPECT_EQ(b.WriteCompoundFile(path), 0u);
    return path.string();
  }

  static int32_t Choose(const std::string& library, const std::string& report,
                        char* dsBuf = nullptr, int32_t dsSize = 0) {
    // The export takes writable buffers, so the names are copied into local ones. string::copy
    // adds no terminator; the zero-filled arrays and the limit of size - 1 supply it, cutting
    // names at 299 characters.
    char lib[300] = "", rep[300] = "";
    library.copy(lib, sizeof lib - 1);
    report.copy(rep, sizeof rep - 1);
    return ktw::rt::Export_chooseReport("test", lib, sizeof lib, rep, sizeof rep, "", "", dsBuf,
                                        dsSize);
  }

  // The report opened from the container it was written to.
  int32_t OpenIn(Container c, const ktw::testing::ReportBuilder& b) {
    // The counter gives t1, t2 and so on, so several reports in one test do not overwrite each
    // other.
    const std::string stem = "t" + std::to_string(++fixtures_);
    if (c == Container::Library) return Choose(WriteLibrary(stem + ".rp6", {{"REP", b}}), "REP");
    // A compound file has no library: the library name stays empty and the file's path goes in as
    // the report name.
    return Choose("", WriteCompound(stem + ".ktw", b));
  }

  static CReportHandle* Handle(int32_t h) { return ktw::rt::PeekReportHandle(h); }
  // Missing handles and keys come back as marker texts, so a comparison fails readably instead of
  // crashing.
  static std::string Default(int32_t h, const char* key) {
    CReportHandle* handle = Handle(h);
    if (!handle) return "<no handle>";
    const JobControlVariable* v = handle->FindJobVariable(key);
    return v ? v->DefaultText() : "<no key>";
  }
  static std::string DefaultBytes(int32_t h, const char* key, size_t n) {
    const JobControlVariable* v = Handle(h) ? Handle(h)->FindJobVariable(key) : nullptr;
    // Takes raw bytes, NULs included, and fewer than n when the block is shorter.
    return v ? v->defaultBlock.substr(0, n) : "<no key>";
  }

  struct Error {
    int32_t result;
    char letter;
    std::string message;
  };
  static Error LastError(int32_t handle = 0) {
    char buf[512] = "";
    uint32_t letter = 0;
    int32_t r = ktw::rt::Export_getErrorInfo(handle, buf, sizeof buf, &letter);
    return {r, static_cast<char>(letter), r ? std::string(buf) : std::string()};
  }

  // A report that opens: header, data source and master table.
  static ktw::testing::ReportBuilder Minimal() {
    ktw::testing::ReportBuilder b;
    b.DataSource("DS1").MasterTable("CUST");
    return b;
  }

  std::filesystem::path root_;
  std::string oldRoot_;
  int fixtures_ = 0;
};

// Little-endian record bytes put together field by field, growing as needed.
struct RecordBytes {
  // Setters return the record for chaining and may write in any order, since each grows the buffer
  // to its own end first.
  std::vector<uint8_t> d;
  explicit RecordBytes(size_t size = 0) : d(size, 0) {}
  RecordBytes& U8(size_t at, uint32_t v) {
    Grow(at + 1);
    d[at] = static_cast<uint8_t>(v);
    return *this;
  }
  RecordBytes& U16(size_t at, uint32_t v) {
    U8(at, v & 0xFF);
    return U8(at + 1, (v >> 8) & 0xFF);
  }
  // Low half first: 0x12345678 at 0 is stored as 78 56 34 12.
  RecordBytes& U32(size_t at, uint32_t v) {
    U16(at, v & 0xFFFF);
    return U16(at + 2, v >> 16);
  }
  RecordBytes& F64(size_t at, double v) {
    uint64_t bits;
    // The bit pattern is copied, not the value converted: 1.0 is 0x3FF0000000000000, so its last
    // two bytes are F0 3F.
    std::memcpy(&bits, &v, 8);
    U32(at, static_cast<uint32_t>(bits));
    return U32(at + 4, static_cast<uint32_t>(bits >> 32));
  }
  // The text and its NUL at `at`.
  RecordBytes& Text(size_t at, const std::string& s) {
    Grow(at + s.size() + 1);
    std::memcpy(d.data() + at, s.data(), s.size());
    // Written explicitly because the text may overlay bytes already set.
    d[at + s.size()] = 0;
    return *this;
  }
  // Starts at the current end: "AB" appended to 4 bytes makes 7.
  RecordBytes& Append(const std::string& s) { return Text(d.size(), s); }
  void Grow(size_t n) {
    // Never shrinks; skipped bytes read as zero.
    if (d.size() < n) d.resize(n, 0);
  }
};
