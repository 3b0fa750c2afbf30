// The library writer: against the image builder (byte for byte), against the reader, and
// with write failures injected below it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>

#include "test_util.h"
#include "testing/libimage.h"

using namespace doctest;
using ktw::testing::DirectoryBytes;
using ktw::testing::LibImage;
using ktw::testing::MinimalReport;
using ktw::testing::ReportRecord;
namespace plat = ktw::platform;

namespace {

// Drives the writer through the fixture's doc and judges the result from the raw file bytes, from
// a LibImage built with the same record numbers, or by reopening the library and reading it. The
// usual path is Create, then AddReport, which starts a record chain, fills it and enters it in the
// directory, then CloseLibrary. The close comes before a look at the file, because changed blocks
// may wait in the cache until then. LibImage also supplies starting states that are awkward to
// reach by writing, such as damaged free lists and full counters. Write failures come from
// swapping the descriptor under an open library, and g_io logs the file calls made through
// m_fileCalls.
struct WriterTest : DocFixture {
  KvLibrary* Create(const std::string& path, uint16_t hint, uint16_t type = LIBTYPE_RP5) {
    return doc->CreateLibrary(path.c_str(), plat::FileShare::Exclusive, nullptr, type, hint);
  }
  // Writes one report and adds it under `name`; returns its first record (0 on failure).
  uint32_t AddReport(KvLibrary* lib, const std::string& name, const std::vector<uint8_t>& bytes) {
    uint32_t first = doc->StartRecordChain(lib);
    // The return values run opposite ways: StartRecordChain gives a record number, so 0 is
    // failure, while WriteRecordChain and AddReportEntry give 0 for success. Zero is free to mean
    // failure here because the header occupies the place of record 0.
    if (!first) return 0;
    if (doc->WriteRecordChain(lib, static_cast<uint32_t>(bytes.size()), bytes.data(), 0, 0))
      return 0;
    KvDirEntry node;
    // The entry is made last, once the chain is complete. If it is refused, as for a duplicate
    // name, the records already written stay allocated without a name.
    node.firstRecord = first;
    std::snprintf(node.name, sizeof node.name, "%s", name.c_str());
    return doc->AddReportEntry(lib, &node) ? 0 : first;
  }
};

// Replaces the library's descriptor by a read-only one, so that every later write fails.
void BreakWrites(KvLibrary* lib, const std::string& path) {
  // Opening a second descriptor leaves reads working, so a test that sees an error after this
  // knows that it came from a write.
  int ro = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(ro, 0);
  // dup2 keeps the descriptor number, so lib->file goes on using it unaware. It also closes what
  // that number referred to before, so a test that wants to write again must dup the descriptor
  // first.
  ASSERT_GE(::dup2(ro, lib->file->fd()), 0);
  ::close(ro);
}

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  // Bytes step by 7 modulo 256, so seed 3 gives 3, 10, 17 and so on. The sequence repeats only
  // after 256 bytes, which is no multiple of the 29 or 509 data bytes of a record, so a lost or
  // swapped record shows up in a comparison.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

}  // namespace

