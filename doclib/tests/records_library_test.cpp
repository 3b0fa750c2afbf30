// Reports in both containers: written by the builder as a library chain (through the writer)
// and as a compound file, read back through the document set.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "doclib/KvDoc.h"
#include "doclib/KvDocSet.h"
#include "doclib/KvRecords.h"
#include "platform/storage.h"
#include "test_util.h"
#include "testing/reportbuilder.h"

namespace {
using ktw::platform::FileAccess;
using ktw::platform::FileShare;
using ktw::testing::ReportBuilder;
using Bytes = std::vector<uint8_t>;

// What a record says, independent of the container it came from: texts decoded by the
// dialect's layout, 16- and 32-bit forms under one type.
std::string Describe(const KvRecord& r, KvDialect d, const KvHeaderRecord& h) {
  std::ostringstream out;
  // Drops the 0x8000 bit, which type comparisons ignore. The wizard's 0x4000 bit stays, so such a
  // record falls through to the default case.
  const uint16_t type = r.type & 0x7FFF;
  // Narrowing gives both containers the same label: a relation stored as 111 in a compound file
  // prints as 8, just as in a library.
  out << NarrowRecordType(type) << ":";
  switch (type) {
    case REC_HEADER: {
      auto x = DecodeHeader(r.data);
      if (!x) return out.str() + "bad";
      out << int(x->major) << "." << int(x->minor) << " " << x->word << " " << x->platform;
      for (uint8_t b : x->bytes) out << " " << int(b);
      break;
    }
    case REC_PRINTER: {
      // The printer layout depends on the report's version: in a library the output file is
      // length-prefixed from 7.1 on and runs to the end of the record before that. Hence the
      // header parameter.
      auto x = DecodePrinter(r.data, d, h.major, h.minor);
      if (!x) return out.str() + "bad";
      out << int(x->copies) << " " << x->destination << " " << x->outputFile;
      break;
    }
    case REC_PRINTERPORT: {
      auto x = DecodePrinterPort(r.data, d);
      if (!x) return out.str() + "bad";
      out << x->printer << "|" << x->port;  // the second text lives only in a library
      break;
    }
    case REC_RELATION:
    case REC_RELATION_TAG:
    case REC_RELATION4:
    case REC_RELATION4_TAG: {
      auto x = DecodeRelation(type, r.data, d);
      if (!x) return out.str() + "bad";
      // Of the fixed bytes only the id is printed. The cast makes it a number and not a character.
      out << int(x->id()) << " " << x->linkField << "|" << x->relatedFile << "|" << x->indexFile
          << "|" << x->tag << "|" << x->alias;
      break;
    }
    case REC_SORTFIELDS:
    case REC_GROUPFIELDS:
    case REC_SORTFIELDS4:
    case REC_GROUPFIELDS4: {
      auto x = DecodeSortLevel(r.data, type == REC_SORTFIELDS4 || type == REC_GROUPFIELDS4);
      if (!x) return out.str() + "bad";
      out << int(x->level) << " " << x->fieldId << " " << x->ascending;
      break;
    }
    case REC_PAGERANGE:
    case REC_PAGERANGE4: {
      auto x = DecodePageRange(type, r.data);
      if (!x) return out.str() + "bad";
      out << x->first << "-" << x->last;
      break;
    }
    case REC_EXPORTFILE: {
      auto x = DecodeExportFile(r.data);
      out << (x ? *x : "bad");
      break;
    }
    case REC_END:
    case REC_OEMTEXT:
      for (uint8_t b : r.data) out << int(b) << " ";
      break;
    // The remaining types are taken to hold a single text, whose form depends on type and dialect.
    default: {
      size_t pos = 0;
      auto t = TakeText(r.data, pos, SingleTextForm(type, d));
      out << (t ? *t : "bad");
    }
  }
  return out.str();
}

std::vector<std::string> DescribeAll(const KvRecordList& list, KvDialect d) {
  std::vector<std::string> out;
  // Remembers the latest header seen, so that a printer record after it is decoded with the right
  // version. Until a header decodes, the default values apply.
  KvHeaderRecord h;
  for (const KvRecord& r : list.records) {
    if (r.type == REC_HEADER)
      if (auto x = DecodeHeader(r.data)) h = *x;
    out.push_back(Describe(r, d, h));
  }
  return out;
}

ReportBuilder Sample(uint8_t major, uint8_t minor) {
  KvRelationRecord rel;
  // Seven fixed bytes, of which each relation type stores as many as its layout has room for. The
  // first one is the relation's id.
  rel.fixed = {2, 0x80, 0, 1, 0, 0, 0};
  rel.linkField = "CUSTNO";
  rel.relatedFile = "C:\\DATA\\ORDERS.DBF";
  // A single 0xFF byte in place of a file name; it has to come back unchanged from both
  // containers.
  rel.indexFile = "\xFF";
  rel.tag = "BYCUST";
  rel.alias = "ORD";
  ReportBuilder b;
  // Field 300 and page 900 do not fit in one byte, so the high byte of these numbers is tested
  // too. The order of calls fixes the record indexes that the tests use.
  b.Header(major, minor, "Win32", 513, {9, 8, 7, 6, 5})
      .Description("Orders by customer")
      .MasterTable("C:\\DATA\\CUST.DBF")
      .MasterAlias("CUST")
      .MemoFile("CUST.DBT")
      .DataSource("Sales")
      .Text(REC_DATASOURCE2, "Sales two")
      .Database("salesdb")
      .Replace("TITLE=Orders")
      .Printer(3, 0, "C:\\OUT\\ORDERS.TXT")
      .PrinterPort("HP LaserJet 4", "winspool", "LPT1:")
      .Relation(rel, false)
      .Relation(rel, true)
      .Sort(1, 12, true)
      .Sort(2, 300, false)
      .Group(1, 7, false)
      .PageRange(2, 900)
      .ExportFile("C:\\OUT\\ORDERS.DBF")
      .OemText();
  return b;
}

// Gives each test its own document set and directory. TearDown destroys the set before the member
// dir_ goes, so the files outlive their user. Tests close the libraries they open themselves.
class RecordsLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { doc_ = ktw::doclib::CreateDocSet(false); }
  void TearDown() override { ktw::doclib::DestroyDocSet(doc_); }

