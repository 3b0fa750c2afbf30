#include "runtime/core/handle_tables.h"

#include <new>

#include "runtime/core/library_state.h"
#include "runtime/core/strings.h"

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
T* Lookup(HandleTable<T>& table, int32_t handle) {
  if (T* h = Peek(table, handle)) return h;
  if (T* holder = table.holder())
    holder->errorInfo.SetError(ErrorLetter::kArgument, IDS_INVALID_REPORT_HANDLE);
  return nullptr;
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

template <class T>
int32_t End(HandleTable<T>& table, int32_t handle, int (T::*body)()) {
  if (handle < 0 || handle > kMaxHandles) {
    Lookup(table, handle);
    return 0;
  }
  auto& slot = table.slots[static_cast<size_t>(handle)];
  if (!slot) {
    if (handle != 0) Lookup(table, handle);
    return 0;
  }
  int32_t result = ((*slot).*body)();
  slot.reset();
  return result;
}

template <class T>
int32_t Create(HandleTable<T>& table, const std::function<int(T&)>& work, int32_t (*end)(int32_t)) {
  std::unique_ptr<T> object;
  try {
    object = std::make_unique<T>();
  } catch (const std::bad_alloc&) {
    if (T* holder = EnsureHolder(table))
      holder->errorInfo.SetError(ErrorLetter::kFailed, IDS_INSUFFICIENT_MEMORY);
    return 0;
  }
  int32_t slot = 0;
  for (int32_t i = 1; i <= kMaxHandles; ++i) {
    if (!table.slots[static_cast<size_t>(i)]) {
      slot = i;
      break;
    }
  }
  if (slot == 0) {
    // The holder may have been ended (handle 0): the message needs one to stay readable.
    object.reset();
    if (T* holder = EnsureHolder(table))
      holder->errorInfo.SetError(ErrorLetter::kFailed, IDS_TOO_MANY_REPORTS);
    return 0;
  }
  object->handleNumber = static_cast<uint32_t>(slot);
  T* h = object.get();
  table.slots[static_cast<size_t>(slot)] = std::move(object);
  int ok = 0;
  try {
    ok = work(*h);
  } catch (const std::bad_alloc&) {
    h->errorInfo.SetError(ErrorLetter::kFailed, IDS_INSUFFICIENT_MEMORY);
    ok = 0;
  } catch (...) {
    // Whatever went wrong, the object must not stay in its numbered slot.
    h->errorInfo.SetError(ErrorLetter::kFailed, IDS_INTERNAL_ERROR);
    ok = 0;
  }
  if (ok) return slot;
  // The failed object explains the failure through handle 0.
  std::unique_ptr<T> failed = std::move(table.slots[static_cast<size_t>(slot)]);
  end(0);
  failed->handleNumber = 0;
  table.slots[0] = std::move(failed);
  return 0;
}

}  // namespace

CReportHandle* LookupReportHandle(int32_t handle) { return Lookup(ReportHandles(), handle); }
CTableHandle* LookupTableHandle(int32_t handle) { return Lookup(TableHandles(), handle); }
CReportHandle* PeekReportHandle(int32_t handle) { return Peek(ReportHandles(), handle); }
CTableHandle* PeekTableHandle(int32_t handle) { return Peek(TableHandles(), handle); }
CReportHandle* EnsureReportErrorHolder() { return EnsureHolder(ReportHandles()); }
CTableHandle* EnsureTableErrorHolder() { return EnsureHolder(TableHandles()); }

void ClearBlankBuffer(char* buf, int32_t size) {
  if (!buf || size <= 0) return;
  for (int32_t i = 0; i < size; ++i)
    if (buf[i] != ' ') return;
  buf[0] = '\0';
}

int32_t EndReportHandle(int32_t handle) {
  return End(ReportHandles(), handle, &CReportHandle::EndReportBody);
}

int32_t EndTableHandle(int32_t handle) {
  return End(TableHandles(), handle, &CTableHandle::EndTableBody);
}

int32_t CreateReportHandle(const std::function<int(CReportHandle&)>& work) {
  return Create(ReportHandles(), work, &EndReportHandle);
}

int32_t CreateTableHandle(const std::function<int(CTableHandle&)>& work) {
  return Create(TableHandles(), work, &EndTableHandle);
}

int RouteDatabaseError(const CKvDoc* doc, std::string_view message) {
  if (!doc) return 0;
  for (auto& slot : ReportHandles().slots)
    if (slot && slot->document() == doc) {
      slot->errorInfo.SetError(ErrorLetter::kFailed, message);
      return 0;
    }
  for (auto& slot : TableHandles().slots)
    if (slot && slot->document() == doc) {
      slot->errorInfo.SetError(ErrorLetter::kFailed, message);
      return 0;
    }
  return 0;
}

void EndAllHandles() {
  for (int32_t i = kMaxHandles; i >= 0; --i)
    if (ReportHandles().slots[static_cast<size_t>(i)]) EndReportHandle(i);
  for (int32_t i = kMaxHandles; i >= 0; --i)
    if (TableHandles().slots[static_cast<size_t>(i)]) EndTableHandle(i);
}

}  // namespace ktw::rt
