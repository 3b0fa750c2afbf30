// What the editor's main-window editing and its change dialog share: building controls in
// twips, the error convention of their handlers, the output destinations, today's texts, the
// event and output file checks and the two file dialogs.
#pragma once
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "scheduler/common/sch_record.h"
#include "ui/window.h"

namespace ktw::scheduler {

class ScheduleDialog;

// A position and size in twips, as the forms are laid out.
struct TwipsRect {
  int x, y, cx, cy;
};
inline constexpr int kTwipsPerPixel = 15;
ui::Rect ToPixels(const TwipsRect& r);
// Adds a control to parent with the style its class implies plus `style` (ui::CreationStyle).
ui::Window* AddControl(ui::Window& parent, int id, ui::WindowClass cls, std::string_view text,
                       const TwipsRect& rect, ui::TemplateStyle style = {});

// A failing step of a handler; Guard reports it.
class EditorError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// Runs a handler's body; an error is shown through ReportError with the module and the
// procedure and the critical icon, and the handler returns.
void Guard(std::string_view module, std::string_view procedure, const std::function<void()>& body);

// Checks the option button of a pair (0 the first, 1 the second) and clears the other.
void SelectOption(ui::Window& first, ui::Window& second, int which);

// ---- output destinations ----
inline constexpr int kSavedDestinationPosition = 0;
inline constexpr int kWindowListPosition = 1;
// Whether the destination at a list position takes an output file (no position: as a file).
bool TakesOutputFile(int listPosition);
// The destination code stored for a list position; a position outside the list (nothing
// chosen) is stored as the window, which is what the report control makes of it.
std::string OutputCodeText(int listPosition);
// The stored destination text as a number; -1 when it is none.
int DestinationCodeOf(std::string_view codeText);
// The list position of a destination code, as the change dialog selects it; -1 when the list
// has no entry for it.
int ListPositionOfCode(int code);

// ---- today ----
// Today in the store's date form "MM/DD/YYYY", and the present minute "HH:MM".
std::string TodayText();
std::string NowText();

// ---- the event and output files ----
inline constexpr char kInvalidRecordText[] = "Invalid Record";
// "EventKey=n".
std::string EventKeyCriteria(int16_t key);
// The question asked when the event file does not exist.
std::string MissingEventFileText(bool reportEvent, std::string_view name);
// The current directory as a system path text.
std::string CurrentDirectoryText();
// The event file as an absolute path: the background scheduler runs it from a working
// directory of its own, so a name without a directory is taken in the editor's current one.
std::string AbsoluteEventFile(std::string_view name);
// The output file checks of an add: a name without a file part or in a directory that does
// not exist is refused with its message (false); a name without a directory is placed in the
// event directory, a relative directory taken in the current one (*outputFile is rewritten).
bool CheckOutputFile(ui::Window& owner, std::string_view eventDirectory, std::string* outputFile);

// The open dialog for an event file ("Select Event"): in the directory of currentName with its
// file part, or in defaultDirectory when currentName is empty; on the report filter or the
// program filter. False when cancelled.
bool BrowseEventFile(ui::Window& owner, std::string_view currentName,
                     std::string_view defaultDirectory, bool reportEvent, std::string* chosen);
// The save dialog for an output file, on the filter of the destination at listPosition.
bool BrowseOutputFile(ui::Window& owner, int listPosition, std::string* chosen);

// Reads an accepted schedule dialog into the schedule texts.
void GetEm(const ScheduleDialog& dialog, InfoRecord& info);

}  // namespace ktw::scheduler