  KvLibrary* Open(const std::string& path) {
    uint16_t type = 0;
    KvLibrary* lib = doc_->OpenLibrary(path.c_str(), FileShare::DenyWrite, FileAccess::Read, &type);
    // A failed open is reported with the set's error code but does not stop the test here; callers
    // assert on the returned pointer before using it.
    EXPECT_NE(lib, nullptr) << doc_->m_libError;
    return lib;
  }
  // The records of a library report, read through the chain reader.
  KvRecordList ReadReport(KvLibrary* lib, const char* name) {
    // The entry belongs to the caller and is freed with MemFree, so firstRecord must be read
    // before that.
    KvDirEntry* e = doc_->FindReport(lib, name);
    EXPECT_NE(e, nullptr) << name;
    if (!e) return {};
    // The chain source reads on from the library's current position, so the seek has to come
    // before the first read.
    doc_->SeekRecordChain(lib, e->firstRecord);
    CKvDoc::MemFree(e);
    KvChainSource src(*doc_, *lib);
    return ReadAllRecords(src);
  }

  doctest::TempDir dir_;
  CKvDoc* doc_ = nullptr;
};

TEST_F(RecordsLibraryTest, BothContainersReadBackIdentically) {
  // The two versions lie on either side of 7.1, where the library layout of the printer record
  // changes.
  for (auto [major, minor] : {std::pair<uint8_t, uint8_t>{7, 1}, {6, 0}}) {
    // At size 32 the untagged relation alone is longer than one library record: 5 fixed bytes, 7
    // and 19 for the first two texts, 2 for the index and 3 for the alias make 36. Its data must
    // be joined across the chain.
    for (uint16_t recordSize : {32, 512}) {
      SCOPED_TRACE(std::to_string(major) + "." + std::to_string(minor) + " size " +
                   std::to_string(recordSize));
      ReportBuilder b = Sample(major, minor);
      // Major version and record size go into the name, as in r732.RP6, so no round overwrites the
      // files of another.
      const std::string lib =
          dir_ / ("r" + std::to_string(major) + std::to_string(recordSize) + ".RP6");
      const std::string cf =
          dir_ / ("r" + std::to_string(major) + std::to_string(recordSize) + ".ktw");
      ASSERT_EQ(ktw::testing::WriteLibraryFile(
                    lib, LIBTYPE_RP6, recordSize,
                    {{"Other", ReportBuilder().DataSource("x")}, {"Orders", b}}),
                0);
      ASSERT_EQ(b.WriteCompoundFile(cf), ktw::platform::STG_OK);

      KvLibrary* l = Open(lib);
      ASSERT_NE(l, nullptr);
      // The report was written as "Orders", so this also shows that the lookup ignores case. It is
      // the second report in the library, which makes the directory search matter.
      KvRecordList fromLib = ReadReport(l, "orders");
      // The record list holds its own data and stays usable after the library is closed.
      doc_->CloseLibrary(l);
      auto file = ktw::platform::CompoundFile::Open(cf, ktw::platform::StgAccess::Read,
                                                    ktw::platform::StgShare::Exclusive);
      ASSERT_TRUE(file);
      auto stream = file->Root().OpenStream("Contents", ktw::platform::StgAccess::Read);
      ASSERT_TRUE(stream);
      KvStreamSource src(*stream);
      KvRecordList fromFile = ReadAllRecords(src);

      ASSERT_TRUE(fromLib.complete);
      ASSERT_TRUE(fromFile.complete);
      // Each container holds exactly the builder's records of its dialect ...
      auto wantLib = b.Records(KvDialect::Library);
      auto wantFile = b.Records(KvDialect::Contents);
      // The sizes are asserted first because the loop below indexes the lists without checking.
      ASSERT_EQ(fromLib.records.size(), wantLib.size());
      ASSERT_EQ(fromFile.records.size(), wantFile.size());
      for (size_t i = 0; i < wantLib.size(); ++i) {
        EXPECT_EQ(fromLib.records[i].type, wantLib[i].type) << i;
        EXPECT_EQ(fromLib.records[i].data, wantLib[i].data) << i;
        EXPECT_EQ(fromFile.records[i].type, wantFile[i].type) << i;
        EXPECT_EQ(fromFile.records[i].data, wantFile[i].data) << i;
      }
      // ... and both say the same.
      auto a = DescribeAll(fromLib, KvDialect::Library);
      auto c = DescribeAll(fromFile, KvDialect::Contents);
      EXPECT_EQ(a, c);
      // Index 9 is the printer record, counting the header as 0: type 17, 3 copies, destination 0.
      EXPECT_EQ(a[9], "17:3 0 C:\\OUT\\ORDERS.TXT");
      // Type 8, id 2. The tag is empty although the sample sets one, because this relation type
      // has no room for it.
      EXPECT_EQ(a[11], "8:2 CUSTNO|C:\\DATA\\ORDERS.DBF|\xFF||ORD");
    }
  }
}

