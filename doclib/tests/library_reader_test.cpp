// The library reader against files made byte by byte by the image builder.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "test_util.h"
#include "testing/libimage.h"

using namespace doctest;
using ktw::testing::DirectoryBytes;
using ktw::testing::DirEntrySpec;
using ktw::testing::LibImage;
using ktw::testing::MinimalReport;
using ktw::testing::ReportRecord;
namespace plat = ktw::platform;

namespace {

// Copies the names in list order, so the caller may free the list afterwards. A null list gives an
// empty vector.
std::vector<std::string> Names(KvReportListEntry* list) {
  std::vector<std::string> out;
  for (auto* e = list; e; e = e->next) out.emplace_back(e->name);
  return out;
}

using ReaderTest = DocFixture;

// A 32-byte-record library with three reports (one deleted, two whose names differ in case).
LibImage ThreeReports(std::vector<uint8_t>* sales = nullptr) {
  // Two report chains start at records 10 and 40. A first record of 0 marks an entry as deleted,
  // and SALES and Inventory share one chain.
  LibImage img(32);
  auto a = MinimalReport({ReportRecord(91, std::string("Sales DSN") + '\0')});
  auto b = MinimalReport({ReportRecord(4, "CUST")});
  auto recsA = img.ChainFrom(10, a);
  auto recsB = img.ChainFrom(40, b);
  // No chain is built at record 77, so Old can be listed just because listing does not visit the
  // reports themselves.
  img.Chain({1, 2}, DirectoryBytes({{"Old", 77},
                                    {"Sales", 0},  // deleted
                                    {"Sales", recsA[0]},
                                    {"SALES", recsB[0]},
                                    {"Inventory", recsB[0]}}));
  if (sales) *sales = a;
  return img;
}

}  // namespace

TEST_F(ReaderTest, ListsFindsAndReadsReports) {
  std::vector<uint8_t> sales;
  ThreeReports(&sales).Save(dir / "a.rp6");
  KvLibrary* lib = Open(dir / "a.rp6");
  ASSERT_NE(lib, nullptr) << doc->m_libError;
  EXPECT_EQ(lib->libType, LIBTYPE_RP6);
  EXPECT_EQ(lib->recordSize, 32);
  // 16 records of 32 bytes fill one 512-byte block.
  EXPECT_EQ(lib->recsPerBlock, 16);

  KvReportListEntry* list = doc->ListReports(lib);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Old", "Sales", "SALES", "Inventory"}));
  // The entry count covers deleted entries too: 5 entries less 1 deleted leave the 4 names listed.
  EXPECT_EQ(doc->m_dirDeleted, 1u);
  EXPECT_EQ(doc->m_dirCount, 5);
  CKvDoc::FreeReportList(list);

  // Case-insensitive, the first live entry in directory order, spelled as stored.
  KvDirEntry* found = doc->FindReport(lib, "sALEs");
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->name, "Sales");
  // Record 10 rather than 0 shows that the deleted Sales entry, which stands earlier and has the
  // same name, was passed over.
  EXPECT_EQ(found->firstRecord, 10u);

  // The report's bytes come back whole across 29-byte payloads.
  std::vector<uint8_t> got(sales.size());
  // The seek sets the position from which the reads go on. Each read continues where the one
  // before it stopped, so the checks below depend on their order.
  doc->SeekRecordChain(lib, found->firstRecord);
  ASSERT_EQ(doc->ReadRecordChain(lib, static_cast<uint32_t>(got.size()), got.data()), 0);
  EXPECT_EQ(got, sales);
  // The rest of the last record's payload reads; one byte more runs off the chain's end.
  size_t rest = (sales.size() + 28) / 29 * 29 - sales.size();
  // The size is rounded up to whole 29-byte payloads: 60 bytes, for example, need (60 + 28) / 29 =
  // 3 records, or 87 bytes, which leaves 27.
  std::vector<uint8_t> extra(rest + 1);
  EXPECT_EQ(doc->ReadRecordChain(lib, static_cast<uint32_t>(rest), extra.data()), 0);
  EXPECT_EQ(doc->ReadRecordChain(lib, 1, extra.data()), 1);
  EXPECT_EQ(doc->m_libError, LIBERR_CHAIN_END);
  // The found entry belongs to the caller and is a single block, freed with MemFree rather than
  // with FreeReportList.
  CKvDoc::MemFree(found);

  EXPECT_EQ(doc->FindReport(lib, "Missing"), nullptr);
  EXPECT_EQ(doc->m_libError, LIBERR_NO_SUCH_NAME);
  EXPECT_STREQ(doc->GetLibraryErrorText(), "Library error (no such name)");
  // A name too long to be stored cannot be found either.
  EXPECT_EQ(doc->FindReport(lib, std::string(100, 'x').c_str()), nullptr);
  EXPECT_EQ(doc->m_libError, LIBERR_NO_SUCH_NAME);
  EXPECT_EQ(doc->CloseLibrary(lib), 0);
}

