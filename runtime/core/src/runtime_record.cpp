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
Result<std::string> DataSourceLink::AskDataSource(CReportHandle&) {
  return Fail(ErrorLetter::kCancelled, IDS_USER_CANCELED);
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

Failure CReportHandle::CloseAndFail(Failure failure) {
  if (report) {
    report->Close();
    report.reset();
  }
  return failure;
}

Result<void> CReportHandle::AddOrFail(const std::string& name, uint32_t width, bool userParam,
                                      const char* def, bool enforced, uint32_t defLength) {
  if (AddJobVariable(name, width, userParam, def, enforced, defLength)) return Success();
  return Fail(ErrorLetter::kFailed, IDS_INSUFFICIENT_MEMORY);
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
Result<void> CReportHandle::AddDataSourceKey(char* dsBuffer, int32_t dsSize) {
  // The caller's data-source buffer is read within its size when it has one.
  std::string callerDs;
  if (dsBuffer)
    callerDs.assign(dsBuffer, dsSize > 0 ? strnlen(dsBuffer, static_cast<size_t>(dsSize))
                                         : std::strlen(dsBuffer));
  const std::string dsKey(kDataSourceKey);

  if (!callerDs.empty()) {
    if (Result<void> added = AddOrFail(dsKey, kDataSourceWidthNamed, false, "", true); !added)
      return added;
    if (Result<void> set = SetJobOverride(dsKey.c_str(), callerDs.c_str()); !set) return set;
    DataSources().SetCurrentDataSource(*this, callerDs);
    return Success();
  }
  if (!report) return AddOrFail(dsKey, kDataSourceWidthFree, false, "", true);

  Result<std::string> name = report->ReadDataSourceName();
  if (!name) return name.failure();
  DataSources().SetReportDataSource(*this, name.value());
  if (!name.value().empty())
    return AddOrFail(dsKey, kDataSourceWidthNamed, false, name.value().c_str(), true);
  if (!dsBuffer) return Fail(ErrorLetter::kLibrary, IDS_NO_DATA_SOURCE_IN_REPORT);
  Result<std::string> chosen = DataSources().AskDataSource(*this);
  if (!chosen) return chosen.failure();
  if (Result<void> added = AddOrFail(dsKey, kDataSourceWidthNamed, false, "", true); !added)
    return added;
  return SetJobOverride(dsKey.c_str(), chosen.value().c_str());
}

Result<void> CReportHandle::AddFixedKeys() {
  for (const KeyRow& row : KeyTable()) {
    std::string value;
    if (report && row.source != KeySource::None) {
      Result<std::string> filled = report->FillKey(row.source);
      if (!filled) return filled.failure();
      value = std::move(filled.value());
      if (value.size() > kFillLimit) value.resize(kFillLimit);
      if (row.source == KeySource::Database) DataSources().SetReportDatabase(*this, value);
    }
    std::string def = value.empty() ? std::string(row.fixedDefault) : value;
    if (Result<void> added =
            AddOrFail(std::string(row.name), row.width, false, def.c_str(), row.enforced);
        !added)
      return added;
  }
  return Success();
}

// Sort and group keys: the report's entries, and for the keys past them (or with no report)
// the entry number, no field (FF FF FF FF) and the direction byte (1 sort, 0 group).
Result<void> CReportHandle::AddSortAndGroupKeys() {
  for (int group = 0; group < 2; ++group) {
    std::string_view format = group ? kGroupKeyFormat : kSortKeyFormat;
    uint32_t width = group ? kGroupWidth : kSortWidth;
    bool atEnd = !report;
    for (int n = 1; n <= kSortGroupCount; ++n) {
      std::string entry;
      if (!atEnd) {
        Result<ReadResult> r =
            group ? report->NextGroupEntry(n == 1, entry) : report->NextSortEntry(n == 1, entry);
        if (!r) return r.failure();
        if (r.value() == ReadResult::End) atEnd = true;
      }
      if (atEnd || entry.empty()) {
        const char none[6] = {
            static_cast<char>(n), '\xFF', '\xFF', '\xFF', '\xFF', static_cast<char>(group ? 0 : 1)};
        entry.assign(none, sizeof none);
      }
      if (Result<void> added = AddOrFail(NumberedKey(format, n), width, false, entry.data(), true,
                                         static_cast<uint32_t>(entry.size()));
          !added)
        return added;
    }
  }
  return Success();
}

// The report's relations (RI_ALIASn) and user parameters, its replace text and names; the
// report is closed at the end. Without a report only RI_REPORT is set, from the handle's name.
Result<void> CReportHandle::AddReportLists() {
  if (!report) {
    // A name wider than the key leaves it at its default, as the runtime program expects.
    if (!reportName.empty()) static_cast<void>(SetJobControlValue("RI_REPORT", reportName.c_str()));
    return Success();
  }
  std::string value;
  int n = 0;
  for (Result<ReadResult> r = report->NextRelationValue(true, value);;
       r = report->NextRelationValue(false, value)) {
    if (!r) return r.failure();
    if (r.value() == ReadResult::End) break;
    if (++n > kMaxListEntries) break;
    if (Result<void> added =
            AddOrFail(NumberedKey(kAliasKeyFormat, n), kAliasWidth, false, value.c_str(), true);
        !added)
      return added;
  }
  std::string name;
  n = 0;
  for (Result<ReadResult> r = report->NextUserParameter(true, name);;
       r = report->NextUserParameter(false, name)) {
    if (!r) return r.failure();
    if (r.value() == ReadResult::End) break;
    if (++n > kMaxListEntries) break;
    // A name the record cannot hold (empty or past 64 characters) makes no entry.
    static_cast<void>(AddJobVariable(name, kUserParamWidth, true, "", true));
  }
  // The replace text is the one read whose error does not end the build: the report opens
  // without it, and the error stays readable on the handle as the runtime always left it.
  Result<std::optional<std::string>> replace = report->ReadReplaceText();
  if (replace) {
    replaceText = std::move(replace.value());
  } else {
    replaceText.reset();
    errorInfo.Record(replace.failure());
  }
  replaceCursor = 0;
  // Paths wider than their keys leave the defaults, as the runtime program expects.
  static_cast<void>(SetJobControlValue("RI_LIBRARY", libraryPath.c_str()));
  static_cast<void>(SetJobControlValue("RI_REPORT", reportName.c_str()));
  report->Close();
  report.reset();
  return Success();
}

// A caller whose buffer was empty gets the data source the record now holds.
void CReportHandle::CopyDataSourceBack(char* dsBuffer, int32_t dsSize) {
  if (!dsBuffer || dsSize <= 0) return;
  const JobControlVariable* ds = FindJobVariable(std::string(kDataSourceKey));
  ktw::platform::CopyToBufferPadded(ds ? ds->Effective() : "", dsBuffer,
                                    static_cast<size_t>(dsSize));
}

Result<void> CReportHandle::BuildRuntimeRecord(char* dsBuffer, int32_t dsSize) {
  try {
    ResetRunState();
    if (report) {
      if (Result<void> header = report->ReadReportHeader(); !header)
        return CloseAndFail(header.failure());
    }
    const bool copyBack = dsBuffer && (dsSize > 0 ? strnlen(dsBuffer, static_cast<size_t>(dsSize))
                                                  : std::strlen(dsBuffer)) == 0;
    if (Result<void> ds = AddDataSourceKey(dsBuffer, dsSize); !ds)
      return CloseAndFail(ds.failure());
    if (report) {
      if (Result<void> read = report->ReadAliasesAndFields(*this); !read)
        return CloseAndFail(read.failure());
      hasFieldCursor = true;
      fieldCursor = 0;
    }
    for (Result<void> (CReportHandle::*step)() :
         {&CReportHandle::AddFixedKeys, &CReportHandle::AddSortAndGroupKeys,
          &CReportHandle::AddReportLists}) {
      if (Result<void> done = (this->*step)(); !done) return CloseAndFail(done.failure());
    }
    if (copyBack) CopyDataSourceBack(dsBuffer, dsSize);
    return Success();
  } catch (const std::bad_alloc&) {
    return CloseAndFail(Fail(ErrorLetter::kFailed, IDS_INSUFFICIENT_MEMORY));
  }
}
