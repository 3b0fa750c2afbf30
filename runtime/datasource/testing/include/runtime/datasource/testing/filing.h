// Work that returns its failure and the data-source layer's hook that files errors as they
// happen, seen through one recorder, as a handle's error record sees them.
#pragma once
#include "runtime/core/failure.h"

namespace ktw::rt::testing {

// 1, or 0 with the failure filed through record unless the layer filed it already.
inline int FileThrough(const ErrorRecorder& record, const Result<void>& result) {
  if (result) return 1;
  if (!result.failure().filed) record(result.failure().letter, result.failure().text);
  return 0;
}

}  // namespace ktw::rt::testing