TEST_F(RecordsLibraryTest, WizardBitSurvivesOnlyInALibrary) {
  ReportBuilder b;
  // The first data is for the library and the second, with its terminator, for Contents.
  b.Raw(0x4000 + REC_DATASOURCE, {'W'}, {'W', 0});
  const std::string lib = dir_ / "w.RP6";
  ASSERT_EQ(ktw::testing::WriteLibraryFile(lib, LIBTYPE_RP6, 64, {{"W", b}}), 0);
  ASSERT_EQ(b.WriteCompoundFile(dir_ / "w.ktw"), ktw::platform::STG_OK);
  KvLibrary* l = Open(lib);
  ASSERT_NE(l, nullptr);
  KvRecordList fromLib = ReadReport(l, "W");
  doc_->CloseLibrary(l);
  ASSERT_TRUE(fromLib.complete);
  // 0x4000 + 91. RecordTypeIs ignores 0x8000 but not this bit, so the record does not count as a
  // data source.
  EXPECT_EQ(fromLib.records[1].type, 0x405B);
  EXPECT_FALSE(RecordTypeIs(fromLib.records[1].type, REC_DATASOURCE));

  CKvRepIO reader(doc_);
  ASSERT_EQ(OpenReportCompoundFile(reader, (dir_ / "w.ktw").c_str()), ktw::platform::STG_OK);
  // ReadListRecord stores the record header in front of the data, so the buffer needs room for
  // both.
  uint8_t buf[kRecordHeaderSize + kListRecordMax];
  uint16_t len = 0;
  EXPECT_EQ(reader.ReadListRecord(buf, &len), REC_HEADER);
  EXPECT_EQ(reader.ReadListRecord(buf, &len), REC_DATASOURCE);
  // The length counts the data alone, 'W' and its terminator, without the record header.
  EXPECT_EQ(len, 2);
  // The type is stored low byte first: 91, then 0 where 0x40 stood in the file.
  EXPECT_EQ(buf[0], REC_DATASOURCE);  // the buffer holds the cleared type too
  EXPECT_EQ(buf[1], 0);
  EXPECT_EQ(reader.ReadListRecord(buf, &len), REC_END);
  EXPECT_EQ(reader.ReadListRecord(buf, &len), kRecordError);  // nothing after the end
  CloseReportCompoundFile(reader);
}

