// CreateObject: a class named by ProgID ("VELUMINA.ReportControl.1") or class identifier
// text is looked up in the registry and its registered in-process server is loaded with
// Module::Load, from the product's directories only.
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "automation/dispatch.h"
#include "automation/host_site.h"
#include "automation/unknown.h"

namespace ktw::platform {
class Module;
}

namespace ktw::automation {

// A created object and the module that holds its code. The module stays loaded as long as
// the object does; the object is released before the module is unloaded.
class ObjectHandle {
 public:
  ObjectHandle();
  ObjectHandle(ObjectHandle&&) noexcept;
  ObjectHandle& operator=(ObjectHandle&&) noexcept;
  ~ObjectHandle();

  Dispatch* dispatch() const { return dispatch_.get(); }
  // Null when the object is no control.
  Control* control() const { return control_.get(); }
  const std::filesystem::path& module_path() const;
  // Asks the module whether it may be unloaded now (S_OK) or not (S_FALSE).
  HRESULT CanUnloadNow() const;

 private:
  friend struct ObjectLoader;
  std::shared_ptr<platform::Module> module_;
  Ref<Dispatch> dispatch_;
  Ref<Control> control_;
};

// The class identifier of a ProgID or identifier text; CO_E_CLASSSTRING when the text is
// neither, REGDB_E_CLASSNOTREG when no class of that ProgID is registered.
HRESULT ClassIdOf(std::string_view progIdOrClsid, Guid* clsid);

// S_OK and *object; REGDB_E_CLASSNOTREG (not registered), CO_E_DLLNOTFOUND (the registered
// module is not in one of dirs, or does not load), CO_E_ERRORINDLL (no entry point), or what
// the module's factory returned. *error says why in words.
HRESULT CreateObject(std::string_view progIdOrClsid, ObjectHandle* object,
                     std::string* error = nullptr);
HRESULT CreateObject(std::string_view progIdOrClsid, const std::vector<std::filesystem::path>& dirs,
                     ObjectHandle* object, std::string* error = nullptr);

// The in-process server entry points, as a module exports them (C linkage).
using DllGetClassObjectFn = HRESULT (*)(const Guid* clsid, const Guid* iid, void** out);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();

}  // namespace ktw::automation
