// The control's in-process server: the module's string table, its thirteen class factories
// (the control and its twelve property pages), self-registration and the unload count.
// export/ turns these into the four C entry points of libktw32.so.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "automation/guid.h"
#include "automation/result.h"
#include "platform/registry.h"
#include "platform/strtable.h"

namespace ktw::control {

struct FactoryInfo {
  std::string_view class_name;
  automation::Guid clsid;
  std::string_view prog_id;
  uint32_t type_name_id;  // in ControlStrings()
  bool control;           // the control; the others are property pages
};

// In registration order: the control first, then the pages.
std::span<const FactoryInfo> Factories();
const platform::StringTable& ControlStrings();

// The factory of clsid, queried for iid; CLASS_E_CLASSNOTAVAILABLE for an unknown class.
automation::HRESULT GetClassObject(const automation::Guid& clsid, const automation::Guid& iid,
                                   void** out);
// From now on every factory refuses to create objects (E_FAIL) for this reason, or, with an
// empty reason, creates them again. The bridge refuses when the runtime library cannot be
// bound: a control without it would accept every property and then fail every run.
void RefuseObjects(std::string reason);
const std::string& ObjectRefusal();

// S_OK when no object of the module lives and no host holds a lock, else S_FALSE.
automation::HRESULT CanUnloadNow();

// Applies an edit to the registry and saves it; false when it could not be saved. The
// default is platform::Registry::Update on the registry file.
using RegistryWriter = std::function<bool(const std::function<void(platform::Registry&)>& edit)>;

// Registers the type library (SELFREG_E_TYPELIB on failure, and nothing else is tried), then
// every class (SELFREG_E_CLASS on failure); S_OK. modulePath: the full path of the module.
automation::HRESULT RegisterServer(const std::string& modulePath,
                                   const RegistryWriter& writer = {});
// Removes the type library (every version) and every class; results as for RegisterServer.
automation::HRESULT UnregisterServer(const RegistryWriter& writer = {});

}  // namespace ktw::control
