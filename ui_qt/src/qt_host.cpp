// QtHost: the model's loops on Qt's event loop.
//
// Map: the dialog font and its base units · Impl (the views, the loops, settling after input,
// the timer on the platform clock, the stop-signal poll, the keyboard filter, the tray icons)
// · the Host overrides: modal and main loops, message boxes, popups, text measure, pumps.
#include "ui_qt/qt_host.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <map>

#include "dialog_view.h"
#include "platform/clock.h"
#include "text_convert.h"
#include "ui/modal.h"
#include "ui/modeless.h"
#include "ui/stop_signals.h"

namespace ktw::ui {

using qt::DialogView;
using qt::FillMenu;
using qt::FromQt;
using qt::ToQt;

namespace {

// The point size of the dialog font, as the original dialogs are laid out for.
constexpr int kDialogFontPoints = 8;
// How often the main loop looks for a stop signal.
constexpr int kStopPollMs = 200;
// The letters whose average width is the horizontal base unit.
constexpr char kBaseUnitLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kBaseUnitLetterPairs = 26;
// A tab stop every eight average characters, as DrawText expands tabs.
constexpr int kTabCharacters = 8;

}  // namespace

DialogBaseUnits BaseUnitsOf(const QFont& font) {
  const QFontMetrics fm(font);
  // The width of the 52 letters over 26, halved with rounding: their average width, rounded.
  const int width = fm.horizontalAdvance(QString::fromLatin1(kBaseUnitLetters));
  return {(width / kBaseUnitLetterPairs + 1) / 2, fm.height()};
}

QFont DialogFont() {
  QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  f.setPointSize(kDialogFontPoints);
  return f;
}

// ---- the implementation ----

struct QtHost::Impl : qt::ViewOwner, QObject {
  QtHost& host;
  QFont font = DialogFont();
  std::vector<std::unique_ptr<DialogView>> views;
  struct Loop {
    Dialog* dlg;
    QEventLoop* loop;
  };
  std::vector<Loop> loops;
  QTimer tick;      // the next due timer of any running or modeless dialog
  QTimer stopPoll;  // a stop signal closes the main window
  Dialog* mainWindow = nullptr;
  bool paintOnly = false;
  bool tickMissed = false;
  int settling = 0;  // depth of Settle calls under way
  std::exception_ptr pending;
  ShownHook shownHook;
  std::map<std::pair<const Window*, int>, QSystemTrayIcon*> trayIcons;