TEST_F(ReaderTest, EmptyDirectoryListsNothing) {
  LibImage(512).Save(dir / "e.rp6");
  KvLibrary* lib = Open(dir / "e.rp6");
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(doc->ListReports(lib), nullptr);
  // Null is also what a failed listing returns, so the error code is what tells an empty library
  // from an unreadable one.
  EXPECT_EQ(doc->m_libError, 0);
  EXPECT_EQ(doc->FindReport(lib, "x"), nullptr);
  EXPECT_EQ(doc->m_libError, LIBERR_NO_SUCH_NAME);
}

TEST_F(ReaderTest, MalformedHeadersAreRefused) {
  struct Case {
    const char* what;
    void (*edit)(LibImage&);
    int32_t code;
  } cases[] = {
      {"revision 4", [](LibImage& i) { i.Revision(4); }, LIBERR_REVISION},
      {"revision 1", [](LibImage& i) { i.Revision(1); }, LIBERR_REVISION},
      {"marker 0", [](LibImage& i) { i.Marker(0); }, LIBERR_REVISION},
      {"record size 1", [](LibImage& i) { i.RecordSizeField(1); }, LIBERR_REVISION},
      {"record size 2", [](LibImage& i) { i.RecordSizeField(2); }, LIBERR_REVISION},
      {"record size 48", [](LibImage& i) { i.RecordSizeField(48); }, LIBERR_REVISION},
      {"record size 1024", [](LibImage& i) { i.RecordSizeField(1024); }, LIBERR_REVISION},
      {"block count 0", [](LibImage& i) { i.BlockCount(0); }, LIBERR_REVISION},
      {"revision 2 is fine", [](LibImage& i) { i.Revision(2); }, 0},
      {"record size 0 reads as 32", [](LibImage& i) { i.RecordSizeField(0); }, 0},
  };
  // Each case rewrites the same file, so a library that opened must be closed before the next
  // round.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LibImage img(32);
    c.edit(img);
    img.Save(dir / "h.rp6");
    KvLibrary* lib = Open(dir / "h.rp6");
    // The accepted cases follow refused ones, so a code of 0 here also shows that an old error
    // does not survive a successful open.
    EXPECT_EQ(doc->m_libError, c.code);
    EXPECT_EQ(lib != nullptr, c.code == 0);
    if (lib) {
      // The image is laid out with 32-byte records, so a size field of 0 must lead to the same
      // layout as 32.
      EXPECT_EQ(lib->recordSize, 32);
      doc->CloseLibrary(lib);
    }
    // A refused file must not stay in the document's list of open libraries, and a closed one must
    // have left it.
    EXPECT_TRUE(doc->OpenLibraries().empty());
  }
  LibImage(32).Revision(4).Save(dir / "h.rp6");
  Open(dir / "h.rp6");
  EXPECT_STREQ(doc->GetLibraryErrorText(), "Library error (invalid file revision)");
}

