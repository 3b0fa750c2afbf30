/*
 * One static table of exports is expanded from the .def list and handed out whole or searched by
 * ordinal, while failures are written to the error record of the handle concerned, or of a holder
 * when no such handle is found.
 */
#include <array>

#include "runtime/api/exports.h"
#include "runtime/core/handle_tables.h"
#include "runtime/core/strings.h"

namespace ktw::rt {

namespace {
constexpr ExportInfo kExports[] = {
#define KTW_EXPORT(ordinal, name, kind, ret, params, args) {ordinal, #name, ExportKind::kind},
#include "runtime/api/ktrpt32_exports.def"
#undef KTW_EXPORT
};
}  // namespace

std::span<const ExportInfo> ExportTable() { return kExports; }

const char* ExportNameOfOrdinal(int32_t ordinal) {
  // Ordinals start at 1, so ordinal 1 reads kExports[0]; this relies on the .def entries standing
  // in ordinal order without gaps.
  if (ordinal < 1 || ordinal > static_cast<int32_t>(std::size(kExports))) return nullptr;
  return kExports[ordinal - 1].name;
}

int32_t ExportFailed(ExportKind kind, int32_t handle, ErrorLetter letter, uint32_t id) {
  try {
    CErrorInfo* info = nullptr;
    if (kind == ExportKind::RPT) {
      if (CReportHandle* h = PeekReportHandle(handle)) info = &h->errorInfo;
    } else if (kind == ExportKind::TAB) {
      if (CTableHandle* h = PeekTableHandle(handle)) info = &h->errorInfo;
    }
    // Kinds other than RPT and TAB arrive here without a handle lookup.
    if (!info) {
      bool table = kind == ExportKind::TAB || kind == ExportKind::TAB0;
      if (table) {
        if (CTableHandle* h = EnsureTableErrorHolder()) info = &h->errorInfo;
      } else if (CReportHandle* h = EnsureReportErrorHolder()) {
        info = &h->errorInfo;
      }
    }
    if (info) info->SetError(letter, id);
  } catch (...) {
    // Nothing more can be recorded.
  }
  return 0;
}

}  // namespace ktw::rt