  explicit Impl(QtHost& h) : host(h) {
    tick.setSingleShot(true);
    QObject::connect(&tick, &QTimer::timeout, this, [this] { OnTick(); });
    stopPoll.setInterval(kStopPollMs);
    QObject::connect(&stopPoll, &QTimer::timeout, this, [this] { OnStopPoll(); });
    qApp->installEventFilter(this);
    QObject::connect(qApp, &QApplication::focusChanged, this,
                     [this](QWidget*, QWidget* now) { OnFocusChanged(now); });
  }
  ~Impl() override {
    qApp->removeEventFilter(this);
    for (auto& [key, icon] : trayIcons) delete icon;
    views.clear();
    // The views' widgets were handed to the loop for deletion; none is left behind.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // ---- views ----
  DialogView* ViewOf(const Dialog* d) const {
    for (auto& v : views)
      if (&v->dialog() == d) return v.get();
    return nullptr;
  }
  DialogView* ViewOfWidget(const QWidget* w) const {
    if (!w) return nullptr;
    const QWidget* top = w->window();
    for (auto& v : views)
      if (v->top() == top) return v.get();
    return nullptr;
  }
  QWidget* TopWidgetOf(Window* w) const {
    // By object, not by class: a plain window may carry the dialog class (a popup's owner).
    for (Window* p = w; p; p = p->parent())
      if (auto* d = dynamic_cast<Dialog*>(p))
        if (DialogView* v = ViewOf(d)) return v->top();
    return nullptr;
  }
  DialogView& AddView(Dialog& d, bool modal) {
    QWidget* ownerWidget = TopWidgetOf(d.owner());
    views.push_back(std::make_unique<DialogView>(d, *this, modal, ownerWidget));
    DialogView& v = *views.back();
    v.top()->setFont(font);
    if (!qApp->windowIcon().isNull()) v.top()->setWindowIcon(qApp->windowIcon());
    return v;
  }
  void RemoveView(const Dialog* d) {
    views.erase(
        std::remove_if(views.begin(), views.end(), [d](auto& v) { return &v->dialog() == d; }),
        views.end());
  }
  // Views whose dialog no longer runs: a modeless window destroyed while hidden is told to
  // nobody, so its view goes here (its dialog pointer is compared, never followed).
  void PruneViews() {
    const std::vector<Dialog*> open = ModelessDialogs();
    views.erase(std::remove_if(views.begin(), views.end(),
                               [&](auto& v) {
                                 const Dialog* d = &v->dialog();
                                 if (std::any_of(loops.begin(), loops.end(),
                                                 [d](const Loop& l) { return l.dlg == d; }))
                                   return false;
                                 return std::find(open.begin(), open.end(), d) == open.end();
                               }),
                views.end());
  }
  void AnnounceShown(Dialog* d, QWidget* widget) {
    if (!shownHook) return;
    QPointer<QWidget> guard(widget);
    QTimer::singleShot(0, widget, [this, d, guard] {
      if (guard && shownHook) shownHook(d, *guard);
    });
  }

  // ---- input and settling ----
  void Input(const std::function<void()>& action) override {
    try {
      action();
      Settle();
    } catch (...) {
      // Qt cannot carry an exception through its loop: the innermost run rethrows it.
      if (!pending) pending = std::current_exception();
      if (!loops.empty()) loops.back().loop->exit();
    }
  }
  // Re-entered when a posted message runs a nested dialog: that run settles on its own.
  void Settle() {
    ++settling;
    struct Done {
      int& depth;
      ~Done() { --depth; }
    } done{settling};
    DeliverPosted();
    PruneViews();
    for (auto& v : views) v->Sync();
    ScheduleTick();
    for (const Loop& l : loops)
      if (l.dlg->ended()) l.loop->exit();
  }
  bool MinimizeInsteadOfHide(const Dialog& dlg) const override {
    if (QSystemTrayIcon::isSystemTrayAvailable()) return false;
    return std::any_of(host.notify_icons().begin(), host.notify_icons().end(),
                       [&](const NotifyIcon& i) { return i.owner == &dlg; });
  }

  // ---- timers on the platform clock ----
  void ScheduleTick() {
    const std::optional<uint64_t> due = NextRunningTimerDue();
    if (!due) {
      tick.stop();
      return;
    }
    const uint64_t now = platform::CurrentClock().TickMs();
    tick.start(static_cast<int>(*due > now ? std::min<uint64_t>(*due - now, INT32_MAX) : 0));
  }
  void OnTick() {
    if (paintOnly) {
      tickMissed = true;  // a paint-only pump takes no timer; it fires when the pump is over
      return;
    }
    Input([] { FireRunningTimers(); });
  }
  void OnStopPoll() {
    if (paintOnly || !mainWindow || !TakeStopRequest()) return;
    Dialog* main = mainWindow;
    Input([main] {
      // The window's own exit path, as the headless host takes it.
      if (!main->ended()) main->CloseBox();
      DeliverPosted();
      if (!main->ended()) main->EndDialog(IDCANCEL);
    });
  }

  // ---- the loops ----
  void RunLoop(Dialog& dlg, bool modal) {
    AddView(dlg, modal);
    QEventLoop loop;
    loops.push_back({&dlg, &loop});
    struct Leave {
      Impl& impl;
      Dialog* d;
      ~Leave() {
        impl.loops.pop_back();
        impl.RemoveView(d);
      }
    } leave{*this, &dlg};
    Settle();
    if (DialogView* v = ViewOf(&dlg)) AnnounceShown(&dlg, v->top());
    if (!dlg.ended() && !pending) loop.exec();
    if (pending) {
      std::exception_ptr e = pending;
      pending = nullptr;
      std::rethrow_exception(e);
    }
  }

  // ---- the keyboard: the keys the model gives a meaning to go to the model ----
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    DialogView* view = ViewOfWidget(widget);
    if (!view || paintOnly) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers();
    const bool alt = mods & Qt::AltModifier, ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const int k = key->key();
    const bool letter = (k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9);
    if (type == QEvent::ShortcutOverride) {
      // Alt+letter is the model's mnemonic: Qt's own shortcuts for "&" texts must not fire.
      // A window with a menu bar leaves them to Qt, whose menu titles answer them.
      if (alt && !ctrl && letter && view->dialog().menu().empty()) {
        event->accept();
        return true;
      }
      return false;
    }
    Window* focused = view->WindowOf(widget);
    Dialog* own = focused ? focused->OwningDialog() : &view->dialog();
    if (!own) own = &view->dialog();
    Dialog* top = &view->dialog();
    const bool multiline = qobject_cast<QPlainTextEdit*>(widget) != nullptr;
    std::function<void()> action;
    if (alt && !ctrl && letter) {
      if (!view->dialog().menu().empty()) return false;
      const char c = static_cast<char>(k >= Qt::Key_A && k <= Qt::Key_Z ? 'a' + (k - Qt::Key_A)
                                                                        : '0' + (k - Qt::Key_0));
      action = [own, top, c] {
        if (!own->Mnemonic(c) && own != top) top->Mnemonic(c);
      };
    } else if ((k == Qt::Key_Tab || k == Qt::Key_Backtab) && !ctrl) {
      action = [own, shift, k] { own->Key(VK_TAB, false, shift || k == Qt::Key_Backtab); };
    } else if ((k == Qt::Key_Return || k == Qt::Key_Enter) && !multiline && !alt) {
      action = [top] { top->Key(VK_RETURN); };
    } else if (k == Qt::Key_Escape) {
      action = [top] { top->Key(VK_ESCAPE); };
    } else if (k == Qt::Key_F1) {
      action = [top, ctrl] { top->Key(VK_F1, ctrl); };
    } else if (qobject_cast<QRadioButton*>(widget) &&
               (k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_Left || k == Qt::Key_Right)) {
      const int vk = k == Qt::Key_Up     ? VK_UP
                     : k == Qt::Key_Down ? VK_DOWN
                     : k == Qt::Key_Left ? VK_LEFT
                                         : VK_RIGHT;
      action = [own, vk] { own->Key(vk); };
    } else {
      return false;
    }
    Input(action);
    return true;
  }
  void OnFocusChanged(QWidget* now) {
    DialogView* view = ViewOfWidget(now);
    if (!view || view->syncing() || settling > 0) return;
    if (Window* w = view->WindowOf(now)) view->FocusMovedTo(w);
  }

