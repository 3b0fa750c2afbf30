// What the runtime's shared dialogs need from the report handle that runs them: its document
// (for the modal runner), the document's printer names and its chosen-directory text. The runtime's
// handle implements it; tests give a small fake.
#pragma once
#include <string>
#include <string_view>
#include "runtime/core/failure.h"

class CKvDoc;

namespace ktw::dialogs {

using ktw::rt::ErrorLetter;
using ktw::rt::ErrorRecorder;

struct PrinterNames {
  std::string device, driver, port;
};

class DialogContext {
 public:
  virtual ~DialogContext() = default;
  virtual CKvDoc* document() = 0;
  // The document's printer becomes the system's default printer when there is one.
  virtual void LoadDefaultPrinter() = 0;
  virtual PrinterNames printer() const = 0;
  // Stores the names (each cut to 80 characters by the document).
  virtual void set_printer(const PrinterNames& names) = 0;
  // The chosen-directory text (at most 259 characters).
  virtual void set_chosen_directory(std::string_view path) = 0;
};

}  // namespace ktw::dialogs
