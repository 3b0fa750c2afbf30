// Test-only builder of reports: one description of a report's records, written in either
// container's dialect, as a "Contents" stream of a report compound file or as a report's
// record chain in a library file (through the document library's writer).
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "doclib/KvRecords.h"
#include "platform/storage.h"

namespace ktw::testing {

class ReportBuilder {
 public:
  // Writer version 7.1 and the platform text "Win32" unless Header is called.
  ReportBuilder();

  ReportBuilder& Header(uint8_t major, uint8_t minor, std::string platform = "Win32",
                        uint16_t word = 0, std::vector<uint8_t> bytes4to8 = {});
  ReportBuilder& Description(std::string text);
  // A record holding one text, in the dialect's form for its type (NUL-terminated in the
  // "Contents" stream; in a library length-prefixed for 59 and 107, else to the end).
  ReportBuilder& Text(uint16_t type, std::string text);
  ReportBuilder& MasterAlias(std::string alias) { return Text(REC_MASTERALIAS, std::move(alias)); }
  ReportBuilder& MasterTable(std::string name) { return Text(REC_MASTERTABLE, std::move(name)); }
  ReportBuilder& MemoFile(std::string name) { return Text(REC_MEMOFILE, std::move(name)); }
  ReportBuilder& DataSource(std::string name) { return Text(REC_DATASOURCE, std::move(name)); }
  ReportBuilder& Database(std::string name) { return Text(REC_DATABASE, std::move(name)); }
  ReportBuilder& Replace(std::string text) { return Text(REC_REPLACE, std::move(text)); }
  ReportBuilder& Printer(uint8_t copies, uint16_t destination, std::string outputFile);
  ReportBuilder& PrinterPort(std::string printer, std::string second, std::string port);
  // A relation: 8 or 46 (withTag) in a library, 111 or 112 in a report compound file.
  ReportBuilder& Relation(const KvRelationRecord& relation, bool withTag);
  // Sort and group levels and the page range: 16-bit forms in a library, 32-bit in the stream.
  ReportBuilder& Sort(uint8_t level, uint32_t fieldId, bool ascending);
  ReportBuilder& Group(uint8_t level, uint32_t fieldId, bool ascending);
  ReportBuilder& PageRange(uint32_t first, uint32_t last);
  ReportBuilder& ExportFile(std::string name);  // record 89
  ReportBuilder& OemText();
  // A record as given, the same bytes in both dialects (any type, bits included).
  ReportBuilder& Raw(uint16_t type, std::vector<uint8_t> data);
  ReportBuilder& Raw(uint16_t type, std::vector<uint8_t> library, std::vector<uint8_t> contents);
  // Leave the end record or the header record out (damaged reports).
  ReportBuilder& WithoutEnd();
  ReportBuilder& WithoutHeader();

  // The records in a dialect, the header first and the end record last (unless left out).
  std::vector<KvRecord> Records(KvDialect dialect) const;
  // The framed bytes of all records in a dialect.
  std::vector<uint8_t> Bytes(KvDialect dialect) const;

  // A report compound file whose "Contents" stream holds the records, beside any extra
  // root-level streams given.
  platform::StgStatus WriteCompoundFile(
      const std::filesystem::path& path,
      const std::vector<std::pair<std::string, std::vector<uint8_t>>>& extraStreams = {}) const;

 private:
  struct Item {
    enum Kind { kText, kPrinter, kPrinterPort, kRelation, kSort, kGroup, kPages, kRaw };
    Kind kind = kRaw;
    uint16_t type = 0;
    std::string text;
    KvPrinterRecord printer;
    KvPrinterPortRecord port;
    KvRelationRecord relation;
    bool withTag = false;
    KvSortLevel level;
    KvPageRange pages;
    std::vector<uint8_t> library, contents;
  };
  KvHeaderRecord header_;
  std::vector<Item> items_;
  bool end_ = true;
  bool header_on_ = true;
};

// A new library file holding the reports in order, written through the document library's
// writer (CKvDoc::CreateLibrary, StartRecordChain, WriteRecordChain, AddReportEntry). An
// existing file is refused. Returns 0, or the library error code.
int32_t WriteLibraryFile(const std::filesystem::path& path, uint16_t libraryType,
                         uint16_t recordSize,
                         const std::vector<std::pair<std::string, ReportBuilder>>& reports);

}  // namespace ktw::testing
