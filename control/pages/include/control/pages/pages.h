// The control's property pages: control numbers of each page (a namespace per page), the
// pages that exist, and the sheet that shows them.
#pragma once
#include <memory>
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

std::unique_ptr<PageFrame> MakeGeneralPage(PageSite& site);
std::unique_ptr<PageFrame> MakeDatabasePage(PageSite& site);
std::unique_ptr<PageFrame> MakeJoinsPage(PageSite& site);
std::unique_ptr<PageFrame> MakeParametersPage(PageSite& site);

// The pages that exist, in the order of the control's sheet.
std::vector<std::unique_ptr<PageFrame>> MakeControlPages(PageSite& site);

}  // namespace ktw::control::pages
