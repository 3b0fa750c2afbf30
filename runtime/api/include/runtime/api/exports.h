// The C++ side of the 102 exports: each extern "C" function of libktrpt32.so catches every
// exception and calls ktw::rt::Export_<name> with the same arguments. Each body is
// defined in the .cpp file of its family under src/.
#pragma once
#include <cstdint>
#include <span>
#include <type_traits>

#include "runtime/core/failure.h"

namespace ktw::rt {

// Where a failure before the work is recorded (see ktrpt32_exports.def).
enum class ExportKind { RPT, TAB, RPT0, TAB0 };

#define KTW_EXPORT(ordinal, name, kind, ret, params, args) ret Export_##name params;
#include "runtime/api/ktrpt32_exports.def"
#undef KTW_EXPORT

struct ExportInfo {
  int32_t ordinal;
  const char* name;
  ExportKind kind;
};

// All exports in ordinal order (ordinal n at index n - 1).
std::span<const ExportInfo> ExportTable();
// The name bound by ordinal, null outside 1..102.
const char* ExportNameOfOrdinal(int32_t ordinal);

// Records letter and message id where `kind` says (on the open handle for RPT/TAB, else on the
// slot-0 holder, made afresh when there is none) and returns 0.
int32_t ExportFailed(ExportKind kind, int32_t handle, ErrorLetter letter, uint32_t id);

// The handle argument of an export's argument list (its first argument when that is an
// int32_t), 0 otherwise.
inline int32_t HandleOf() { return 0; }
template <class First, class... Rest>
int32_t HandleOf(First first, Rest...) {
  if constexpr (std::is_same_v<First, int32_t>)
    return first;
  else
    return 0;
}

}  // namespace ktw::rt