  // ---- the notification area ----
  void SyncTrayIcons() {
    const bool tray = QSystemTrayIcon::isSystemTrayAvailable();
    std::map<std::pair<const Window*, int>, QSystemTrayIcon*> keep;
    for (const NotifyIcon& i : host.notify_icons()) {
      const auto key = std::make_pair(static_cast<const Window*>(i.owner), i.id);
      auto it = trayIcons.find(key);
      QSystemTrayIcon* icon = nullptr;
      if (it != trayIcons.end()) {
        icon = it->second;
        trayIcons.erase(it);
      } else if (tray) {
        icon = new QSystemTrayIcon(this);
        QIcon image = qApp->windowIcon();
        if (image.isNull()) image = qApp->style()->standardIcon(QStyle::SP_ComputerIcon);
        icon->setIcon(image);
        Window* owner = i.owner;
        const int id = i.id;
        QObject::connect(
            icon, &QSystemTrayIcon::activated, this,
            [this, owner, id](QSystemTrayIcon::ActivationReason why) {
              uint32_t mouse = 0;
              if (why == QSystemTrayIcon::DoubleClick) mouse = WM_LBUTTONDBLCLK;
              if (why == QSystemTrayIcon::Context) mouse = WM_RBUTTONUP;
              if (mouse == 0) return;
              Input([this, owner, id, mouse] { host.NotifyIconEvent(*owner, id, mouse); });
            });
        icon->show();
      }
      if (icon) {
        icon->setToolTip(ToQt(i.tip));
        keep[key] = icon;
      }
    }
    for (auto& [key, icon] : trayIcons) delete icon;
    trayIcons = std::move(keep);
  }
};

// ---- the host ----

QtHost::QtHost() : impl_(std::make_unique<Impl>(*this)) {
  const QFontMetrics fm(impl_->font);
  const DialogBaseUnits base = BaseUnitsOf(impl_->font);
  SystemMetrics m;
  m.baseUnitX = base.x;
  m.baseUnitY = base.y;
  m.charWidth = fm.averageCharWidth();
  m.lineHeight = fm.height();
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    m.cxScreen = s->geometry().width();
    m.cyScreen = s->geometry().height();
  }
  const int frame = qApp->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  if (frame > 0) m.cxDlgFrame = m.cyDlgFrame = frame + 1;
  set_metrics(m);
}

