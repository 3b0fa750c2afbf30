// What the editing of the main window and the change dialog share.
#include "editor_common.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "runtime/dialogs/file_dialog.h"
#include "runtime/dialogs/filters.h"
#include "scheduler/common/common.h"
#include "scheduler/common/file_io.h"
#include "scheduler/store/date_time_text.h"
#include "scheduler/store/schedule_dialog.h"
#include "ui/host.h"

namespace ktw::scheduler {

namespace {

// The number ReportError shows for a failure that has only a text.
constexpr int32_t kEditorErrorNumber = 1;

constexpr char kSelectEventTitle[] = "Select Event";
// The filter texts end in their separator, as LoadFilterString reads them.
constexpr char kEventFilter[] =
    "Reports (*.ktw;*.kvw)|*.ktw;*.kvw|Executable(*.exe;*.bat)|*.exe;*.bat|All Files(*.*)|*.*|";
// Filter indexes count from 1 over the caption and pattern pairs of kEventFilter, so reordering
// the pairs in that text means renumbering here.
constexpr int kReportFilterIndex = 1;
constexpr int kProgramFilterIndex = 2;
constexpr char kOutputFilter[] =
    "Text Files (*.txt)|*.txt|dbf Files (*.dbf)|*.dbf|wks Files (*.wks)|*.wks|"
    "rtf Files (*.rtf)|*.rtf|All Files (*.*)|*.*|";
// The fifth pair of kOutputFilter, *.*, stays in force for a destination that has no row in
// kOutputFilters.
constexpr int kAllFilesOutputFilter = 5;
struct OutputFilter {
  int destinationCode, filterIndex;
};
// Text, DBF, WKS and RTF files have filters of their own.
constexpr OutputFilter kOutputFilters[] = {{3, 1}, {4, 2}, {5, 3}, {7, 4}};

constexpr char kNoOutputNameText[] = "Please enter in a valid name for the output file.";
constexpr char kNoOutputPathText[] = "Please enter in a valid path for the output file.";

}  // namespace

ui::Rect ToPixels(const TwipsRect& r) {
  // The division is in integers: a height of 285 twips becomes 19 pixels, and a value that is no
  // multiple of 15 loses its remainder.
  return {r.x / kTwipsPerPixel, r.y / kTwipsPerPixel, r.cx / kTwipsPerPixel, r.cy / kTwipsPerPixel};
}

ui::Window* AddControl(ui::Window& parent, int id, ui::WindowClass cls, std::string_view text,
                       const TwipsRect& rect, ui::TemplateStyle style) {
  const ui::Rect pixels = ToPixels(rect);
  // The entry serves only to work out the creation style from the class and the given style; the
  // window is then built from the same id, text and pixels.
  const ui::ControlTemplate entry{id, cls, std::string(text), pixels, style};
  return parent.AddChild(
      std::make_unique<ui::Window>(id, cls, std::string(text), pixels, ui::CreationStyle(entry)));
}

// Exceptions derived from std::exception are caught, EditorError among them; anything else passes
// on to the caller. What the body changed before the throw stays changed.
void Guard(std::string_view module, std::string_view procedure, const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    ReportError(module, procedure, kReportErrorStyle, kEditorErrorNumber, e.what());
  }
}

void SelectOption(ui::Window& first, ui::Window& second, int which) {
  // Every value of which other than 0 selects the second button, so exactly one of the pair ends
  // up checked.
  first.SetCheck(which == 0 ? ui::BST_CHECKED : ui::BST_UNCHECKED);
  second.SetCheck(which == 0 ? ui::BST_UNCHECKED : ui::BST_CHECKED);
}

bool TakesOutputFile(int listPosition) {
  // The range is tested before the table is indexed; a position such as -1, with nothing selected,
  // counts as a file destination.
  if (listPosition < 0 || listPosition >= kOutputListSize) return true;
  return kOutputDestinations[listPosition].takesOutputFile;
}

std::string OutputCodeText(int listPosition) {
  return std::to_string(
      DestinationCodeAt(listPosition).value_or(kOutputDestinations[kWindowListPosition].code));
}

int DestinationCodeOf(std::string_view codeText) {
  const std::string_view t = platform::Trim(codeText);
  int code = -1;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), code);
  // The whole trimmed text has to be one number: "4" gives 4, while an empty text, "4x" and a
  // number too large for int give -1.
  if (ec != std::errc() || end != t.data() + t.size()) return -1;
  return code;
}

int ListPositionOfCode(int code) { return ListPositionOf(code).value_or(-1); }

std::string TodayText() {
  // One reading of the clock supplies month, day and year, so the parts cannot fall on different
  // sides of midnight.
  const platform::LocalTime now = platform::CurrentClock().NowLocal();
  return DateTimeText().DateText(now.month, now.day, now.year);
}

