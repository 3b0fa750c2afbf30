// "KTW_FileDialog": the classic open and save-as dialog model over the host file system.
#include "runtime/dialogs/file_dialog.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "platform/paths.h"
#include "platform/text.h"
#include "runtime/core/text_widths.h"
#include "runtime/dialogs/directory.h"
#include "runtime/dialogs/filters.h"
#include "ui/host.h"
#include "ui/modal.h"

namespace ktw::dialogs {

namespace {

namespace plat = ktw::platform;
using ui::Dialog;
using ui::Window;
using ui::WindowClass;

// One template serves both modes: OnInit changes the title and shows, hides or disables controls
// to suit the request.
const ui::TemplateRegistrar kTemplate{{
    kFileDialogTemplate,
    "Open",
    {0, 0, 280, 134},
    {
        {kFileNameLabel, WindowClass::Static, "File &Name:", {6, 6, 76, 10}},
        {kFileNameEdit, WindowClass::Edit, "", {6, 16, 90, 12}, ui::ES_AUTOHSCROLL},
        {kFileList, WindowClass::ListBox, "", {6, 32, 90, 68}, ui::LBS_SORT},
        {kDirectoriesLabel, WindowClass::Static, "&Directories:", {110, 6, 92, 9}},
        {kDirectoryLabel, WindowClass::Static, "", {110, 18, 92, 9}},
        {kDirectoryList, WindowClass::ListBox, "", {110, 32, 92, 68}},
        {kTypeLabel, WindowClass::Static, "List Files of &Type:", {6, 104, 90, 9}},
        {kTypeCombo, WindowClass::ComboBox, "", {6, 114, 90, 36}, ui::CBS_DROPDOWNLIST},
        {kDrivesLabel, WindowClass::Static, "Dri&ves:", {110, 104, 92, 9}},
        {kDriveCombo, WindowClass::ComboBox, "", {110, 114, 92, 68}, ui::CBS_DROPDOWNLIST},
        {ui::IDOK, WindowClass::DefaultButton, "OK", {208, 6, 66, 14}},
        {ui::IDCANCEL, WindowClass::PushButton, "Cancel", {208, 24, 66, 14}},
        {kFileDialogHelp, WindowClass::PushButton, "&Help", {208, 46, 66, 14}},
        {1040, WindowClass::CheckBox, "&Read Only", {208, 68, 66, 12}},
    },
}};

// Must equal the id of the "&Read Only" row in the template, where it is written as a number.
constexpr int kReadOnlyCheck = 1040;
// These texts are appended directly to a name or path, hence the leading line break or space.
constexpr char kFileNotFound[] = "\nFile not found.\nPlease verify the correct file name was given.";
constexpr char kPathNotFound[] = "\nPath does not exist.\nPlease verify that the correct path was given.";
constexpr char kReplaceQuestion[] = " already exists.\nDo you want to replace it?";

// Matches without recursion by remembering the latest "*" and going back to it on a mismatch. For
// "*.TXT" and "A.B.TXT" the first dot fits but "B" does not fit "T", so the star takes in more
// characters until the second dot fits.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || plat::FoldCaseAscii(pattern[p]) == plat::FoldCaseAscii(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // The star first stands for nothing; mark is where the name resumes if that fails.
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      // The star takes one more character and the rest of the pattern starts over from there.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // "*.*" also names files without an extension.
  return p == pattern.size() || pattern.substr(p) == ".*";
}

using plat::IsFileAt;
using plat::IsDirectoryAt;
// The last dot counts only when no separator follows it: "C:\A.B\NAME" has no extension, "NAME."
// has one.
bool HasExtension(std::string_view path) {
  const size_t dot = path.rfind('.');
  return dot != std::string_view::npos && path.find_first_of("\\/", dot) == std::string_view::npos;
}
std::string WithSeparator(std::string dir) {
  if (!dir.empty() && !plat::IsPathSeparator(dir.back())) dir += '\\';
  return dir;
}

}  // namespace

