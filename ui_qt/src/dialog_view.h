// DialogView: the widgets of one top-level dialog of the model (a modal dialog, a main window,
// a modeless window) and everything drawn inside it, property-sheet pages included. Sync makes
// the widgets say what the model says; the widgets' signals become the model's input through
// the ViewOwner, which runs the input and settles the model afterwards.
#pragma once
#include <QWidget>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ui/window.h"

class QMenuBar;
class QMenu;

namespace ktw::ui::qt {

// What a view needs from the host that owns it.
class ViewOwner {
 public:
  virtual ~ViewOwner() = default;
  // Runs one piece of model input, then delivers posted messages and brings every view in line.
  virtual void Input(const std::function<void()>& action) = 0;
  // Whether a hidden window with a notification icon is to be minimized to the task bar
  // instead (no notification area on this desktop).
  virtual bool MinimizeInsteadOfHide(const Dialog& dlg) const = 0;
};

// Fills a Qt menu with the model's items; chosen gets the id of the item a person chose.
void FillMenu(QMenu* menu, const std::vector<MenuItem>& items,
              const std::function<void(int)>& chosen);

class DialogView;

// The top-level widget: its close box and the window-state changes a person makes are input.
class TopWindow : public QWidget {
 public:
  explicit TopWindow(DialogView* view) : view_(view) {}
  void Detach() { view_ = nullptr; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void moveEvent(QMoveEvent* e) override;

 private:
  DialogView* view_;
};

class DialogView {
 public:
  DialogView(Dialog& dlg, ViewOwner& owner, bool modal, QWidget* ownerWidget);
  ~DialogView();
  DialogView(const DialogView&) = delete;
  DialogView& operator=(const DialogView&) = delete;

  Dialog& dialog() const { return dlg_; }
  TopWindow* top() const { return top_; }
  bool modal() const { return modal_; }
  QWidget* WidgetOf(const Window* w) const;
  // The model window a widget (or a widget inside it) draws, or null.
  Window* WindowOf(const QWidget* widget) const;
  // Model to widgets. The first call shows the window.
  void Sync();
  bool syncing() const { return syncing_; }
  // A person moved the keyboard focus to the widget of w.
  void FocusMovedTo(Window* w);

  // From TopWindow.
  void OnCloseBox();
  void OnStateChanged();
  void OnMoved();

 private:
  QWidget* Create(Window& w, QWidget* parent);
  void SyncWindow(Window& w, QWidget* widget);
  void SyncChildren(Window& parent, QWidget* parentWidget, std::set<const Window*>& seen);
  void SyncToolbar(Window& w, QWidget* widget);
  void SyncTop();
  void SyncMenu();
  void SyncFocus(Dialog& d);
  void PlaceFirstTime();
  void Forget(const Window* w);

  Dialog& dlg_;
  ViewOwner& owner_;
  bool modal_;
  QWidget* ownerWidget_;
  TopWindow* top_;
  QWidget* client_;
  QMenuBar* menuBar_ = nullptr;
  std::string menuSignature_;
  std::map<const Window*, QWidget*> widgets_;
  std::map<const QWidget*, Window*> windows_;
  // The model focus of each dialog of the view as last put on screen: only a change in the
  // model moves the widgets' focus, so a person's own focus moves are not undone.
  std::map<const Dialog*, const Window*> shownFocus_;
  bool syncing_ = false;
  bool placed_ = false;
};

}  // namespace ktw::ui::qt
