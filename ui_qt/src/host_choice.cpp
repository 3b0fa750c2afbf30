// The choice of host every program makes at start.
#include "ui_qt/host_choice.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "desktop_setup.h"
#include "ui_qt/qt_host.h"

#include <xcb/xcb.h>

namespace ktw::ui {

namespace {
constexpr std::string_view kHostPrefix = "--host=";
// The screenshot option: the folder every window shown is pictured in.
constexpr char kScreenshotDirVariable[] = "KTW_SCREENSHOT_DIR";
// How long a screenshot waits at most for the window system to show the window, in slices.
constexpr int kExposeSlices = 50;
constexpr int kExposeSliceMs = 100;

// Whether two pictures of a window agree but for a blinking text cursor and the like: at most
// one pixel in kMismatchShare differs.
constexpr int kMismatchShare = 100;
bool NearlySame(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return false;
  qsizetype differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) differing += ra[x] != rb[x];
  }
  return differing * kMismatchShare <= qsizetype(a.width()) * a.height();
}

// Pictures the whole screen once the window is drawn, as <folder>/<template>.png (message
// boxes and popups under their kind), written whole under a temporary name first so that
// whoever waits for the file never reads half of it.
void Screenshot(const QString& folder, Dialog* dlg, QWidget& widget) {
  const QString name = dlg ? QString::fromStdString(dlg->template_name())
                           : QString::fromLatin1(widget.metaObject()->className());
  // Every window on screen, the notification icons' too, drawn before the picture is taken.
  auto allExposed = [] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (!top->isVisible()) continue;
      QWindow* handle = top->windowHandle();
      if (!handle || !handle->isExposed()) return false;
    }
    return true;
  };
  for (int i = 0; i < kExposeSlices && !allExposed(); ++i)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, kExposeSliceMs);
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible()) top->repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  QScreen* screen = widget.screen() ? widget.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  // The window system shows what was drawn a little later: the picture is taken once the
  // screen shows the window as the window draws itself.
  QPixmap shot = screen->grabWindow(0);
  const QImage own = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
  for (int i = 0; i < kExposeSlices && widget.isVisible(); ++i) {
    const QImage onScreen =
        shot.copy(widget.geometry()).toImage().convertToFormat(QImage::Format_RGB32);
    if (NearlySame(onScreen, own)) break;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, kExposeSliceMs);
    shot = screen->grabWindow(0);
  }
  QDir().mkpath(folder);
  const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
  const QString partial = path + QStringLiteral(".part");
  if (shot.save(partial, "PNG")) {
    QFile::remove(path);
    QFile::rename(partial, path);
  }
}

}  // namespace

// Whether the window system Qt is about to use can be opened. Qt stops the whole process when
// it cannot connect, so the X display is tried first; a platform other than X (offscreen,
// Wayland named by QT_QPA_PLATFORM or by WAYLAND_DISPLAY alone) is taken as it is.
std::string DisplayProblem() {
  auto set = [](const char* v) { return v != nullptr && *v != '\0'; };
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (set(platform) && std::string_view(platform).substr(0, 3) != "xcb") return {};
  if (!set(platform) && set(std::getenv("WAYLAND_DISPLAY"))) return {};
  const char* display = std::getenv("DISPLAY");
  if (!set(display)) return "no display is set (DISPLAY)";
  xcb_connection_t* c = xcb_connect(display, nullptr);
  const bool opened = xcb_connection_has_error(c) == 0;
  xcb_disconnect(c);  // frees the connection object even when it failed
  if (opened) return {};
  return "the display DISPLAY=" + std::string(display) + " cannot be opened";
}

void PictureWindowsWhenAsked(QtHost& host) {
  const char* folder = std::getenv(kScreenshotDirVariable);
  if (folder == nullptr || *folder == '\0') return;
  const QString dir = QString::fromLocal8Bit(folder);
  host.set_shown_hook([dir](Dialog* dlg, QWidget& widget) { Screenshot(dir, dlg, widget); });
}

bool IsHostOption(std::string_view arg) { return arg.substr(0, kHostPrefix.size()) == kHostPrefix; }

HostOption ParseHostOption(std::string_view arg) {
  HostOption o;
  if (!IsHostOption(arg)) return o;
  const std::string_view value = arg.substr(kHostPrefix.size());
  o.kind = ParseHostKind(value);
  if (!o.kind) o.error = "unknown host \"" + std::string(value) + "\" (desktop or headless)";
  return o;
}

struct ProgramHost::Impl {
  std::unique_ptr<QApplication> app;
  std::unique_ptr<QtHost> desktop;
  std::unique_ptr<HeadlessHost> headless;
  std::unique_ptr<ScopedHost> scope;
};

ProgramHost::ProgramHost(int& argc, char** argv, HeadlessHost::LogSink log)
    : impl_(std::make_unique<Impl>()) {
  std::optional<HostKind> option;
  // The option leaves argv, so the program sees its own arguments only.
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    if (IsHostOption(argv[i])) {
      HostOption o = ParseHostOption(argv[i]);
      if (!o.error.empty()) error_ = o.error;
      if (o.kind) option = o.kind;
      continue;
    }
    argv[out++] = argv[i];
  }
  if (argc > 0) {
    argc = out;
    argv[argc] = nullptr;
  }
  kind_ = ChooseHostKind(option, std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
  if (kind_ == HostKind::Desktop && QApplication::instance() == nullptr) {
    if (const std::string problem = DisplayProblem(); !problem.empty()) {
      kind_ = HostKind::Headless;
      if (option) {
        // Asked for by name: the program says so and stops, rather than run unseen.
        if (error_.empty()) error_ = "no desktop: " + problem;
      } else {
        const std::string line = "no desktop (" + problem + "): running without windows";
        if (log)
          log(line);
        else
          std::fprintf(stderr, "%s\n", line.c_str());
      }
    }
  }
  if (kind_ == HostKind::Desktop) {
    if (QApplication::instance() == nullptr)
      impl_->app = std::make_unique<QApplication>(argc, argv);
    impl_->desktop = std::make_unique<QtHost>();
    PictureWindowsWhenAsked(*impl_->desktop);
    impl_->scope = std::make_unique<ScopedHost>(*impl_->desktop);
  } else {
    impl_->headless = std::make_unique<HeadlessHost>(std::move(log));
    impl_->scope = std::make_unique<ScopedHost>(*impl_->headless);
  }
}

ProgramHost::~ProgramHost() {
  impl_->scope.reset();
  impl_->desktop.reset();
  impl_->headless.reset();
  impl_->app.reset();
}

Host& ProgramHost::host() {
  if (impl_->desktop) return *impl_->desktop;
  return *impl_->headless;
}

}  // namespace ktw::ui
