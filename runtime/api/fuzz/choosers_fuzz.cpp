// Arbitrary bytes through the readers behind the report choosers: the first byte chooses a
// report compound file (the rest as its "Contents" stream, read for the file dialog's
// data-source panel) or a report library (the rest as a report's record chain, listed by the
// library report picker, which reads every report's data-source name).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "platform/storage.h"
#include "runtime/api/exports.h"
#include "runtime/core/runtime_app.h"
#include "runtime/dialogs/report_file.h"
#include "scratch_root.h"
#include "testing/libimage.h"
#include "ui/headless_host.h"

using namespace ktw::rt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::filesystem::path& dir = ktw::fuzzing::ScratchRoot("choosers-fuzz");
  static bool started = App().InitInstance();
  (void)started;
  // Nobody answers: the picker takes its default (OK on the first report), quietly.
  static ktw::ui::HeadlessHost host([](const std::string&) {});
  static ktw::ui::ScopedHost scope(host);
  const std::vector<uint8_t> body(data + 1, data + size);

  if (data[0] & 1) {
    // The stream reader alone, then the whole file as the panel reads it.
    size_t pos = 0;
    StreamReader read = [&](std::span<uint8_t> out) {
      const size_t n = std::min(out.size(), body.size() - pos);
      std::memcpy(out.data(), body.data() + pos, n);
      pos += n;
      return n;
    };
    ReportSourceInfo info;
    ReadReportSourceRecords(read, info);
    if (info.dataSource.size() > kReportSourceNameMax ||
        info.connectString.size() > kReportConnectMax || info.driver.size() > kReportDriverMax)
      std::abort();
    const std::string path = (dir / "r.ktw").string();
    const std::vector<uint8_t> file = ktw::platform::BuildCompoundFileBytes({{"Contents", body}});
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    GetReportDataSource(nullptr, path, info);
    return 0;
  }
  ktw::testing::LibImage img(data[0] & 2 ? 32 : 128, data[0] & 4 ? 2 : 8);
  auto recs = img.ChainFrom(3, body.empty() ? std::vector<uint8_t>{0} : body);
  img.Chain({1, 2}, ktw::testing::DirectoryBytes({{"R", recs[0]}, {"S", recs[0]}}));
  const std::string path = (dir / "l.rp6").string();
  img.Save(path);
  char lib[300] = "", rep[300] = "";
  path.copy(lib, sizeof lib - 1);
  int32_t h = Export_chooseReport("fuzz", lib, sizeof lib, rep, sizeof rep, "", "", nullptr, 0);
  if (h) {
    Export_endReport(h);
  } else {
    char msg[256];
    uint32_t letter = 0;
    // A failed pick or open always explains itself.
    if (!Export_getErrorInfo(0, msg, sizeof msg, &letter)) std::abort();
  }
  return 0;
}