QtHost::~QtHost() = default;

void QtHost::RunModal(Dialog& dlg) { impl_->RunLoop(dlg, true); }

void QtHost::RunMainLoop(Dialog& main) {
  Dialog* outer = impl_->mainWindow;
  impl_->mainWindow = &main;
  impl_->stopPoll.start();
  struct Restore {
    Impl& impl;
    Dialog* outer;
    ~Restore() {
      impl.mainWindow = outer;
      if (!outer) impl.stopPoll.stop();
    }
  } restore{*impl_, outer};
  impl_->RunLoop(main, false);
}

int QtHost::MessageBox(Window* owner, std::string_view text, std::string_view caption,
                       uint32_t type) {
  QMessageBox box(impl_->TopWidgetOf(owner));
  box.setFont(impl_->font);
  box.setWindowTitle(ToQt(caption));
  box.setText(ToQt(text));
  switch (type & 0xF0) {
    case MB_ICONHAND:
      box.setIcon(QMessageBox::Critical);
      break;
    case MB_ICONQUESTION:
      box.setIcon(QMessageBox::Question);
      break;
    case MB_ICONEXCLAMATION:
      box.setIcon(QMessageBox::Warning);
      break;
    case MB_ICONASTERISK:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      break;
  }
  static const std::map<int, const char*> kCaptions = {
      {IDOK, "OK"},          {IDCANCEL, "Cancel"}, {IDABORT, "&Abort"}, {IDRETRY, "&Retry"},
      {IDIGNORE, "&Ignore"}, {IDYES, "&Yes"},      {IDNO, "&No"}};
  std::map<QAbstractButton*, int> answers;
  const int defaultAnswer = MessageBoxDefault(type);
  const std::vector<int> buttons = MessageBoxButtons(type);
  for (int answer : buttons) {
    QPushButton* b =
        box.addButton(QString::fromLatin1(kCaptions.at(answer)), QMessageBox::ActionRole);
    b->setObjectName(QStringLiteral("answer%1").arg(answer));
    answers[b] = answer;
    if (answer == defaultAnswer) box.setDefaultButton(b);
    // The close box and Esc answer Cancel where there is one, and OK when it is alone.
    if (answer == IDCANCEL || (buttons.size() == 1 && answer == IDOK)) box.setEscapeButton(b);
  }
  impl_->AnnounceShown(nullptr, &box);
  box.exec();
  auto it = answers.find(box.clickedButton());
  return it != answers.end() ? it->second : (buttons.size() == 1 ? buttons[0] : IDCANCEL);
}

void QtHost::Beep(uint32_t) { QApplication::beep(); }