TEST_F(ReaderTest, MissingEmptyAndTruncatedFiles) {
  EXPECT_EQ(Open(dir / "none.rp6"), nullptr);
  EXPECT_EQ(doc->m_libError, LIBERR_OPEN);
  EXPECT_STREQ(doc->GetLibraryErrorText(), "Library error (cannot open file)");

  // An empty file can be opened but has no header to read, hence a disk error here and not the
  // open error above.
  std::ofstream(dir / "empty.rp6").close();
  EXPECT_EQ(Open(dir / "empty.rp6"), nullptr);
  EXPECT_EQ(doc->m_libError, LIBERR_DISK);

  // The header promises more blocks than the file holds: the report in the missing block
  // cannot be read.
  LibImage img(512);
  auto recs = img.ChainFrom(2, MinimalReport());
  img.Chain({1}, DirectoryBytes({{"R", recs[0]}}));
  // With 512-byte records, record n lies in block n. Cutting the file at 1024 bytes keeps the
  // header and the directory in record 1 and drops the report in record 2.
  img.Save(dir / "cut.rp6", 2 * 512);
  KvLibrary* lib = Open(dir / "cut.rp6");
  ASSERT_NE(lib, nullptr);
  KvReportListEntry* list = doc->ListReports(lib);
  // Listing reads the directory alone, so it works although the report's block is missing.
  ASSERT_NE(list, nullptr);
  CKvDoc::FreeReportList(list);
  uint8_t b[4];
  doc->SeekRecordChain(lib, recs[0]);
  EXPECT_EQ(doc->ReadRecordChain(lib, 4, b), 1);
  EXPECT_EQ(doc->m_libError, LIBERR_DISK);
  EXPECT_STREQ(doc->GetLibraryErrorText(), "Library error (disk error)");
}

TEST_F(ReaderTest, BadDirectoriesGiveTheDirectoryCode) {
  struct Case {
    const char* what;
    std::vector<uint8_t> dirBytes;
    int32_t listCode;  // ListReports' code
  } cases[] = {
      {"name of 81", DirectoryBytes({{"A", 5}, {std::string(81, 'n'), 5}}), LIBERR_DIRECTORY},
      {"length byte above the name", DirectoryBytes({{"AB", 5, 200}}), LIBERR_DIRECTORY},
      {"count beyond the entries", DirectoryBytes({{"A", 5}}, 20), LIBERR_CHAIN_END},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LibImage img(64);
    img.ChainFrom(5, MinimalReport());
    // A 64-byte record has 61 bytes of payload after its 3-byte link, so the count is rounded up:
    // 62 directory bytes need (62 + 60) / 61 = 2 records.
    size_t n = (c.dirBytes.size() + 60) / 61;
    std::vector<uint32_t> dirRecs;
    // The directory has to start at record 1. Its further records are 21, 22 and so on, away from
    // the report that starts at 5.
    for (size_t i = 0; i < n; ++i) dirRecs.push_back(i == 0 ? 1 : 20 + static_cast<uint32_t>(i));
    img.Chain(dirRecs, c.dirBytes);
    img.Save(dir / "d.rp6");
    KvLibrary* lib = Open(dir / "d.rp6");
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(doc->FindReport(lib, "zzz"), nullptr);
    // The search gives the directory code for all three cases, while listing passes on the
    // chain-end code when the count promises more entries than there are.
    EXPECT_EQ(doc->m_libError, LIBERR_DIRECTORY);
    EXPECT_EQ(doc->ListReports(lib), nullptr);
    EXPECT_EQ(doc->m_libError, c.listCode);
    doc->CloseLibrary(lib);
  }
  // The text is made from the current value of the code, so setting the field is enough to test
  // it.
  doc->m_libError = LIBERR_DIRECTORY;
  EXPECT_STREQ(doc->GetLibraryErrorText(), "Library error (200)");
}