// The hint is rounded down to a power of two and held between 32 and 512: 63 gives 32, 255 gives
// 128, 0 is raised to 32 and 4096 is cut to 512.
TEST_F(WriterTest, RecordSizeFollowsTheHint) {
  struct Case {
    uint16_t hint, size;
    // Record n starts at n times the record size. With 512-byte records the directory, record 1,
    // therefore needs a second block and the file is 1024 bytes; smaller records let it share
    // block 0 with the header.
    uintmax_t fileSize;
  } cases[] = {{0, 32, 512},    {63, 32, 512},   {64, 64, 512},    {255, 128, 512},
               {256, 256, 512}, {511, 256, 512}, {512, 512, 1024}, {4096, 512, 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hint);
    std::string path = dir / ("h" + std::to_string(c.hint) + ".rp5");
    KvLibrary* lib = Create(path, c.hint);
    ASSERT_NE(lib, nullptr) << doc->m_libError;
    EXPECT_EQ(lib->recordSize, c.size);
    ASSERT_EQ(doc->CloseLibrary(lib), 0);
    auto b = ReadAll(path);
    ASSERT_EQ(b.size(), c.fileSize);
    EXPECT_EQ(b[3], 1);
    EXPECT_EQ(b[4], 3);
    EXPECT_EQ(Le32(b, 5), 0u);   // free-list head
    EXPECT_EQ(Le32(b, 9), 1u);   // directory record
    EXPECT_EQ(Le32(b, 13), 2u);  // next new record
    EXPECT_EQ(Le16(b, 17), c.fileSize / 512);
    EXPECT_EQ(Le16(b, 19), c.size);
    EXPECT_EQ(Le16(b, 21), LIBTYPE_RP5);
    // The directory record is empty: link 0, count 0.
    size_t dirAt = c.size == 512 ? 512 : c.size;
    // Three link bytes and a two-byte count make the five bytes tested.
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(b[dirAt + i], 0) << i;
  }
}

TEST_F(WriterTest, CreatingOverAnExistingFileFailsAndLeavesIt) {
  std::string path = dir / "x.rp5";
  // The temporary stream is closed at the end of this statement, so the text is on disk before
  // CreateLibrary runs.
  std::ofstream(path) << "keep me";
  // On failure the path is copied here. The second call below passes null instead and must fail
  // with the same error.
  char echoed[261] = {};
  EXPECT_EQ(doc->CreateLibrary(path.c_str(), plat::FileShare::Exclusive, echoed, 5, 512), nullptr);
  EXPECT_EQ(doc->m_libError, LIBERR_OPEN);
  EXPECT_STREQ(echoed, path.c_str());
  EXPECT_EQ(ReadAll(path), Bytes("keep me"));
  EXPECT_EQ(doc->CreateLibrary((dir / "no/such/dir.rp5").c_str(), plat::FileShare::Exclusive,
                               nullptr, 5, 512),
            nullptr);
  EXPECT_EQ(doc->m_libError, LIBERR_OPEN);
}

// The writer lays records out in allocation order; the builder, told the same numbers, must
// give the same file byte for byte.
TEST_F(WriterTest, MatchesTheBuilderByteForByte) {
  for (uint16_t size : {32, 64, 128, 256, 512}) {
    SCOPED_TRACE(size);
    std::string path = dir / ("w" + std::to_string(size) + ".rp6");
    KvLibrary* lib = Create(path, size, LIBTYPE_RP6);
    ASSERT_NE(lib, nullptr);
    auto a = MinimalReport({ReportRecord(4, std::string(300, 'a'))});
    auto b = MinimalReport();
    uint32_t fa = AddReport(lib, "Alpha", a);
    uint32_t fb = AddReport(lib, "Beta", b);
    ASSERT_TRUE(fa && fb) << doc->m_libError;
    ASSERT_EQ(doc->CloseLibrary(lib), 0);

    LibImage img(size, LIBTYPE_RP6);
    // Record 1 belongs to the directory, so reports start at 2. The second report begins right
    // after the last record of the first, which is how a writer with an empty free list hands out
    // numbers.
    auto ra = img.ChainFrom(2, a);
    auto rb = img.ChainFrom(ra.back() + 1, b);
    EXPECT_EQ(fa, ra[0]);
    EXPECT_EQ(fb, rb[0]);
    // The directory goes in last because its entries need the first record of both chains.
    img.Chain({1}, DirectoryBytes({{"Alpha", ra[0]}, {"Beta", rb[0]}}));
    EXPECT_EQ(ReadAll(path), img.Bytes());
  }
}

