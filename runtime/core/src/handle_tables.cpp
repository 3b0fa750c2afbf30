/*
 * Finds, creates and ends the objects behind report and table handle numbers, all held in the
 * tables of State(). Slot 0 is set apart: the Ensure functions fill it on demand with an object
 * for errors, and the Peek functions give null for it. Ending a slot runs the object's own end
 * work first and then deletes it.
 */
#include "runtime/core/handle_tables.h"

#include <new>

#include "runtime/core/library_state.h"

namespace ktw::rt {

HandleTable<CReportHandle>& ReportHandles() { return State().reports; }
HandleTable<CTableHandle>& TableHandles() { return State().tables; }

namespace {

template <class T>
T* Peek(HandleTable<T>& table, int32_t handle) {
  if (handle < 1 || handle > kMaxHandles) return nullptr;
  return table.slots[static_cast<size_t>(handle)].get();
}

template <class T>
T* EnsureHolder(HandleTable<T>& table) {
  if (!table.slots[0]) {
    try {
      table.slots[0] = std::make_unique<T>();
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  return table.slots[0].get();
}

// Accepts handle 0, unlike Peek, so that the error holder can be ended too. The result is 0 for a
// number out of range or an empty slot, otherwise what body returns.
template <class T>
int32_t EndSlot(HandleTable<T>& table, int32_t handle, int (T::*body)()) {
  if (handle < 0 || handle > kMaxHandles) return 0;
  auto& slot = table.slots[static_cast<size_t>(handle)];
  if (!slot) return 0;
  int32_t result = ((*slot).*body)();
  slot.reset();
  return result;
}

}  // namespace

CReportHandle* PeekReportHandle(int32_t handle) { return Peek(ReportHandles(), handle); }
CTableHandle* PeekTableHandle(int32_t handle) { return Peek(TableHandles(), handle); }
CReportHandle* EnsureReportErrorHolder() { return EnsureHolder(ReportHandles()); }
CTableHandle* EnsureTableErrorHolder() { return EnsureHolder(TableHandles()); }

// Every one of the size bytes must be a blank: four blanks with size 4 become an empty text, while
// two blanks and a NUL are left alone.
void ClearBlankBuffer(char* buf, int32_t size) {
  if (!buf || size <= 0) return;
  for (int32_t i = 0; i < size; ++i)
    if (buf[i] != ' ') return;
  buf[0] = '\0';
}

int32_t EndReportSlot(int32_t slot) {
  return EndSlot(ReportHandles(), slot, &CReportHandle::EndReportBody);
}

int32_t EndTableSlot(int32_t slot) {
  return EndSlot(TableHandles(), slot, &CTableHandle::EndTableBody);
}

void EndAllHandles() {
  // Counting down ends the error holder in slot 0 after the numbered handles of its table.
  for (int32_t i = kMaxHandles; i >= 0; --i)
    if (ReportHandles().slots[static_cast<size_t>(i)]) EndReportSlot(i);
  for (int32_t i = kMaxHandles; i >= 0; --i)
    if (TableHandles().slots[static_cast<size_t>(i)]) EndTableSlot(i);
}

}  // namespace ktw::rt
