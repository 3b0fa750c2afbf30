// The report file dialog of chooseReport: the open dialog (file_dialog.h) with a data-source panel
// that shows (and lets the user change) the data source of the selected report, and the
// readers that peek at a report compound file's data-source records for it.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "runtime/report/open.h"
#include "runtime/core/text_widths.h"
#include "runtime/dialogs/file_dialog.h"
#include "ui/window.h"

class CKvDoc;
struct KvDataSourceState;

namespace ktw::rt {

// Control ids of the file dialog and its panel.
inline constexpr int kFileNameEdit = 1152;
inline constexpr int kFileList = 1120;
inline constexpr int kDirectoryText = 1088;
inline constexpr int kDirectoryList = 1121;
inline constexpr int kFileTypeCombo = 1136;
inline constexpr int kDriveCombo = 1137;
inline constexpr int kReadOnlyCheck = 1040;
inline constexpr int kDataSourceCombo = 206;
inline constexpr int kDataSourceLabel = 207;
inline constexpr char kReportFileTemplate[] = "IDD_DSOVERRIDENT";

inline constexpr char kReportFilter[] =
    "Report Files (*.KTW;*.RP6;*.RP3)|*.KTW;*.RP6;*.RP3|Template Files (*.KTW;*.RT6)|*.KTW;*.RT6|";
inline constexpr char kReportDefaultExtension[] = "KTW";
inline constexpr char kOpenReportTitle[] = "Open Report";
inline constexpr char kNotAvailableSuffix[] = "  (Not available)";
inline constexpr char kNoDataSource[] = " (None)";

// Bounds of what is read from a report's records (longer texts are cut).
inline constexpr size_t kReportSourceNameMax = kIdentifierWidth;
inline constexpr size_t kReportConnectMax = kConnectStringWidth;
inline constexpr size_t kReportDriverMax = 79;
// The panel's own data source: longer names count as none.
inline constexpr size_t kPanelDataSourceMax = kDataSourceNameWidth;
// The largest record whose data is kept; longer ones are read and dropped.
inline constexpr uint16_t kKeptRecordLimit = 700;
inline constexpr uint16_t kStreamReadFailed = 0xFFFF;

// What a report says about its data source.
struct ReportSourceInfo {
  std::string dataSource;     // " (None)" for an empty data-source record
  std::string connectString;
  std::string driver;
};

// One record of a "Contents" stream: a four-byte head (type, length) and its data. Returns the
// type with bit 0x4000 cleared, or kStreamReadFailed on a short read; data is kept only when
// the length is below kKeptRecordLimit. read(buffer) returns the bytes it delivered.
using StreamReader = std::function<size_t(std::span<uint8_t>)>;
uint16_t ReadStreamRecord(const StreamReader& read, std::vector<uint8_t>& data);

// Scans the records after the header for the data source, connect string and driver. False
// when no data-source record comes before the end, a master table or a read failure.
bool ReadReportSourceRecords(const StreamReader& read, ReportSourceInfo& out);

// The data source of the report file at path (a system path). When the file cannot be opened
// and it is the document's own report while a connection is active, the live connection
// answers. True when a data-source name was found.
bool GetReportDataSource(CKvDoc* doc, const std::string& path, ReportSourceInfo& out);

// What the open-file dialog is set up with (file_dialog.h).
using dialogs::OpenFileRequest;
OpenFileRequest PrepareOpenFileName(const std::string& fileName,
                                    const std::string& initialDirectory,
                                    const std::string& filterText,
                                    const std::string& defaultExtension,
                                    const std::string& title);

// The result of the report file dialog.
struct ReportFileChoice {
  std::string path;      // the chosen path, as a system path
  std::string override;  // the data source the user picked instead of the report's own, or ""
  std::string dataSource;  // the override, else the report's own data source
};

// Runs the report file dialog for doc, starting in initialDirectory. True when a file was
// chosen.
bool OpenReportFileDialog(CKvDoc* doc, const std::string& initialDirectory,
                          ReportFileChoice& choice);

// The dialogs chooseReport uses when names are missing.
class RuntimeReportDialogs : public ReportDialogs {
 public:
  bool ChooseReportFile(CReportHandle& handle, const std::string& startDir,
                        std::string& chosen) override;
  bool PickLibraryReport(CReportHandle& handle, PickedReport& picked) override;
  std::string TakeDataSourceOverride() override;

 private:
  std::string override_;
};
RuntimeReportDialogs& TheRuntimeReportDialogs();

}  // namespace ktw::rt