TEST_F(WriterTest, ChainOf32ByteRecordsCarries29BytesEach) {
  KvLibrary* lib = Create(dir / "c.rp5", 32);
  ASSERT_NE(lib, nullptr);
  uint32_t first = doc->StartRecordChain(lib);
  ASSERT_EQ(first, 2u);
  auto bytes = Pattern(1000, 3);
  ASSERT_EQ(doc->WriteRecordChain(lib, 1000, bytes.data(), 0, 0), 0);
  // ceil((1000 - 29) / 29) = 34 further records.
  EXPECT_EQ(lib->nextRecord, first + 1 + 34);
  // The first 34 records take 986 bytes, which leaves 14 for the last one. Behind its 3-byte link
  // the write position is then 17.
  EXPECT_EQ(lib->curOffset, 3 + (1000 - 34 * 29));
  std::vector<uint8_t> got(1000);
  // Writing left the position at the end of the chain, so reading has to seek back to the first
  // record.
  doc->SeekRecordChain(lib, first);
  ASSERT_EQ(doc->ReadRecordChain(lib, 1000, got.data()), 0);
  EXPECT_EQ(got, bytes);
  // A write of no bytes succeeds and does not need a buffer.
  EXPECT_EQ(doc->WriteRecordChain(lib, 0, nullptr, 1, 0), 0);
  // Record 0 stands for no current record, so even a single byte has nowhere to go and the write
  // reports the end of the chain.
  lib->curRecord = 0;
  EXPECT_EQ(doc->WriteRecordChain(lib, 1, bytes.data(), 0, 0), 1);
  EXPECT_EQ(doc->m_libError, LIBERR_CHAIN_END);
}

TEST_F(WriterTest, NamesAreUniqueWithoutRegardToCase) {
  KvLibrary* lib = Create(dir / "n.rp5", 64);
  ASSERT_NE(lib, nullptr);
  ASSERT_NE(AddReport(lib, "Sales", MinimalReport()), 0u);
  // The report's records are written before the directory refuses the name, so it is
  // AddReportEntry that sets the error checked next.
  EXPECT_EQ(AddReport(lib, "SALES", MinimalReport()), 0u);
  EXPECT_EQ(doc->m_libError, LIBERR_NAME_IN_USE);
  EXPECT_STREQ(doc->GetLibraryErrorText(), "Library error (name in use)");
  KvDirEntry tooLong;
  // Record 2 is in use by the first report, which leaves the unterminated name as the reason for
  // the refusal.
  tooLong.firstRecord = 2;
  std::memset(tooLong.name, 'x', sizeof tooLong.name);  // 81 characters, no terminator
  EXPECT_EQ(doc->AddReportEntry(lib, &tooLong), 1);
  EXPECT_EQ(doc->m_libError, LIBERR_DIRECTORY);
  ASSERT_EQ(doc->CloseLibrary(lib), 0);

  // Reopening makes the list come from the file, which shows that neither refused entry was
  // stored.
  lib = Open(dir / "n.rp5");
  ASSERT_NE(lib, nullptr);
  KvReportListEntry* list = doc->ListReports(lib);
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list->name, "Sales");
  EXPECT_EQ(list->next, nullptr);
  CKvDoc::FreeReportList(list);
}

