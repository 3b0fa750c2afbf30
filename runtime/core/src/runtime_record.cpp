// Building a handle's runtime record: the data-source key, the fixed key table, the sort,
// group, relation and user-parameter keys, from the open report or from defaults.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/text.h"
#include "runtime/core/key_table.h"
#include "runtime/core/library_state.h"
#include "runtime/core/report_handle.h"
#include "runtime/core/strings.h"

namespace ktw::rt {

namespace {

// Relations and user parameters of one report are read in a bounded walk, so a reader that
// never reports the end cannot keep the build going.
constexpr int kMaxListEntries = 4096;
// Values of the filled keys pass through a 512-byte read buffer.
constexpr size_t kFillLimit = 511;

std::string NumberedKey(std::string_view format, int n) {
  std::string text = FormatText(format, {std::to_string(n)});
  return text;
}

}  // namespace

void DataSourceLink::SetCurrentDataSource(CReportHandle&, const std::string&) {}
void DataSourceLink::SetReportDataSource(CReportHandle&, const std::string&) {}
void DataSourceLink::SetReportDatabase(CReportHandle&, const std::string&) {}
bool DataSourceLink::AskDataSource(CReportHandle& handle, std::string&) {
  handle.errorInfo.SetError(ErrorLetter::kCancelled, IDS_USER_CANCELED);
  return false;
}
void DataSourceLink::ReleaseDocument(CKvDoc*) {}

namespace {
struct DefaultLink final : DataSourceLink {};
// Constant-initialized and trivially destroyed: handles ended during unload still reach it.
constinit DefaultLink g_defaultLink;
}  // namespace

DataSourceLink& DataSources() {
  DataSourceLink* link = State().dataSourceLink;
  return link ? *link : g_defaultLink;
}
void InstallDataSourceLink(DataSourceLink* link) { State().dataSourceLink = link; }

}  // namespace ktw::rt

using namespace ktw::rt;

int CReportHandle::CloseAndFail() {
  if (report) {
    report->Close();
    report.reset();
  }
  return 0;
}

bool CReportHandle::Recorded(const Result<void>& result) {
  if (!result) errorInfo.Record(result.failure());
  return result.ok();
}

bool CReportHandle::AddOrFail(const std::string& name, uint32_t width, bool userParam,
                              const char* def, bool enforced, uint32_t defLength) {
  if (AddJobVariable(name, width, userParam, def, enforced, defLength)) return true;
  errorInfo.SetError(ErrorLetter::kFailed, IDS_INSUFFICIENT_MEMORY);
  return false;
}

void CReportHandle::ResetRunState() {
  FreeReportLists();
  statusLetter = 0;
  runMessage.clear();
  std::fill(std::begin(messageNumbers), std::end(messageNumbers), 0u);
  suppressTitle = 0;
}

// RI_DSOURCE: the caller's data source when its buffer names one, else the report's, else the
// one the user is asked for (only when the caller gave a buffer to receive it); without a
// report, a free entry.
bool CReportHandle::AddDataSourceKey(char* dsBuffer, int32_t dsSize) {
  // The caller's data-source buffer is read within its size when it has one.
  std::string callerDs;
  if (dsBuffer)
    callerDs.assign(dsBuffer, dsSize > 0 ? strnlen(dsBuffer, static_cast<size_t>(dsSize))
                                         : std::strlen(dsBuffer));
  const std::string dsKey(kDataSourceKey);

  if (!callerDs.empty()) {
    if (!AddOrFail(dsKey, kDataSourceWidthNamed, false, "", true)) return false;
    if (!Recorded(SetJobOverride(dsKey.c_str(), callerDs.c_str()))) return false;
    DataSources().SetCurrentDataSource(*this, callerDs);
    return true;
  }
  if (!report) return AddOrFail(dsKey, kDataSourceWidthFree, false, "", true);

  std::string name;
  if (!report->ReadDataSourceName(name)) return false;
  DataSources().SetReportDataSource(*this, name);
  if (!name.empty()) return AddOrFail(dsKey, kDataSourceWidthNamed, false, name.c_str(), true);
  if (!dsBuffer) {
    errorInfo.SetError(ErrorLetter::kLibrary, IDS_NO_DATA_SOURCE_IN_REPORT);
    return false;
  }
  std::string chosen;
  if (!DataSources().AskDataSource(*this, chosen)) return false;
  if (!AddOrFail(dsKey, kDataSourceWidthNamed, false, "", true)) return false;
  return Recorded(SetJobOverride(dsKey.c_str(), chosen.c_str()));
}