TEST_F(ReaderTest, ChainCyclesAndWildLinksEndTheWalk) {
  LibImage img(32);
  // Report chain 10 -> 11 -> 10 ...; directory chain loops on itself with a huge count.
  img.Chain({10, 11}, std::vector<uint8_t>(58, 0xAB), 10);
  // The third argument is the link of the chain's last record, here back to record 1. Nothing in
  // the chain ends this walk, so the entry count has to bound it.
  img.Chain({1}, DirectoryBytes({{"Loop", 10}}, 0xFFFF), 1);
  img.Link(12, 0x7FFFFF);  // beyond the next new record
  img.Link(13, 0);
  img.Save(dir / "c.rp6");
  KvLibrary* lib = Open(dir / "c.rp6");
  ASSERT_NE(lib, nullptr);
  // The loop of records 10 and 11 holds 58 bytes, so this read goes round it more than 172 times.
  // It ends because the requested length is used up, and that counts as success.
  std::vector<uint8_t> buf(10000);
  doc->SeekRecordChain(lib, 10);
  EXPECT_EQ(doc->ReadRecordChain(lib, static_cast<uint32_t>(buf.size()), buf.data()), 0);
  // The looping directory gives a long list of the same entry, but the walk ends.
  KvReportListEntry* list = doc->ListReports(lib);
  size_t n = Names(list).size();
  CKvDoc::FreeReportList(list);
  EXPECT_GT(n, 0u);
  // The count field has 16 bits, so 0xFFFF is the most entries a walk can yield.
  EXPECT_LE(n, 0xFFFFu);
  // A link past the next new record is a range error.
  doc->SeekRecordChain(lib, 12);
  // One record holds 29 bytes, so asking for 40 forces the reader to follow the link and check it.
  EXPECT_EQ(doc->ReadRecordChain(lib, 40, buf.data()), 1);
  EXPECT_EQ(doc->m_libError, LIBERR_RECORD_RANGE);
  doc->m_libError = LIBERR_RECORD_RANGE;
  EXPECT_STREQ(doc->GetLibraryErrorText(), "Library error (100)");
  // Position record 0 ends at once.
  doc->SeekRecordChain(lib, 0);
  // A link of 0 means the end of a chain, so a position of 0 has nothing to read.
  EXPECT_EQ(doc->ReadRecordChain(lib, 1, buf.data()), 1);
  EXPECT_EQ(doc->m_libError, LIBERR_CHAIN_END);
  // Asking for no bytes succeeds even at the end of a chain.
  EXPECT_EQ(doc->ReadRecordChain(lib, 0, buf.data()), 0);
}

TEST_F(ReaderTest, RecordRangeAndBlockRange) {
  LibImage img(512);
  img.NextRecord(10);  // records up to 10 may be asked for, but the file has 2 blocks
  img.Save(dir / "r.rp6");
  KvLibrary* lib = Open(dir / "r.rp6", plat::FileAccess::ReadWrite);
  ASSERT_NE(lib, nullptr);
  uint8_t* addr = nullptr;
  // Record 10 is the next new one and the highest that may be asked for, so 11 is the first
  // refused.
  EXPECT_EQ(doc->GetRecordSlot(11, &addr), nullptr);
  EXPECT_EQ(doc->m_libError, LIBERR_RECORD_RANGE);
  // This number needs 25 bits, one more than a 3-byte link can hold.
  EXPECT_EQ(doc->GetRecordSlot(0x1000000, &addr), nullptr);
  EXPECT_EQ(doc->m_libError, LIBERR_RECORD_RANGE);
  // Record 5 passes the record check, but it lies in block 5 and the library has blocks 0 and 1.
  // The two limits are checked separately and have their own codes.
  EXPECT_EQ(doc->GetRecordSlot(5, &addr), nullptr);
  EXPECT_EQ(doc->m_libError, LIBERR_BLOCK_RANGE);
}

