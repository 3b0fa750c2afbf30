#include "runtime/Exports.h"

// The pending bodies ignore their arguments apart from the handle.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace ktw::rt {

#define KTW_EXPORT(ordinal, name, kind, ret, params, args) \
  ret Export_##name params { return NotAvailable(ExportKind::kind, HandleOf args); }
#include "pending_exports.def"
#undef KTW_EXPORT

}  // namespace ktw::rt
