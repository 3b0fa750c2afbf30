// The choice of host every program makes at start.
#include "ui_qt/host_choice.h"

#include <QApplication>
#include <cstdlib>
#include <cstring>

#include "ui_qt/qt_host.h"

namespace ktw::ui {

namespace {
constexpr std::string_view kHostPrefix = "--host=";
}  // namespace

bool IsHostOption(std::string_view arg) { return arg.substr(0, kHostPrefix.size()) == kHostPrefix; }

HostOption ParseHostOption(std::string_view arg) {
  HostOption o;
  if (!IsHostOption(arg)) return o;
  const std::string_view value = arg.substr(kHostPrefix.size());
  if (value == "desktop")
    o.kind = HostKind::Desktop;
  else if (value == "headless")
    o.kind = HostKind::Headless;
  else
    o.error = "unknown host \"" + std::string(value) + "\" (desktop or headless)";
  return o;
}

HostKind ChooseHostKind(std::optional<HostKind> option, const char* display,
                        const char* waylandDisplay) {
  if (option) return *option;
  auto set = [](const char* v) { return v != nullptr && *v != '\0'; };
  return set(display) || set(waylandDisplay) ? HostKind::Desktop : HostKind::Headless;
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
  if (kind_ == HostKind::Desktop) {
    if (QApplication::instance() == nullptr) impl_->app = std::make_unique<QApplication>(argc, argv);
    impl_->desktop = std::make_unique<QtHost>();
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