// Splits a field at spaces, with quotes protecting names that contain them: "A B.TXT" in quotes
// followed by C.TXT gives two names.
std::vector<std::string> SplitFileNames(std::string_view field) {
  std::vector<std::string> names;
  size_t i = 0;
  while (i < field.size()) {
    if (field[i] == ' ') {
      ++i;
      continue;
    }
    if (field[i] == '"') {
      const size_t end = field.find('"', i + 1);
      // A quote that is never closed runs to the end of the field.
      const size_t stop = end == std::string_view::npos ? field.size() : end;
      // An empty pair of quotes adds no name.
      if (stop > i + 1) names.emplace_back(field.substr(i + 1, stop - i - 1));
      i = stop + 1;
    } else {
      const size_t end = std::min(field.find(' ', i), field.size());
      names.emplace_back(field.substr(i, end - i));
      i = end;
    }
  }
  return names;
}

bool MatchesWildcards(std::string_view patterns, std::string_view name) {
  size_t start = 0;
  // After the last pattern start becomes size() + 1, which ends the loop. Empty parts are skipped,
  // so an empty pattern text matches nothing.
  while (start <= patterns.size()) {
    size_t end = patterns.find(';', start);
    if (end == std::string_view::npos) end = patterns.size();
    std::string_view one = patterns.substr(start, end - start);
    while (!one.empty() && one.front() == ' ') one.remove_prefix(1);
    while (!one.empty() && one.back() == ' ') one.remove_suffix(1);
    if (!one.empty() && WildcardMatch(one, name)) return true;
    start = end + 1;
  }
  return false;
}

// dir_ is the folder that relative names are resolved against; without an initial directory it
// starts as the process's current one.
FileDialog::FileDialog(OpenFileRequest request) : req_(std::move(request)) {
  dir_ = req_.initialDirectory;
  if (dir_.empty()) dir_ = plat::PathMapper::ToSystem(std::filesystem::current_path());
}

bool FileDialog::OnInit(Dialog& d) {
  if (!req_.title.empty()) d.SetText(req_.title);
  else if (req_.mode == FileDialogMode::SaveAs) d.SetText("Save As");
  // These three controls may be missing from a template passed to RunFileDialog. The type box,
  // name field, lists and directory label are used without a check and must be there.
  if (Window* ro = d.Child(kReadOnlyCheck)) ro->Show(false);
  if (Window* help = d.Child(kFileDialogHelp)) help->Show(req_.help);
  if (Window* drives = d.Child(kDriveCombo)) drives->Enable(false);
  filters_ = FilterEntries(req_.filter);
  Window* types = d.Child(kTypeCombo);
  // A last description without a pattern is left out.
  for (size_t i = 0; i + 1 < filters_.size(); i += 2) types->AddString(filters_[i]);
  // filterIndex counts from 1. With three types, 0 and 1 select the first and 9 the last. The
  // selection must be set before FillLists, which reads the pattern through it.
  types->SetCurSel(std::clamp(req_.filterIndex - 1, 0, std::max(types->count() - 1, 0)));
  FillLists(d);
  d.Child(kFileNameEdit)->SetText(req_.fileName.empty() ? Patterns(d) : req_.fileName);
  return false;
}

bool FileDialog::OnCommand(Dialog& d, int id, int code) {
  switch (id) {
    case kFileNameEdit:
      if (code == ui::EN_CHANGE) SelectionChanged(d);
      return true;
    case kFileList:
      if (code == ui::LBN_SELCHANGE || code == ui::LBN_DBLCLK) {
        Window* list = d.Child(kFileList);
        if (auto text = list->ItemText(list->cursel())) {
          d.Child(kFileNameEdit)->SetText(*text);
          SelectionChanged(d);
        }
        // Comes after the field has been given the row's text, because Accept reads the field and
        // not the list.
        if (code == ui::LBN_DBLCLK) Accept(d);
      }
      return true;
    case kDirectoryList:
      if (code == ui::LBN_DBLCLK) {
        Window* list = d.Child(kDirectoryList);
        if (auto text = list->ItemText(list->cursel())) ChangeDirectory(d, *text);
      }
      return true;
    case kTypeCombo:
      if (code == ui::CBN_SELCHANGE) {
        FillLists(d);
        d.Child(kFileNameEdit)->SetText(Patterns(d));
        SelectionChanged(d);
      }
      return true;
    case ui::IDOK:
      Accept(d);
      return true;
    case ui::IDCANCEL:
      d.EndDialog(0);
      return true;
    case kFileDialogHelp:
    case ui::kHelpCommand:
      if (req_.help && req_.onHelp) req_.onHelp();
      return true;
    default:
      return false;
  }
}

