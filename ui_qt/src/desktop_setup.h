// What every way onto the desktop shares: a program's ProgramHost and the desktop host the
// window model loads for a caller of the runtime library.
#pragma once
#include <string>

namespace ktw::ui {

class QtHost;

// Why the window system Qt is about to use cannot be opened, or empty when it can. Qt ends the
// whole process when it cannot connect, so this is asked before a QApplication is made.
std::string DisplayProblem();

// KTW_SCREENSHOT_DIR=folder: the host pictures the screen each time a window is first shown.
void PictureWindowsWhenAsked(QtHost& host);

}  // namespace ktw::ui
