// chooseReport: choosing the report (named, or asked for through the report dialogs), opening
// it as a library entry, a report compound file or an INI-style report file, and building the
// handle's runtime record from it.
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

#include "doclib/KvDates.h"
#include "doclib/KvDoc.h"
#include "doclib/KvText.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/storage.h"
#include "platform/text.h"
#include "runtime/core/handle_tables.h"
#include "runtime/core/runtime_app.h"
#include "runtime/core/strings.h"
#include "runtime/core/text_widths.h"
#include "runtime/report/open.h"
#include "runtime/report/report_read.h"

namespace ktw::rt {

namespace {

namespace plat = ktw::platform;

constexpr size_t kMaxPathText = kPathWidth;
// Applies to the library argument as passed, before a directory is put in front; the joined path
// is then held to kMaxPathText.
constexpr size_t kMaxLibraryArgument = 256;

// Not owned here: an installed object has to stay alive until another pointer, or null, takes its
// place.
ReportDialogs* g_dialogs = nullptr;
ReportDialogs* g_defaultDialogs = nullptr;  // the runtime's own, installed at load

// A caller's text buffer read within its size.
std::string BufferText(const char* buf, int32_t size) {
  if (!buf) return {};
  // With a positive size, a buffer without a NUL is read up to that size and no further. A size of
  // zero or below gives no bound, so the text must then be NUL-terminated.
  return size > 0 ? std::string(buf, strnlen(buf, static_cast<size_t>(size))) : std::string(buf);
}

bool HasSeparator(const std::string& path) {
  return path.find_first_of("\\/") != std::string::npos;
}

// The library directory a bare library name is looked for in: DUMMY_LIBDIR when the handle
// has it set, else LibDir of the settings; with a backslash at its end.
std::string LibraryDirectory(const CReportHandle& handle) {
  std::string dir;
  if (const JobControlVariable* v = handle.FindJobVariable("DUMMY_LIBDIR")) dir = v->Effective();
  if (dir.empty()) {
    if (const SharedPaths* paths = PathBlock()) dir = paths->libDir;
  }
  // An empty directory stays empty; adding a backslash would turn a bare name into a path from the
  // root.
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
  return dir;
}

// Accepts a regular file that has a non-empty MasterTable in its Report section. File errors go
// into ec and count as "no" instead of throwing.
bool IsIniReportFile(const std::string& path) {
  std::error_code ec;
  std::filesystem::path host = std::filesystem::absolute(plat::HostPath(path), ec);
  if (ec || !std::filesystem::is_regular_file(host, ec)) return false;
  auto master = plat::ReadProfileString(host.string(), "Report", "MasterTable");
  return master && !master->empty();
}

// An empty argument leaves what the handle already holds, so an omitted user or password doesn't
// erase one.
void KeyUserAndPassword(CReportHandle& handle, const std::string& user,
                        const std::string& password) {
  if (!user.empty()) handle.userName = user;
  if (!password.empty()) handle.password = password;
}

// Closes what the opening left open and frees the report lists; the failure says why.
Failure Failed(CReportHandle& handle, Failure failure) {
  if (handle.report) {
    handle.report->Close();
    handle.report.reset();
  }
  handle.FreeReportLists();
  return failure;
}

}  // namespace

// Opens the Contents stream of a compound file for reading. A missing stream gives the same
// message as a file that can't be opened, and handle.report is not touched in either case.
Result<void> OpenReportCompound(CReportHandle& handle, const std::string& path) {
  plat::StgStatus status = plat::STG_OK;
  auto storage = plat::CompoundFile::Open(plat::HostPath(path), plat::StgAccess::Read,
                                          plat::StgShare::Exclusive, &status);
  std::unique_ptr<plat::CompoundStream> stream;
  if (storage) stream = storage->Root().OpenStream("Contents", plat::StgAccess::Read, &status);
  if (!storage || !stream) return Fail(ErrorLetter::kLibrary, IDS_CANNOT_OPEN_FILE, {path});
  // The reader takes over both objects, since the stream belongs to the storage it was opened
  // from.
  handle.report = std::make_unique<ReportReader>(handle, std::move(storage), std::move(stream));
  return Success();
}

// The base class answers as if the user had cancelled, so a program without dialogs gets a
// cancelled result instead of a wait.
bool ReportDialogs::ChooseReportFile(CReportHandle&, const std::string&, std::string&) {
  return false;
}
bool ReportDialogs::PickLibraryReport(CReportHandle&, PickedReport&) { return false; }

ReportDialogs& CancellingReportDialogs() {
  alignas(ReportDialogs) static unsigned char storage[sizeof(ReportDialogs)];
  // Built in static bytes and held by reference, so no destructor runs at exit and late callers
  // still find a usable object.
  static ReportDialogs& cancelling = *new (storage) ReportDialogs;
  return cancelling;
}
ReportDialogs& ReportDialogsInUse() {
  // An installed object comes first, then the runtime's default, then the cancelling one, so
  // callers need no null test.
  if (g_dialogs) return *g_dialogs;
  return g_defaultDialogs ? *g_defaultDialogs : CancellingReportDialogs();
}
void SetDefaultReportDialogs(ReportDialogs* dialogs) { g_defaultDialogs = dialogs; }
void InstallReportDialogs(ReportDialogs* dialogs) { g_dialogs = dialogs; }

// Shared paths are read even without a document, because LibraryDirectory takes its fallback from
// them.
void PrepareDocument(CReportHandle& handle) {
  ReadSharedPaths();
  CKvDoc* doc = handle.document();
  if (!doc) return;
  LoadDateSettings(doc->m_intl);
  LoadTimeSettings(doc->m_intl);
  doc->SetDefaultLibraryExt("RP6");
}

// On success the library stays open and is the document's current one; the caller must close it or
// give it to a ReportReader. Failures leave nothing open.
Result<KvLibrary*> OpenLibraryForReport(CReportHandle& handle, const std::string& path) {
  if (path.empty()) return Fail(ErrorLetter::kArgument, IDS_MISSING_LIBRARY);
  CKvDoc* doc = handle.document();
  uint16_t type = 0;
  KvLibrary* lib = doc ? doc->OpenLibrary(path.c_str(), plat::FileShare::DenyWrite,
                                          plat::FileAccess::Read, &type)
                       : nullptr;
  if (!lib)
    return Fail(ErrorLetter::kLibrary, IDS_CANNOT_OPEN_LIBRARY, {GetFileNamePart(path.c_str())});
  if (type != LIBTYPE_RP6 && type != LIBTYPE_RP3) {
    // The file did open as a library, so it has to be closed before it is refused for its type.
    doc->CloseLibrary(lib);
    return Fail(ErrorLetter::kLibrary, IDS_INVALID_REPORT_LIBRARY);
  }
  // Set in both directions, so a flag left by an earlier RP3 library doesn't carry over to an RP6
  // one.
  if (doc->m_repIO) doc->m_repIO->m_oemText = type == LIBTYPE_RP3 ? 1 : 0;
  doc->m_curLibrary = lib;
  return lib;
}

// A library name takes precedence; without one, the report name is a file path; without either,
// the file dialog is asked. The library and report buffers are also outputs: they receive what a
// dialog chose. After a source is opened, the runtime record is built from it, and failures from
// there on go through Failed.
Result<void> OpenReportForHandle(CReportHandle& handle, const char* appName, char* libBuf,
                                 int32_t libSize, char* reportBuf, int32_t reportSize,
                                 const char* userName, const char* password, char* dsBuf,
                                 int32_t dsSize) {
  PrepareDocument(handle);
  handle.appName = appName ? std::string(appName).substr(0, kAppNameMax) : std::string();
  std::string library = BufferText(libBuf, libSize);
  std::string report = BufferText(reportBuf, reportSize);
  const std::string user = userName ? userName : "";
  const std::string pass = password ? password : "";

  // Nothing has been opened yet, so this returns the failure without the cleanup of Failed.
  if (library.size() > kMaxLibraryArgument)
    return Fail(ErrorLetter::kArgument, IDS_INVALID_LIBRARY_NAME);

  // Choose the source.
  std::string libraryPath;
  std::string reportPath;
  std::string dsOverride;  // picked in the report file dialog's data-source panel
  if (!library.empty()) {
    // A bare name is looked for in the library directory: SALES with C:\REPORTS gives
    // C:\REPORTS\SALES. A name with a separator is used as it is.
    libraryPath = HasSeparator(library) ? library : LibraryDirectory(handle) + library;
    libraryPath.resize(plat::TrimRight(libraryPath, plat::kSpaces).size());
    // The directory in front may make the path too long for the fields that keep it.
    if (libraryPath.size() > kMaxPathText)
      return Fail(ErrorLetter::kArgument, IDS_INVALID_LIBRARY_NAME);
  } else if (!report.empty()) {
    reportPath = report;
  } else {
    std::string chosen;
    if (!ReportDialogsInUse().ChooseReportFile(handle, LibraryDirectory(handle), chosen) ||
        chosen.empty())
      return Failed(handle, Fail(ErrorLetter::kCancelled, IDS_USER_CANCELED));
    dsOverride = ReportDialogsInUse().TakeDataSourceOverride();
    // A compound file is a report by itself. Anything else is taken as a library, and since report
    // is still empty, the library's own dialog then asks which report to use.
    if (plat::IsCompoundFile(plat::HostPath(chosen))) {
      reportPath = chosen;
      report = chosen;
      plat::CopyToBufferPadded(chosen, reportBuf, plat::BufferRoom(reportSize));
    } else {
      libraryPath = chosen;
      plat::CopyToBufferPadded(chosen, libBuf, plat::BufferRoom(libSize));
    }
  }
  // Covers report paths and what the dialog chose; a library argument was already measured above.
  if (libraryPath.size() > kMaxPathText || reportPath.size() > kMaxPathText)
    return Failed(handle, Fail(ErrorLetter::kLibrary, IDS_CANNOT_OPEN_FILE,
                               {reportPath.empty() ? libraryPath : reportPath}));

  // May be null, but the library branch uses it just after OpenLibraryForReport succeeds, and that
  // fails without a document.
  CKvDoc* doc = handle.document();
  if (!libraryPath.empty()) {
    handle.libraryMode = 1;
    handle.libraryPath = libraryPath;
    Result<KvLibrary*> opened = OpenLibraryForReport(handle, libraryPath);
    if (!opened) return Failed(handle, opened.failure());
    KvLibrary* lib = opened.value();
    if (!report.empty()) {
      KvDirEntry* entry = doc->FindReport(lib, report.c_str());
      if (!entry) {
        // No reader owns the library yet, so Failed would leave it open.
        doc->CloseLibrary(lib);
        return Failed(handle, Fail(ErrorLetter::kLibrary, IDS_CANNOT_FIND_REPORT, {report}));
      }
      // The value is copied out because the entry is freed on the next line.
      const uint32_t first = entry->firstRecord;
      CKvDoc::MemFree(entry);
      doc->m_reportFirstRecord = first;
      plat::CopyToBufferPadded(report, doc->m_reportName, sizeof doc->m_reportName);
      handle.reportName = report;
      handle.report = std::make_unique<ReportReader>(handle, lib, first);
    } else {
      // This opening has checked the library and its type; the picker supplies its own open
      // library, so this one is closed first. The path is left in the document's work buffer
      // before the dialog runs.
      doc->CloseLibrary(lib);
      if (char* work = doc->WorkLibraryPath())
        plat::CopyToBufferPadded(libraryPath, work, CKvDoc::kWorkPathSize);
      PickedReport picked;
      if (!ReportDialogsInUse().PickLibraryReport(handle, picked) || !picked.library) {
        // The picker may have opened a library before the choice was dropped, and nobody else
        // would close it.
        if (picked.library) doc->CloseLibrary(picked.library);
        return Failed(handle, Fail(ErrorLetter::kCancelled, IDS_USER_CANCELED));
      }
      doc->m_reportFirstRecord = picked.firstRecord;
      plat::CopyToBufferPadded(picked.name, doc->m_reportName, sizeof doc->m_reportName);
      handle.reportName = picked.name.substr(0, kMaxPathText);
      handle.report = std::make_unique<ReportReader>(handle, picked.library, picked.firstRecord);
      plat::CopyToBufferPadded(handle.reportName, reportBuf, plat::BufferRoom(reportSize));
    }
    // Set before the build so that it can use them, and again afterwards so that the caller's
    // values stand over anything the build stored.
    KeyUserAndPassword(handle, user, pass);
    if (Result<void> built = handle.BuildRuntimeRecord(dsBuf, dsSize); !built)
      return Failed(handle, built.failure());
    KeyUserAndPassword(handle, user, pass);
    return Success();
  }

  handle.libraryMode = 0;
  handle.libraryPath.clear();
  handle.reportName = reportPath;
  if (plat::IsCompoundFile(plat::HostPath(reportPath))) {
    if (Result<void> opened = OpenReportCompound(handle, reportPath); !opened)
      return Failed(handle, opened.failure());
  } else if (IsIniReportFile(reportPath)) {
    // A report described by settings only: no record contents, defaults and RI_REPORT.
    handle.libraryMode = 1;
    handle.report.reset();
  } else {
    return Failed(handle, Fail(ErrorLetter::kLibrary, IDS_CANNOT_OPEN_FILE, {reportPath}));
  }
  // The panel's pick is the handle's data source, as if the caller had named it; a name the
  // caller gave still wins.
  const bool callerNamed = dsBuf && !BufferText(dsBuf, dsSize).empty();
  if (!dsOverride.empty() && !callerNamed) {
    // The build takes a writable buffer and a size, so it gets a NUL-terminated copy. The caller's
    // buffer receives the picked name only after the build succeeds.
    std::vector<char> named(dsOverride.begin(), dsOverride.end());
    named.push_back(0);
    if (Result<void> built =
            handle.BuildRuntimeRecord(named.data(), static_cast<int32_t>(named.size()));
        !built)
      return Failed(handle, built.failure());
    plat::CopyToBufferPadded(dsOverride, dsBuf, plat::BufferRoom(dsSize));
  } else if (Result<void> built = handle.BuildRuntimeRecord(dsBuf, dsSize); !built) {
    return Failed(handle, built.failure());
  }
  KeyUserAndPassword(handle, user, pass);
  return Success();
}

}  // namespace ktw::rt