TEST_F(ReaderTest, ReadingTheNextNewRecordAppendsABlock) {
  LibImage img(512);
  img.Save(dir / "g.rp6");
  ASSERT_EQ(std::filesystem::file_size(dir / "g.rp6"), 1024u);
  KvLibrary* lib = Open(dir / "g.rp6", plat::FileAccess::ReadWrite);
  ASSERT_NE(lib, nullptr);
  // Blocks 0 and 1 exist, so the next new record, 2, falls in the first block the file does not
  // have yet.
  ASSERT_EQ(lib->nextRecord, 2u);
  doc->SeekRecordChain(lib, 2);
  uint8_t b[10];
  // On a writable library this read makes the missing block, filled with zeros, instead of
  // failing.
  ASSERT_EQ(doc->ReadRecordChain(lib, 10, b), 0);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 10), std::vector<uint8_t>(10, 0));
  EXPECT_EQ(lib->blockCount, 3);
  // The file never counts a block it does not hold yet: the header waits for the close.
  EXPECT_TRUE(lib->headerDirty);
  // The block count is the 16-bit field at offset 17. The file still says 2 while the library in
  // memory already says 3.
  EXPECT_EQ(Le16(ReadAll(dir / "g.rp6"), 17), 2);
  ASSERT_EQ(doc->CloseLibrary(lib), 0);
  auto bytes = ReadAll(dir / "g.rp6");
  EXPECT_EQ(bytes.size(), 3u * 512);
  // Closing wrote the waiting header, so the count and the file's size of three blocks agree
  // again.
  EXPECT_EQ(Le16(bytes, 17), 3);
}

TEST_F(ReaderTest, ReadOnlyLibraryDoesNotGrowOnTheNextNewRecord) {
  LibImage img(512);
  img.Save(dir / "n.rp6");
  KvLibrary* lib = Open(dir / "n.rp6");
  ASSERT_NE(lib, nullptr);
  doc->SeekRecordChain(lib, 2);
  uint8_t b[10];
  // The same request that grows a writable library must fail here, leaving both the count in
  // memory and the file's size unchanged.
  EXPECT_EQ(doc->ReadRecordChain(lib, 10, b), 1);
  EXPECT_EQ(doc->m_libError, LIBERR_BLOCK_RANGE);  // not a write failure: nothing was written
  EXPECT_EQ(lib->blockCount, 2);
  EXPECT_EQ(doc->CloseLibrary(lib), 0);
  EXPECT_EQ(std::filesystem::file_size(dir / "n.rp6"), 1024u);
}

