// ktw_show_chooser FOLDER: a desktop program calling the runtime library's report chooser over
// a library of three reports it writes into FOLDER, so that the chooser can be looked at on a
// display. Ends when the chooser is answered.
#include <cstdio>
#include <filesystem>
#include <string>

#include "ktrpt32.h"
#include "testing/reportbuilder.h"
#include "ui_qt/host_choice.h"

int main(int argc, char** argv) {
  ktw::ui::ProgramHost host(argc, argv);
  if (!host.error().empty()) {
    std::fprintf(stderr, "ktw_show_chooser: %s\n", host.error().c_str());
    return 2;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: ktw_show_chooser [--host=...] FOLDER\n");
    return 2;
  }
  const std::filesystem::path lib = std::filesystem::path(argv[1]) / "SAMPLES.RP6";
  std::error_code ec;
  std::filesystem::create_directories(lib.parent_path(), ec);
  std::filesystem::remove(lib, ec);
  ktw::testing::ReportBuilder report;
  report.Description("Sample").DataSource("Samples").MasterTable("CUST");
  if (ktw::testing::WriteLibraryFile(
          lib, 8, 128,
          {{"Customers", report}, {"Invoices", report}, {"Stock by warehouse", report}}) != 0)
    return 1;
  char libBuf[261] = "", repBuf[261] = "", dsBuf[64] = "";
  lib.string().copy(libBuf, sizeof libBuf - 1);
  const int32_t h = chooseReport("Samples", libBuf, sizeof libBuf, repBuf, sizeof repBuf, "", "",
                                 dsBuf, sizeof dsBuf);
  if (h) endReport(h);
  std::printf("%s\n", repBuf);
  return 0;
}