TEST_F(WriterTest, ManyReportsRoundTripThroughTheReader) {
  // The smallest and the largest record size: the first splits nearly everything across records,
  // the second lets small reports fit in one.
  for (uint16_t size : {32, 512}) {
    SCOPED_TRACE(size);
    std::string path = dir / ("m" + std::to_string(size) + ".rp5");
    KvLibrary* lib = Create(path, size);
    ASSERT_NE(lib, nullptr);
    std::vector<std::vector<uint8_t>> reports;
    for (int i = 0; i < 120; ++i) {
      std::vector<std::vector<uint8_t>> body;
      // Report i gets i % 5 extra records of i * 13 % 700 bytes each. Report 53 has three of 689
      // bytes, more than a 512-byte record holds, while each fifth report has none.
      for (int k = 0; k < i % 5; ++k)
        body.push_back(ReportRecord(static_cast<uint16_t>(100 + k), Pattern(i * 13 % 700, i)));
      reports.push_back(MinimalReport(body));
      ASSERT_NE(AddReport(lib, "Report " + std::to_string(i), reports.back()), 0u)
          << doc->m_libError;
    }
    ASSERT_EQ(doc->CloseLibrary(lib), 0);

    lib = Open(path);
    ASSERT_NE(lib, nullptr);
    KvReportListEntry* list = doc->ListReports(lib);
    int i = 0;
    for (auto* e = list; e; e = e->next, ++i) {
      // Stops before reports is indexed past its end, should the list be longer than expected.
      ASSERT_LT(i, 120);
      EXPECT_EQ(std::string(e->name), "Report " + std::to_string(i));
      auto recs = ReadReport(lib, e->firstRecord);
      std::vector<uint8_t> flat;
      // The reader returns type and data separately, so each record is encoded again and the
      // joined bytes are compared with what was handed to the writer.
      for (auto& [type, data] : recs) {
        auto r = ReportRecord(type, data);
        flat.insert(flat.end(), r.begin(), r.end());
      }
      EXPECT_EQ(flat, reports[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(i, 120);
    CKvDoc::FreeReportList(list);
    doc->CloseLibrary(lib);
  }
}

namespace {
// What the writer asked of the file: how many reads, each write's offset and length, and the
// length the close cut the file to.
struct IoLog {
  // Shared by the three hooks below, which are plain functions and have no other place to keep
  // state. A test must reset it before each run.
  int reads = 0;
  std::vector<std::pair<uint64_t, size_t>> writes;
  std::optional<uint64_t> truncatedTo;
} g_io;
int64_t CountedReadAt(plat::File& f, uint64_t offset, std::span<uint8_t> out) {
  // Each hook notes the request and then passes it to the default call, so the file changes just
  // as it would without logging.
  ++g_io.reads;
  return KvDefaultFileCalls().readAt(f, offset, out);
}
int64_t RecordedWriteAt(plat::File& f, uint64_t offset, std::span<const uint8_t> data) {
  g_io.writes.emplace_back(offset, data.size());
  return KvDefaultFileCalls().writeAt(f, offset, data);
}
bool RecordedTruncate(plat::File& f, uint64_t size) {
  g_io.truncatedTo = size;
  return KvDefaultTruncate(f, size);
}
const KvFileCalls kIoLogCalls{CountedReadAt, RecordedWriteAt, KvDefaultFileCalls().sync,
                              KvDefaultFileCalls().publish, RecordedTruncate};
// Widened to 64 bits before multiplying, to match the offsets it is compared with.
constexpr uint64_t kGrowthStep = uint64_t{KV_LIB_GROW_BLOCKS} * KV_LIB_BLOCK_SIZE;
}  // namespace

// Reports added one after another to a library open for writing: no add reads back a block the
// writer wrote (the header, the count and the directory's end stay cached while a report's
// blocks stream through), a write that lengthens the file ends on a growth step, and the close
// cuts the file back to its counted blocks.
TEST_F(WriterTest, AddsReadNothingBackAndTheFileGrowsInSteps) {
  for (uint16_t size : {32, 512}) {
    SCOPED_TRACE(size);
    std::string path = dir / ("io" + std::to_string(size) + ".rp5");
    g_io = {};
    // Set before Create so that the new library's first writes are logged too, and put back only
    // after the close so that the truncation is seen.
    doc->m_fileCalls = &kIoLogCalls;
    KvLibrary* lib = Create(path, size);
    ASSERT_NE(lib, nullptr);
    const auto report = MinimalReport({ReportRecord(100, Pattern(3000, 1))});
    for (int i = 0; i < 60; ++i)
      ASSERT_NE(AddReport(lib, "Report " + std::to_string(i), report), 0u) << doc->m_libError;
    // Checked before the close, so the count covers creation and all 60 adds.
    EXPECT_EQ(g_io.reads, 0);
    uint64_t end = 0;
    for (const auto& [offset, length] : g_io.writes) {
      // Here end is the furthest byte written so far. A write that stays within it, such as a
      // rewritten header at offset 0, does not lengthen the file and need not end on a step.
      if (offset + length <= end) continue;
      end = offset + length;
      EXPECT_EQ(end % kGrowthStep, 0u) << "a write at " << offset << " of " << length;
    }
    // Growth ends on multiples of the step, so passing two of them means the file reached at least
    // a third; otherwise the loop could pass after a single growth.
    EXPECT_GT(end, 2 * kGrowthStep);
    ASSERT_EQ(doc->CloseLibrary(lib), 0);
    doc->m_fileCalls = &KvDefaultFileCalls();
    const auto bytes = ReadAll(path);
    // An optional that was never set differs from any size, so this also fails if the close did
    // not truncate at all.
    EXPECT_EQ(g_io.truncatedTo, bytes.size());
    EXPECT_EQ(bytes.size(), size_t{Le16(bytes, 17)} * KV_LIB_BLOCK_SIZE);
  }
}

// A writer killed after growing the file ahead leaves zeros past the counted blocks; the next
// writer fills some of them without growing the file further, and its close still cuts the file
// back to the counted blocks.
TEST_F(WriterTest, CloseCutsZerosAKilledWriterGrewTheFileBy) {
  std::string path = dir / "killed.rp5";
  KvLibrary* lib = Create(path, 512);
  ASSERT_NE(lib, nullptr);
  ASSERT_EQ(doc->CloseLibrary(lib), 0);
  {
    std::ofstream f(path, std::ios::binary | std::ios::app);
    // One full growth step of zeros is appended behind the header's back: the block count still
    // describes the file as it was closed.
    const std::vector<char> zeros(size_t{KV_LIB_GROW_BLOCKS} * KV_LIB_BLOCK_SIZE);
    f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  }
  lib = Open(path, plat::FileAccess::ReadWrite);
  ASSERT_NE(lib, nullptr);
  ASSERT_NE(AddReport(lib, "After the kill", MinimalReport()), 0u) << doc->m_libError;
  ASSERT_EQ(doc->CloseLibrary(lib), 0);
  const auto bytes = ReadAll(path);
  // The 16-bit block count at offset 17 is what decides the final length, not how far the file
  // once reached.
  EXPECT_EQ(bytes.size(), size_t{Le16(bytes, 17)} * KV_LIB_BLOCK_SIZE);
  lib = Open(path);
  ASSERT_NE(lib, nullptr);
  KvDirEntry* e = doc->FindReport(lib, "after the kill");
  ASSERT_NE(e, nullptr);
  // FindReport hands its entry to the caller, who must release it with MemFree.
  CKvDoc::MemFree(e);
  doc->CloseLibrary(lib);
}

TEST_F(WriterTest, ExistingLibraryTakesMoreReportsAndUsesItsFreeList) {
  // Built elsewhere: one report at 2, records 5 -> 6 on the free list.
  LibImage img(512, LIBTYPE_RP5);
  img.ChainFrom(2, MinimalReport());
  img.Chain({1}, DirectoryBytes({{"First", 2}}));
  // Record 5 links to 6, and 6 ends the list. Records 3 and 4 are on neither a chain nor the free
  // list, so the writer has no way to pick them.
  img.Link(5, 6);
  img.Rec(6);
  img.FreeHead(5);
  img.Save(dir / "e.rp5");
  KvLibrary* lib = Open(dir / "e.rp5", plat::FileAccess::ReadWrite);
  ASSERT_NE(lib, nullptr);
  uint32_t first = AddReport(lib, "Second", MinimalReport());
  EXPECT_EQ(first, 5u);
  // The report fits in one record, so exactly one number is taken from the list and the head moves
  // from 5 to 6. The close must then store that head in the header.
  EXPECT_EQ(lib->freeHead, 6u);
  ASSERT_EQ(doc->CloseLibrary(lib), 0);
  auto b = ReadAll(dir / "e.rp5");
  EXPECT_EQ(Le32(b, 5), 6u);

  lib = Open(dir / "e.rp5");
  KvDirEntry* e = doc->FindReport(lib, "second");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->firstRecord, 5u);
  CKvDoc::MemFree(e);
  EXPECT_EQ(ReadReport(lib, 5).size(), 2u);
}

TEST_F(WriterTest, DamagedFreeListNeverGivesARecordTwice) {
  // Free lists a library may bring along that lead to a record already in use.
  struct Case {
    const char* what;
    // Applied after the sound parts of the image are built, so each case differs only in its free
    // list.
    void (*damage)(LibImage&);
  } cases[] = {
      {"record linked to itself",
       [](LibImage& i) {
         i.Link(5, 5);
         i.FreeHead(5);
       }},
      {"two records in a cycle",
       [](LibImage& i) {
         i.Link(5, 6);
         i.Link(6, 5);
         i.FreeHead(5);
       }},
      {"head is the directory", [](LibImage& i) { i.FreeHead(1); }},
      {"head is the next new record", [](LibImage& i) { i.FreeHead(7); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LibImage img(512, LIBTYPE_RP5);
    img.ChainFrom(2, MinimalReport());
    img.Chain({1}, DirectoryBytes({{"First", 2}}));
    img.Rec(6);  // records up to 6 exist: 7 is the next new one
    c.damage(img);
    img.Save(dir / "d.rp5");
    KvLibrary* lib = Open(dir / "d.rp5", plat::FileAccess::ReadWrite);
    ASSERT_NE(lib, nullptr);
    // Starts with the record of the report already in the file, so that handing out record 2 again
    // counts as a duplicate. The order must match names further down.
    std::vector<uint32_t> firsts{2};
    for (const char* name : {"A", "B", "C"})
      firsts.push_back(AddReport(lib, name, MinimalReport()));
    ASSERT_EQ(doc->CloseLibrary(lib), 0);
    // Sorting a copy puts equal numbers side by side for adjacent_find and keeps firsts in the
    // order of the names.
    auto sorted = firsts;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
    // Record 1 is the directory. It is not in firsts, so the duplicate test alone would miss it
    // being given to a report.
    EXPECT_EQ(std::count(firsts.begin(), firsts.end(), 1u), 0);

    lib = Open(dir / "d.rp5");
    ASSERT_NE(lib, nullptr);
    const char* names[] = {"First", "A", "B", "C"};
    for (size_t i = 0; i < 4; ++i) {
      KvDirEntry* e = doc->FindReport(lib, names[i]);
      ASSERT_NE(e, nullptr) << names[i];
      EXPECT_EQ(e->firstRecord, firsts[i]);
      CKvDoc::MemFree(e);
      // A number can be unique and still be overwritten later, so each report is read back after
      // all were added. A minimal report has two records.
      EXPECT_EQ(ReadReport(lib, firsts[i]).size(), 2u) << names[i];
    }
    doc->CloseLibrary(lib);
    std::filesystem::remove(dir / "d.rp5");
  }
}

TEST_F(WriterTest, NoRecordOrBlockLeft) {
  // Record numbers are 24-bit.
  LibImage img(512, LIBTYPE_RP5);
  // 0x1000000 is one above 0xFFFFFF, the largest number that fits a 3-byte link.
  img.NextRecord(0x1000000);
  img.Save(dir / "r.rp5");
  KvLibrary* lib = Open(dir / "r.rp5", plat::FileAccess::ReadWrite);
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(doc->StartRecordChain(lib), 0u);
  EXPECT_EQ(doc->m_libError, LIBERR_FULL);
  doc->CloseLibrary(lib);

  // The block count is 16-bit: the block after 65534 is refused, block 0 stays intact.
  LibImage full(512, LIBTYPE_RP5);
  // With 512-byte records, record n is block n. Record 65535 would need a count of 65536, which a
  // 16-bit field stores as 0.
  full.BlockCount(0xFFFF).NextRecord(0xFFFF);
  full.Save(dir / "b.rp5");
  auto before = ReadAll(dir / "b.rp5");
  lib = Open(dir / "b.rp5", plat::FileAccess::ReadWrite);
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(doc->StartRecordChain(lib), 0u);
  EXPECT_EQ(doc->m_libError, LIBERR_FULL);
  // A refused allocation must leave the counter alone, or the close would write a header that
  // claims a record without a block.
  EXPECT_EQ(lib->nextRecord, 0xFFFFu);
  doc->CloseLibrary(lib);
  EXPECT_EQ(ReadAll(dir / "b.rp5"), before);

  // The directory's u16 count is full: a further entry would wrap it to 0.
  LibImage wide(512, LIBTYPE_RP5);
  // An entry with an empty name and record 0 is a deleted one. Deleted entries still take up the
  // count, so 65535 of them fill it without a single report.
  std::vector<ktw::testing::DirEntrySpec> deleted(0xFFFF, ktw::testing::DirEntrySpec{"", 0});
  auto dirBytes = DirectoryBytes(deleted);
  std::vector<uint32_t> dirRecs{1};
  // Adds records 2, 3 and so on until the chain, at 509 data bytes per record, can hold the whole
  // directory.
  for (uint32_t r = 2; dirRecs.size() * 509 < dirBytes.size(); ++r) dirRecs.push_back(r);
  wide.Chain(dirRecs, dirBytes);
  wide.Save(dir / "w.rp5");
  lib = Open(dir / "w.rp5", plat::FileAccess::ReadWrite);
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(AddReport(lib, "One more", MinimalReport()), 0u);
  EXPECT_EQ(doc->m_libError, LIBERR_FULL);
  doc->CloseLibrary(lib);
  lib = Open(dir / "w.rp5");
  // Null is ambiguous: it means both failure and no reports. The error code of 0 is what tells
  // this case apart.
  EXPECT_EQ(doc->ListReports(lib), nullptr);
  EXPECT_EQ(doc->m_libError, 0);
  EXPECT_EQ(doc->m_dirCount, 0xFFFF);
  EXPECT_EQ(doc->m_dirDeleted, 0xFFFFu);
}

TEST_F(WriterTest, WriteFailuresReachTheCaller) {
  // Eviction: a chain long enough to push dirty blocks out of the six-entry cache and past
  // the write-behind run of new blocks.
  std::string path = dir / "f.rp5";
  KvLibrary* lib = Create(path, 512);
  ASSERT_NE(lib, nullptr);
  ASSERT_EQ(doc->StartRecordChain(lib), 2u);
  // Fills one record more than the write-behind run and the cache hold together, so blocks have to
  // reach the file while the chain is still being written.
  auto bytes = Pattern(509 * (KV_LIB_TAIL_BLOCKS + KV_LIB_CACHE_ENTRIES + 1), 1);
  ASSERT_EQ(doc->WriteRecordChain(lib, static_cast<uint32_t>(bytes.size()), bytes.data(), 0, 0), 0);
  BreakWrites(lib, path);
  EXPECT_EQ(doc->WriteRecordChain(lib, static_cast<uint32_t>(bytes.size()), bytes.data(), 0, 0), 1);
  EXPECT_EQ(doc->m_libError, LIBERR_DISK_FULL);
  EXPECT_EQ(doc->CloseLibrary(lib), 1);
  // Even a close that fails takes the library off the open list, so there is no second attempt to
  // save it.
  EXPECT_TRUE(doc->OpenLibraries().empty());

  // Header and flush: adding an entry flushes, and the flush fails.
  path = dir / "g.rp5";
  lib = Create(path, 512);
  ASSERT_NE(lib, nullptr);
  // Allocating the record succeeds while writes still work; what remains for the broken descriptor
  // is the flush made by AddReportEntry.
  uint32_t first = doc->StartRecordChain(lib);
  ASSERT_NE(first, 0u);
  BreakWrites(lib, path);
  KvDirEntry node;
  node.firstRecord = first;
  std::strcpy(node.name, "R");
  EXPECT_EQ(doc->AddReportEntry(lib, &node), 1);
  EXPECT_EQ(doc->m_libError, LIBERR_DISK_FULL);
  EXPECT_EQ(doc->CloseLibrary(lib), 1);
}

TEST_F(WriterTest, DirectorySpanningRecordsStaysReadable) {
  KvLibrary* lib = Create(dir / "d.rp5", 32);
  ASSERT_NE(lib, nullptr);
  for (int i = 0; i < 40; ++i)
    ASSERT_NE(
        AddReport(lib,
                  std::string(20 + i % 50, static_cast<char>('A' + i % 26)) + std::to_string(i),
                  MinimalReport()),
        0u);
  ASSERT_EQ(doc->CloseLibrary(lib), 0);
  lib = Open(dir / "d.rp5");
  KvReportListEntry* list = doc->ListReports(lib);
  int n = 0;
  for (auto* e = list; e; e = e->next) ++n;
  EXPECT_EQ(n, 40);
  CKvDoc::FreeReportList(list);
  // Rebuilds the name of report 39: 59 times N followed by 39. It is the last entry, so finding it
  // means reading past all the others.
  std::string name39 = std::string(20 + 39 % 50, static_cast<char>('A' + 39 % 26)) + "39";
  KvDirEntry* e = doc->FindReport(lib, name39.c_str());
  ASSERT_NE(e, nullptr);
  CKvDoc::MemFree(e);
}

TEST_F(WriterTest, EvictionThatCannotWriteKeepsTheBlock) {
  // Blocks 2..9 exist; the six-entry cache is filled with dirty ones.
  LibImage img(512, LIBTYPE_RP5);
  img.Rec(9);
  img.Save(dir / "v.rp5");
  KvLibrary* lib = Open(dir / "v.rp5", plat::FileAccess::ReadWrite);
  ASSERT_NE(lib, nullptr);
  // Records 2 to 7 are six separate blocks, one for each cache entry.
  for (uint32_t r = 2; r < 8; ++r) {
    uint8_t* a = nullptr;
    KvCacheEntry* e = doc->GetRecordSlot(r, &a);
    ASSERT_NE(e, nullptr);
    // Bytes 0 to 2 are the link, so the marker goes in the first data byte. The cache does not
    // notice changes made through this pointer; setting dirty is what gets the block written.
    a[3] = static_cast<uint8_t>(0xC0 + r);
    e->dirty = 1;
  }
  // Keeps the writable file open under a second number, since BreakWrites closes it under the
  // first.
  int rw = ::dup(lib->file->fd());
  BreakWrites(lib, dir / "v.rp5");
  uint8_t* a = nullptr;
  // Record 9 only has to be read, but with every entry dirty one must be written out first. When
  // that fails, the caller gets null and the block has to stay in the cache, still dirty.
  EXPECT_EQ(doc->GetRecordSlot(9, &a), nullptr);
  EXPECT_EQ(doc->m_libError, LIBERR_DISK_FULL);
  // Writes work again: nothing was lost, the close writes every block.
  ASSERT_GE(::dup2(rw, lib->file->fd()), 0);
  ::close(rw);
  ASSERT_NE(doc->GetRecordSlot(9, &a), nullptr);
  ASSERT_EQ(doc->CloseLibrary(lib), 0);
  auto b = ReadAll(dir / "v.rp5");
  // Record 2 must show 0xC2 and record 7 must show 0xC7. A block dropped by the failed eviction
  // would lack its marker.
  for (uint32_t r = 2; r < 8; ++r) EXPECT_EQ(b[r * 512 + 3], 0xC0 + r) << r;
}

TEST_F(WriterTest, RevisionTwoLibrariesKeepTheirRevision) {
  LibImage img(128, LIBTYPE_RP5);
  // Byte 4 holds the revision. New libraries get 3, but adding to an existing one must not raise
  // the 2 it came with.
  img.Revision(2);
  img.Save(dir / "2.rp5");
  KvLibrary* lib = Open(dir / "2.rp5", plat::FileAccess::ReadWrite);
  ASSERT_NE(lib, nullptr);
  ASSERT_NE(AddReport(lib, "New", MinimalReport()), 0u);
  ASSERT_EQ(doc->CloseLibrary(lib), 0);
  auto b = ReadAll(dir / "2.rp5");
  EXPECT_EQ(b[4], 2);
  EXPECT_EQ(Le32(b, 13), 3u);  // next new record after one record
}
