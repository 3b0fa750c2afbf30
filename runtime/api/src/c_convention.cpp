/*
 * Runs the life of report and table handles through shared templates, each given its table and the
 * functions that peek, end or make a holder. Slots from 1 up hold open handles, while slot 0 holds
 * the object that explains failures having no open handle. Creation places the object in a
 * numbered slot, runs the caller's work on it, and moves it to slot 0 if that fails. Database
 * errors arrive with just a document, so they are matched to a handle by searching both tables.
 */
#include "runtime/api/c_convention.h"

#include <memory>
#include <new>

#include "runtime/core/strings.h"

namespace ktw::rt {

namespace {

template <class T>
T* Lookup(HandleTable<T>& table, T* (*peek)(int32_t), int32_t handle) {
  if (T* h = peek(handle)) return h;
  if (T* holder = table.holder())
    holder->errorInfo.SetError(ErrorLetter::kArgument, IDS_INVALID_REPORT_HANDLE);
  return nullptr;
}

template <class T>
int32_t End(HandleTable<T>& table, T* (*lookup)(int32_t), int32_t (*endSlot)(int32_t),
            int32_t handle) {
  // The range test must come first, because -1 or 101 would index outside the slots.
  const bool open =
      handle >= 0 && handle <= kMaxHandles && table.slots[static_cast<size_t>(handle)];
  // The lookup below is called only for the error it records; its result is not needed.
  if (!open) {
    // An empty slot 0 is no error: the holder has merely been ended before.
    if (handle != 0) lookup(handle);
    return 0;
  }
  return endSlot(handle);
}

template <class T>
int32_t Create(HandleTable<T>& table, T* (*ensureHolder)(), const std::function<int(T&)>& work,
               int32_t (*end)(int32_t)) {
  std::unique_ptr<T> object;
  try {
    object = std::make_unique<T>();
  } catch (const std::bad_alloc&) {
    if (T* holder = ensureHolder())
      holder->errorInfo.SetError(ErrorLetter::kFailed, IDS_INSUFFICIENT_MEMORY);
    return 0;
  }
  int32_t slot = 0;
  // Starts at 1 because slot 0 is reserved for the holder. With 1 and 3 in use, the new handle is
  // 2.
  for (int32_t i = 1; i <= kMaxHandles; ++i) {
    if (!table.slots[static_cast<size_t>(i)]) {
      slot = i;
      break;
    }
  }
  if (slot == 0) {
    // The holder may have been ended (handle 0): the message needs one to stay readable.
    object.reset();
    if (T* holder = ensureHolder())
      holder->errorInfo.SetError(ErrorLetter::kFailed, IDS_TOO_MANY_REPORTS);
    return 0;
  }
  object->handleNumber = static_cast<uint32_t>(slot);
  T* h = object.get();
  // The object enters the table before the work runs, so a database error raised meanwhile can
  // find it by its document. Moving the pointer does not move the object, so h stays valid.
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
  // The old holder must go before the failed object takes slot 0, or this call would end the new
  // one. An empty slot 0 passes quietly.
  end(0);
  failed->handleNumber = 0;
  table.slots[0] = std::move(failed);
  return 0;
}

// "D" with message on the handle of table that owns doc; false when none does.
template <class T>
bool RecordOnOwner(HandleTable<T>& table, const CKvDoc* doc, std::string_view message) {
  // The scan stops at the first match, so one error is recorded on one handle.
  for (auto& slot : table.slots)
    if (slot && slot->document() == doc) {
      slot->errorInfo.SetError(ErrorLetter::kFailed, message);
      return true;
    }
  return false;
}

}  // namespace

CReportHandle* LookupReportHandle(int32_t handle) {
  return Lookup(ReportHandles(), &PeekReportHandle, handle);
}
CTableHandle* LookupTableHandle(int32_t handle) {
  return Lookup(TableHandles(), &PeekTableHandle, handle);
}

int32_t EndReportHandle(int32_t handle) {
  return End(ReportHandles(), &LookupReportHandle, &EndReportSlot, handle);
}
int32_t EndTableHandle(int32_t handle) {
  return End(TableHandles(), &LookupTableHandle, &EndTableSlot, handle);
}

int RouteDatabaseError(const CKvDoc* doc, std::string_view message) {
  // A null doc would otherwise match a handle that has no document and record the error there.
  if (!doc) return 0;
  if (!RecordOnOwner(ReportHandles(), doc, message)) RecordOnOwner(TableHandles(), doc, message);
  return 0;
}

int32_t CreateReportHandle(const std::function<int(CReportHandle&)>& work) {
  // Passes EndReportHandle and not EndReportSlot, since the former checks for an empty slot first.
  return Create(ReportHandles(), &EnsureReportErrorHolder, work, &EndReportHandle);
}
int32_t CreateTableHandle(const std::function<int(CTableHandle&)>& work) {
  return Create(TableHandles(), &EnsureTableErrorHolder, work, &EndTableHandle);
}

}  // namespace ktw::rt
