// The two handle tables (report and table handles, 101 slots each, slot 0 the error holder),
// handle lookup, creation and end, and the blank-buffer rule that every export applies.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "runtime/core/report_handle.h"
#include "runtime/core/table_handle.h"

namespace ktw::rt {

inline constexpr int32_t kMaxHandles = 100;

template <class T>
struct HandleTable {
  std::array<std::unique_ptr<T>, kMaxHandles + 1> slots;
  T* holder() const { return slots[0].get(); }
};

HandleTable<CReportHandle>& ReportHandles();
HandleTable<CTableHandle>& TableHandles();

// The object of an open handle 1..100, else null with "S" "Invalid report handle" recorded on
// the slot-0 holder (nothing is recorded while there is none).
CReportHandle* LookupReportHandle(int32_t handle);
CTableHandle* LookupTableHandle(int32_t handle);
// The object of an open handle, or null; records nothing.
CReportHandle* PeekReportHandle(int32_t handle);
CTableHandle* PeekTableHandle(int32_t handle);

// The slot-0 holder, made afresh when there is none (null only when memory runs out).
CReportHandle* EnsureReportErrorHolder();
CTableHandle* EnsureTableErrorHolder();

// A buffer of size bytes that holds only blanks becomes the empty text (first byte NUL).
void ClearBlankBuffer(char* buf, int32_t size);

// The creating frame: a new object enters the lowest free slot 1..100 and `work` runs on it.
// Success gives the slot number; when work returns 0 the object becomes the slot-0 holder
// (the old holder ended) and 0 is returned. A full table gives "D" "Too many reports for DLL"
// on the holder. An exception from work fails the creation: std::bad_alloc with "D"
// "Insufficient memory", any other with "D" "Internal error".
int32_t CreateReportHandle(const std::function<int(CReportHandle&)>& work);
int32_t CreateTableHandle(const std::function<int(CTableHandle&)>& work);

// Ends a handle as endReport / tabFreeHandle do: 0 ends the slot-0 holder. Returns the end
// routine's result, 0 when there is no such handle.
int32_t EndReportHandle(int32_t handle);
int32_t EndTableHandle(int32_t handle);

// Records "D" with message on the report handle that owns doc, else on the table handle that
// owns it, else nowhere (slot-0 holders included). Returns 0, as a failing call does.
int RouteDatabaseError(const CKvDoc* doc, std::string_view message);

// Ends every handle from 100 down to 0, report handles first.
void EndAllHandles();

}  // namespace ktw::rt