bool CReportHandle::AddFixedKeys() {
  for (const KeyRow& row : KeyTable()) {
    std::string value;
    if (report && row.source != KeySource::None) {
      if (!report->FillKey(row.source, value)) return false;
      if (value.size() > kFillLimit) value.resize(kFillLimit);
      if (row.source == KeySource::Database) DataSources().SetReportDatabase(*this, value);
    }
    std::string def = value.empty() ? std::string(row.fixedDefault) : value;
    if (!AddOrFail(std::string(row.name), row.width, false, def.c_str(), row.enforced))
      return false;
  }
  return true;
}

// Sort and group keys: the report's entries, and for the keys past them (or with no report)
// the entry number, no field (FF FF FF FF) and the direction byte (1 sort, 0 group).
bool CReportHandle::AddSortAndGroupKeys() {
  for (int group = 0; group < 2; ++group) {
    std::string_view format = group ? kGroupKeyFormat : kSortKeyFormat;
    uint32_t width = group ? kGroupWidth : kSortWidth;
    bool atEnd = !report;
    for (int n = 1; n <= kSortGroupCount; ++n) {
      std::string entry;
      if (!atEnd) {
        ReadResult r =
            group ? report->NextGroupEntry(n == 1, entry) : report->NextSortEntry(n == 1, entry);
        if (r == ReadResult::Failed) return false;
        if (r == ReadResult::End) atEnd = true;
      }
      if (atEnd || entry.empty()) {
        const char none[6] = {
            static_cast<char>(n), '\xFF', '\xFF', '\xFF', '\xFF', static_cast<char>(group ? 0 : 1)};
        entry.assign(none, sizeof none);
      }
      if (!AddOrFail(NumberedKey(format, n), width, false, entry.data(), true,
                     static_cast<uint32_t>(entry.size())))
        return false;
    }
  }
  return true;
}

// The report's relations (RI_ALIASn) and user parameters, its replace text and names; the
// report is closed at the end. Without a report only RI_REPORT is set, from the handle's name.
bool CReportHandle::AddReportLists() {
  if (!report) {
    // A name wider than the key leaves it at its default, as the runtime program expects.
    if (!reportName.empty()) static_cast<void>(SetJobControlValue("RI_REPORT", reportName.c_str()));
    return true;
  }
  std::string value;
  int n = 0;
  for (ReadResult r = report->NextRelationValue(true, value); r != ReadResult::End;
       r = report->NextRelationValue(false, value)) {
    if (r == ReadResult::Failed) return false;
    if (++n > kMaxListEntries) break;
    if (!AddOrFail(NumberedKey(kAliasKeyFormat, n), kAliasWidth, false, value.c_str(), true))
      return false;
  }
  std::string name;
  n = 0;
  for (ReadResult r = report->NextUserParameter(true, name); r != ReadResult::End;
       r = report->NextUserParameter(false, name)) {
    if (r == ReadResult::Failed) return false;
    if (++n > kMaxListEntries) break;
    // A name the record cannot hold (empty or past 64 characters) makes no entry.
    static_cast<void>(AddJobVariable(name, kUserParamWidth, true, "", true));
  }
  replaceText = report->ReadReplaceText();
  replaceCursor = 0;
  // Paths wider than their keys leave the defaults, as the runtime program expects.
  static_cast<void>(SetJobControlValue("RI_LIBRARY", libraryPath.c_str()));
  static_cast<void>(SetJobControlValue("RI_REPORT", reportName.c_str()));
  report->Close();
  report.reset();
  return true;
}

// A caller whose buffer was empty gets the data source the record now holds.
void CReportHandle::CopyDataSourceBack(char* dsBuffer, int32_t dsSize) {
  if (!dsBuffer || dsSize <= 0) return;
  const JobControlVariable* ds = FindJobVariable(std::string(kDataSourceKey));
  ktw::platform::CopyToBufferPadded(ds ? ds->Effective() : "", dsBuffer,
                                    static_cast<size_t>(dsSize));
}

int CReportHandle::BuildRuntimeRecord(char* dsBuffer, int32_t dsSize) {
  try {
    ResetRunState();
    if (report && !report->ReadReportHeader()) return CloseAndFail();
    const bool copyBack = dsBuffer && (dsSize > 0 ? strnlen(dsBuffer, static_cast<size_t>(dsSize))
                                                  : std::strlen(dsBuffer)) == 0;
    if (!AddDataSourceKey(dsBuffer, dsSize)) return CloseAndFail();
    if (report) {
      if (!report->ReadAliasesAndFields(*this)) return CloseAndFail();
      hasFieldCursor = true;
      fieldCursor = 0;
    }
    if (!AddFixedKeys() || !AddSortAndGroupKeys() || !AddReportLists()) return CloseAndFail();
    if (copyBack) CopyDataSourceBack(dsBuffer, dsSize);
    return 1;
  } catch (const std::bad_alloc&) {
    errorInfo.SetError(ErrorLetter::kFailed, IDS_INSUFFICIENT_MEMORY);
    return CloseAndFail();
  }
}
