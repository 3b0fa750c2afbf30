// writeRuntimeRecord and getRuntimeRecord: report handles written to and loaded from control
// files.
#include <filesystem>
#include <optional>
#include <system_error>

#include "ctlfile/ctlfile.h"
#include "platform/files.h"
#include "platform/fsutil.h"
#include "platform/paths.h"
#include "runtime/Exports.h"
#include "runtime/HandleTables.h"
#include "runtime/Strings.h"

namespace ktw::rt {
namespace {

// The body of writeRuntimeRecord. The whole text is made and checked first, then it replaces
// the file in one rename, so a failure keeps the old control file as it was.
int WriteControlFile(CReportHandle& h, const char* fileName) {
  std::string target = fileName && *fileName ? std::string(fileName) : h.controlFileName;
  if (target.empty()) {
    h.errorInfo.SetError('S', IDS_NO_OUTPUT_FILE);
    return 0;
  }
  std::vector<ctlfile::ControlFileEntry> entries;
  std::string name, value;
  for (int more = h.FirstChangedVariable(name, value); more;
       more = h.NextChangedVariable(name, value)) {
    if (!ctlfile::IsRepresentable(name, value)) {
      h.errorInfo.SetError('D', IDS_UNWRITABLE_VALUE, {name});
      return 0;
    }
    entries.push_back({name, value});
  }
  std::filesystem::path host = platform::HostPath(target);
  // An existing file must open for writing with others' writing denied, as it always had to:
  // a read-only file, or one another program holds, is refused.
  std::optional<platform::File> existing;
  std::error_code ec;
  if (std::filesystem::exists(host, ec)) {
    platform::FileError err = platform::FileError::None;
    existing = platform::File::Open(host, platform::FileAccess::ReadWrite,
                                    platform::FileShare::DenyWrite,
                                    platform::FileCreate::OpenExisting, &err);
    if (!existing) {
      h.errorInfo.SetError('D', IDS_CANNOT_OPEN_FILE, {target});
      return 0;
    }
  }
  if (!platform::AtomicWriteFile(host, ctlfile::FormatControlFile(entries), ec)) {
    if (entries.empty()) {
      h.errorInfo.SetError('D', IDS_CANNOT_OPEN_FILE, {target});
    } else {
      h.errorInfo.SetError('D', IDS_CANNOT_WRITE, {entries.front().name, target});
    }
    return 0;
  }
  return 1;
}

}  // namespace

int32_t Export_writeRuntimeRecord(int32_t handle, const char* fileName) {
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  return WriteControlFile(*h, fileName);
}

}  // namespace ktw::rt
