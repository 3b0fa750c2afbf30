// The two handle tables (report and table handles, 101 slots each, slot 0 the error holder),
// ending the handle of a slot, and the blank-buffer rule that every export applies. Looking a
// handle up for a caller and creating one, which record their failures on the holder, are the
// C convention's (runtime/api/c_convention.h).
#pragma once
#include <array>
#include <cstdint>
#include <memory>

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

// The object of an open handle, or null; records nothing.
CReportHandle* PeekReportHandle(int32_t handle);
CTableHandle* PeekTableHandle(int32_t handle);

// The slot-0 holder, made afresh when there is none (null only when memory runs out).
CReportHandle* EnsureReportErrorHolder();
CTableHandle* EnsureTableErrorHolder();

// A buffer of size bytes that holds only blanks becomes the empty text (first byte NUL).
void ClearBlankBuffer(char* buf, int32_t size);

// Ends the handle in slot 0..100: its end routine runs and the slot is emptied. Returns the end
// routine's result, 0 when the slot is empty or out of range; records nothing.
int32_t EndReportSlot(int32_t slot);
int32_t EndTableSlot(int32_t slot);

// Ends every handle from 100 down to 0, report handles first.
void EndAllHandles();

}  // namespace ktw::rt