TEST_F(RecordsLibraryTest, ListRecordLengthLimitInBothContainers) {
  ReportBuilder b;
  // One record exactly at the limit of 700 data bytes and one just over it.
  b.Raw(REC_REPLACE, Bytes(700, 'a')).Raw(REC_REPLACE, Bytes(701, 'b'));
  const std::string lib = dir_ / "l.RP6";
  ASSERT_EQ(ktw::testing::WriteLibraryFile(lib, LIBTYPE_RP6, 128, {{"L", b}}), 0);
  ASSERT_EQ(b.WriteCompoundFile(dir_ / "l.ktw"), ktw::platform::STG_OK);
  uint8_t buf[kRecordHeaderSize + kListRecordMax];
  uint16_t len = 0;

  CKvRepIO reader(doc_);
  ASSERT_EQ(OpenReportCompoundFile(reader, (dir_ / "l.ktw").c_str()), ktw::platform::STG_OK);
  EXPECT_EQ(reader.ReadListRecord(buf, &len), REC_HEADER);
  EXPECT_EQ(reader.ReadListRecord(buf, &len), REC_REPLACE);
  EXPECT_EQ(len, 700);
  EXPECT_EQ(buf[kRecordHeaderSize + 699], 'a');
  // The record of 701 bytes is refused as a whole, not cut to 700.
  EXPECT_EQ(reader.ReadListRecord(buf, &len), kRecordError);
  // The same reader is used for the library below. It has to let go of the compound file first, so
  // that it reads from the document set's current library.
  CloseReportCompoundFile(reader);

  KvLibrary* l = Open(lib);
  ASSERT_NE(l, nullptr);
  KvDirEntry* e = doc_->FindReport(l, "L");
  ASSERT_NE(e, nullptr);
  // ReadListRecord goes on from the library's current position, so the chain is sought before the
  // first call.
  doc_->SeekRecordChain(l, e->firstRecord);
  CKvDoc::MemFree(e);
  doc_->m_curLibrary = l;
  EXPECT_EQ(reader.ReadListRecord(buf, &len), REC_HEADER);
  EXPECT_EQ(reader.ReadListRecord(buf, &len), REC_REPLACE);
  EXPECT_EQ(len, 700);
  EXPECT_EQ(reader.ReadListRecord(buf, &len), kRecordError);
  // Cleared before CloseLibrary so that the set does not go on pointing to a closed library.
  doc_->m_curLibrary = nullptr;
  EXPECT_EQ(reader.ReadListRecord(buf, &len), kRecordError);  // no library, no storage
  doc_->CloseLibrary(l);
}

