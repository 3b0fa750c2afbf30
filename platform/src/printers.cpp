/*
 * Keeps the printer list in the registry: a subkey per printer with its driver and port, and the
 * default printer as one comma-separated text under another key. Reads end in Lookup, which
 * matches names without regard to ASCII case. Writes run inside Registry::Update and succeed only
 * if both the update and its SetValue calls do. A printer has to be added before it can become the
 * default.
 */
#include "platform/printers.h"

#include "platform/registry.h"
#include "platform/text.h"

namespace ktw::platform {

namespace {

constexpr const char* kPrinters =
    "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Print\\Printers";
constexpr const char* kWindows =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";

std::string PrinterKey(const std::string& device) { return std::string(kPrinters) + "\\" + device; }

// A device name is one key name, and the "Device" value separates its parts with commas.
bool ValidDevice(const std::string& device) {
  // The explicit length 5 keeps the NUL in the set; a view made from the bare literal would stop
  // before it.
  return !device.empty() && device.size() <= 255 &&
         device.find_first_of(std::string_view(",\\\r\n\0", 5)) == std::string::npos;
}

// Unlike a device name, a driver or port may be empty or hold a backslash, as neither becomes part
// of a key path.
bool ValidPart(const std::string& s) {
  return s.find_first_of(std::string_view(",\r\n\0", 4)) == std::string::npos;
}

std::optional<PrinterInfo> Lookup(const Registry& reg, const std::string& device) {
  if (!ValidDevice(device)) return std::nullopt;
  for (const std::string& name : reg.SubKeyNames(kPrinters)) {
    if (!EqualsNoCaseAscii(name, device)) continue;
    // The installed printer's own spelling of its name.
    std::string key = PrinterKey(name);
    return PrinterInfo{name, reg.GetString(key, "Printer Driver").value_or(""),
                       reg.GetString(key, "Port").value_or("")};
  }
  return std::nullopt;
}

}  // namespace

std::vector<PrinterInfo> ListPrinters() {
  Registry reg = Registry::Open();
  std::vector<PrinterInfo> out;
  // A subkey whose name ValidDevice refuses, such as one with a comma, is left out.
  for (const std::string& name : reg.SubKeyNames(kPrinters))
    if (auto p = Lookup(reg, name)) out.push_back(std::move(*p));
  return out;
}

// With "Foo,drv,LPT1:" only "Foo" is used; driver and port come from the printer's own key, and a
// default that is no longer installed gives nullopt.
std::optional<PrinterInfo> DefaultPrinter() {
  Registry reg = Registry::Open();
  auto device = reg.GetString(kWindows, "Device");
  if (!device) return std::nullopt;
  // "device,driver,port": the name is what comes before the first comma.
  return Lookup(reg, device->substr(0, device->find(',')));
}

bool AddPrinter(const PrinterInfo& printer) {
  if (!ValidDevice(printer.device) || !ValidPart(printer.driver) || !ValidPart(printer.port))
    return false;
  bool ok = true;
  return Registry::Update([&](Registry& r) {
           std::string key = PrinterKey(printer.device);
           ok = r.SetValue(key, "Printer Driver", printer.driver) &&
                r.SetValue(key, "Port", printer.port);
         }) &&
         ok;
}

bool SetDefaultPrinter(const std::string& device) {
  if (!Lookup(Registry::Open(), device)) return false;
  bool ok = false;
  return Registry::Update([&](Registry& r) {
           // Looked up again inside the update, since the printer may have gone after the first
           // check; ok then stays false and the call fails.
           auto p = Lookup(r, device);
           if (!p) return;
           ok = r.SetValue(kWindows, "Device", p->device + "," + p->driver + "," + p->port);
         }) &&
         ok;
}

}  // namespace ktw::platform
