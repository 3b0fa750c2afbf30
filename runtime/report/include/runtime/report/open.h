// Opening a report for a new report handle (the work of chooseReport): from a library entry,
// a report compound file or an INI-style report file, named by the caller or picked by the
// user through the report dialogs below.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/core/report_handle.h"

struct KvLibrary;

namespace ktw::rt {

// The report a user picked in a library.
struct PickedReport {
  std::string name;
  uint32_t firstRecord = 0;
  KvLibrary* library = nullptr;  // left open by the picker; the opener takes it over
};

// The two dialogs chooseReport may need: the report file dialog and the library report
// picker ("DREPPICK"). The default set is the runtime library's own dialogs.
class ReportDialogs {
 public:
  virtual ~ReportDialogs() = default;
  // Asks for a report file or library, starting in startDir ("" for none). False: cancelled.
  virtual bool ChooseReportFile(CReportHandle& handle, const std::string& startDir,
                                std::string& chosen);
  // Lets the user pick a report of the library whose path is in the document's work buffer.
  // False: cancelled or failed.
  virtual bool PickLibraryReport(CReportHandle& handle, PickedReport& picked);
  // The data source the user picked in the report file dialog instead of the report's own
  // ("" for none); asked once after ChooseReportFile, and cleared by asking.
  virtual std::string TakeDataSourceOverride() { return {}; }
};
ReportDialogs& ReportDialogsInUse();
// Install(nullptr) returns to the default; CancellingReportDialogs() cancels both.
ReportDialogs& CancellingReportDialogs();
void InstallReportDialogs(ReportDialogs* dialogs);
// The dialogs used when none is installed (the runtime's own, set when the library loads;
// without them chooseReport's questions are cancelled).
void SetDefaultReportDialogs(ReportDialogs* dialogs);

// Reads the shared paths, loads the regional date and time settings into the handle's
// document and sets the default library extension "RP6".
void PrepareDocument(CReportHandle& handle);

// The body of chooseReport on a new handle (blank buffers already cleared). On failure the
// handle's report lists are freed.
Result<void> OpenReportForHandle(CReportHandle& handle, const char* appName, char* libBuf,
                                 int32_t libSize, char* reportBuf, int32_t reportSize,
                                 const char* userName, const char* password, char* dsBuf,
                                 int32_t dsSize);

// Opens a report compound file and its "Contents" stream as the handle's open report; the
// failure is "L" "Cannot open file".
Result<void> OpenReportCompound(CReportHandle& handle, const std::string& path);

// Opens a report library for reading (deny-write); library types 8 and 2 only.
Result<KvLibrary*> OpenLibraryForReport(CReportHandle& handle, const std::string& path);

}  // namespace ktw::rt
