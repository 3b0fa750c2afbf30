// The printer service: installed printers with device, driver and port, and the default one,
// kept in the registry file.
//   HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Print\Printers\<device>
//       "Printer Driver"="<driver>"  "Port"="<port>"
//   HKEY_CURRENT_USER\Software\Microsoft\Windows NT\CurrentVersion\Windows
//       "Device"="<device>,<driver>,<port>"
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace ktw::platform {

struct PrinterInfo {
  std::string device, driver, port;
};

std::vector<PrinterInfo> ListPrinters();
std::optional<PrinterInfo> DefaultPrinter();  // nullopt when none is set or it is not installed
bool AddPrinter(const PrinterInfo& printer);  // adds or replaces; for setup and tests
bool SetDefaultPrinter(const std::string& device);

}  // namespace ktw::platform
