// The one place every program chooses its host: the desktop when a display is there, the
// headless host otherwise, or what the command line says (--host=desktop or --host=headless).
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/default_host.h"
#include "ui/headless_host.h"

namespace ktw::ui {

// HostKind and ChooseHostKind (the desktop when DISPLAY or WAYLAND_DISPLAY is set) come from
// ui/default_host.h: a program and a caller of the runtime library choose alike.

// The option named on the command line, if any: "--host=desktop" or "--host=headless".
// Unknown values are refused (nullopt with *error set).
struct HostOption {
  std::optional<HostKind> kind;
  std::string error;
};
HostOption ParseHostOption(std::string_view arg);
// Whether arg is a --host= option at all (programs take it out of their own arguments).
bool IsHostOption(std::string_view arg);

// The host of a program, installed as the current host for as long as it lives. On the desktop,
// KTW_SCREENSHOT_DIR=folder pictures the screen each time a window is first shown, into
// folder/<template>.png (how the screenshots of the programs are made under a virtual display). It
// takes the
// --host= option out of argv (argc shrinks) and makes the QApplication the desktop needs. The
// X display is opened once first (Qt would end the process when it cannot be): a display that
// is set but cannot be opened gives the headless host and one log line, and --host=desktop
// without a usable display is an error() with the headless host installed.
class ProgramHost {
 public:
  ProgramHost(int& argc, char** argv, HeadlessHost::LogSink log = {});
  ~ProgramHost();
  ProgramHost(const ProgramHost&) = delete;
  ProgramHost& operator=(const ProgramHost&) = delete;

  HostKind kind() const { return kind_; }
  Host& host();
  // A refused --host= value: the program should say it and stop.
  const std::string& error() const { return error_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  HostKind kind_ = HostKind::Headless;
  std::string error_;
};

}  // namespace ktw::ui
