/*
 * Builds a sample report with ReportBuilder and checks its records in both dialects, then writes
 * it as a compound file and reads it back through the storage layer. The dialect tests compare the
 * two record lists index by index, so both must hold the same records in the same order. The last
 * test turns to OpenReportCompoundFile and CloseReportCompoundFile, which keep the open file in
 * the reader's m_storage and m_stream. Files live in a TempDir declared ahead of the handles, so
 * the handles close before the directory is deleted.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "doclib/KvDoc.h"
#include "doclib/KvRecords.h"
#include "platform/storage.h"
#include "testing/reportbuilder.h"

namespace {
namespace fs = std::filesystem;
using ktw::testing::ReportBuilder;
using namespace ktw::platform;
using Bytes = std::vector<uint8_t>;

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/ktw-records-XXXXXX";
    // mkdtemp replaces the X's in place, so the template has to be a writable local array. On
    // failure path_ stays empty.
    if (mkdtemp(tmpl)) path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload reports a failed removal in ec; an exception leaving a destructor
    // would end the test program.
    fs::remove_all(path_, ec);
  }
  fs::path operator/(const char* name) const { return path_ / name; }

 private:
  fs::path path_;
};

// A report using every record the builder knows, with texts that tell the dialects apart.
ReportBuilder SampleReport() {
  KvRelationRecord rel;
  rel.fixed = {2, 0x80, 0, 1, 0};
  rel.linkField = "CUSTNO";
  rel.relatedFile = "C:\\DATA\\ORDERS.DBF";
  rel.indexFile = "ORDERS.NDX";
  rel.tag = "BYCUST";
  rel.alias = "ORD";
  ReportBuilder b;
  // The relation is added without and with its tag, so both relation types occur.
  b.Header(7, 1, "Win32", 0x0102, {1, 2, 3, 4, 5})
      .Description("Customer list")
      .MasterTable("C:\\DATA\\CUST.DBF")
      .MasterAlias("CUST")
      .MemoFile("CUST.DBT")
      .DataSource("Sales")
      .Text(REC_DATASOURCE2, "Sales2")
      .Database("salesdb")
      .Printer(2, 1, "C:\\OUT\\LIST.TXT")
      .PrinterPort("HP LaserJet", "winspool", "LPT1:")
      .Relation(rel, false)
      .Relation(rel, true)
      .Sort(1, 12, true)
      .Group(1, 7, false)
      .PageRange(2, 9)
      .OemText();
  return b;
}

TEST(ReportBuilder, DialectsDifferOnlyWhereTheyShould) {
  ReportBuilder b = SampleReport();
  auto lib = b.Records(KvDialect::Library);
  auto cf = b.Records(KvDialect::Contents);
  ASSERT_EQ(lib.size(), cf.size());
  EXPECT_EQ(lib.front().type, REC_HEADER);
  EXPECT_EQ(lib.back().type, REC_END);
  for (size_t i = 0; i < lib.size(); ++i) {
    // Contents holds the wide types. Types without a wide partner map to themselves, so one
    // comparison covers them all: 13 becomes 63, while REC_DATASOURCE stays as it is.
    EXPECT_EQ(WideRecordType(lib[i].type), cf[i].type) << i;
    if (cf[i].type == REC_MASTERTABLE) {
      EXPECT_EQ(cf[i].data.size(), lib[i].data.size() + 1);  // the terminator, counted
      EXPECT_EQ(cf[i].data.back(), 0);
    }
    if (cf[i].type == REC_MEMOFILE) {
      // "CUST.DBT" has 8 characters. One length byte here and one terminator in Contents give
      // equal sizes, so only the first byte tells the two forms apart.
      EXPECT_EQ(lib[i].data[0], 8);  // length-prefixed
    }
  }
}

// The stream of a compound file written by the builder holds exactly the records, and reading
// it through the storage layer gives them back.
TEST(ReportBuilder, CompoundFileHoldsTheContentsRecords) {
  TempDir dir;
  ReportBuilder b = SampleReport();
  // 0x4000 is the wizard's bit, which reading from a Contents stream clears.
  b.Raw(0x4000 + REC_DATASOURCE, {'W', 0});
  ASSERT_EQ(b.WriteCompoundFile(dir / "r.ktw", {{"Other", {9, 9}}}), STG_OK);
  ASSERT_TRUE(IsCompoundFile(dir / "r.ktw"));
  auto file = CompoundFile::Open(dir / "r.ktw", StgAccess::Read, StgShare::DenyWrite);
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->Root().Has("Other"));
  auto stream = file->Root().OpenStream("Contents", StgAccess::Read);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->Size(), b.Bytes(KvDialect::Contents).size());
  KvStreamSource src(*stream);
  KvRecordList list = ReadAllRecords(src);
  ASSERT_TRUE(list.complete);
  auto want = b.Records(KvDialect::Contents);
  ASSERT_EQ(list.records.size(), want.size());
  // The loop leaves out the last two records: the wizard's, whose type differs from the builder's
  // list, and the end record, which list.complete already vouches for.
  for (size_t i = 0; i + 2 < want.size(); ++i) {
    EXPECT_EQ(list.records[i].type, want[i].type) << i;
    EXPECT_EQ(list.records[i].data, want[i].data) << i;
  }
  // The wizard's record is seen with its plain type when read from the stream.
  EXPECT_EQ(list.records[want.size() - 2].type, REC_DATASOURCE);
}

TEST(ReportBuilder, ReportWithoutEndRecordIsIncomplete) {
  ReportBuilder b;
  b.DataSource("x").WithoutEnd();
  Bytes bytes = b.Bytes(KvDialect::Contents);
  KvBytesSource src(bytes);
  KvRecordList list = ReadAllRecords(src);
  EXPECT_FALSE(list.complete);
  // The header, which the builder adds by itself, and the data source. The data stops on a record
  // boundary, hence EndOfData and not Short.
  EXPECT_EQ(list.records.size(), 2u);
  EXPECT_EQ(list.status, KvReadStatus::EndOfData);
}

}  // namespace

namespace {

TEST(ReportCompoundFile, OpensReadOnlyForTheRecordReader) {
  TempDir dir;
  ReportBuilder b;
  b.DataSource("Sales");
  ASSERT_EQ(b.WriteCompoundFile(dir / "r.ktw"), STG_OK);
  ASSERT_EQ(ReportBuilder().WriteCompoundFile(dir / "other.ktw"), STG_OK);
  {
    // A valid compound file without any stream. The block closes the exclusive handle so that the
    // file can be opened further down.
    auto f = CompoundFile::Create(dir / "empty.ktw", true, StgShare::Exclusive);
    ASSERT_TRUE(f);
  }
  std::ofstream(dir / "plain.ktw") << "Contents\r\n";
  const std::string path = (dir / "r.ktw").string();

  EXPECT_EQ(IsCompoundFile(path.c_str()), 1);
  EXPECT_EQ(IsCompoundFile((dir / "plain.ktw").c_str()), 0);
  EXPECT_EQ(IsCompoundFile((dir / "none.ktw").c_str()), 0);
  EXPECT_EQ(IsCompoundFile(nullptr), 0);
  EXPECT_EQ(IsCompoundFile(""), 0);

  // Opening and closing a compound file works without a document set.
  CKvRepIO reader(nullptr);
  ASSERT_EQ(OpenReportCompoundFile(reader, path.c_str()), STG_OK);
  ASSERT_NE(reader.m_storage, nullptr);
  ASSERT_NE(reader.m_stream, nullptr);
  EXPECT_FALSE(reader.m_stream->Writable());
  // Held exclusively while open.
  StgStatus s = 0;
  EXPECT_EQ(CompoundFile::Open(dir / "r.ktw", StgAccess::Read, StgShare::DenyWrite, &s), nullptr);
  EXPECT_EQ(s, STG_E_SHAREVIOLATION);
  KvStreamSource src(*reader.m_stream);
  KvRecordList list = ReadAllRecords(src);
  ASSERT_TRUE(list.complete);
  EXPECT_EQ(list.records[1].type, REC_DATASOURCE);

  // Opening another file closes the first.
  ASSERT_EQ(OpenReportCompoundFile(reader, (dir / "other.ktw").c_str()), STG_OK);
  // This open was refused above, so its success shows that the exclusive hold on the first file is
  // gone.
  EXPECT_NE(CompoundFile::Open(dir / "r.ktw", StgAccess::Read, StgShare::DenyWrite), nullptr);

  // A missing "Contents" stream gives the same status as a missing file. The report opened before
  // is closed even though this open fails, and both pointers end up null.
  EXPECT_EQ(OpenReportCompoundFile(reader, (dir / "empty.ktw").c_str()), STG_E_FILENOTFOUND);
  EXPECT_EQ(reader.m_storage, nullptr);
  EXPECT_EQ(reader.m_stream, nullptr);
  EXPECT_EQ(OpenReportCompoundFile(reader, (dir / "plain.ktw").c_str()), STG_E_NOTFILEBASEDSTORAGE);
  EXPECT_EQ(OpenReportCompoundFile(reader, (dir / "none.ktw").c_str()), STG_E_FILENOTFOUND);
  CloseReportCompoundFile(reader);  // nothing open: nothing happens
  EXPECT_EQ(reader.m_storage, nullptr);
}

}  // namespace
