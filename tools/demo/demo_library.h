// The demo's report library: one report, "Customers", over the CUST table of the data source
// DemoSales. Shared by ktw-demo and ktw-sample-library so that both write the same file.
#pragma once
#include <cstdint>
#include <filesystem>

#include "testing/reportbuilder.h"

namespace ktw::demo {

inline constexpr char kReportName[] = "Customers";
inline constexpr char kDataSource[] = "DemoSales";
inline constexpr uint16_t kLibraryType = 8;  // RP6
inline constexpr uint16_t kRecordSize = 128;

// 0, or the library error code (an existing file is refused).
inline int32_t WriteDemoLibrary(const std::filesystem::path& file) {
  ktw::testing::ReportBuilder report;
  report.Description("Customer balances")
      .DataSource(kDataSource)
      .MasterTable("CUST")
      .Printer(1, 0, "");
  return ktw::testing::WriteLibraryFile(file, kLibraryType, kRecordSize, {{kReportName, report}});
}

}  // namespace ktw::demo
