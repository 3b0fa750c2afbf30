// The open and save-as dialogs: the classic file dialog model (file list, directory list, file
// types) with the options callers ask of it. The report file dialog (report_file.h) is this
// dialog with its data-source panel on top.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/window.h"

namespace ktw::dialogs {

// The classic template; the control numbers are the system file dialog's (directory.h).
inline constexpr char kFileDialogTemplate[] = "KTW_FileDialog";
inline constexpr int kFileDialogHelp = 1038;

enum class FileDialogMode { Open, SaveAs };

// What the dialog is set up with.
struct OpenFileRequest {
  std::string initialDirectory;  // a trailing "\" (not after ":") removed
  std::string filter;            // NUL-separated, from LoadFilterString
  int filterIndex = 1;
  std::string defaultExtension;  // without the ".", appended to a typed name that has none
  std::string fileName;
  std::string title;
  FileDialogMode mode = FileDialogMode::Open;
  bool fileMustExist = false;
  bool pathMustExist = false;
  bool confirmOverwrite = false;  // Save As: ask before an existing file is chosen
  bool multipleSelection = false;  // the name field may hold several names, quoted when blank
  bool help = false;               // the Help button; F1 gives the same command (300)
  std::function<void()> onHelp;
};

// What the user chose: one path, or with multiple selection one per name, all in directory.
struct FileChoice {
  std::vector<std::string> paths;  // system paths
  std::string directory;           // the directory the names are in, ending with "\"
  std::vector<std::string> names;  // the names without their directory
  int filterIndex = 1;
};

// The names of a multiple-selection field: blank-separated, a quoted name may hold blanks.
std::vector<std::string> SplitFileNames(std::string_view field);
// name matches one of the ";"-separated wildcard patterns without regard to case; "*.*"
// also names files without an extension.
bool MatchesWildcards(std::string_view patterns, std::string_view name);

// The dialog's handler. A caller with a panel of its own derives from it and adds its
// controls to a template of its own that keeps the classic controls' numbers.
class FileDialog : public ui::DialogHandler {
 public:
  explicit FileDialog(OpenFileRequest request);

  bool OnInit(ui::Dialog& d) override;
  bool OnCommand(ui::Dialog& d, int id, int code) override;

  const FileChoice& choice() const { return choice_; }
  const OpenFileRequest& request() const { return req_; }
  const std::string& directory() const { return dir_; }

 protected:
  // The name field now names path (which may not exist).
  virtual void OnSelectionChanged(ui::Dialog&, const std::string& /*path*/) {}
  // The choice is made; false keeps the dialog open.
  virtual bool OnFileOk(ui::Dialog&, const FileChoice&) { return true; }
  // A refusal the options ask for ("File not found" ...): shown in a warning box by default.
  virtual void ShowRefusal(ui::Dialog& d, const std::string& text);
  // The path the name field names, relative to the current directory, with the default
  // extension when the name alone names no file.
  std::string SelectedPath(ui::Dialog& d) const;

 private:
  std::string Patterns(ui::Dialog& d) const;
  void FillLists(ui::Dialog& d);
  void ChangeDirectory(ui::Dialog& d, const std::string& name);
  void SelectionChanged(ui::Dialog& d);
  std::string Resolve(const std::string& name) const;
  void Accept(ui::Dialog& d);

  OpenFileRequest req_;
  std::string dir_;
  std::vector<std::string> filters_;
  FileChoice choice_;
};

// Runs the dialog over owner (the current document of the runtime's runner is left as it
// is). True when a file was chosen; dialog.choice() then holds it.
bool RunFileDialog(FileDialog& dialog, ui::Window* owner,
                   std::string_view templateName = kFileDialogTemplate);
// The open and save-as dialogs for a request.
bool GetOpenFileName(const OpenFileRequest& request, ui::Window* owner, FileChoice& choice);
bool GetSaveFileName(OpenFileRequest request, ui::Window* owner, FileChoice& choice);

}  // namespace ktw::dialogs
