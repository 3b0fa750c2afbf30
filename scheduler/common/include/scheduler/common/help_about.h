// The help file and the about box of both scheduler programs: where SCHEDULE.HLP is looked
// for by edition, and the about box of the about-box library or of the program's own.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/window.h"

namespace ktw::scheduler {

inline constexpr std::string_view kHelpFileName = "SCHEDULE.HLP";
inline constexpr std::string_view kHelpDirectoryLibrary = "MORLODIR.dll";
inline constexpr std::string_view kHelpDirectoryFunction = "MorloGetHelpDirectory";
// The buffer the help-directory function fills, and the size it is told.
inline constexpr int kHelpDirectoryBufferSize = 260;
// The runtime programs whose App Paths folders hold the outside libraries and the help file:
// the one of the SQL edition (0) and the older one (1).
inline constexpr std::string_view kRuntimeProgram = "KTWRUN.EXE";
inline constexpr std::string_view kOlderRuntimeProgram = "KVWRUN.EXE";
inline constexpr std::string_view kAboutLibrary = "kvattrib.dll";
inline constexpr std::string_view kAboutFunction = "ShowAboutBox";
// What both scheduler programs ask the about-box library to show.
inline constexpr int32_t kSchedulerAboutBox = 5;
// The about-box library's entry: the box number and the caller's window handle.
using ShowAboutBoxFn = int32_t (*)(int32_t box, intptr_t window);

// The text up to its first NUL (all of it without one), blanks trimmed at both ends.
std::string TrimAtNull(std::string_view text);

// The program's help file for an edition (0 with the runtime library, 1 without): for 0, the
// folder the help-directory library of the runtime program's App Paths folder names, else
// SCHEDULE.HLP beside this program; for 1, SCHEDULE.HLP in the older runtime program's App
// Paths folder; "SCHEDULE.HLP" alone when the file is nowhere. Nothing of it fails.
std::string FindHelpFile(int edition);

// What Help > About showed.
enum class AboutShown {
  Library,  // the about-box library's own box
  Nothing,  // edition 0 without the library: it is optional
  OwnBox,   // edition 1: a message box of the program's own
};
// The program's own about text: its name and what it is, then the notice lines.
std::string AboutText(std::string_view programName, std::string_view whatItIs);
// Help > About of either program: for edition 0 the about-box library from the runtime
// program's App Paths folder (box kSchedulerAboutBox, the window's handle), nothing when it
// is not there; for edition 1 a message box with AboutText, titled "About " + the program.
AboutShown ShowAbout(int edition, ui::Window* window, std::string_view programName,
                     std::string_view whatItIs);

}  // namespace ktw::scheduler