Rect QtHost::MeasureText(std::string_view text, const Rect& bounds, uint32_t flags) const {
  // As DrawText measures: lines broken at CR LF or LF and, with DT_WORDBREAK, between words at
  // the bounds' width (a word wider than that keeps a line of its own); each line the font's
  // height, plus its external leading when asked; the width that of the widest line.
  const QFontMetrics fm(impl_->font);
  const int tabWidth = kTabCharacters * fm.horizontalAdvance(QLatin1Char(' '));
  auto width = [&](const QString& s) {
    if (!(flags & DT_EXPANDTABS) || !s.contains(QLatin1Char('\t'))) return fm.horizontalAdvance(s);
    int w = 0;
    for (const QString& part : s.split(QLatin1Char('\t'))) {
      if (w > 0) w = (w / tabWidth + 1) * tabWidth;
      w += fm.horizontalAdvance(part);
    }
    return w;
  };
  int widest = 0, lines = 0;
  auto flush = [&](const QString& line) {
    widest = std::max(widest, width(line));
    ++lines;
  };
  const QStringList paragraphs = ToQt(text).split(QLatin1Char('\n'));
  for (QString para : paragraphs) {
    if (para.endsWith(QLatin1Char('\r'))) para.chop(1);
    if (!(flags & DT_WORDBREAK)) {
      flush(para);
      continue;
    }
    QString line;
    for (const QString& word : para.split(QLatin1Char(' '))) {
      const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
      if (!line.isEmpty() && width(candidate) > bounds.cx) {
        flush(line);
        line = word;
      } else {
        line = candidate;
      }
    }
    flush(line);
  }
  const int lineHeight =
      fm.height() + ((flags & DT_EXTERNALLEADING) ? std::max(0, fm.leading()) : 0);
  return Rect{bounds.x, bounds.y, widest, lines * lineHeight};
}

void QtHost::SetCursor(Cursor c) {
  const bool wasWait = cursor() == Cursor::Wait;
  Host::SetCursor(c);
  if (c == Cursor::Wait && !wasWait) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  if (c != Cursor::Wait && wasWait) QApplication::restoreOverrideCursor();
}

void QtHost::PumpPaint() {
  // Paint and window-system work only: the loop's timers and a person's input wait until the
  // caller is done, so the windows stay drawn without anything else happening under it.
  struct PaintOnly {
    Impl& impl;
    bool was;
    explicit PaintOnly(Impl& i) : impl(i), was(i.paintOnly) { impl.paintOnly = true; }
    ~PaintOnly() { impl.paintOnly = was; }
  };
  {
    PaintOnly scope(*impl_);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  if (!impl_->paintOnly && impl_->tickMissed) {
    impl_->tickMissed = false;
    impl_->ScheduleTick();
  }
}

void QtHost::OnModelessShown(Dialog& dlg, bool shown) {
  if (shown) {
    DialogView* v = impl_->ViewOf(&dlg);
    if (!v) {
      v = &impl_->AddView(dlg, false);
      v->Sync();
      impl_->AnnounceShown(&dlg, v->top());
    }
    v->Sync();
  } else {
    impl_->RemoveView(&dlg);
  }
}

void QtHost::PumpModeless(const std::vector<Dialog*>&) {
  // What waits for the windows is delivered now, without waiting for more; then they show
  // what the program changed since the last pump.
  if (impl_->paintOnly) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  impl_->Settle();
}

std::optional<Point> QtHost::CursorPosition() {
  const QPoint p = QCursor::pos();
  return Point{p.x(), p.y()};
}

int QtHost::TrackPopupMenu(Window& owner, const Menu& popup, Point at) {
  QMenu menu(impl_->TopWidgetOf(&owner));
  menu.setFont(impl_->font);
  int chosen = 0;
  FillMenu(&menu, popup.items(), [&chosen](int id) { chosen = id; });
  impl_->AnnounceShown(nullptr, &menu);
  menu.exec(QPoint(at.x, at.y));
  return chosen;
}

void QtHost::OnNotifyIconsChanged() {
  impl_->SyncTrayIcons();
  // Without a notification area, a window that hides in it stays on the task bar.
  if (impl_->settling == 0)
    for (auto& v : impl_->views) v->Sync();
}

bool QtHost::HasNotificationArea() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

QWidget* QtHost::WidgetOf(const Window& w) const {
  for (auto& v : impl_->views)
    if (QWidget* widget = v->WidgetOf(&w)) return widget;
  return nullptr;
}

void QtHost::set_shown_hook(ShownHook hook) { impl_->shownHook = std::move(hook); }
const QtHost::ShownHook& QtHost::shown_hook() const { return impl_->shownHook; }

void QtHost::Refresh() { impl_->Settle(); }

}  // namespace ktw::ui