TEST_F(RecordsLibraryTest, FillReportListInfoTakesHeaderAndDescription) {
  ReportBuilder full;
  // 0xBEEF has its top bit set; the list must show it as 48879 and not as a negative number.
  full.Header(7, 2, "Win32 SQL", 0xBEEF, {1, 2, 3, 4, 5}).Description("All customers");
  ReportBuilder bare;  // a header of exactly 9 bytes, no description
  bare.Header(6, 0, "", 7).DataSource("x");
  ReportBuilder noHeader;
  noHeader.WithoutHeader().Description("not after a header");
  ReportBuilder emptyDescription;
  emptyDescription.Description("");
  ReportBuilder wizardDescription;  // a library keeps the wizard's bit: no description
  wizardDescription.Raw(0x4000 + REC_DESCRIPTION, {'x', 0});
  const std::string lib = dir_ / "list.RP6";
  ASSERT_EQ(ktw::testing::WriteLibraryFile(lib, LIBTYPE_RP6, 64,
                                           {{"Full", full},
                                            {"Bare", bare},
                                            {"NoHeader", noHeader},
                                            {"EmptyDescription", emptyDescription},
                                            {"Wizard", wizardDescription}}),
            0);
  KvLibrary* l = Open(lib);
  ASSERT_NE(l, nullptr);
  KvReportListEntry* list = doc_->ListReports(l);
  ASSERT_NE(list, nullptr);
  // FillReportListInfo reads the reports from the current library, so this must be set before the
  // call.
  doc_->m_curLibrary = l;
  ASSERT_EQ(doc_->m_repIO->FillReportListInfo(list), 0);

  struct Want {
    const char* name;
    // Wider than the 16-bit word in the file, which leaves -1 free to mean that the report has no
    // header.
    int32_t word;
    const char* text;
    const char* description;  // null: none
  };
  const Want want[] = {
      {"Full", 0xBEEF, "Win32 SQL", "All customers"},
      {"Bare", 7, "", nullptr},
      {"NoHeader", -1, "", nullptr},
      {"EmptyDescription", 0, "Win32", nullptr},
      {"Wizard", 0, "Win32", nullptr},
  };
  // The entries are expected in the order in which the reports were written.
  KvReportListEntry* e = list;
  for (const Want& w : want) {
    ASSERT_NE(e, nullptr) << w.name;
    EXPECT_STREQ(e->name, w.name);
    // Header info exists even for a report without a header; it then holds -1 and an empty text.
    ASSERT_NE(e->headerInfo, nullptr) << w.name;
    EXPECT_EQ(e->headerInfo->headerWord, w.word) << w.name;
    EXPECT_STREQ(e->headerInfo->text, w.text) << w.name;
    // An empty description is expected as null, just like a missing one.
    if (w.description)
      EXPECT_STREQ(e->description, w.description) << w.name;
    else
      EXPECT_EQ(e->description, nullptr) << w.name;
    e = e->next;
  }
  // list still points to "Full", since only e was moved. Its header bytes 1 to 5 are split over
  // two fields: 1 and 2 here, 3 to 5 in bytes6to8.
  EXPECT_EQ(list->headerInfo->bytes4to5[0], 1);
  EXPECT_EQ(list->headerInfo->bytes4to5[1], 2);
  EXPECT_EQ(list->headerInfo->bytes6to8[2], 5);
  CKvDoc::FreeReportList(list);
  doc_->m_curLibrary = nullptr;
  doc_->CloseLibrary(l);
}

}  // namespace
