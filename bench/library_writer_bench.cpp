// Writing a library of about 30 MB the way the converters do (one chain write per report
// record, one directory entry per report, then the close) against writing the same number of
// bytes with one sequential write. Both end with the file synced, as the library's close does.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "doclib/KvDoc.h"
#include "doclib/KvDocSet.h"
#include "platform/bytes.h"
#include "recorder.h"

namespace plat = ktw::platform;

namespace {

// WriteLibrary builds a complete library from records framed once in the shared fixture. main runs
// it once untimed and stores the resulting file size in that fixture, which the plain-write
// benchmark needs for its buffer and both need for their throughput. Each timed iteration creates
// its file from nothing and deletes it with the timer paused. Recorder hands the two times back to
// main for the ratio.
constexpr int kReports = 1000;
constexpr int kRecordsPerReport = 100;
// With the 4-byte header a record is 304 bytes, so a report holds 30,400 bytes and 1,000 reports
// hold 30.4 million, before what the library adds itself.
constexpr size_t kRecordData = 300;  // a report of about 30 KB
constexpr uint16_t kBodyRecordType = 100;

struct Fixture {
  std::string dir;
  std::vector<std::vector<uint8_t>> records;  // one report's framed records
  // Stays 0 until main has measured the probe library; the benchmarks must not run before that.
  uintmax_t librarySize = 0;
  Fixture() {
    std::string t = (std::filesystem::temp_directory_path() / "ktw-libwbench-XXXXXX").string();
    dir = mkdtemp(t.data());
    for (int r = 0; r < kRecordsPerReport; ++r) {
      std::vector<uint8_t> rec;
      // A record is its type, its data length and the data, with both numbers as 16-bit
      // little-endian: 100 gives 64 00 and 300 gives 2C 01. The length leaves out the 4 header
      // bytes.
      plat::AppendU16LE(rec, kBodyRecordType);
      plat::AppendU16LE(rec, static_cast<uint16_t>(kRecordData));
      for (size_t k = 0; k < kRecordData; ++k) rec.push_back(static_cast<uint8_t>(r + k));
      records.push_back(std::move(rec));
    }
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
};

Fixture& Data() {
  static Fixture f;
  return f;
}

// Returns true only if every step worked, the close included. After the first failure no more
// reports are written, but the cleanup still runs.
bool WriteLibrary(const std::string& path) {
  Fixture& f = Data();
  CKvDoc* doc = ktw::doclib::CreateDocSet(false);
  KvLibrary* lib =
      doc->CreateLibrary(path.c_str(), plat::FileShare::Exclusive, nullptr, LIBTYPE_RP5, 512);
  bool ok = lib != nullptr;
  for (int i = 0; ok && i < kReports; ++i) {
    uint32_t first = doc->StartRecordChain(lib);
    ok = first != 0;
    for (const auto& rec : f.records) {
      // Also covers a chain that could not be started: nothing is written for it.
      if (!ok) break;
      ok = doc->WriteRecordChain(lib, static_cast<uint32_t>(rec.size()), rec.data(), 0, 0) == 0;
    }
    KvDirEntry node;
    node.firstRecord = first;
    std::snprintf(node.name, sizeof node.name, "Report %05d", i);
    // The entry is added last and only for a report whose records were all written, so the
    // directory lists no half-written chain.
    ok = ok && doc->AddReportEntry(lib, &node) == 0;
  }
  // An open library is closed even after an earlier error, and a failing close turns success into
  // failure.
  if (lib && doc->CloseLibrary(lib)) ok = false;
  ktw::doclib::DestroyDocSet(doc);
  return ok;
}

void BM_OneSequentialWrite(benchmark::State& state) {
  Fixture& f = Data();
  std::vector<uint8_t> bytes(f.librarySize, 0x5A);
  std::string path = f.dir + "/plain.bin";
  for (auto _ : state) {
    // O_EXCL refuses an existing file, so each iteration depends on the removal at the end of the
    // one before.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    size_t done = 0;
    while (fd >= 0 && done < bytes.size()) {
      ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // The tests run left to right, so fsync is reached only after a full write. It lies inside the
    // timed part because the library's close is charged for its sync too.
    if (fd < 0 || done != bytes.size() || ::fsync(fd) != 0) state.SkipWithError("write");
    if (fd >= 0) ::close(fd);
    state.PauseTiming();
    std::filesystem::remove(path);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.librarySize));
}

void BM_WriteLibrary(benchmark::State& state) {
  Fixture& f = Data();
  std::string path = f.dir + "/written.rp5";
  for (auto _ : state) {
    if (!WriteLibrary(path)) state.SkipWithError("library writer failed");
    state.PauseTiming();
    std::filesystem::remove(path);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.librarySize));
}

BENCHMARK(BM_OneSequentialWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteLibrary)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // One untimed run gives the library's size, so the baseline writes exactly as many bytes.
  Fixture& f = Data();
  std::string probe = f.dir + "/probe.rp5";
  if (!WriteLibrary(probe)) return 1;
  f.librarySize = std::filesystem::file_size(probe);
  std::filesystem::remove(probe);
  std::printf("library of %d reports: %.1f MB\n", kReports, f.librarySize / 1e6);
  Recorder reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Indexing the map yields 0 for a benchmark that was filtered out or failed, and the check below
  // then skips the ratio. With 40 ms plain and 70 ms for the library it prints 1.75 and ok.
  double plain = reporter.times["BM_OneSequentialWrite"];
  double written = reporter.times["BM_WriteLibrary"];
  if (plain > 0 && written > 0) {
    double ratio = written / plain;
    std::printf("library write / one sequential write: %.2f (goal: at most 2.00) %s\n", ratio,
                ratio <= 2.0 ? "ok" : "ABOVE GOAL");
  }
  return 0;
}