TEST_F(ReaderTest, LeastRecentBlockIsEvictedAndStampsRenumber) {
  LibImage img(512);
  // The first 3 bytes of a record are its link, so byte 3 is the first of its payload. Each record
  // carries its own number there, which shows whether the right block was served.
  for (uint32_t r = 2; r < 12; ++r) img.Rec(r)[3] = static_cast<uint8_t>(r);
  img.Save(dir / "l.rp6");
  KvLibrary* lib = Open(dir / "l.rp6");
  ASSERT_NE(lib, nullptr);
  // The numbers in this test depend on a cache of six blocks.
  ASSERT_EQ(doc->m_cache.size(), 6u);
  auto byteOf = [&](uint32_t r) {
    uint8_t* a = nullptr;
    EXPECT_NE(doc->GetRecordSlot(r, &a), nullptr);
    return a ? a[3] : 0;
  };
  // With one record to a block, these six accesses fill the whole cache with blocks 2 to 7 and
  // push out whatever the open had left there.
  for (uint32_t r = 2; r < 8; ++r) EXPECT_EQ(byteOf(r), r);
  byteOf(2);  // 2 is now the most recent; 3 the least
  // Block 9 needs a slot, and block 3 has gone unused the longest.
  byteOf(9);
  // Looks at the slots directly, because asking for the record would load its block and change the
  // order under test.
  auto cached = [&](uint32_t block) {
    for (auto& e : doc->m_cache)
      if (e.owner == lib->ownerId && e.block == block) return true;
    return false;
  };
  EXPECT_TRUE(cached(2));
  EXPECT_FALSE(cached(3));
  EXPECT_TRUE(cached(9));

  // Near the counter's limit the stamps are renumbered in their order, and LRU still holds.
  doc->m_cacheCounter = 0x80000000u - 2;
  // Before these accesses the order from oldest to newest is 4, 5, 6, 7, 2, 9. After the first
  // three it is 7, 2, 9, 4, 5, 6.
  for (uint32_t r : {4, 5, 6, 7}) byteOf(r);
  // The third access passed the limit: stamps became 1 to 6, the fourth got 7.
  EXPECT_EQ(doc->m_cacheCounter, 8u);
  // Renumbering gave block 7 the stamp 1, and its own access then raised that to 7. So 1 is
  // missing from the sorted stamps, and block 2, now with stamp 2, is the oldest.
  std::vector<uint32_t> stamps;
  for (auto& e : doc->m_cache) stamps.push_back(e.stamp);
  std::sort(stamps.begin(), stamps.end());
  EXPECT_EQ(stamps, (std::vector<uint32_t>{2, 3, 4, 5, 6, 7}));
  byteOf(10);  // evicts the least recent of 2, 9 (2 was used before 9)
  EXPECT_FALSE(cached(2));
  EXPECT_TRUE(cached(9));
  EXPECT_EQ(byteOf(11), 11);
}

TEST_F(ReaderTest, FailedReadIsNeverServedAsData) {
  // The header promises four blocks; the file holds two until the test appends the rest.
  LibImage img(512);
  img.Rec(3)[3] = 0x5A;
  auto full = img.Bytes();
  // Blocks 2 and 3 are left out of the file, so record 3 is in range by the header but cannot be
  // read.
  img.Save(dir / "f.rp6", 2 * 512);
  KvLibrary* lib = Open(dir / "f.rp6");
  ASSERT_NE(lib, nullptr);
  uint8_t* a = nullptr;
  EXPECT_EQ(doc->GetRecordSlot(3, &a), nullptr);
  EXPECT_EQ(doc->m_libError, LIBERR_DISK);
  {
    // The inner scope closes the stream, so the appended blocks are in the file before the next
    // request.
    std::ofstream f(dir / "f.rp6", std::ios::binary | std::ios::app);
    f.write(reinterpret_cast<const char*>(full.data()) + 1024, 1024);
  }
  // The second request must go to the file again. If the failed read had left its slot marked as
  // block 3, the bytes in that slot would be returned as the record.
  ASSERT_NE(doc->GetRecordSlot(3, &a), nullptr);
  EXPECT_EQ(a[3], 0x5A);
}

TEST_F(ReaderTest, LibrariesShareTheCacheWithoutMixingBlocks) {
  LibImage one(512), two(512);
  // Both libraries use the same block numbers with different contents, so a slot matched by block
  // number alone would return the other library's byte.
  for (uint32_t r = 2; r < 10; ++r) {
    one.Rec(r)[3] = static_cast<uint8_t>(r);
    two.Rec(r)[3] = static_cast<uint8_t>(100 + r);
  }
  one.Save(dir / "1.rp6");
  two.Save(dir / "2.rp6");
  KvLibrary* a = Open(dir / "1.rp6");
  KvLibrary* b = Open(dir / "2.rp6");
  ASSERT_TRUE(a && b);
  // Taking turns over 16 blocks with six slots forces evictions across the two libraries.
  for (uint32_t r = 2; r < 10; ++r) {
    uint8_t x = 0, y = 0;
    doc->SeekRecordChain(a, r);
    ASSERT_EQ(doc->ReadRecordChain(a, 1, &x), 0);
    doc->SeekRecordChain(b, r);
    ASSERT_EQ(doc->ReadRecordChain(b, 1, &y), 0);
    EXPECT_EQ(x, r);
    EXPECT_EQ(y, 100 + r);
  }
  doc->CloseLibrary(a);
  // Owner 1 is the first library opened, a. Its slots must be released at the close, or a later
  // lookup could match blocks of a file that is gone.
  for (auto& e : doc->m_cache) EXPECT_NE(e.owner, 1u);  // a's blocks are forgotten
}

