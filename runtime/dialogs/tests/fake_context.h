// A report handle as the dialogs see it: printer names and the chosen directory, and an error
// record that File() fills from a dialog's result, as the export does.
#pragma once
#include <string>
#include <vector>

#include "runtime/dialogs/context.h"
#include "runtime/dialogs/printer.h"

class CKvDoc {};

namespace ktw::dialogs::testing {

struct FakeContext : DialogContext {
  CKvDoc doc;
  ktw::rt::ErrorLetter letter = ktw::rt::ErrorLetter::kNone;
  std::string message;
  PrinterNames names;
  std::optional<PrinterNames> systemDefault;
  std::string chosenDirectory = "(unset)";

  CKvDoc* document() override { return &doc; }
  // 1, or 0 with the failure kept in letter and message.
  int File(const ktw::rt::Result<void>& result) {
    if (result) return 1;
    letter = result.failure().letter;
    message = result.failure().text;
    return 0;
  }
  void LoadDefaultPrinter() override {
    if (systemDefault) names = *systemDefault;
  }
  PrinterNames printer() const override { return names; }
  void set_printer(const PrinterNames& n) override {
    names = {n.device.substr(0, 80), n.driver.substr(0, 80), n.port.substr(0, 80)};
  }
  void set_chosen_directory(std::string_view p) override { chosenDirectory = p; }
};

struct FakePrinters : PrinterService {
  std::vector<platform::PrinterInfo> printers;
  std::vector<platform::PrinterInfo> List() const override { return printers; }
};

}  // namespace ktw::dialogs::testing
