// The library writer stopped at every one of its writes: by a kill (the writes before it are in
// the file, nothing after), by a kill in the middle of a write of several blocks, by every
// write failing from one on, and by one write failing alone. After each, the library must list
// and read consistently: the old entries exactly as they were, the new entry either absent or
// complete, and a later add must work.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "test_util.h"
#include "testing/libimage.h"

using namespace doctest;
using ktw::testing::DirectoryBytes;
using ktw::testing::LibImage;
using ktw::testing::MinimalReport;
using ktw::testing::ReportRecord;
namespace plat = ktw::platform;
namespace fs = std::filesystem;

namespace {

enum class Fault { Kill, KillMidWrite, FailFromThenOn, FailOnce };
const char* Name(Fault f) {
  switch (f) {
    case Fault::Kill:
      return "kill";
    case Fault::KillMidWrite:
      return "kill in the middle of a write";
    case Fault::FailFromThenOn:
      return "EIO from then on";
    case Fault::FailOnce:
      return "EIO once";
  }
  return "";
}

// The plan the faulty calls follow: count every write (and the rename that publishes a new
// library) and act at write number `at`.
struct Plan {
  int64_t writes = 0;
  int64_t at = -1;
  Fault fault = Fault::Kill;
} g_plan;

constexpr int kKilledStatus = 77;

bool FaultHere(int64_t n) {
  if (n == g_plan.at) return true;
  return g_plan.fault == Fault::FailFromThenOn && g_plan.at >= 0 && n > g_plan.at;
}

int64_t FaultyWriteAt(plat::File& f, uint64_t offset, std::span<const uint8_t> data) {
  int64_t n = g_plan.writes++;
  if (!FaultHere(n)) return KvDefaultFileCalls().writeAt(f, offset, data);
  switch (g_plan.fault) {
    case Fault::KillMidWrite: {
      // The first half of the blocks reach the file (at least one when there are several).
      size_t blocks = data.size() / KV_LIB_BLOCK_SIZE;
      if (blocks > 1)
        KvDefaultFileCalls().writeAt(f, offset, data.first(blocks / 2 * KV_LIB_BLOCK_SIZE));
      _exit(kKilledStatus);
    }
    case Fault::Kill:
      _exit(kKilledStatus);
    default:
      errno = EIO;
      return -1;
  }
}

bool FaultyPublish(const fs::path& from, const fs::path& to) {
  int64_t n = g_plan.writes++;
  if (!FaultHere(n)) return KvDefaultFileCalls().publish(from, to);
  if (g_plan.fault == Fault::Kill || g_plan.fault == Fault::KillMidWrite) _exit(kKilledStatus);
  return false;
}

const KvFileCalls kFaultyCalls{KvDefaultFileCalls().readAt, FaultyWriteAt,
                               KvDefaultFileCalls().sync, FaultyPublish};

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 13);
  return v;
}

using Contents = std::map<std::string, std::vector<uint8_t>>;  // report name -> its bytes

const std::string kNewName = "A new report whose name is long enough to span records";
const std::vector<uint8_t> kNewReport = MinimalReport({ReportRecord(100, Pattern(1400, 77))});
const std::vector<uint8_t> kStaleReport = MinimalReport({ReportRecord(100, Pattern(1400, 9))});
const std::vector<uint8_t> kKeptReport = MinimalReport({ReportRecord(101, Pattern(900, 3))});
const std::vector<uint8_t> kLaterReport = MinimalReport({ReportRecord(102, Pattern(2000, 5))});

