// The four entry points of libktw32.so, with C linkage. No exception leaves them.
#include <string>

#include "automation/guid.h"
#include "automation/result.h"
#include "control/bridge/runtime_bridge.h"
#include "control/pages/pages.h"
#include "control/object/server.h"
#include "platform/module.h"
#include "platform/roots.h"

namespace {

namespace ac = ktw::automation;

// The full path this module is loaded from: what registration records.
std::string ThisModulePath() {
  static const char kAnchor = 0;
  return (ktw::platform::ModuleDirOf(&kAnchor) / ktw::platform::ArtifactName("KTW32.DLL")).string();
}

}  // namespace

#define KTW32_API extern "C" __attribute__((visibility("default")))

KTW32_API ac::HRESULT DllGetClassObject(const ac::Guid* clsid, const ac::Guid* iid, void** out) {
  if (!clsid || !iid || !out) return ac::E_POINTER;
  try {
    // The first request binds the runtime library; without it every factory refuses.
    if (ktw::control::bridge::StartRuntimeBridge())
      ktw::control::pages::InstallControlPropertySheet(ktw::control::bridge::BindRuntimeLibrary().api);
    return ktw::control::GetClassObject(*clsid, *iid, out);
  } catch (...) {
    return ac::E_OUTOFMEMORY;
  }
}

KTW32_API ac::HRESULT DllCanUnloadNow() { return ktw::control::CanUnloadNow(); }

KTW32_API ac::HRESULT DllRegisterServer() {
  try {
    return ktw::control::RegisterServer(ThisModulePath());
  } catch (...) {
    return ac::SELFREG_E_TYPELIB;
  }
}

KTW32_API ac::HRESULT DllUnregisterServer() {
  try {
    return ktw::control::UnregisterServer();
  } catch (...) {
    return ac::SELFREG_E_TYPELIB;
  }
}