TEST_F(ReaderTest, DefaultExtensionIsAppendedToBareNames) {
#if defined(KTW_DOCLIB_SQL)
  EXPECT_STREQ(doc->m_defaultExt, "RP6");
#else
  EXPECT_STREQ(doc->m_defaultExt, "RP5");
#endif
  // The extension is put in capitals and cut to three characters.
  doc->SetDefaultLibraryExt("rp3x");
  EXPECT_STREQ(doc->m_defaultExt, "RP3");
  LibImage(512).Save(dir / "lib.RP3");
  std::filesystem::create_directory(dir / "a.dir");
  LibImage(512).Save(dir / "a.dir/inner.RP3");
  KvLibrary* lib = Open(dir / "lib");
  EXPECT_NE(lib, nullptr);
  EXPECT_NE(Open(dir / "a.dir/inner"), nullptr);  // a dot in a folder is no extension
  // A name that has an extension is used as given: lib.RP3 exists, but the default does not
  // replace RP6.
  EXPECT_EQ(Open(dir / "lib.RP6"), nullptr);
  doc->SetDefaultLibraryExt("a");
  // All four bytes are compared, so the rest of the earlier RP3 must be cleared and not just cut
  // off by a terminator.
  EXPECT_EQ(std::string(doc->m_defaultExt, 4), std::string("A\0\0\0", 4));
}

TEST_F(ReaderTest, RuntimeOpenAcceptsItsTypesOnly) {
  struct Case {
    uint16_t type;
    int writeFlag;
    int result;
    uint32_t oem;
    bool nameKept;
  } cases[] = {
      {LIBTYPE_RP6, 0, 1, 0, true}, {LIBTYPE_RP6, 1, 1, 0, true}, {LIBTYPE_RP3, 0, 1, 1, true},
      {LIBTYPE_RP3, 1, 0, 0, true}, {LIBTYPE_RP5, 0, 0, 0, true}, {LIBTYPE_RP1, 0, 0, 0, true},
  };
  // RP6 opens for reading and writing, RP3 for reading alone and with the OEM flag set, and RP5
  // and RP1 are refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " write " << c.writeFlag);
    LibImage(512, c.type).Save(dir / "t.rp6");
    char name[261];
    std::snprintf(name, sizeof name, "%s", (dir / "t.rp6").c_str());
    // The pointer starts as a non-null value that is not a library, so the null expected after a
    // refusal must have been stored by the call.
    KvLibrary* lib = reinterpret_cast<KvLibrary*>(1);
    uint32_t oem = 7;
    doc->m_repIO->m_oemText = 0;
    EXPECT_EQ(doc->OpenReportLibrary(name, &lib, c.writeFlag, &oem), c.result);
    // A file of the wrong type leaves the caller's name as it was. A file that cannot be opened
    // empties it, as the missing file below shows.
    EXPECT_EQ(name[0] != 0, c.nameKept);
    if (c.result) {
      EXPECT_EQ(oem, c.oem);
      // The flag is handed to the caller and also kept in the document's m_repIO, and the two must
      // agree.
      EXPECT_EQ(doc->m_repIO->m_oemText, c.oem);
      EXPECT_EQ(doc->m_curLibrary, lib);
      doc->CloseLibrary(lib);
    } else {
      EXPECT_EQ(lib, nullptr);
    }
    // A library of a refused type has already been opened to learn its type, so it must be closed
    // again before the call returns.
    EXPECT_TRUE(doc->OpenLibraries().empty());
  }
  char missing[261];
  std::snprintf(missing, sizeof missing, "%s", (dir / "none.rp6").c_str());
  KvLibrary* lib = nullptr;
  // The OEM pointer may be null when the caller does not need the flag.
  EXPECT_EQ(doc->OpenReportLibrary(missing, &lib, 0, nullptr), 0);
  EXPECT_EQ(missing[0], 0);
  char empty[1] = {0};
  EXPECT_EQ(doc->OpenReportLibrary(empty, &lib, 0, nullptr), 0);
}