struct CrashTest : DocFixture {
  // The report's framed records read back from its first record, as one byte string.
  std::vector<uint8_t> ReadBack(CKvDoc* d, KvLibrary* lib, uint32_t first) {
    std::vector<uint8_t> flat;
    d->SeekRecordChain(lib, first);
    for (int i = 0; i < 100; ++i) {
      uint8_t head[4];
      if (d->ReadRecordChain(lib, 4, head)) return flat;
      std::vector<uint8_t> data(*plat::ReadU16LE(head, 2));
      if (d->ReadRecordChain(lib, static_cast<uint32_t>(data.size()), data.data())) return flat;
      auto r = ReportRecord(*plat::ReadU16LE(head, 0), data);
      flat.insert(flat.end(), r.begin(), r.end());
      if (*plat::ReadU16LE(head, 0) == 2) break;
    }
    return flat;
  }

  // Lists the library in a fresh document; false (with the reason) when it cannot.
  ::testing::AssertionResult List(const std::string& path, Contents& out,
                                  std::vector<std::string>& order) {
    CKvDoc* d = ktw::doclib::CreateDocSet(false);
    uint16_t type = 0;
    KvLibrary* lib =
        d->OpenLibrary(path.c_str(), plat::FileShare::DenyNone, plat::FileAccess::Read, &type);
    if (!lib) {
      int32_t code = d->m_libError;
      ktw::doclib::DestroyDocSet(d);
      return ::testing::AssertionFailure() << "does not open: " << code;
    }
    KvReportListEntry* list = d->ListReports(lib);
    int32_t code = d->m_libError;
    for (auto* e = list; e; e = e->next) {
      order.push_back(e->name);
      out[e->name] = ReadBack(d, lib, e->firstRecord);
    }
    CKvDoc::FreeReportList(list);
    d->CloseLibrary(lib);
    ktw::doclib::DestroyDocSet(d);
    if (code) return ::testing::AssertionFailure() << "does not list: " << code;
    return ::testing::AssertionSuccess();
  }

  // The library holds exactly `before`, or `before` and then the new report.
  void ExpectConsistent(const std::string& path, const Contents& before,
                        const std::vector<std::string>& beforeOrder, bool* added) {
    Contents now;
    std::vector<std::string> order;
    ASSERT_TRUE(List(path, now, order));
    *added = now.count(kNewName) != 0;
    Contents want = before;
    std::vector<std::string> wantOrder = beforeOrder;
    if (*added) {
      want[kNewName] = kNewReport;
      wantOrder.push_back(kNewName);
    }
    EXPECT_EQ(order, wantOrder);
    for (const auto& [name, bytes] : want) EXPECT_TRUE(now[name] == bytes) << name;
  }

  // One add through the writer: start, write, enter; then close. 0 when every step worked.
  static int AddAndClose(CKvDoc* d, const std::string& path, const std::string& name,
                         const std::vector<uint8_t>& bytes) {
    uint16_t type = 0;
    KvLibrary* lib = d->OpenLibrary(path.c_str(), plat::FileShare::DenyWrite,
                                    plat::FileAccess::ReadWrite, &type);
    if (!lib) return 1;
    int failed = 0;
    uint32_t first = d->StartRecordChain(lib);
    if (!first ||
        d->WriteRecordChain(lib, static_cast<uint32_t>(bytes.size()), bytes.data(), 0, 0)) {
      failed = 1;
    } else {
      KvDirEntry node;
      node.firstRecord = first;
      std::snprintf(node.name, sizeof node.name, "%s", name.c_str());
      failed = d->AddReportEntry(lib, &node);
    }
    return d->CloseLibrary(lib) | failed;
  }

