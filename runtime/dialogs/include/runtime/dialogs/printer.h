// The printer chooser behind choosePrinter: the print dialog over the installed printers, which
// sets the document's printer device, driver and port.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/printers.h"
#include "runtime/dialogs/context.h"

namespace ktw::dialogs {

// The installed printers as the chooser sees them.
class PrinterService {
 public:
  virtual ~PrinterService() = default;
  virtual std::vector<platform::PrinterInfo> List() const = 0;
};
// The platform's printer service.
const PrinterService& PlatformPrinters();

// Control numbers of "RuntimePrintDlg" (those of the system's print dialog).
inline constexpr int kPrinterGroup = 1075;
inline constexpr int kPrinterNameLabel = 1093;
inline constexpr int kPrinterCombo = 1139;
inline constexpr int kPrinterProperties = 1025;
inline constexpr int kPrinterStatus = 1099;
inline constexpr int kPrinterType = 1098;
inline constexpr int kPrinterWhere = 1101;
inline constexpr int kPrinterComment = 1100;
inline constexpr int kPrinterCopies = 1154;
inline constexpr int kPrinterTypeLabel = 1094;
inline constexpr int kPrinterStatusLabel = 1095;
inline constexpr int kPrinterCommentLabel = 1096;
inline constexpr int kPrinterWhereLabel = 1097;

// One run of the print dialog for a document: result -1 until OK (1) or Cancel (0).
class CRuntimePrintDlg {
 public:
  CRuntimePrintDlg(DialogContext& ctx, const PrinterService& printers)
      : m_doc(ctx), printers_(printers) {}
  virtual ~CRuntimePrintDlg() = default;
  // 1 when the user confirmed a printer (now the document's), 0 otherwise; on a failure (as
  // opposed to a cancel) failure() says why.
  int ShowPrintDialog();
  const std::string& failure() const { return failure_; }

  int32_t m_result = -1;
  DialogContext& m_doc;

 private:
  const PrinterService& printers_;
  std::string failure_;
};

// True when confirmed; failure (when given) receives the reason of a failure, "" for a cancel.
[[nodiscard]] bool ChoosePrinterDialog(DialogContext& ctx, const PrinterService& printers,
                                       std::string* failure);

// The work of choosePrinter: the chosen device and port in the buffers (strncpy over the size,
// last byte NUL); on failure the buffers stay untouched: "S" for missing buffers or sizes,
// "C" "User canceled" for a cancel, "D" with the reason for a failure.
rt::Result<void> ChoosePrinterWork(DialogContext& ctx, const PrinterService& printers,
                                   char* printerBuf, int32_t printerSize, char* portBuf,
                                   int32_t portSize);

}  // namespace ktw::dialogs