std::string NowText() {
  const platform::LocalTime now = platform::CurrentClock().NowLocal();
  constexpr size_t kHoursAndMinutes = 5;
  // Cutting after five characters drops the seconds: "14:05:09" becomes "14:05".
  return DateTimeText().TimeText(now.hour, now.minute, now.second).substr(0, kHoursAndMinutes);
}

std::string EventKeyCriteria(int16_t key) { return "EventKey=" + std::to_string(key); }

std::string MissingEventFileText(bool reportEvent, std::string_view name) {
  return std::string(reportEvent ? "Cannot find report:  " : "Cannot find file:  ") +
         std::string(name) + "  in current directory. Do you want to add the event anyways? ";
}

std::string CurrentDirectoryText() {
  std::error_code ec;
  // The overload with an error code reports a failure without throwing, and the failure comes back
  // as an empty text.
  const std::filesystem::path here = std::filesystem::current_path(ec);
  return ec ? std::string() : platform::PathMapper::ToSystem(here);
}

std::string AbsoluteEventFile(std::string_view name) {
  // An empty name stays empty instead of turning into the bare current directory.
  if (name.empty() || platform::PathIsAbsolute(name)) return std::string(name);
  return platform::PathJoin(CurrentDirectoryText(), name);
}

// *outputFile is written only when the name is accepted, so after a refusal the caller still has
// the text as typed.
bool CheckOutputFile(ui::Window& owner, std::string_view eventDirectory, std::string* outputFile) {
  std::string directory, file;
  SplitPath(*outputFile, &directory, &file);
  const auto refuse = [&](const char* text) {
    ui::CurrentHost().MessageBox(&owner, text, ProgramTitle(), ui::MB_OK | ui::MB_ICONEXCLAMATION);
    return false;
  };
  if (file.empty()) return refuse(kNoOutputNameText);
  // The two parts are joined as they are, so eventDirectory must end in its separator: "C:\Rep\"
  // and "out.txt" give "C:\Rep\out.txt". This directory is not looked up here.
  if (directory.empty()) {
    *outputFile = std::string(eventDirectory) + file;
    return true;
  }
  // The directory of the path that is stored is the one looked for, as for the event file.
  const std::string stored = AbsoluteEventFile(*outputFile);
  // The path is split again because a relative one has gained the current directory: "sub\out.txt"
  // is looked for below it.
  SplitPath(stored, &directory, &file);
  if (!PathExists(directory)) return refuse(kNoOutputPathText);
  *outputFile = stored;
  return true;
}

bool BrowseEventFile(ui::Window& owner, std::string_view currentName,
                     std::string_view defaultDirectory, bool reportEvent, std::string* chosen) {
  dialogs::OpenFileRequest r;
  if (currentName.empty()) {
    r.initialDirectory = std::string(defaultDirectory);
  } else {
    SplitPath(currentName, &r.initialDirectory, &r.fileName);
  }
  r.filter = dialogs::LoadFilterString(kEventFilter);
  r.filterIndex = reportEvent ? kReportFilterIndex : kProgramFilterIndex;
  r.title = kSelectEventTitle;
  r.fileMustExist = true;
  r.pathMustExist = true;
  dialogs::FileChoice choice;
  // An accepted dialog that brings no path counts as cancelled, and *chosen keeps its value.
  if (!dialogs::GetOpenFileName(r, &owner, choice) || choice.paths.empty()) return false;
  *chosen = choice.paths.front();
  return true;
}

bool BrowseOutputFile(ui::Window& owner, int listPosition, std::string* chosen) {
  int filterIndex = kAllFilesOutputFilter;
  // A position without a code becomes -1, which matches no row. Code 4 matches the second row and
  // gives filter 2, the dbf files.
  const int code = DestinationCodeAt(listPosition).value_or(-1);
  for (const OutputFilter& f : kOutputFilters)
    if (f.destinationCode == code) filterIndex = f.filterIndex;
  dialogs::OpenFileRequest r;
  r.initialDirectory = CurrentDirectoryText();
  r.filter = dialogs::LoadFilterString(kOutputFilter);
  r.filterIndex = filterIndex;
  r.title = kSelectEventTitle;
  r.mode = dialogs::FileDialogMode::SaveAs;
  r.pathMustExist = true;
  r.confirmOverwrite = true;
  dialogs::FileChoice choice;
  if (!dialogs::GetSaveFileName(r, &owner, choice) || choice.paths.empty()) return false;
  *chosen = choice.paths.front();
  return true;
}

// All ten texts of info are overwritten, so CmdSch calls this only after the dialog was accepted;
// a cancelled one leaves the earlier schedule in place.
void GetEm(const ScheduleDialog& dialog, InfoRecord& info) {
  info.SD = dialog.SD;
  info.ST = dialog.ST;
  info.UFY = dialog.UFY;
  info.Freq = dialog.Freq;
  info.ExDays = dialog.ExDays;
  info.Days = dialog.Days;
  info.Ord = dialog.Ord;
  info.Des = dialog.Des();
  info.Username = dialog.Username;
  info.Password = dialog.Password;
}

}  // namespace ktw::scheduler
