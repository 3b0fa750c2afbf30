// The extern "C" face of libktrpt32.so: one thin wrapper per export that keeps every C++
// exception inside the library, and the library's start-up and unload.
#include <new>

#include "ktrpt32.h"
#include "runtime/api/exports.h"
#include "runtime/api/wiring.h"
#include "runtime/core/runtime_app.h"
#include "runtime/core/strings.h"

using ktw::rt::ExportKind;
using ktw::rt::HandleOf;

#define KTW_EXPORT(ordinal, name, kind, ret, params, args)                                         \
  extern "C" __attribute__((visibility("default"))) ret name params {                              \
    try {                                                                                          \
      return ktw::rt::Export_##name args;                                                          \
    } catch (const std::bad_alloc&) {                                                              \
      return ktw::rt::ExportFailed(ExportKind::kind, HandleOf args, ktw::rt::ErrorLetter::kFailed, \
                                   ktw::rt::IDS_INSUFFICIENT_MEMORY);                              \
    } catch (...) {                                                                                \
      return ktw::rt::ExportFailed(ExportKind::kind, HandleOf args, ktw::rt::ErrorLetter::kFailed, \
                                   ktw::rt::IDS_INTERNAL_ERROR);                                   \
    }                                                                                              \
  }
#include "runtime/api/ktrpt32_exports.def"
#include "runtime/core/failure.h"
#undef KTW_EXPORT

namespace {
// Start-up when the library is loaded into a process, unload when it is unloaded.
// Neither may throw out of the loader: start-up does not fail (a holder that could not be made
// is made when a failure needs it), and unload ends what it can.
struct LibraryLifetime {
  LibraryLifetime() {
    try {
      ktw::rt::InstallRuntimeWiring();
      ktw::rt::App().InitInstance();
    } catch (...) {
    }
  }
  ~LibraryLifetime() {
    try {
      ktw::rt::UnloadRuntimeLibrary();
    } catch (...) {
    }
  }
} g_lifetime;
}  // namespace