// Callers return right after this, so the dialog stays open for another try.
void FileDialog::ShowRefusal(Dialog& d, const std::string& text) {
  ui::CurrentHost().MessageBox(&d, text, d.text(), ui::MB_OK | ui::MB_ICONEXCLAMATION);
}

std::string FileDialog::Patterns(Dialog& d) const {
  const int sel = d.Child(kTypeCombo)->cursel();
  // Type n has its pattern at 2n + 1, so the second type (row 1) uses filters_[3]. No selection
  // counts as the first type, and an index past the end falls back to "*.*".
  const size_t at = static_cast<size_t>(std::max(sel, 0)) * 2 + 1;
  return at < filters_.size() ? filters_[at] : std::string("*.*");
}

void FileDialog::FillLists(Dialog& d) {
  d.Child(kDirectoryLabel)->SetText(dir_);
  Window* files = d.Child(kFileList);
  Window* dirs = d.Child(kDirectoryList);
  files->ResetContent();
  dirs->ResetContent();
  // Added before the directory is read, so the user can still leave a folder that cannot be
  // listed.
  dirs->AddString("..");
  const std::string patterns = Patterns(d);
  std::error_code ec;
  std::vector<std::string> subdirs;
  for (std::filesystem::directory_iterator it(plat::HostPath(dir_), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = plat::PathMapper::ToSystem(it->path().filename());
    std::error_code e2;
    if (it->is_directory(e2))
      subdirs.push_back(name);
    else if (it->is_regular_file(e2) && MatchesWildcards(patterns, name))
      files->AddString(name);
  }
  // Sorted here, since the template gives the sort style to the file list and not to the directory
  // list.
  std::sort(subdirs.begin(), subdirs.end(),
            [](const std::string& a, const std::string& b) { return plat::CompareNoCase(a, b) < 0; });
  for (const std::string& s : subdirs) dirs->AddString(s);
}

void FileDialog::ChangeDirectory(Dialog& d, const std::string& name) {
  if (name == "..") {
    std::string parent(plat::PathDirectory(dir_));
    // At the top there is no parent, and dir_ stays as it is.
    if (!parent.empty()) dir_ = parent;
  } else {
    dir_ = plat::PathIsAbsolute(name) ? name : plat::PathJoin(dir_, name);
  }
  FillLists(d);
  // The old name belonged to the previous folder, so the pattern replaces it.
  d.Child(kFileNameEdit)->SetText(Patterns(d));
  SelectionChanged(d);
}

// Prefers a file that exists exactly as typed, then one with the default extension. With extension
// "TXT", saving a new "REPORT" gives "REPORT.TXT", while a new "REPORT.DOC" is left alone.
std::string FileDialog::Resolve(const std::string& name) const {
  std::string path = plat::PathIsAbsolute(name) ? name : plat::PathJoin(dir_, name);
  if (!IsFileAt(path) && !req_.defaultExtension.empty()) {
    const std::string withExt = path + "." + req_.defaultExtension;
    if (IsFileAt(withExt)) return withExt;
    // A new name without an extension of its own takes the default one.
    if (!HasExtension(name) && !IsDirectoryAt(path) &&
        (req_.mode == FileDialogMode::SaveAs || !req_.fileMustExist))
      return withExt;
  }
  return path;
}

// Unlike Resolve it adds the default extension only when that file exists, and it takes the whole
// field as one name even when several may be selected.
std::string FileDialog::SelectedPath(Dialog& d) const {
  std::string text = d.Child(kFileNameEdit)->text().substr(0, rt::kSystemPathWidth);
  if (text.empty()) return {};
  const std::string path = plat::PathIsAbsolute(text) ? text : plat::PathJoin(dir_, text);
  if (!IsFileAt(path) && !req_.defaultExtension.empty()) {
    const std::string withExt = path + "." + req_.defaultExtension;
    if (IsFileAt(withExt)) return withExt;
  }
  return path;
}

// Passes on an empty path for an empty field, and a path ending in a pattern after a folder or
// type change, so OnSelectionChanged must expect both.
void FileDialog::SelectionChanged(Dialog& d) { OnSelectionChanged(d, SelectedPath(d)); }

void FileDialog::Accept(Dialog& d) {
  const std::string text = d.Child(kFileNameEdit)->text().substr(0, rt::kSystemPathWidth);
  if (text.find_first_of("*?") != std::string::npos) return;  // a pattern, not a file
  std::vector<std::string> names;
  // The field is split only when several names are allowed; otherwise spaces belong to the name.
  if (req_.multipleSelection) names = SplitFileNames(text);
  else if (!text.empty()) names.push_back(text);
  if (names.empty()) return;
  if (names.size() == 1) {
    const std::string whole = plat::PathIsAbsolute(names[0]) ? names[0] : plat::PathJoin(dir_, names[0]);
    if (IsDirectoryAt(whole)) {
      // A folder typed as the only name is opened, not chosen.
      ChangeDirectory(d, whole);
      return;
    }
  }
  // Filled locally, so a refusal at any name leaves choice_ untouched.
  FileChoice c;
  // Back to counting from 1, as in the request; no selection gives 0.
  c.filterIndex = d.Child(kTypeCombo)->cursel() + 1;
  for (const std::string& name : names) {
    const std::string path = Resolve(name);
    const std::string folder(plat::PathDirectory(path));
    // The folder is tested before the file, so a wrong path is reported as such and not as a
    // missing file.
    if ((req_.pathMustExist || req_.fileMustExist) && !IsDirectoryAt(folder)) {
      ShowRefusal(d, name + kPathNotFound);
      return;
    }
    const bool exists = IsFileAt(path);
    if (req_.fileMustExist && !exists) {
      ShowRefusal(d, name + kFileNotFound);
      return;
    }
    if (req_.mode == FileDialogMode::SaveAs && req_.confirmOverwrite && exists &&
        ui::CurrentHost().MessageBox(&d, path + kReplaceQuestion, d.text(),
                                     ui::MB_YESNO | ui::MB_ICONEXCLAMATION) != ui::IDYES)
      return;
    c.paths.push_back(path);
    c.directory = WithSeparator(folder);
    // With "C:\WORK\A.TXT" the directory is "C:\WORK\", eight characters, and the rest is "A.TXT".
    // The min keeps substr from throwing if the path is the shorter one.
    c.names.push_back(path.substr(std::min(path.size(), c.directory.size())));
  }
  // OnFileOk can turn the choice down; the dialog then stays open and nothing is stored.
  if (!OnFileOk(d, c)) return;
  choice_ = std::move(c);
  d.EndDialog(1);
}

bool RunFileDialog(FileDialog& dialog, Window* owner, std::string_view templateName) {
  return ui::RunDialog(&dialog, templateName, owner, 0) == 1;
}

bool GetOpenFileName(const OpenFileRequest& request, Window* owner, FileChoice& choice) {
  // The caller's choice is written only on success; after a cancel it keeps its old contents.
  FileDialog dialog(request);
  if (!RunFileDialog(dialog, owner)) return false;
  choice = dialog.choice();
  return true;
}

bool GetSaveFileName(OpenFileRequest request, Window* owner, FileChoice& choice) {
  // Overrides whatever mode the caller set; the request is a copy, so the caller's own is
  // unchanged.
  request.mode = FileDialogMode::SaveAs;
  FileDialog dialog(std::move(request));
  if (!RunFileDialog(dialog, owner)) return false;
  choice = dialog.choice();
  return true;
}

}  // namespace ktw::dialogs
