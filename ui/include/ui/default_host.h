// The host a process gets when none was installed: a program of ours installs its own
// (ProgramHost), but a caller that only links the runtime library gets this one, chosen once
// by the model the first time a window needs a host.
//
// KTW_HOST=desktop or KTW_HOST=headless says which; without it the desktop is taken when a
// display is named (DISPLAY, WAYLAND_DISPLAY) and can be opened. The desktop host lives in
// libktwuiqt.so, which the model loads by full path from its own directory and asks for the
// host through one C entry point, so that this library never links a toolkit. Whatever goes
// wrong on the way leaves the headless host and one line on standard error.
//
// The chosen host is never destroyed and libktwuiqt.so is never unloaded: the process's static
// destructors run in an order nobody chose (the toolkit's own globals may already be gone), and
// the caller may unload the runtime library while the model still has windows' code to run.
#pragma once
#include <cstddef>
#include <optional>
#include <string_view>

namespace ktw::ui {

class Host;

enum class HostKind { Headless, Desktop };

// "desktop" or "headless"; anything else is nullopt.
std::optional<HostKind> ParseHostKind(std::string_view value);

// What a process runs on: the kind asked for when given, else the desktop when DISPLAY or
// WAYLAND_DISPLAY is set, else headless.
HostKind ChooseHostKind(std::optional<HostKind> asked, const char* display,
                        const char* waylandDisplay);

// The environment variable a caller of the runtime library names its host with.
inline constexpr char kHostVariable[] = "KTW_HOST";
// The desktop renderer's library, looked for beside the window model's own.
inline constexpr char kDesktopLibrary[] = "ktwuiqt.dll";  // libktwuiqt.so on this system
// Its entry point: makes the desktop host (and the application object it needs when the
// process has none), or gives null with the reason in why (NUL-terminated, cut to whySize).
inline constexpr char kDesktopHostFactory[] = "ktw_ui_make_desktop_host";
using DesktopHostFactory = Host* (*)(char* why, std::size_t whySize);

// The default host, chosen at the first call and kept for the life of the process.
// CurrentHost() gives it while no host is installed.
Host& DefaultHost();

}  // namespace ktw::ui
