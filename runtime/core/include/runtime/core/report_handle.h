// CReportHandle: one open report job behind a report handle number, with its runtime record
// of job control variables (JobControlVariable), its report lists and its run results.
#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/document_set.h"
#include "runtime/core/error_info.h"
#include "runtime/core/report_source.h"

namespace ktw::rt {

// One entry of the runtime record. The default is a block of width + 1 bytes (binary for the
// sort and group keys); the control-file value and the override are texts of at most width
// characters, empty meaning "not set".
struct JobControlVariable {
  uint32_t width = 0;
  bool userParameter = false;
  bool enforced = true;
  std::string name;          // 1 to 64 characters
  std::string defaultBlock;  // width + 1 bytes, zero-filled after the value
  std::string controlValue;
  std::string overrideValue;

  // The default as a text: the block up to its first NUL.
  const char* DefaultText() const { return defaultBlock.c_str(); }
  // The effective value without the RI_OUTFILE rule: override, else control value, else default.
  const char* Effective() const;
};

// One field definition of the report.
struct FieldEntry {
  std::string name;         // up to 130 characters
  int32_t aliasNumber = 0;  // negative while it refers to another field's id
  uint32_t fieldId = 0;
  uint32_t attributes = 0;
  uint32_t extraAttributes = 0;
  uint8_t kind = 0;
};

// One relation alias of the report.
struct AliasEntry {
  std::string name;  // up to 10 characters
  uint32_t number = 0;
};

inline constexpr size_t kMaxVariableName = 64;
inline constexpr size_t kAppNameMax = 64;

class CReportHandle {
 public:
  // Creates the document set; throws std::bad_alloc when memory runs out.
  CReportHandle();
  ~CReportHandle();
  CReportHandle(const CReportHandle&) = delete;
  CReportHandle& operator=(const CReportHandle&) = delete;

  // --- The runtime record. A failure carries the letter and text the caller records.

  // First entry whose name equals name without regard to case, or null.
  JobControlVariable* FindJobVariable(std::string_view name);
  const JobControlVariable* FindJobVariable(std::string_view name) const;
  // Appends an entry. defaultLength 0 copies def as a text cut to width characters; otherwise
  // that many bytes (at most width + 1). False, with nothing to say, for a name outside 1..64
  // characters, a null default or no memory.
  [[nodiscard]] bool AddJobVariable(std::string_view name, uint32_t width, bool userParameter,
                                    const char* def, bool enforced, uint32_t defaultLength = 0);
  // The caller's value; a failed set keeps the previous override.
  Result<void> SetJobOverride(const char* name, const char* value);
  // The control file's value. False, with nothing to say, for an unknown name or a value too
  // wide for an enforced entry.
  [[nodiscard]] bool SetJobControlValue(const char* name, const char* value);
  // The effective value (override, else control value, else default; RI_OUTFILE may follow
  // the export output file). The pointer stays valid until the record changes.
  Result<const char*> GetJobValue(const char* name);

  // Typed accessors over the two above. The out-arguments are the caller's, checked after name.
  Result<void> GetJobText(const char* name, char* buffer, int32_t size);
  Result<void> SetJobText(const char* name, const char* value);
  Result<void> SetJobLetter(const char* name, char letter);
  Result<void> GetJobBool(const char* name, uint32_t* flagOut);
  Result<void> SetJobBool(const char* name, int32_t flag);
  Result<void> GetJobInt(const char* name, uint32_t* numberOut);
  Result<void> GetJobLong(const char* name, uint32_t* numberOut);
  Result<void> SetJobInt(const char* name, int32_t number);
  Result<void> SetJobLong(const char* name, int32_t number);

  // Entries whose override or control value is set: the name and the override if set, else
  // the control value. False at the end.
  [[nodiscard]] bool FirstChangedVariable(std::string& nameOut, std::string& valueOut);
  [[nodiscard]] bool NextChangedVariable(std::string& nameOut, std::string& valueOut);
  // userParametersOnly: the user-parameter entries, each with its override, else its control
  // value (possibly empty). Otherwise the set entries whose value differs, without regard to
  // case, from a printable default. first restarts the walk. False at the end.
  [[nodiscard]] bool NextUserVariable(bool first, bool userParametersOnly, std::string& nameOut,
                                      std::string& valueOut);

  // Builds the record from `report` (null: no report, defaults only). dsBuffer is the caller's
  // data-source buffer or null. The report is closed when the build ends.
  Result<void> BuildRuntimeRecord(char* dsBuffer, int32_t dsSize);
  // Frees the record, the report lists, user name, password and replace text.
  void FreeReportLists();
  // The work of endReport before the object is deleted. Returns 1.
  int EndReportBody();

  const std::list<JobControlVariable>& record() const { return record_; }

  // --- State other code reads and sets.
  CErrorInfo errorInfo;
  uint32_t handleNumber = 0;
  // 1 for a library report or a handle without report, 0 for a report compound file.
  uint32_t libraryMode = 0;
  std::string libraryPath;      // up to 260 characters
  std::string reportName;       // up to 260 characters
  std::string controlFileName;  // up to 260 characters
  std::string appName;          // up to 64 characters, kept and never used
  std::optional<std::string> userName;
  std::optional<std::string> password;
  std::optional<std::string> replaceText;
  size_t replaceCursor = 0;
  std::vector<ktw::rt::FieldEntry> fields;
  size_t fieldCursor = 0;
  bool hasFieldCursor = false;  // false with no report
  std::vector<ktw::rt::AliasEntry> aliases;
  uint32_t relatedTableCounter = 0;
  uint32_t sortFieldCounter = 0;
  uint32_t groupFieldCounter = 0;
  uint32_t fieldNumbering = 0;
  std::string scanBuffer;  // up to 1024 bytes
  uint32_t suppressTitle = 0;
  uint32_t liveMode = 0;
  std::string languageId = "0x0409";
  // Run results.
  char statusLetter = 0;
  std::string runMessage;                  // up to 1023 characters
  uint32_t messageNumbers[3] = {0, 0, 0};  // carried by conversation messages 4, 5, 6
  uint32_t finished = 0;
  uint32_t released = 0;
  // The open report while the record is built (set by the report-opening code; null: none).
  std::unique_ptr<ktw::rt::ReportSource> report;

  CKvDoc* document() const { return document_.get(); }

 private:
  JobControlVariable* LookupForValue(const char* name);
  bool NextChanged(std::string& nameOut, std::string& valueOut);
  // The steps of BuildRuntimeRecord, in order.
  void ResetRunState();
  Result<void> AddDataSourceKey(char* dsBuffer, int32_t dsSize);
  Result<void> AddFixedKeys();
  Result<void> AddSortAndGroupKeys();
  Result<void> AddReportLists();
  void CopyDataSourceBack(char* dsBuffer, int32_t dsSize);
  // Adds a record entry; a failure is the memory failure it can only be.
  Result<void> AddOrFail(const std::string& name, uint32_t width, bool userParam, const char* def,
                         bool enforced, uint32_t defLength = 0);
  // Closes the open report, giving back the failure that ended the build.
  Failure CloseAndFail(Failure failure);

  std::list<JobControlVariable> record_;
  std::list<JobControlVariable>::iterator cursor_;
  ktw::rt::DocumentSetPtr document_;
};

}  // namespace ktw::rt