  // Runs the add under the plan: in a child that the plan may kill, or here for the failures.
  void RunAdd(const std::string& path) {
    g_plan.writes = 0;
    if (g_plan.fault == Fault::Kill || g_plan.fault == Fault::KillMidWrite) {
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        CKvDoc* d = ktw::doclib::CreateDocSet(false);
        d->m_fileCalls = &kFaultyCalls;
        AddAndClose(d, path, kNewName, kNewReport);
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status));
    } else {
      CKvDoc* d = ktw::doclib::CreateDocSet(false);
      d->m_fileCalls = &kFaultyCalls;
      AddAndClose(d, path, kNewName, kNewReport);
      ktw::doclib::DestroyDocSet(d);
    }
  }

  // How many write points the add has (writes and the close's writes).
  int64_t CountWrites(const std::string& path, const std::vector<uint8_t>& image) {
    WriteImage(path, image);
    g_plan = Plan{};
    CKvDoc* d = ktw::doclib::CreateDocSet(false);
    d->m_fileCalls = &kFaultyCalls;
    EXPECT_EQ(AddAndClose(d, path, kNewName, kNewReport), 0);
    ktw::doclib::DestroyDocSet(d);
    return g_plan.writes;
  }

  static void WriteImage(const std::string& path, const std::vector<uint8_t>& image) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(image.data()),
            static_cast<std::streamsize>(image.size()));
  }

  void StopAtEveryWrite(const std::vector<uint8_t>& image) {
    std::string path = dir / "lib.rp5";
    WriteImage(path, image);
    Contents before;
    std::vector<std::string> beforeOrder;
    ASSERT_TRUE(List(path, before, beforeOrder));
    int64_t points = CountWrites(path, image);
    ASSERT_GT(points, 2);
    for (Fault fault : {Fault::Kill, Fault::KillMidWrite, Fault::FailFromThenOn, Fault::FailOnce}) {
      for (int64_t at = 0; at < points; ++at) {
        SCOPED_TRACE(std::string(Name(fault)) + " at write " + std::to_string(at) + " of " +
                     std::to_string(points));
        WriteImage(path, image);
        g_plan = Plan{0, at, fault};
        RunAdd(path);
        bool added = false;
        ExpectConsistent(path, before, beforeOrder, &added);
        if (HasFailure()) return;
        // The library still takes reports.
        CKvDoc* d = ktw::doclib::CreateDocSet(false);
        EXPECT_EQ(AddAndClose(d, path, "Later", kLaterReport), 0) << d->m_libError;
        ktw::doclib::DestroyDocSet(d);
        Contents later = before;
        std::vector<std::string> laterOrder = beforeOrder;
        if (added) {
          later[kNewName] = kNewReport;
          laterOrder.push_back(kNewName);
        }
        later["Later"] = kLaterReport;
        laterOrder.push_back("Later");
        Contents now;
        std::vector<std::string> order;
        ASSERT_TRUE(List(path, now, order));
        EXPECT_EQ(order, laterOrder);
        for (const auto& [name, bytes] : later) EXPECT_TRUE(now[name] == bytes) << name;
        if (HasFailure()) return;
      }
    }
  }
};

}  // namespace

TEST_F(CrashTest, AddToALibraryTheWriterMade) {
  for (uint16_t size : {32, 128, 512}) {
    SCOPED_TRACE(size);
    std::string path = dir / ("made" + std::to_string(size) + ".rp5");
    KvLibrary* lib =
        doc->CreateLibrary(path.c_str(), plat::FileShare::Exclusive, nullptr, LIBTYPE_RP5, size);
    ASSERT_NE(lib, nullptr);
    for (const char* name : {"One", "Two"}) {
      uint32_t first = doc->StartRecordChain(lib);
      ASSERT_NE(first, 0u);
      ASSERT_EQ(doc->WriteRecordChain(lib, static_cast<uint32_t>(kKeptReport.size()),
                                      kKeptReport.data(), 0, 0),
                0);
      KvDirEntry node;
      node.firstRecord = first;
      std::snprintf(node.name, sizeof node.name, "%s", name);
      ASSERT_EQ(doc->AddReportEntry(lib, &node), 0);
    }
    ASSERT_EQ(doc->CloseLibrary(lib), 0);
    StopAtEveryWrite(ReadAll(path));
    if (HasFailure()) return;
  }
}

