// A host shows the window model: it runs a modal dialog's input loop, answers message boxes,
// measures text and owns the screen metrics and the cursor. Logic reaches it only through here.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/window.h"

namespace ktw::ui {

// Message-box type bits and the stated default of a type.
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_OKCANCEL = 0x1;
inline constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
inline constexpr uint32_t MB_YESNOCANCEL = 0x3;
inline constexpr uint32_t MB_YESNO = 0x4;
inline constexpr uint32_t MB_RETRYCANCEL = 0x5;
inline constexpr uint32_t MB_ICONHAND = 0x10;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
inline constexpr uint32_t MB_ICONASTERISK = 0x40;
inline constexpr uint32_t MB_DEFBUTTON2 = 0x100;
inline constexpr uint32_t MB_DEFBUTTON3 = 0x200;
inline constexpr uint32_t MB_TASKMODAL = 0x2000;
inline constexpr uint32_t MB_SYSTEMMODAL = 0x1000;

// The command numbers of a message box's buttons, left to right.
std::vector<int> MessageBoxButtons(uint32_t type);
// The button a message box of this type answers with when Enter is pressed.
int MessageBoxDefault(uint32_t type);

// System metrics in pixels, and the dialog base units that turn dialog units into pixels.
struct SystemMetrics {
  int cxScreen = 1024, cyScreen = 768;
  int cxDlgFrame = 3, cyDlgFrame = 3;
  int cxBorder = 1, cyBorder = 1;
  int baseUnitX = 6, baseUnitY = 13;   // pixels per 4 horizontal, 8 vertical dialog units
  int charWidth = 6, lineHeight = 13;  // of the dialog font, for the default text measure
};

enum class Cursor { Arrow, Wait };

// The mouse messages a notification icon hands its owner (in the lparam of its callback).
inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr uint32_t WM_RBUTTONUP = 0x0205;
// An icon's tooltip field holds 64 characters with its terminating NUL.
inline constexpr size_t kNotifyTipLength = 63;

struct Point {
  int x = 0, y = 0;
};

// An icon in the notification area, owned by a window.
struct NotifyIcon {
  Window* owner = nullptr;
  int id = 0;
  uint32_t callbackMessage = 0;  // posted to the owner's dialog for each icon event
  std::string tip;               // cut to kNotifyTipLength
};

// DrawText flags the measure understands.
inline constexpr uint32_t DT_WORDBREAK = 0x10;
inline constexpr uint32_t DT_EXPANDTABS = 0x40;
inline constexpr uint32_t DT_CALCRECT = 0x400;
inline constexpr uint32_t DT_EXTERNALLEADING = 0x200;

class Host {
 public:
  virtual ~Host() = default;
  // Shows dlg and feeds it input until it has ended. The dialog is already initialised.
  virtual void RunModal(Dialog& dlg) = 0;
  // Whether a dialog of this template can be created now (a host may refuse: no display,
  // out of resources). The runner then reports -1.
  virtual bool CanCreate(const DialogTemplate&) { return true; }
  // A message box; returns the command number of the button that closed it.
  virtual int MessageBox(Window* owner, std::string_view text, std::string_view caption,
                         uint32_t type) = 0;
  virtual void Beep(uint32_t /*type*/) {}
  // The rectangle text needs inside bounds (DrawText with DT_CALCRECT): the width and height
  // grow from bounds' top left. The default measures with the fixed character metrics.
  virtual Rect MeasureText(std::string_view text, const Rect& bounds, uint32_t flags) const;
  virtual const SystemMetrics& metrics() const { return metrics_; }
  void set_metrics(const SystemMetrics& m) { metrics_ = m; }
  virtual void SetCursor(Cursor c) { cursor_ = c; }
  Cursor cursor() const { return cursor_; }
  // Runs a program's main window (modeless, with timers) until it ends. Hosts with a real
  // event loop override this; the default runs it like a modal dialog.
  virtual void RunMainLoop(Dialog& main) { RunModal(main); }

  // ---- what the host can do: code asks these instead of testing the host's type ----
  // Whether a person is there to answer windows the model does not draw (another program's
  // own dialogs, for one). Headless and scripted hosts have nobody.
  virtual bool HasInteractiveUser() const { return false; }
  // Paint-only work, done while a caller waits on something else (another program, say) so
  // that its windows stay drawn; no input is delivered. Hosts without a screen do nothing.
  virtual void PumpPaint() {}
  // A modeless window (ui/modeless.h) was shown or hidden; nothing waits for it.
  virtual void OnModelessShown(Dialog& /*dlg*/, bool /*shown*/) {}
  // Delivers the input that waits for the open modeless windows, without waiting for any;
  // PumpMessages calls it. Hosts without a user have none.
  virtual void PumpModeless(const std::vector<Dialog*>& /*open*/) {}

  // ---- popup menus ----
  // Shows the popup at a screen point and gives the id of the item chosen (its command is
  // not sent; the caller does that), or 0 when none was. Without a user none is.
  virtual int TrackPopupMenu(Window& /*owner*/, const Menu& /*popup*/, Point /*at*/) { return 0; }
  // Where the mouse is on the screen (GetCursorPos), for a popup opened by an event that
  // carries no point of its own, such as a notification icon's click; none without a mouse.
  virtual std::optional<Point> CursorPosition() { return std::nullopt; }

  // ---- the notification-area icons (Shell_NotifyIcon: add, modify, delete) ----
  // Every host keeps the icons, so that what a program added can be asked for whether or not a
  // desktop shows them; a host with a notification area shows them too (OnNotifyIconsChanged).
  // False when the owner already has an icon of that id (add) or has none (modify, delete).
  bool AddNotifyIcon(Window& owner, int id, uint32_t callbackMessage, std::string_view tip);
  bool ModifyNotifyTip(Window& owner, int id, std::string_view tip);
  bool DeleteNotifyIcon(Window& owner, int id);
  const NotifyIcon* FindNotifyIcon(const Window& owner, int id) const;
  const std::vector<NotifyIcon>& notify_icons() const { return icons_; }
  // A person did something to the icon: its owner's dialog gets the callback message posted,
  // with the icon id as wparam and the mouse message as lparam. False without such an icon.
  bool NotifyIconEvent(Window& owner, int id, uint32_t mouseMessage);
  virtual void OnNotifyIconsChanged() {}

 private:
  SystemMetrics metrics_;
  Cursor cursor_ = Cursor::Arrow;
  std::vector<NotifyIcon> icons_;
};

// The host of this process: the installed one, else the default host chosen once for the
// process (ui/default_host.h: KTW_HOST, else the desktop when a display can be opened, else a
// HeadlessHost).
Host& CurrentHost();
// Installs a host for the scope (tests, programs); the previous one comes back at the end.
class ScopedHost {
 public:
  explicit ScopedHost(Host& host);
  ~ScopedHost();
  ScopedHost(const ScopedHost&) = delete;
  ScopedHost& operator=(const ScopedHost&) = delete;

 private:
  Host* previous_;
};

// Text of the fixed measure, exposed for hosts that wrap it.
Rect MeasureFixedText(const SystemMetrics& m, std::string_view text, const Rect& bounds,
                      uint32_t flags);

}  // namespace ktw::ui
