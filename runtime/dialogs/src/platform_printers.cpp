// The chooser's view of the platform printer service.
#include "runtime/dialogs/printer.h"

namespace ktw::dialogs {

namespace {
class Platform : public PrinterService {
 public:
  std::vector<platform::PrinterInfo> List() const override { return platform::ListPrinters(); }
};
}  // namespace

const PrinterService& PlatformPrinters() {
  static const Platform service;
  return service;
}

}  // namespace ktw::dialogs
