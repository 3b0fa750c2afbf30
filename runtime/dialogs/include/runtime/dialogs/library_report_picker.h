// "DREPPICK": the picker that lists the reports of a library (sorted by name, without regard
// to case) for chooseReport, and the reader of every report's data-source name.
#pragma once
#include <string>
#include <vector>

#include "runtime/core/text_widths.h"
#include "runtime/report/open.h"

class CKvDoc;
struct KvLibrary;
struct KvReportListEntry;

namespace ktw::rt {

inline constexpr char kReportPickTemplate[] = "DREPPICK";
inline constexpr int kReportPickList = 200;
inline constexpr int kReportPickTitle = 201;
inline constexpr size_t kPickedNameMax = kSystemPathWidth;

// Reads each node's data-source name (at most kShortNameWidth characters) from the library's
// records. 0 when every node was read, 1 when a report's first record is not a header (library
// error 256 set on the document).
int ReadListDataSources(CKvDoc* doc, KvLibrary* library, KvReportListEntry* list);

// Runs the picker over the library whose path is in doc's work buffer. True with the name,
// first record and the open library in picked; false when cancelled or failed (the library
// closed, the reason shown).
bool RunReportPicker(CKvDoc* doc, PickedReport& picked);

}  // namespace ktw::rt
