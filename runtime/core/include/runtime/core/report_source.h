// What building a runtime record needs from an open report, and from the data-source layer.
// The report-opening code implements ReportSource over a library entry or a report file;
// tests implement it over records they build themselves.
#pragma once
#include <optional>
#include <string>

#include "runtime/core/failure.h"
#include "runtime/core/key_table.h"

class CKvDoc;
namespace ktw::rt {
class CReportHandle;

// One step of a walk; a read error comes as the Result's failure instead.
enum class ReadResult { Found, End };

class ReportSource {
 public:
  virtual ~ReportSource() = default;
  // Header record (writer version) and the OEM-text note.
  virtual Result<void> ReadReportHeader() = 0;
  // The report's data-source name ("" when the report names none).
  virtual Result<std::string> ReadDataSourceName() = 0;
  // Relations into handle.aliases, field definitions into handle.fields, aliases resolved.
  virtual Result<void> ReadAliasesAndFields(CReportHandle& handle) = 0;
  // The value of a filled key-table row ("" when the report leaves the fixed default). A
  // failure is a read error or a value that makes the report fail to open.
  virtual Result<std::string> FillKey(KeySource source) = 0;
  // The next (first: the first) sort / group entry's binary bytes.
  virtual Result<ReadResult> NextSortEntry(bool first, std::string& entry) = 0;
  virtual Result<ReadResult> NextGroupEntry(bool first, std::string& entry) = 0;
  // The next relation as "alias=file,index,tag".
  virtual Result<ReadResult> NextRelationValue(bool first, std::string& value) = 0;
  // The next user-parameter name of the report's expressions.
  virtual Result<ReadResult> NextUserParameter(bool first, std::string& name) = 0;
  // The replace record with CR and LF turned into blanks; nullopt when the report has none.
  virtual Result<std::optional<std::string>> ReadReplaceText() = 0;
  // Closes the library or the report file.
  virtual void Close() = 0;
};

// The data-source layer's side of building a record. The default link does nothing and
// cannot ask the user (asking gives "C" "User canceled").
class DataSourceLink {
 public:
  // The caller named this data source: it becomes the current one.
  virtual void SetCurrentDataSource(CReportHandle& handle, const std::string& name);
  // The report names this data source ("" for none).
  virtual void SetReportDataSource(CReportHandle& handle, const std::string& name);
  // The report's database name ("" for none).
  virtual void SetReportDatabase(CReportHandle& handle, const std::string& name);
  // Asks the user for a data source; the failure says why there is none (cancelled).
  virtual Result<std::string> AskDataSource(CReportHandle& handle);
  // A handle's document set is about to be deleted: drop its connection.
  virtual void ReleaseDocument(CKvDoc* document);

 protected:
  // Links are installed by pointer and never deleted through it; a trivial destructor lets
  // the default link outlive every handle ended during unload.
  ~DataSourceLink() = default;
};

// The link in use; Install(nullptr) returns to the default.
DataSourceLink& DataSources();
void InstallDataSourceLink(DataSourceLink* link);

}  // namespace ktw::rt
