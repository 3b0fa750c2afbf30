// The control's property pages: control numbers of each page (a namespace per page), the
// pages that exist, and the sheet that shows them.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "control/pages/page_frame.h"

namespace ktw::control::pages {

inline constexpr char kNoReport[] = "No report specified";
inline constexpr char kChooseReportFailed[] = "Choose Report Failed";
inline constexpr char kChooseDataSourceFailed[] = "Choose Data Source Failed";
inline constexpr char kChooseMasterTableFailed[] = "Choose Master Table Failed";
inline constexpr char kWhileObtainingHandle[] = " ; While obtaining a report handle";
inline constexpr char kWhileChoosingTable[] = " ; While choosing a Master Table";

namespace general {
inline constexpr char kTemplate[] = "101";
inline constexpr int kReportName = 262;
inline constexpr int kChooseReport = 211;
inline constexpr int kDataSource = 263;
inline constexpr int kChooseDataSource = 212;
inline constexpr int kDisplayError = 238;
inline constexpr int kDisplayStatus = 239;
inline constexpr int kAllowCancel = 219;
inline constexpr int kReportPick = 237;
inline constexpr int kResetProperties = 268;
inline constexpr int kUpdateControl = 267;
inline constexpr int32_t kDataSourceMax = 32;
}  // namespace general

namespace database {
inline constexpr char kTemplate[] = "303";
inline constexpr int kMasterTable = 244;
inline constexpr int kChooseTable = 211;
inline constexpr int kMemoFile = 249;
inline constexpr int kChooseMemo = 215;
inline constexpr int32_t kTextMax = 260;
}  // namespace database

namespace joins {
inline constexpr char kTemplate[] = "304";
inline constexpr int kAliasList = 241;
inline constexpr int kTable = 304;
inline constexpr int kChooseTable = 307;
inline constexpr int kSlots = 9;
inline constexpr size_t kAliasMax = 10;  // what the runtime's alias buffer holds
inline constexpr char kNoJoinSlot[] = "There is no room for another join override: all 9 are in use.";
inline constexpr char kAliasTooLong[] = "A join alias longer than 10 characters cannot be overridden.";
inline constexpr char kTableHasSeparator[] = "A table name cannot hold \";\".";
}  // namespace joins

namespace parameters {
inline constexpr char kTemplate[] = "212";
inline constexpr int kNameList = 257;
inline constexpr int kValue = 258;
inline constexpr int kSlots = 10;
inline constexpr char kNoParameterSlot[] =
    "There is no room for another parameter override: all 10 are in use.";
inline constexpr char kValueHasSeparator[] = "A parameter value cannot hold \";\".";
}  // namespace parameters

namespace user_sql {
inline constexpr char kTemplate[] = "305";
inline constexpr int kEntryList = 313;
inline constexpr int kWith = 315;
inline constexpr int kEntries = 10;
// The list's horizontal extent in pixels, kept as a window property for the host.
inline constexpr char kHorizontalExtent[] = "HorizontalExtent";
inline constexpr char kTooManyEntries[] =
    "The report has more than 10 replace entries; only the first 10 can be given values here.";
inline constexpr char kBadValue[] =
    "A replacement value must end with \">>\", hold no other \">>\" and no \",\".";
}  // namespace user_sql

namespace defaults {
inline constexpr char kTemplate[] = "302";
inline constexpr int kReportDirectory = 217;
inline constexpr int kImageDirectory = 216;
inline constexpr int kDataDirectory = 218;
inline constexpr int kChooseReportDirectory = 213;
inline constexpr int kChooseImageDirectory = 212;
inline constexpr int kChooseDataDirectory = 223;
inline constexpr int32_t kTextMax = 260;
// The control's focus requests (control/object kvocx_ctrl.h TakeDefaultsFocusRequest).
inline constexpr int kFocusData = 2;
inline constexpr int kFocusImage = 3;
}  // namespace defaults

namespace print_to {
inline constexpr char kTemplate[] = "201";
inline constexpr int kSaved = 216, kPrompt = 217, kPreview = 212, kPrinter = 213, kExport = 214;
inline constexpr int kExportList = 215;
inline constexpr int kFileName = 210;
inline constexpr int kBrowse = 317;
inline constexpr int kExcelPreview = 218, kExcelPrinter = 219, kExcelFile = 220;
inline constexpr int kTextRow = 5;
inline constexpr int32_t kFileMax = 260;
// Destination of a radio (0 to 3) and of an export row (0 to 9, the sorted list's order).
inline constexpr int16_t kRadioDestination[] = {0, 6, 1, 2};
inline constexpr int16_t kExportDestination[] = {12, 10, 11, 13, 7, 3, 8, 9, 5, 4};
}  // namespace print_to

namespace printer {
inline constexpr char kTemplate[] = "209";
inline constexpr int kSaved = 212, kPrompt = 213, kOverride = 214;
inline constexpr int kName = 210, kChoose = 211;
inline constexpr int kStartPage = 231, kEndPage = 232, kCopies = 264, kTestPattern = 252;
inline constexpr int32_t kPageMax = 999999999;
inline constexpr int32_t kCopiesMax = 32767;  // what the I2 property holds
inline constexpr int32_t kNameBuffer = 256;
inline constexpr char kPromptPrinter[] = "?";
inline constexpr char kNoPrinterText[] =
    "To override the printer selection, you must specify a printer name.";  // string 500
inline constexpr char kNoPrinterTitle[] = "No Printer Specified";           // string 501
inline constexpr char kWhileChoosingPrinter[] = " ; While choosing a printer";
inline constexpr int kPrinterDispid = 20, kPortDispid = 18;
}  // namespace printer

namespace preview {
inline constexpr char kTemplate[] = "213";
inline constexpr int kLeft = 259, kTop = 260, kHeight = 211, kWidth = 212, kTitle = 261;
inline constexpr int kMinButton = 312, kMaxButton = 313, kFixed = 309, kVariable = 310;
inline constexpr int32_t kTitleMax = 201;
}  // namespace preview

namespace filter {
inline constexpr char kTemplate[] = "208";
inline constexpr int kUse = 212, kIgnore = 213, kOverride = 214, kPrompt = 240;
inline constexpr int kFilter = 256, kWhere = 257;
inline constexpr int32_t kOverrideRadio = 2;
inline constexpr int32_t kWhereMax = 1023;  // the longest text the runtime library is sent
}  // namespace filter

namespace sort {
inline constexpr char kTemplate[] = "214";
inline constexpr int kFirstList = 281;   // to 288
inline constexpr int kFirstAscending = 271;  // to 278
inline constexpr int kHidden = 300;
}  // namespace sort

namespace group {
inline constexpr char kTemplate[] = "215";
inline constexpr int kFirstList = 291;  // to 298
inline constexpr int kHidden = 302;
}  // namespace group

std::unique_ptr<PageFrame> MakeGeneralPage(PageSite& site);
std::unique_ptr<PageFrame> MakeDatabasePage(PageSite& site);
std::unique_ptr<PageFrame> MakeJoinsPage(PageSite& site);
std::unique_ptr<PageFrame> MakeParametersPage(PageSite& site);
std::unique_ptr<PageFrame> MakeUserSqlPage(PageSite& site);
std::unique_ptr<PageFrame> MakeDefaultsPage(PageSite& site);
std::unique_ptr<PageFrame> MakePrintToPage(PageSite& site);
std::unique_ptr<PageFrame> MakePrinterPage(PageSite& site);
std::unique_ptr<PageFrame> MakePreviewPage(PageSite& site);
std::unique_ptr<PageFrame> MakeFilterPage(PageSite& site);
std::unique_ptr<PageFrame> MakeSortPage(PageSite& site);
std::unique_ptr<PageFrame> MakeGroupPage(PageSite& site);

// The parsers of the User-SQL page: the report's entries (each ending ">>", followed by ";")
// and the Replace text (values in entry order joined with ","; a leading "," is an empty
// value). At most `user_sql::kEntries` are kept; *more is set when the report had further
// entries.
std::vector<std::string> ParseReportReplaceList(std::string_view text, bool* more = nullptr);
std::vector<std::string> ParseReplaceValues(std::string_view text);
// A value the Replace text carries back unchanged: empty, or ending with its only ">>" and
// holding no ",".
bool IsReplaceValue(std::string_view value);

// The pages that exist, in the order of the control's sheet.
std::vector<std::unique_ptr<PageFrame>> MakeControlPages(PageSite& site);

// Runs the control's sheet over owner; IDOK, IDCANCEL, or -1 when it cannot be shown.
intptr_t ShowControlProperties(automation::Dispatch* control, const bridge::RuntimeApi& api,
                               ui::Window* owner);
// Makes the properties verb of every control show the sheet over api (the bound table).
void InstallControlPropertySheet(const bridge::RuntimeApi& api);

}  // namespace ktw::control::pages
