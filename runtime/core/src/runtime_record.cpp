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

int CReportHandle::AddFixedKeys() {
  for (const KeyRow& row : KeyTable()) {
    std::string value;
    if (report && row.source != KeySource::None) {
      if (!report->FillKey(row.source, value)) return 0;
      if (value.size() > kFillLimit) value.resize(kFillLimit);
      if (row.source == KeySource::Database) DataSources().SetReportDatabase(*this, value);
    }
    std::string def = value.empty() ? std::string(row.fixedDefault) : value;
    if (!AddJobVariable(row.name, row.width, false, def.c_str(), row.enforced)) {
      errorInfo.SetError(ErrorLetter::kFailed, IDS_INSUFFICIENT_MEMORY);
      return 0;
    }
  }
  return 1;
}

int CReportHandle::BuildRuntimeRecord(char* dsBuffer, int32_t dsSize) {
  try {
    FreeReportLists();
    statusLetter = 0;
    runMessage.clear();
    std::fill(std::begin(messageNumbers), std::end(messageNumbers), 0u);
    suppressTitle = 0;
    if (report && !report->ReadReportHeader()) return CloseAndFail();

    // The caller's data-source buffer is read within its size when it has one.
    std::string callerDs;
    if (dsBuffer)
      callerDs.assign(dsBuffer, dsSize > 0 ? strnlen(dsBuffer, static_cast<size_t>(dsSize))
                                           : std::strlen(dsBuffer));
    const bool copyBack = dsBuffer && callerDs.empty();
    const std::string dsKey(kDataSourceKey);
    bool haveDataSource = false;

    if (!callerDs.empty()) {
      if (!AddJobVariable(dsKey, kDataSourceWidthNamed, false, "", true)) {
        errorInfo.SetError(ErrorLetter::kFailed, IDS_INSUFFICIENT_MEMORY);
        return CloseAndFail();
      }
      if (!SetJobOverride(dsKey.c_str(), callerDs.c_str())) return CloseAndFail();
      DataSources().SetCurrentDataSource(*this, callerDs);
      haveDataSource = true;
    } else if (report) {
      std::string name;
      if (!report->ReadDataSourceName(name)) return CloseAndFail();
      DataSources().SetReportDataSource(*this, name);
      if (!name.empty()) {
        if (!AddJobVariable(dsKey, kDataSourceWidthNamed, false, name.c_str(), true)) {
          errorInfo.SetError(ErrorLetter::kFailed, IDS_INSUFFICIENT_MEMORY);
          return CloseAndFail();
        }
      } else if (!dsBuffer) {
        errorInfo.SetError(ErrorLetter::kLibrary, IDS_NO_DATA_SOURCE_IN_REPORT);
        return CloseAndFail();
      } else {
        std::string chosen;
        if (!DataSources().AskDataSource(*this, chosen)) return CloseAndFail();
        if (!AddJobVariable(dsKey, kDataSourceWidthNamed, false, "", true)) {
          errorInfo.SetError(ErrorLetter::kFailed, IDS_INSUFFICIENT_MEMORY);
          return CloseAndFail();
        }
        if (!SetJobOverride(dsKey.c_str(), chosen.c_str())) return CloseAndFail();
      }
      haveDataSource = true;
    }
    if (!haveDataSource && !AddJobVariable(dsKey, kDataSourceWidthFree, false, "", true)) {
      errorInfo.SetError(ErrorLetter::kFailed, IDS_INSUFFICIENT_MEMORY);
      return CloseAndFail();
    }

    if (report) {
      if (!report->ReadAliasesAndFields(*this)) return CloseAndFail();
      hasFieldCursor = true;
      fieldCursor = 0;
    }

    if (!AddFixedKeys()) return CloseAndFail();

    // Sort and group keys: the report's entries, and for the keys past them (or with no report)
    // the entry number, no field (FF FF FF FF) and the direction byte (1 sort, 0 group).
    for (int group = 0; group < 2; ++group) {
      std::string_view format = group ? kGroupKeyFormat : kSortKeyFormat;
      uint32_t width = group ? kGroupWidth : kSortWidth;
      bool atEnd = !report;
      for (int n = 1; n <= kSortGroupCount; ++n) {
        std::string entry;
        if (!atEnd) {
          ReadResult r = group ? report->NextGroupEntry(n == 1, entry)
                               : report->NextSortEntry(n == 1, entry);
          if (r == ReadResult::Failed) return CloseAndFail();
          if (r == ReadResult::End) atEnd = true;
        }
        if (atEnd || entry.empty()) {
          const char none[6] = {static_cast<char>(n), '\xFF', '\xFF', '\xFF', '\xFF',
                                static_cast<char>(group ? 0 : 1)};
          entry.assign(none, sizeof none);
        }
        if (!AddJobVariable(NumberedKey(format, n), width, false, entry.data(), true,
                            static_cast<uint32_t>(entry.size()))) {
          errorInfo.SetError(ErrorLetter::kFailed, IDS_INSUFFICIENT_MEMORY);
          return CloseAndFail();
        }
      }
    }

    if (!report) {
      if (!reportName.empty()) SetJobControlValue("RI_REPORT", reportName.c_str());
    } else {
      std::string value;
      int n = 0;
      for (ReadResult r = report->NextRelationValue(true, value); r != ReadResult::End;
           r = report->NextRelationValue(false, value)) {
        if (r == ReadResult::Failed) return CloseAndFail();
        if (++n > kMaxListEntries) break;
        if (!AddJobVariable(NumberedKey(kAliasKeyFormat, n), kAliasWidth, false, value.c_str(),
                            true)) {
          errorInfo.SetError(ErrorLetter::kFailed, IDS_INSUFFICIENT_MEMORY);
          return CloseAndFail();
        }
      }
      std::string name;
      n = 0;
      for (ReadResult r = report->NextUserParameter(true, name); r != ReadResult::End;
           r = report->NextUserParameter(false, name)) {
        if (r == ReadResult::Failed) return CloseAndFail();
        if (++n > kMaxListEntries) break;
        // A name the record cannot hold (empty or past 64 characters) makes no entry.
        AddJobVariable(name, kUserParamWidth, true, "", true);
      }
      replaceText = report->ReadReplaceText();
      replaceCursor = 0;
      SetJobControlValue("RI_LIBRARY", libraryPath.c_str());
      SetJobControlValue("RI_REPORT", reportName.c_str());
      report->Close();
      report.reset();
    }

    if (copyBack && dsSize > 0) {
      const JobControlVariable* ds = FindJobVariable(dsKey);
      ktw::platform::CopyToBufferPadded(ds ? ds->Effective() : "", dsBuffer,
                                        static_cast<size_t>(dsSize));
    }
    return 1;
  } catch (const std::bad_alloc&) {
    errorInfo.SetError(ErrorLetter::kFailed, IDS_INSUFFICIENT_MEMORY);
    return CloseAndFail();
  }
}

