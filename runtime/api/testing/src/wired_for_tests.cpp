// Linked into every runtime test program: the layers are joined before any test runs, as they
// are when libktrpt32.so is loaded (a test program links the static library, whose linker may
// leave out the object that would join them).
#include "runtime/api/wiring.h"

namespace {
[[maybe_unused]] const bool g_wired = (ktw::rt::InstallRuntimeWiring(), true);
}  // namespace
