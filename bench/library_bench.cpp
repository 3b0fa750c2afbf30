// Reading a large library through the document's reader (the directory listing plus a chain
// read of every report) against one sequential read of the whole file into memory.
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

namespace plat = ktw::platform;

namespace {

// One library is built in a fresh temporary directory on the first call to Lib(), and both
// benchmarks then only read it. One loads the file with plain read calls; the other opens it anew
// in each iteration, lists its reports and reads each chain. RatioReporter copies their times into
// two globals, and main divides them after the run.
constexpr int kReports = 10000;
constexpr size_t kReportBytes = 2000;

struct Fixture {
  std::string dir, path;
  uintmax_t fileSize = 0;
  Fixture() {
    // mkdtemp replaces the X's in place, so it needs a writable string; the result is copied into
    // dir before t goes away.
    std::string t = (std::filesystem::temp_directory_path() / "ktw-libbench-XXXXXX").string();
    dir = mkdtemp(t.data());
    path = dir + "/big.rp5";
    CKvDoc* doc = ktw::doclib::CreateDocSet(false);
    KvLibrary* lib =
        doc->CreateLibrary(path.c_str(), plat::FileShare::Exclusive, nullptr, LIBTYPE_RP5, 512);
    if (!lib) std::abort();
    std::vector<uint8_t> report(kReportBytes);
    for (int i = 0; i < kReports; ++i) {
      // Byte k of report i is (i + k) mod 256, so report 300 starts with 44. Neighbouring reports
      // differ, and the content repeats every 256 reports.
      for (size_t k = 0; k < report.size(); ++k) report[k] = static_cast<uint8_t>(i + k);
      // Raw bytes, not framed records: what is measured is the chain walk, not the parsing.
      uint32_t first = doc->StartRecordChain(lib);
      KvDirEntry node;
      node.firstRecord = first;
      std::snprintf(node.name, sizeof node.name, "Report %05d", i);
      // The order matters: the chain is started, filled, and only then listed under its first
      // record. A zero start or a nonzero result from either call ends the program, as a partial
      // library would make the timings meaningless.
      if (!first ||
          doc->WriteRecordChain(lib, static_cast<uint32_t>(report.size()), report.data(), 0, 0) ||
          doc->AddReportEntry(lib, &node))
        std::abort();
    }
    // The size is taken after the close, so whatever the close still writes is counted.
    if (doc->CloseLibrary(lib)) std::abort();
    ktw::doclib::DestroyDocSet(doc);
    fileSize = std::filesystem::file_size(path);
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
};

Fixture& Lib() {
  static Fixture f;
  return f;
}

// Zero means no result yet; main prints no ratio while either is zero, for example when a filter
// left one benchmark out.
double g_raw = 0, g_reader = 0;

void BM_RawSequentialRead(benchmark::State& state) {
  Fixture& f = Lib();
  std::vector<uint8_t> buf(f.fileSize);
  for (auto _ : state) {
    int fd = ::open(f.path.c_str(), O_RDONLY | O_CLOEXEC);
    size_t done = 0;
    // read may return fewer bytes than asked, so the loop continues at the offset reached. End of
    // file and errors both leave it, and the size check below tells a full read from a broken one.
    while (done < buf.size()) {
      ssize_t n = ::read(fd, buf.data() + done, buf.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(buf.data());
    if (done != buf.size()) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.fileSize));
}

void BM_ListAndReadEveryReport(benchmark::State& state) {
  Fixture& f = Lib();
  std::vector<uint8_t> buf(kReportBytes);
  for (auto _ : state) {
    CKvDoc* doc = ktw::doclib::CreateDocSet(false);
    KvLibrary* lib = doc->OpenLibrary(f.path.c_str(), plat::FileShare::DenyWrite,
                                      plat::FileAccess::Read, nullptr);
    KvReportListEntry* list = doc->ListReports(lib);
    int n = 0;
    // The entries are a linked list; n counts them so that a short or empty list is reported
    // below.
    for (auto* e = list; e; e = e->next, ++n) {
      doc->SeekRecordChain(lib, e->firstRecord);
      if (doc->ReadRecordChain(lib, kReportBytes, buf.data())) state.SkipWithError("read");
      benchmark::DoNotOptimize(buf.data());
    }
    if (n != kReports) state.SkipWithError("list");
    CKvDoc::FreeReportList(list);
    doc->CloseLibrary(lib);
    ktw::doclib::DestroyDocSet(doc);
  }
  // Both benchmarks count the full file size, so their throughput figures share one basis.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.fileSize));
}

BENCHMARK(BM_RawSequentialRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListAndReadEveryReport)->Unit(benchmark::kMillisecond);

// Keeps the mean real time per iteration of each run, to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      // Aggregate rows such as mean or median are passed over. With repetitions, the last one's
      // time stays.
      if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
      double t = r.GetAdjustedRealTime();
      if (r.benchmark_name().find("Raw") != std::string::npos) g_raw = t;
      if (r.benchmark_name().find("ListAndRead") != std::string::npos) g_reader = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Lib();  // build the library before anything is timed
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // With 10 ms raw and 25 ms through the reader this prints 2.50 and ok. The exit code is 0
  // whatever the ratio.
  if (g_raw > 0 && g_reader > 0) {
    double ratio = g_reader / g_raw;
    std::printf("library read / raw sequential read: %.2f (goal: at most 3.00) %s\n", ratio,
                ratio <= 3.0 ? "ok" : "ABOVE GOAL");
  }
  return 0;
}
