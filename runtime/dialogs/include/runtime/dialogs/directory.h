// The directory chooser: a folder browser over the file system (the default) and the classic
// directory dialog, a Save-As dialog whose OK handling picks a directory. The classic rules are
// pure functions so that each decision can be checked on its own.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/dialogs/context.h"
#include "ui/window.h"

namespace ktw::dialogs {

// Control numbers of the classic file dialog.
inline constexpr int kFileNameEdit = 1152;
inline constexpr int kFileList = 1120;
inline constexpr int kDirectoryList = 1121;
inline constexpr int kDirectoryLabel = 1088;
inline constexpr int kTypeCombo = 1136;
inline constexpr int kDriveCombo = 1137;
inline constexpr int kTypeLabel = 1089;
inline constexpr int kFileHelpButton = 1038;
inline constexpr int kFileNameLabel = 1090;
inline constexpr int kDirectoriesLabel = 1091;
inline constexpr int kDrivesLabel = 1092;
// Control numbers of the folder browser.
inline constexpr int kBrowseTitle = 100;
inline constexpr int kBrowseStatus = 101;
inline constexpr int kBrowseList = 102;

// The file-system questions of the chooser, over system-form paths.
class FileProbe {
 public:
  virtual ~FileProbe() = default;
  virtual bool Exists(std::string_view path) const = 0;
  virtual bool IsDirectory(std::string_view path) const = 0;
  // Names of the directories inside dir, sorted without regard to case.
  virtual std::vector<std::string> Subdirectories(std::string_view dir) const = 0;
};
// The host file system, reached through the path mapper.
const FileProbe& HostFiles();

// ---- the classic rules ----

// A trailing "\" (or "/") removed, unless the text is one character or it follows a ":".
std::string TrimInitialDirectory(std::string_view dir);
// The text after the last "." of the initial file, else the default extension.
std::string ClassicExtension(std::string_view initialFile, std::string_view defaultExtension);
// The dialog's file buffer: the initial file; else "*." and the default extension when the
// filter index is 1 and that extension is non-empty without a "."; else empty.
std::string ClassicFileBuffer(std::string_view initialFile, int filterIndex,
                              std::string_view defaultExtension);
// The pattern the dialog starts with: the file buffer; else "*." and the default extension;
// else the five characters from the first "*" of the filter list, cut at a ")".
std::string ClassicInitialPattern(std::string_view fileBuffer, std::string_view defaultExtension,
                                  std::string_view filterList);
// text equals pattern, or a pattern part of the filter list, without regard to case.
bool MatchesFilterPattern(std::string_view text, std::string_view pattern,
                          std::string_view filterList);
// The directory list's path: item 0, item 1 right after it, then "\" and each later item up to
// and including the selected one (item 0 alone with no selection).
std::string ReadListBoxPath(const ui::Window& list);
std::string ReadListBoxPath(ui::Dialog& dlg, int listNumber);
// A drive root ("C:", "C:\"), a UNC share ("\\server\share\") or the host root "/".
bool IsRootText(std::string_view path);

// The working texts of one classic dialog.
struct ClassicState {
  std::string currentPattern, initialPattern, currentPath;
  std::string filterList;  // NUL-separated
};

// What the OK button leads to.
struct ClassicOk {
  bool accept = false;
  std::string chosen;                    // accept: the list's path ending with "\"
  std::optional<std::string> fieldText;  // put back into the file-name edit
  bool openInList = false;               // the directory list's double-click is posted
  bool warn = false;                     // "File does not exist." is shown, OK consumed
};
// The decision on OK with the field's text and the list's path; updates the state as the
// dialog does (current pattern and path) when the OK is not accepted.
ClassicOk DecideClassicOk(ClassicState& st, std::string_view field, std::string_view listPath,
                          const FileProbe& fs);
// The warning text for a name that does not exist.
std::string FileDoesNotExistText(std::string_view field);

// ---- the choosers ----

// Shows the folder browser (newShell) or the classic dialog; true with the chosen directory
// stored in the context, false when nothing was chosen or the path is longer than the 259
// characters the chosen-directory text holds. filterText and title are the texts the caller's
// string ids name.
[[nodiscard]] bool ChooseDirectory(DialogContext& ctx, ui::Window* owner,
                                   std::string_view initialFile, std::string_view initialDirectory,
                                   std::string_view filterText, std::string_view defaultExtension,
                                   std::string_view title, bool newShell,
                                   const FileProbe& fs = HostFiles());
[[nodiscard]] bool ChooseDirectoryClassic(DialogContext& ctx, ui::Window* owner,
                                          std::string_view initialFile,
                                          std::string_view initialDirectory,
                                          std::string_view filterText,
                                          std::string_view defaultExtension, std::string_view title,
                                          const FileProbe& fs = HostFiles());

}  // namespace ktw::dialogs
