// QtHost: the desktop host. It draws the window model with Qt Widgets and turns what a person
// does into the model's input; the model stays the truth and the widgets follow it after every
// event. Timers and the main loop run on Qt's event loop, dialog units are converted with the
// dialog font's base units, and text is measured with that font. Needs a QApplication.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/host.h"

class QWidget;
class QFont;

namespace ktw::ui {

// The dialog base units of a font as the original platform derives them: the average width
// of the 52 Latin letters, rounded, and the font's height.
struct DialogBaseUnits {
  int x = 0, y = 0;
};
DialogBaseUnits BaseUnitsOf(const QFont& font);
// The font dialogs are drawn with: the desktop's sans-serif face at 8 points.
QFont DialogFont();

class QtHost : public Host {
 public:
  QtHost();
  ~QtHost() override;
  QtHost(const QtHost&) = delete;
  QtHost& operator=(const QtHost&) = delete;

  void RunModal(Dialog& dlg) override;
  void RunMainLoop(Dialog& main) override;
  int MessageBox(Window* owner, std::string_view text, std::string_view caption,
                 uint32_t type) override;
  void Beep(uint32_t type) override;
  Rect MeasureText(std::string_view text, const Rect& bounds, uint32_t flags) const override;
  void SetCursor(Cursor c) override;
  bool HasInteractiveUser() const override { return true; }
  void PumpPaint() override;
  void OnModelessShown(Dialog& dlg, bool shown) override;
  void PumpModeless(const std::vector<Dialog*>& open) override;
  int TrackPopupMenu(Window& owner, const Menu& popup, Point at) override;
  std::optional<Point> CursorPosition() override;
  void OnNotifyIconsChanged() override;

  // Whether the desktop has a notification area; without one a window that hides itself in
  // it is minimized to the task bar instead.
  bool HasNotificationArea() const;

  // ---- what tests and the screenshot option look at ----
  // The widget that draws w (a dialog's top-level widget for a dialog), or null when w is not
  // on screen.
  QWidget* WidgetOf(const Window& w) const;
  // Called once for every dialog, message box and popup after it is first shown, from inside
  // its loop: tests drive the windows from here. The dialog is null for a message box or a
  // popup menu; the widget is its top-level widget.
  using ShownHook = std::function<void(Dialog* dlg, QWidget& widget)>;
  void set_shown_hook(ShownHook hook);
  // The hook set, so that a program can run its own step before it (null when none is set).
  const ShownHook& shown_hook() const;
  // Brings the widgets in line with the model (every input does this by itself).
  void Refresh();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ktw::ui