// The new report takes the records of a deleted one from the free list; until its own bytes
// are in them, they hold the deleted report's, which read as a good report.
TEST_F(CrashTest, AddThatReusesADeletedReportsRecords) {
  for (uint16_t size : {32, 128, 512}) {
    SCOPED_TRACE(size);
    LibImage img(size, LIBTYPE_RP5);
    auto kept = img.ChainFrom(2, kKeptReport);
    auto stale = img.ChainFrom(kept.back() + 1, kStaleReport);
    img.FreeHead(stale.front());
    img.Chain({1}, DirectoryBytes({{"Gone", 0}, {"Kept", kept.front()}}));
    StopAtEveryWrite(img.Bytes());
    if (HasFailure()) return;
  }
}

// A creation stopped at any point leaves either nothing under the library's name, so that the
// next creation works, or a complete empty library.
TEST_F(CrashTest, CreationStoppedAtEveryWrite) {
  for (uint16_t size : {32, 512}) {
    for (Fault fault : {Fault::Kill, Fault::FailOnce}) {
      for (int64_t at = 0; at < 4; ++at) {
        SCOPED_TRACE(std::to_string(size) + " " + Name(fault) + " at " + std::to_string(at));
        std::string path = dir / "new.rp5";
        fs::remove(path);
        g_plan = Plan{0, at, fault};
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
          CKvDoc* d = ktw::doclib::CreateDocSet(false);
          d->m_fileCalls = &kFaultyCalls;
          KvLibrary* lib = d->CreateLibrary(path.c_str(), plat::FileShare::Exclusive, nullptr,
                                            LIBTYPE_RP5, size);
          _exit(lib && d->CloseLibrary(lib) == 0 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (fs::exists(path)) {
          Contents now;
          std::vector<std::string> order;
          EXPECT_TRUE(List(path, now, order));
          EXPECT_TRUE(order.empty());
        } else {
          KvLibrary* lib = doc->CreateLibrary(path.c_str(), plat::FileShare::Exclusive, nullptr,
                                              LIBTYPE_RP5, size);
          ASSERT_NE(lib, nullptr) << doc->m_libError;
          EXPECT_EQ(doc->CloseLibrary(lib), 0);
        }
      }
    }
  }
}

namespace {
// Every write (by its first block) and every sync, in order.
std::vector<std::string> g_calls;
int64_t LoggedWriteAt(plat::File& f, uint64_t offset, std::span<const uint8_t> data) {
  g_calls.push_back("w" + std::to_string(offset / KV_LIB_BLOCK_SIZE));
  return KvDefaultFileCalls().writeAt(f, offset, data);
}
bool LoggedSync(plat::File& f) {
  g_calls.push_back("sync");
  return KvDefaultFileCalls().sync(f);
}
const KvFileCalls kLoggedCalls{KvDefaultFileCalls().readAt, LoggedWriteAt, LoggedSync,
                               KvDefaultFileCalls().publish};
}  // namespace

// A durable add syncs the records before the header that hands them out, and the header
// before the count; without durability only the close syncs.
TEST_F(CrashTest, DurableAddSyncsBetweenTheSteps) {
  for (bool durable : {true, false}) {
    SCOPED_TRACE(durable);
    std::string path = dir / (durable ? "d.rp5" : "n.rp5");
    LibImage img(512, LIBTYPE_RP5);
    img.Save(path);
    CKvDoc* d = ktw::doclib::CreateDocSet(false);
    d->m_fileCalls = &kLoggedCalls;
    d->m_durableLibraries = durable;
    g_calls.clear();
    std::vector<uint8_t> report = MinimalReport({ReportRecord(100, Pattern(1000, 1))});
    ASSERT_EQ(AddAndClose(d, path, "R", report), 0);
    ktw::doclib::DestroyDocSet(d);
    // Records 2-4 (blocks 2-4, one run), the header (block 0), the count (block 1), the close.
    std::vector<std::string> want =
        durable ? std::vector<std::string>{"w2", "sync", "w0", "sync", "w1", "sync", "sync"}
                : std::vector<std::string>{"w2", "w0", "w1", "sync"};
    EXPECT_EQ(g_calls, want);
  }
}
