// The runtime message dialog (nine types), the stop-message shortcuts built on it, the plain
// message box, and the small window helpers the runtime's dialogs share.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "ui/window.h"

class CKvDoc;

namespace ktw::dialogs {

// System icon identifiers.
inline constexpr int IDI_HAND = 32513;
inline constexpr int IDI_QUESTION = 32514;
inline constexpr int IDI_EXCLAMATION = 32515;
inline constexpr int IDI_ASTERISK = 32516;

// Control numbers of the message templates.
inline constexpr int kMessageText = 200;
inline constexpr int kMessageIcon = 201;
inline constexpr int kMessageFrame = 202;

inline constexpr int kStopMessageType = 5;
inline constexpr size_t kStopMessageMax = 523;  // longer stop texts are cut

struct MessageType {
  const char* templateName;
  int icon;
  int defaultButton;
};
// The row of the type table; an unknown type is shown as type 0.
const MessageType& MessageTypeInfo(int type);

// The application-wide caption of the library's messages; nothing fills it, so it is empty.
const std::string& LibraryMessageCaption();

// Shows text in the dialog of type; returns the command that closed it, 2 when it could not be
// shown.
int ShowMessageDialog(CKvDoc* doc, ui::Window* parent, std::string_view text,
                      std::string_view caption, int type);
// Sizes and places the message dialog's controls around text (nothing without a text).
void LayoutMessageDialog(ui::Dialog& dlg, std::string_view text);

// A stop message (type 5, the library's caption): wait cursor off, a beep, the text cut to 523.
int ShowStopMessage(CKvDoc* doc, ui::Window* owner, std::string_view text);
// The same, with the text formatted from format and one value by the wsprintf rules.
int ShowStopMessageArg(CKvDoc* doc, ui::Window* owner, std::string_view format,
                       std::variant<int32_t, std::string_view> value);
// A stop message owned by the active window; nothing when there is none. Always 0.
int ShowStopMessageActive(CKvDoc* doc, std::string_view text);
// A plain message box: caption "VELUMINA", task-modal, OK, no icon.
void ShowPlainMessage(CKvDoc* doc, std::string_view text);

// wsprintf-style formatting of one value: %s %c %d %i %u %x %X (with "-", "0", "#", width,
// precision and an "l" or "h" size); a conversion with no value left gives nothing. Never
// reads past what it was given.
std::string FormatOneValue(std::string_view format, std::variant<int32_t, std::string_view> value);

// Centres a top-level window on the screen (x on a multiple of 8).
void CentreWindow(ui::Window& w);
// Shows the system icon in the control.
void DrawSystemIcon(ui::Dialog& dlg, int controlNumber, int iconIdentifier);
// The stock variable-pitch font (ANSI_VAR_FONT).
inline constexpr int ANSI_VAR_FONT = 12;
int GetDialogFont();
// The wait cursor (on) or the arrow; the last call wins. Returns 1.
int WaitCursor(bool on);
// The wait cursor for a scope: the arrow comes back when it ends, however it ends.
class ScopedWaitCursor {
 public:
  ScopedWaitCursor() { WaitCursor(true); }
  ~ScopedWaitCursor() { WaitCursor(false); }
  ScopedWaitCursor(const ScopedWaitCursor&) = delete;
  ScopedWaitCursor& operator=(const ScopedWaitCursor&) = delete;
};

}  // namespace ktw::dialogs
