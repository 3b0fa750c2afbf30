// The C convention of the exports: 1 for success, or 0 with the failure recorded where the
// caller reads its errors (the handle's record, or the slot-0 holder). The handle frame is
// part of it: looking a caller's handle up, creating a handle and ending one.
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

#include "runtime/core/error_info.h"
#include "runtime/core/handle_tables.h"

namespace ktw::rt {

template <class T>
int32_t Answer(CErrorInfo& errors, const Result<T>& result) {
  if (result) return 1;
  errors.Record(result.failure());
  return 0;
}

// The object of an open handle 1..100, else null with "S" "Invalid report handle" recorded on
// the slot-0 holder (nothing is recorded while there is none).
CReportHandle* LookupReportHandle(int32_t handle);
CTableHandle* LookupTableHandle(int32_t handle);

// The creating frame: a new object enters the lowest free slot 1..100 and `work` runs on it.
// Success gives the slot number; when work returns 0 the object becomes the slot-0 holder
// (the old holder ended) and 0 is returned. A full table gives "D" "Too many reports for DLL"
// on the holder. An exception from work fails the creation: std::bad_alloc with "D"
// "Insufficient memory", any other with "D" "Internal error".
int32_t CreateReportHandle(const std::function<int(CReportHandle&)>& work);
int32_t CreateTableHandle(const std::function<int(CTableHandle&)>& work);

// Ends a handle as endReport / tabFreeHandle do: 0 ends the slot-0 holder. Returns the end
// routine's result, 0 when there is no such handle (recorded as the lookup records it).
int32_t EndReportHandle(int32_t handle);
int32_t EndTableHandle(int32_t handle);

// Records "D" with message on the report handle that owns doc, else on the table handle that
// owns it, else nowhere (slot-0 holders included). Returns 0, as a failing call does. The
// data-source layer files its database errors through it (the document link's hook).
int RouteDatabaseError(const CKvDoc* doc, std::string_view message);

}  // namespace ktw::rt
