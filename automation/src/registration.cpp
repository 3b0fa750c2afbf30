/*
 * Builds and removes the registry entries by which clients find a class or a type library. Key
 * paths are put together under kClassesRoot by Join, and values are written through the Registry
 * passed in, which is the only state touched. Each registration is a chain of writes that ends at
 * the first failure, so a false result can leave earlier keys in place. The unregister functions
 * derive their paths from the same helpers, which keeps both directions on the same keys.
 */
#include "automation/registration.h"

#include <cstdio>

namespace ktw::automation {
namespace {

// Puts exactly one backslash between the parts, so neither part should bring its own at the seam.
std::string Join(std::string_view a, std::string_view b) {
  std::string k(a);
  k += '\\';
  k += b;
  return k;
}

// No padding is added: 1 and 0 give "1.0", 4 and 10 give "4.10".
std::string VersionText(uint16_t major, uint16_t minor) {
  return std::to_string(major) + "." + std::to_string(minor);
}

// Lower-case hex without prefix or leading zeros: 0x409 becomes "409". Eight digits and the
// terminator are the most a 32-bit value needs.
std::string HexText(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", v);
  return buf;
}

}  // namespace

std::string ClassKey(const Guid& clsid) {
  return Join(Join(kClassesRoot, "CLSID"), clsid.ToString());
}

std::string TypeLibKey(const Guid& libid) {
  return Join(Join(kClassesRoot, "TypeLib"), libid.ToString());
}

bool RegisterPlainClass(platform::Registry& reg, const Guid& clsid, std::string_view typeName,
                        std::string_view modulePath) {
  const std::string key = ClassKey(clsid);
  return reg.SetValue(key, "", std::string(typeName)) &&
         reg.SetValue(Join(key, "InprocServer32"), "", std::string(modulePath));
}

bool RegisterControlClass(platform::Registry& reg, const ControlClassInfo& info) {
  const std::string key = ClassKey(info.clsid);
  const std::string clsid = info.clsid.ToString();
  // From here on ok short-circuits: after one failed write no later one is tried.
  bool ok = RegisterPlainClass(reg, info.clsid, info.type_name, info.module_path);
  ok = ok && reg.SetValue(Join(key, "ProgID"), "", std::string(info.prog_id));
  ok = ok && reg.CreateKey(Join(key, "Control"));
  if (info.insertable) ok = ok && reg.CreateKey(Join(key, "Insertable"));
  // The status for every aspect under "1" (DVASPECT_CONTENT), as containers look it up.
  ok = ok && reg.SetValue(Join(key, "MiscStatus"), "", std::string("0"));
  // The status is written in decimal, so 0x20591 is stored as "132497".
  ok = ok && reg.SetValue(Join(key, "MiscStatus\\1"), "", std::to_string(info.misc_status));
  ok = ok && reg.SetValue(Join(key, "ToolboxBitmap32"), "",
                          info.module_path + ", " + std::to_string(info.toolbox_bitmap));
  ok = ok && reg.SetValue(Join(key, "TypeLib"), "", info.libid.ToString());
  ok = ok && reg.SetValue(Join(key, "Version"), "", VersionText(info.lib_major, info.lib_minor));
  // The way back from name to class: the key named by the ProgID holds the CLSID, as the class key
  // holds the ProgID.
  const std::string progKey = Join(kClassesRoot, info.prog_id);
  ok = ok && reg.SetValue(progKey, "", std::string(info.type_name));
  ok = ok && reg.SetValue(Join(progKey, "CLSID"), "", clsid);
  if (info.insertable) ok = ok && reg.CreateKey(Join(progKey, "Insertable"));
  return ok;
}

void UnregisterClass(platform::Registry& reg, const Guid& clsid, std::string_view progId) {
  reg.DeleteKey(ClassKey(clsid));
  // Without this test an empty progId would make the path kClassesRoot plus a backslash, aiming
  // the delete at the root itself.
  if (!progId.empty()) reg.DeleteKey(Join(kClassesRoot, progId));
}

bool RegisterTypeLib(platform::Registry& reg, const TypeLibInfo& info) {
  const std::string ver = Join(TypeLibKey(info.libid), VersionText(info.major, info.minor));
  return reg.SetValue(ver, "", std::string(info.help)) &&
         reg.SetValue(Join(Join(ver, HexText(info.lcid)), "linux"), "", info.module_path) &&
         reg.SetValue(Join(ver, "FLAGS"), "", std::string("0")) &&
         reg.SetValue(Join(ver, "HELPDIR"), "", std::string());
}

void UnregisterTypeLib(platform::Registry& reg, const Guid& libid, uint16_t major, uint16_t minor) {
  // Version 0.0 stands for the whole library, whatever versions are registered.
  if (major == 0 && minor == 0) {
    reg.DeleteKey(TypeLibKey(libid));
    return;
  }
  reg.DeleteKey(Join(TypeLibKey(libid), VersionText(major, minor)));
  // The library key is shared by its versions: with 1.0 and 2.0 registered, removing 1.0 leaves
  // it, and removing 2.0 then takes it away.
  if (reg.SubKeyNames(TypeLibKey(libid)).empty()) reg.DeleteKey(TypeLibKey(libid));
}

}  // namespace ktw::automation
