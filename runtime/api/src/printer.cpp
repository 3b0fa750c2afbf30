// choosePrinter: the print dialog for a report handle, over the platform's printers.
#include <algorithm>
#include <optional>
#include <string>

#include "doclib/KvDoc.h"
#include "platform/printers.h"
#include "runtime/api/c_convention.h"
#include "runtime/api/exports.h"
#include "runtime/core/handle_tables.h"
#include "runtime/dialogs/printer.h"

namespace ktw::rt {

namespace {

void CopyName(char (&field)[81], const std::string& text) {
  size_t n = std::min(text.size(), sizeof field - 1);
  text.copy(field, n);
  field[n] = '\0';
}

// The handle as the printer chooser sees it: the printer names are the document's. A handle
// without a document keeps them for the call, which comes to the same, since every choice
// starts from the system's default printer.
class HandlePrinterContext : public dialogs::DialogContext {
 public:
  explicit HandlePrinterContext(CReportHandle& h) : h_(h) {}
  CKvDoc* document() override { return h_.document(); }
  void LoadDefaultPrinter() override {
    if (CKvDoc* doc = h_.document()) {
      doc->LoadDefaultPrinter(0);
    } else if (std::optional<platform::PrinterInfo> p = platform::DefaultPrinter()) {
      set_printer({p->device, p->driver, p->port});
    }
  }
  dialogs::PrinterNames printer() const override {
    if (CKvDoc* doc = h_.document())
      return {doc->m_printerDevice, doc->m_printerDriver, doc->m_printerPort};
    return names_;
  }
  void set_printer(const dialogs::PrinterNames& n) override {
    if (CKvDoc* doc = h_.document()) {
      CopyName(doc->m_printerDevice, n.device);
      CopyName(doc->m_printerDriver, n.driver);
      CopyName(doc->m_printerPort, n.port);
      return;
    }
    names_ = {n.device.substr(0, 80), n.driver.substr(0, 80), n.port.substr(0, 80)};
  }
  void set_chosen_directory(std::string_view) override {}

 private:
  CReportHandle& h_;
  dialogs::PrinterNames names_;
};

}  // namespace

int32_t Export_choosePrinter(int32_t handle, char* printerBuf, int32_t printerSize, char* portBuf,
                             int32_t portSize) {
  CReportHandle* h = LookupReportHandle(handle);
  if (h == nullptr) return 0;
  ClearBlankBuffer(printerBuf, printerSize);
  ClearBlankBuffer(portBuf, portSize);
  HandlePrinterContext ctx(*h);
  return Answer(h->errorInfo,
                dialogs::ChoosePrinterWork(ctx, dialogs::PlatformPrinters(), printerBuf,
                                           printerSize, portBuf, portSize));
}

}  // namespace ktw::rt