TEST(LibraryErrorText, EveryCodeHasItsForm) {
  struct Case {
    int32_t code;
    const char* text;
  } cases[] = {
      {LIBERR_RECORD_RANGE, "Library error (100)"},
      {LIBERR_CHAIN_END, "Library error (101)"},
      {LIBERR_NO_MEMORY, "Library error (insufficient memory)"},
      {LIBERR_BLOCK_RANGE, "Library error (103)"},
      {LIBERR_DISK, "Library error (disk error)"},
      {LIBERR_DISK_FULL, "Library error (disk full)"},
      {LIBERR_OPEN, "Library error (cannot open file)"},
      {LIBERR_FULL, "Library error (107)"},
      {LIBERR_REVISION, "Library error (invalid file revision)"},
      {LIBERR_DIRECTORY, "Library error (200)"},
      {LIBERR_NAME_IN_USE, "Library error (name in use)"},
      {LIBERR_NO_SUCH_NAME, "Library error (no such name)"},
      {0, "Library error (0)"},
  };
  // No library is needed, since the text depends on the error code alone. Codes without words of
  // their own, 0 included, show their number.
  CKvDoc doc;
  for (const auto& c : cases) {
    doc.m_libError = c.code;
    EXPECT_STREQ(doc.GetLibraryErrorText(), c.text);
    // The returned text is also held in the document's field, so the next call replaces it.
    EXPECT_STREQ(doc.m_libErrorText, c.text);
  }
}

TEST_F(ReaderTest, SharingViolationIsAnOpenErrorWithAccessDenied) {
  LibImage(512).Save(dir / "s.rp6");
  // A second document set stands in for another user who holds the file exclusively.
  CKvDoc* other = ktw::doclib::CreateDocSet(false);
  KvLibrary* held = other->OpenLibrary((dir / "s.rp6").c_str(), plat::FileShare::Exclusive,
                                       plat::FileAccess::ReadWrite, nullptr);
  ASSERT_NE(held, nullptr);
  // Cleared first, so that the EACCES checked below can only come from this open.
  errno = 0;
  EXPECT_EQ(doc->OpenLibrary((dir / "s.rp6").c_str(), plat::FileShare::DenyWrite,
                             plat::FileAccess::Read, nullptr),
            nullptr);
  EXPECT_EQ(doc->m_libError, LIBERR_OPEN);
  EXPECT_EQ(errno, EACCES);
  EXPECT_TRUE(doc->OpenLibraries().empty());
  // Destroying the other set closes its library and with it ends the exclusive hold, so the same
  // open now succeeds.
  ktw::doclib::DestroyDocSet(other);
  EXPECT_NE(Open(dir / "s.rp6"), nullptr);
  // Calls on no library fail instead of crashing.
  uint8_t b;
  EXPECT_EQ(doc->ReadRecordChain(nullptr, 1, &b), 1);
  EXPECT_EQ(doc->ListReports(nullptr), nullptr);
  EXPECT_EQ(doc->FindReport(nullptr, "x"), nullptr);
  // Record 0 does not belong to any chain, so 0 can stand for failure here, while the calls around
  // it report failure with 1 or null.
  EXPECT_EQ(doc->StartRecordChain(nullptr), 0u);
  EXPECT_EQ(doc->WriteRecordChain(nullptr, 1, &b, 0, 0), 1);
}
