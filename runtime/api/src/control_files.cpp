// writeRuntimeRecord and getRuntimeRecord: report handles written to and loaded from control
// files.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "doclib/KvDoc.h"
#include "platform/files.h"
#include "platform/fsutil.h"
#include "platform/paths.h"
#include "platform/storage.h"
#include "runtime/api/c_convention.h"
#include "runtime/api/exports.h"
#include "runtime/core/handle_tables.h"
#include "runtime/core/strings.h"
#include "runtime/ctlfile/ctlfile.h"
#include "runtime/dialogs/message.h"
#include "runtime/report/open.h"
#include "runtime/report/report_read.h"

namespace ktw::rt {
namespace {

// The body of writeRuntimeRecord. The whole text is made and checked first, then it replaces
// the file in one rename, so a failure keeps the old control file as it was.
int WriteControlFile(CReportHandle& h, const char* fileName) {
  std::string target = fileName && *fileName ? std::string(fileName) : h.controlFileName;
  if (target.empty()) {
    h.errorInfo.SetError(ErrorLetter::kArgument, IDS_NO_OUTPUT_FILE);
    return 0;
  }
  std::vector<ctlfile::ControlFileEntry> entries;
  std::string name, value;
  for (bool more = h.FirstChangedVariable(name, value); more;
       more = h.NextChangedVariable(name, value)) {
    if (!ctlfile::IsRepresentable(name, value)) {
      h.errorInfo.SetError(ErrorLetter::kFailed, IDS_UNWRITABLE_VALUE, {name});
      return 0;
    }
    entries.push_back({name, value});
  }
  std::filesystem::path host = platform::HostPath(target);
  // An existing file must open for writing with others' writing denied, as it always had to:
  // a read-only file, or one another program holds, is refused.
  // A new file is created first, so that one that cannot be made (no such directory, no
  // permission) is a file that cannot be opened; a failed write then takes it away again.
  std::optional<platform::File> existing;
  std::error_code ec;
  const bool existed = std::filesystem::exists(host, ec);
  {
    platform::FileError err = platform::FileError::None;
    existing = platform::File::Open(
        host, platform::FileAccess::ReadWrite, platform::FileShare::DenyWrite,
        existed ? platform::FileCreate::OpenExisting : platform::FileCreate::CreateNew, &err);
    if (!existing) {
      h.errorInfo.SetError(ErrorLetter::kFailed, IDS_CANNOT_OPEN_FILE, {target});
      return 0;
    }
  }
  // Every line was checked above, so a rewrite in place (where the directory takes no
  // temporary file) cannot leave half a file for a reason of ours.
  if (!platform::RewriteFile(host, ctlfile::FormatControlFile(entries), ec)) {
    existing.reset();
    const int err = ec.value();
    if (!existed) std::filesystem::remove(host, ec);
    // A file that could not be opened or made says so; only a write that began and failed
    // (a full disk) is a failed write, and it fails from the first line on.
    const bool couldNotOpen = err == EACCES || err == EPERM || err == EROFS || err == ENOENT ||
                              err == ENOTDIR || err == EISDIR || err == EINVAL || err == ELOOP;
    if (entries.empty() || couldNotOpen) {
      h.errorInfo.SetError(ErrorLetter::kFailed, IDS_CANNOT_OPEN_FILE, {target});
    } else {
      h.errorInfo.SetError(ErrorLetter::kFailed, IDS_CANNOT_WRITE, {entries.front().name, target});
    }
    return 0;
  }
  return 1;
}

constexpr size_t kMaxPathText = 260;
// Far above any real control file (one line per job variable, 1023 characters at most).
constexpr size_t kMaxControlFileBytes = 1u << 20;
constexpr size_t kMaxAppName = 64;

// The body of getRuntimeRecord on a new handle: opens the report the control file names,
// builds its runtime record and applies every entry as a control-file value. A path in the
// file that is not absolute is taken from the current directory, as the runtime always has.
int LoadControlFile(CReportHandle& h, const char* appName, const char* controlFile,
                    const char* userName, const char* password, char* dsBuf, int32_t dsSize) {
  if (appName) h.appName = std::string(appName).substr(0, kMaxAppName);
  if (!controlFile || !*controlFile) {
    h.errorInfo.SetError(ErrorLetter::kArgument, IDS_MISSING_CONTROL_FILE);
    return 0;
  }
  const std::string user = userName ? userName : "";
  const std::string pass = password ? password : "";
  auto keepLogin = [&] {
    if (!user.empty()) h.userName = user;
    if (!pass.empty()) h.password = pass;
  };
  keepLogin();
  PrepareDocument(h);
  // The handle keeps the name to write back to; one it cannot keep whole is not loaded, so
  // that no later write-back lands in a file of a cut name.
  if (std::strlen(controlFile) > kMaxPathText) {
    h.errorInfo.SetError(ErrorLetter::kFailed, IDS_CANNOT_OPEN_FILE, {controlFile});
    return 0;
  }

  // Existing files only, read-write with no sharing: a read-only control file, or one another
  // program holds open, is not loaded.
  std::vector<uint8_t> bytes;
  {
    platform::FileError err = platform::FileError::None;
    auto file = platform::File::Open(
        platform::HostPath(controlFile), platform::FileAccess::ReadWrite,
        platform::FileShare::Exclusive, platform::FileCreate::OpenExisting, &err);
    if (!file) {
      h.errorInfo.SetError(ErrorLetter::kFailed, IDS_CANNOT_OPEN_FILE, {controlFile});
      return 0;
    }
    // Only a regular file is a control file (a device or a pipe could be endless).
    struct stat st {};
    if (::fstat(file->fd(), &st) != 0 || !S_ISREG(st.st_mode)) {
      h.errorInfo.SetError(ErrorLetter::kFailed, IDS_CANNOT_OPEN_FILE, {controlFile});
      return 0;
    }
    // Read piece by piece up to the first NUL, which ends the text, and no further than a
    // control file can sensibly be.
    uint8_t buf[65536];
    for (;;) {
      int64_t n = file->Read(buf);
      if (n < 0) {
        h.errorInfo.SetError(ErrorLetter::kFailed, IDS_CANNOT_OPEN_FILE, {controlFile});
        return 0;
      }
      if (n == 0) break;
      uint8_t* end = std::find(buf, buf + n, uint8_t{0});
      bytes.insert(bytes.end(), buf, end);
      if (bytes.size() > kMaxControlFileBytes) {
        h.errorInfo.SetError(ErrorLetter::kControlFile, IDS_CONTROL_FILE_TOO_LARGE, {controlFile});
        return 0;
      }
      if (end != buf + n) break;
    }
  }
  ctlfile::ParseResult parsed = ctlfile::ParseControlFile(bytes);
  if (!parsed.ok() || parsed.entries.empty()) {
    switch (parsed.status) {
      case ctlfile::kNoMemory:
        h.errorInfo.SetError(ErrorLetter::kFailed, IDS_INSUFFICIENT_MEMORY);
        break;
      case ctlfile::kDuplicateNames:
        h.errorInfo.SetError(ErrorLetter::kControlFile, IDS_DUPLICATE_NAMES);
        break;
      case ctlfile::kNoNames:
        h.errorInfo.SetError(ErrorLetter::kControlFile, IDS_NO_NAMES_IN_CONTROL_FILE);
        break;
      default:
        h.errorInfo.SetError(ErrorLetter::kControlFile, IDS_INVALID_CONTROL_FILE);
        break;
    }
    h.FreeReportLists();
    return 0;
  }
  h.controlFileName = controlFile;

  auto fail = [&] {
    if (h.report) {
      h.report->Close();
      h.report.reset();
    }
    h.FreeReportLists();
    return 0;
  };
  const ctlfile::ControlFileEntry* lib = ctlfile::FindControlEntry("RI_LIBRARY", parsed.entries);
  const ctlfile::ControlFileEntry* rep = ctlfile::FindControlEntry("RI_REPORT", parsed.entries);
  if (!lib && !rep) {
    h.errorInfo.SetError(ErrorLetter::kControlFile, IDS_NO_LIBRARY_NOR_REPORT, {controlFile});
    return fail();
  }
  if (!lib) {
    const std::string& path = rep->value;
    if (path.size() > kMaxPathText || !platform::IsCompoundFile(platform::HostPath(path))) {
      h.errorInfo.SetError(ErrorLetter::kControlFile, IDS_NO_RI_LIBRARY, {controlFile});
      return fail();
    }
    h.libraryMode = 0;
    h.libraryPath.clear();
    h.reportName = path;
    if (!OpenReportCompound(h, path)) {
      h.errorInfo.SetError(ErrorLetter::kControlFile, IDS_CANNOT_OPEN_FILE, {path});
      return fail();
    }
    if (Result<void> built = h.BuildRuntimeRecord(dsBuf, dsSize); !built) {
      h.errorInfo.Record(built.failure());
      return fail();
    }
  } else if (!rep) {
    h.errorInfo.SetError(ErrorLetter::kControlFile, IDS_NO_RI_REPORT, {controlFile});
    return fail();
  } else {
    const std::string& libPath = lib->value;
    const std::string& name = rep->value;
    // Opening a library can take a while: the wait cursor shows meanwhile, and the arrow comes
    // back however the load ends (a host has no mouse move to bring it back).
    dialogs::WaitCursor(true);
    struct CursorOff {
      ~CursorOff() { dialogs::WaitCursor(false); }
    } cursorOff;
    // Longer names than the handle's fields hold cannot name a library or a report.
    // The control file's own error stands for whatever kept the library from opening.
    KvLibrary* library = nullptr;
    if (libPath.size() <= kMaxPathText) {
      if (Result<KvLibrary*> opened = OpenLibraryForReport(h, libPath)) library = opened.value();
    }
    if (!library) {
      h.errorInfo.SetError(ErrorLetter::kLibrary, IDS_CANNOT_OPEN_LIBRARY, {libPath});
      return fail();
    }
    CKvDoc* doc = h.document();
    KvDirEntry* entry =
        name.size() <= kMaxPathText ? doc->FindReport(library, name.c_str()) : nullptr;
    if (!entry) {
      doc->CloseLibrary(library);
      h.errorInfo.SetError(ErrorLetter::kLibrary, IDS_CANNOT_FIND_REPORT, {name});
      return fail();
    }
    const uint32_t first = entry->firstRecord;
    CKvDoc::MemFree(entry);
    doc->m_reportFirstRecord = first;
    h.libraryMode = 1;
    h.libraryPath = libPath;
    h.reportName = name;
    h.report = std::make_unique<ReportReader>(h, library, first);
    if (Result<void> built = h.BuildRuntimeRecord(dsBuf, dsSize); !built) {
      h.errorInfo.Record(built.failure());
      return fail();
    }
  }
  keepLogin();  // the build starts by freeing them

  for (const ctlfile::ControlFileEntry& e : parsed.entries) {
    if (!h.SetJobControlValue(e.name.c_str(), e.value.c_str()))
      h.errorInfo.SetError(ErrorLetter::kControlFile, IDS_INVALID_CONTROL_FILE_NAME, {e.name});
  }
  return 1;
}

}  // namespace

int32_t Export_getRuntimeRecord(const char* appName, const char* controlFile, const char* userName,
                                const char* password, char* dsBuf, int32_t dsSize) {
  ClearBlankBuffer(dsBuf, dsSize);
  return CreateReportHandle([&](CReportHandle& h) {
    return LoadControlFile(h, appName, controlFile, userName, password, dsBuf, dsSize);
  });
}

int32_t Export_writeRuntimeRecord(int32_t handle, const char* fileName) {
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  return WriteControlFile(*h, fileName);
}

}  // namespace ktw::rt
