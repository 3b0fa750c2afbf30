// Self-registration helpers: the keys a class and a type library write into the registry
// file, and the keys CreateObject reads.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "automation/guid.h"
#include "platform/registry.h"

namespace ktw::automation {

inline constexpr std::string_view kClassesRoot = "HKEY_CLASSES_ROOT";

// "HKEY_CLASSES_ROOT\CLSID\{...}".
std::string ClassKey(const Guid& clsid);
// "HKEY_CLASSES_ROOT\TypeLib\{...}".
std::string TypeLibKey(const Guid& libid);

struct ControlClassInfo {
  Guid clsid;
  std::string_view prog_id;
  std::string_view type_name;
  std::string module_path;  // full path of the in-process server
  int toolbox_bitmap = 0;   // resource number
  bool insertable = false;
  uint32_t misc_status = 0;
  Guid libid;
  uint16_t lib_major = 1, lib_minor = 0;
};

// A control class: CLSID\{..} (type name) with InprocServer32, ProgID, Control, Insertable,
// MiscStatus and MiscStatus\1, ToolboxBitmap32, TypeLib, Version; and ProgID\CLSID.
// No threading-model value is written: every host calls on one thread.
[[nodiscard]] bool RegisterControlClass(platform::Registry& reg, const ControlClassInfo& info);
// A plain class (a property page): CLSID\{..} with its type name and InprocServer32.
[[nodiscard]] bool RegisterPlainClass(platform::Registry& reg, const Guid& clsid,
                                      std::string_view typeName, std::string_view modulePath);
// Removes CLSID\{..} and, when given, the ProgID key.
void UnregisterClass(platform::Registry& reg, const Guid& clsid, std::string_view progId = {});

struct TypeLibInfo {
  Guid libid;
  uint16_t major = 1, minor = 0;
  uint32_t lcid = 0;
  std::string_view help;
  std::string module_path;
};
// TypeLib\{..}\<major>.<minor> (help string), \<lcid>\linux (the module), FLAGS, HELPDIR.
[[nodiscard]] bool RegisterTypeLib(platform::Registry& reg, const TypeLibInfo& info);
// major and minor 0 and lcid 0 mean every version: the whole TypeLib\{..} key goes.
void UnregisterTypeLib(platform::Registry& reg, const Guid& libid, uint16_t major, uint16_t minor);

}  // namespace ktw::automation
