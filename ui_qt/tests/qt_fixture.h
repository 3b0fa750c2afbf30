// The offscreen desktop every test of the renderer runs on: one QApplication per process
// (Qt allows no second), a QtHost installed as the current host, and helpers that wait for the
// windows a dialog shows.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <memory>

#include "ui/modal.h"
#include "ui_qt/qt_host.h"

namespace ktw::ui::testing {

// The application lives from the first test that needs it to the end of the run, and goes
// before the process's exit handlers run: Qt's own globals are gone by then.
class QtEnvironment : public ::testing::Environment {
 public:
  static QApplication& App() {
    if (!app_) {
      // Whatever desktop the run is started from, the tests draw offscreen.
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      app_ = new QApplication(argc_, argv_);
    }
    return *app_;
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  static inline int argc_ = 1;
  static inline char name_[] = "ui_qt_tests";
  static inline char* argv_[] = {name_, nullptr};
  static inline QApplication* app_ = nullptr;
};
inline ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

inline QApplication& TestApplication() { return QtEnvironment::App(); }

class QtHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    host_ = std::make_unique<QtHost>();
    scope_ = std::make_unique<ScopedHost>(*host_);
  }
  void TearDown() override {
    scope_.reset();
    host_.reset();
  }
  // The widget of control id of d, as the given widget type (fails the test when missing).
  template <class W>
  W* Widget(Dialog& d, int id) {
    Window* w = d.Child(id);
    EXPECT_NE(w, nullptr) << "no control " << id;
    if (!w) return nullptr;
    auto* widget = qobject_cast<W*>(host_->WidgetOf(*w));
    EXPECT_NE(widget, nullptr) << "control " << id << " is drawn by no such widget";
    return widget;
  }
  std::unique_ptr<QtHost> host_;
  std::unique_ptr<ScopedHost> scope_;
};

// Typing as a keyboard does it, one key event per character; unlike QTest::keyClicks, for
// letters outside ASCII too.
inline void TypeText(QWidget* w, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &release);
  }
}

// A handler made of lambdas, for dialogs the tests make up.
struct LambdaHandler : DialogHandler {
  std::function<bool(Dialog&)> init;
  std::function<bool(Dialog&, int, int)> command;
  std::function<void(Dialog&, const Notification&)> notify;
  std::function<void(Dialog&, int)> timer;
  bool OnInit(Dialog& d) override { return init ? init(d) : false; }
  // Without a command of its own, OK and Cancel end the dialog, as most dialogs do.
  bool OnCommand(Dialog& d, int id, int code) override {
    if (command) return command(d, id, code);
    if (id != IDOK && id != IDCANCEL) return false;
    d.EndDialog(id);
    return true;
  }
  void OnNotify(Dialog& d, const Notification& n) override {
    if (notify) notify(d, n);
  }
  void OnTimer(Dialog& d, int id) override {
    if (timer) timer(d, id);
  }
};

}  // namespace ktw::ui::testing
