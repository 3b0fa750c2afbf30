// The C convention of the exports: 1 for success, or 0 with the failure recorded where the
// caller reads its errors (the handle's record, or the slot-0 holder).
#pragma once
#include <cstdint>

#include "runtime/core/error_info.h"

namespace ktw::rt {

template <class T>
int32_t Answer(CErrorInfo& errors, const Result<T>& result) {
  if (result) return 1;
  errors.Record(result.failure());
  return 0;
}

}  // namespace ktw::rt
