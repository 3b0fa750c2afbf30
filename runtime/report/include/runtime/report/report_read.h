// Reading an open report's records by type and turning them into what a report handle keeps:
// the header, aliases and field definitions, the filled key-table defaults, the sort, group,
// relation, user-parameter and replace readers, and the filter text. ReportReader is the
// ReportSource that BuildRuntimeRecord reads; the decoding helpers below it work on bytes
// alone so that other code (and tests) can use them without an open report.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doclib/KvRecords.h"
#include "runtime/core/report_handle.h"
#include "runtime/core/report_source.h"

struct KvLibrary;
namespace ktw::platform {
class CompoundFile;
class CompoundStream;
}  // namespace ktw::platform

namespace ktw::rt {

// Results of FindReportRecord besides the type found.
inline constexpr uint16_t kRecordEnd = 2;
inline constexpr uint16_t kRecordFailed = 0xFFFF;
// The largest record FindReportRecord hands to a caller's buffer.
inline constexpr size_t kFindBufferSize = 10240;
// Field definitions are read through a 200-byte buffer (199 data bytes and a NUL).
inline constexpr size_t kFieldRecordLimit = 199;
// The filter record is read through a 512-byte buffer.
inline constexpr size_t kFilterRecordLimit = 511;
inline constexpr size_t kFieldNameMax = 130;
inline constexpr size_t kAliasNameMax = 10;
inline constexpr size_t kScanBufferMax = 1024;
inline constexpr size_t kUserParamNameMax = 511;

// The open report of one handle: a library entry (a record chain of an open library) or the
// "Contents" stream of a report compound file. Owns what it reads from and closes it in
// Close() (also on destruction). A read failure is "L" "Error reading report record".
class ReportReader final : public ReportSource {
 public:
  // A report of an open library starting at firstRecord; the library is closed with the reader.
  ReportReader(CReportHandle& handle, KvLibrary* library, uint32_t firstRecord);
  // A report compound file and its open "Contents" stream.
  ReportReader(CReportHandle& handle, std::unique_ptr<ktw::platform::CompoundFile> storage,
               std::unique_ptr<ktw::platform::CompoundStream> stream);
  ~ReportReader() override;
  ReportReader(const ReportReader&) = delete;
  ReportReader& operator=(const ReportReader&) = delete;

  KvDialect Dialect() const { return library_ ? KvDialect::Library : KvDialect::Contents; }
  bool LibraryMode() const { return library_ != nullptr; }

  // The next record of the report; false at the end of the data or on a read error, both a
  // read failure (a report ends with its end record).
  [[nodiscard]] bool ReadReportRecord(KvRecord& out);
  // Reads forward (from the report's start with restart) to the next record whose type, bit
  // 0x8000 cleared, is one of wanted. Returns that type with its data in out, kRecordEnd at
  // the end record (or a record of type 0), kRecordFailed on a read error. With restart the
  // first record must be the header; when wanted begins with 1 it is the answer.
  uint16_t FindReportRecord(std::initializer_list<uint16_t> wanted, bool restart,
                            std::vector<uint8_t>& out);

  // ReportSource.
  Result<void> ReadReportHeader() override;
  Result<std::string> ReadDataSourceName() override;
  Result<void> ReadAliasesAndFields(CReportHandle& handle) override;
  Result<std::string> FillKey(KeySource source) override;
  Result<ReadResult> NextSortEntry(bool first, std::string& entry) override;
  Result<ReadResult> NextGroupEntry(bool first, std::string& entry) override;
  Result<ReadResult> NextRelationValue(bool first, std::string& value) override;
  Result<ReadResult> NextUserParameter(bool first, std::string& name) override;
  Result<std::optional<std::string>> ReadReplaceText() override;
  void Close() override;

  // The next relation alias (first: from the start), put at the head of the handle's list.
  Result<ReadResult> NextAlias(bool first);
  // The next field definition appended to the handle's field list (record 62 adds to the last
  // one instead). first: from the start, relation counter reset.
  Result<ReadResult> NextFieldDefinition(bool first);
  // The report's filter as text, "" when it has none.
  Result<std::string> FormatFilter();

  // What every read error of a report gives.
  static Failure ReadFailure();

 private:
  Result<ReadResult> NextOf(std::initializer_list<uint16_t> wanted, bool first,
                            std::vector<uint8_t>& data, uint16_t& type);
  bool Restart();
  std::string Text(std::span<const uint8_t> data, size_t pos, uint16_t type) const;

  CReportHandle& handle_;
  KvLibrary* library_ = nullptr;
  uint32_t firstRecord_ = 0;
  std::unique_ptr<ktw::platform::CompoundFile> storage_;
  std::unique_ptr<ktw::platform::CompoundStream> stream_;
  // Bytes read since the last restart: a library chain that loops cannot be longer than the
  // library file, so reading stops there.
  uint64_t readSinceRestart_ = 0;
  uint64_t readLimit_ = 0;
  uint32_t relationCounter_ = 0;
};

// ---- decoding helpers over record bytes ----

// A field definition record (9, 113, 6, 109, 7, 61, 110, 122, 124, 125) as a field entry;
// nullopt when an offset or length in it points past its data.
std::optional<FieldEntry> DecodeFieldDefinition(uint16_t type, std::span<const uint8_t> data,
                                                uint32_t relationCounter);
// The extra attribute word that a record 62 gives the field before it; nullopt when it is
// too short to hold one.
std::optional<uint32_t> DecodeFieldAttribute(std::span<const uint8_t> data, bool oemReport);
// Replaces negative alias numbers by the alias of the field they name (255 becoming 254, no
// such field 0). At most as many passes as there are fields; what is still negative then
// (a cycle) becomes 0.
void ResolveFieldAliases(std::vector<FieldEntry>& fields);
// "alias=file,index,tag" of a relation record; nullopt when its texts run past its data.
std::optional<std::string> RelationValue(uint16_t type, std::span<const uint8_t> data,
                                         KvDialect dialect);
// The alias entry of a relation record (4, 8, 46, 111, 112).
std::optional<AliasEntry> DecodeAlias(uint16_t type, std::span<const uint8_t> data,
                                      KvDialect dialect);
// Where the expression text of a calculated-field record (6, 109, 124) starts; nullopt when
// it lies past the data. In record 124 it follows the field name and the text after it, both
// NUL-terminated, that start after the alias byte.
std::optional<size_t> ExpressionOffset(uint16_t type, std::span<const uint8_t> data);

// One user-parameter call found in an expression text: its name and where the rest of the
// text (from the closing quote) begins.
struct UserParameterHit {
  std::string name;
  size_t resume = 0;
};
// The first call of the parameter function ("riparam" or its spellings shortened to four
// letters, any case, blanks, "(", then a name in '', "" or []) in text. nullopt when there is
// none; found but malformed (no "(", no quote, no closing quote) sets malformed.
std::optional<UserParameterHit> FindUserParameter(std::string_view text, bool& malformed);

// The field's text as the filter writes it: "ALIAS.FIELD" when bit 7 of its alias number is
// clear and the alias list holds that number, else the field name; nullopt for an unknown id.
std::optional<std::string> FilterFieldName(const CReportHandle& handle, uint32_t fieldId);

}  // namespace ktw::rt
