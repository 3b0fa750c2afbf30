// Lifecycle, error-information and version exports of the frame.
#include <cstring>

#include "runtime/api/c_convention.h"
#include "runtime/api/exports.h"
#include "runtime/api/wiring.h"
#include "runtime/core/handle_tables.h"
#include "runtime/core/strings.h"
#include "runtime/report/open.h"

namespace ktw::rt {

namespace {
constexpr uint32_t kApiVersion = 0x00030000;  // 3.0

// Serves report and table handles alike; the caller passes the table and the lookup that belong
// together. The buffer is cleared before the handle is looked up, so this happens for an unknown
// handle too.
template <class T>
int32_t ReadError(HandleTable<T>& table, T* (*lookup)(int32_t), int32_t handle, char* msgBuf,
                  int32_t msgSize, uint32_t* letter) {
  ClearBlankBuffer(msgBuf, msgSize);
  // Handle 0 asks for the error kept by the table's holder. The lookup is skipped for it, because
  // a failed lookup would record a new error over the one the caller wants to read.
  T* h = handle == 0 ? nullptr : lookup(handle);
  if (!h) h = table.holder();  // a failed lookup has just recorded its error there
  if (!h) return 0;
  return h->errorInfo.GetError(msgBuf, msgSize, letter);
}
}  // namespace

int32_t Export_initRuntimeInstance() { return 1; }
int32_t Export_endRuntimeInstance() { return 1; }

int32_t Export_getAPIVersion(uint32_t* version) {
  // There is no handle in this call, so the error is recorded through ExportFailed with handle 0.
  if (!version)
    return ExportFailed(ExportKind::RPT0, 0, ErrorLetter::kArgument, IDS_MISSING_RESULT_BUFFER);
  *version = kApiVersion;
  return 1;
}

int32_t Export_getNewReportHandle(const char* appName) {
  return CreateReportHandle([appName](CReportHandle& h) {
    // strnlen stops after kAppNameMax characters, so a longer name is cut. A null name gives an
    // empty one.
    h.appName = appName ? std::string(appName, strnlen(appName, kAppNameMax)) : std::string();
    // The mode also decides how binary sort and group levels are decoded later: LevelWalk passes
    // it to DecodeSortGroupLevel.
    h.libraryMode = 1;
    PrepareDocument(h);  // regional settings and paths, as for an opened report
    // No report is opened here, so the record is built from a null pointer and a length of 0.
    return Answer(h.errorInfo, h.BuildRuntimeRecord(nullptr, 0));
  });
}

int32_t Export_chooseReport(const char* appName, char* libBuf, int32_t libSize, char* reportBuf,
                            int32_t reportSize, const char* userName, const char* password,
                            char* dsBuf, int32_t dsSize) {
  return CreateReportHandle([&](CReportHandle& handle) {
    // The three buffers are prepared before the open receives them. They are captured by reference
    // along with the other arguments, so the callback must run before CreateReportHandle returns.
    ClearBlankBuffer(libBuf, libSize);
    ClearBlankBuffer(reportBuf, reportSize);
    ClearBlankBuffer(dsBuf, dsSize);
    return Answer(handle.errorInfo,
                  OpenReportForHandle(handle, appName, libBuf, libSize, reportBuf, reportSize,
                                      userName, password, dsBuf, dsSize));
  });
}

int32_t Export_endReport(int32_t handle) { return EndReportHandle(handle); }

int32_t Export_getErrorInfo(int32_t handle, char* msgBuf, int32_t msgSize, uint32_t* letter) {
  return ReadError(ReportHandles(), &LookupReportHandle, handle, msgBuf, msgSize, letter);
}

int32_t Export_resetErrorInfo(int32_t handle) {
  CReportHandle* h = LookupReportHandle(handle);
  // Unlike ReadError, this does not turn to the table's holder when the handle is not found.
  return h ? h->errorInfo.ResetError() : 0;
}

int32_t Export_tabFreeHandle(int32_t handle) { return EndTableHandle(handle); }

int32_t Export_tabGetErrorInfo(int32_t handle, char* msgBuf, int32_t msgSize, uint32_t* letter) {
  // Table handles have a holder of their own. The error of a failed table lookup is read here and
  // not through getErrorInfo.
  return ReadError(TableHandles(), &LookupTableHandle, handle, msgBuf, msgSize, letter);
}

int32_t Export_tabResetErrorInfo(int32_t handle) {
  CTableHandle* h = LookupTableHandle(handle);
  return h ? h->errorInfo.ResetError() : 0;
}

}  // namespace ktw::rt
