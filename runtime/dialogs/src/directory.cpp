// The directory chooser: folder browser, classic dialog and the classic rules.
// Divisions: path-text helpers and the host file probe; the folder browser
// (BrowseFolderCallback); the classic dialog (ClassicDirectoryHook) and its rules
// (TrimInitialDirectory, ClassicExtension, ReadListBoxPath, IsRootText, the warnings).
#include "runtime/dialogs/directory.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/paths.h"
#include "platform/text.h"
#include "runtime/core/text_widths.h"
#include "runtime/dialogs/filters.h"
#include "runtime/dialogs/message.h"
#include "ui/host.h"
#include "ui/modal.h"

namespace ktw::dialogs {

using namespace ktw::ui;
namespace fs = std::filesystem;

namespace {

// The limit both choosers test a result against before handing it to the context. A path of
// exactly this length still passes.
constexpr size_t kChosenMax = rt::kSystemPathWidth;

bool IsSep(char c) { return c == '\\' || c == '/'; }
bool EndsWithSep(std::string_view s) { return !s.empty() && IsSep(s.back()); }

// Path texts compared without regard to case, "\" and "/" being the same separator.
bool SamePathText(std::string_view a, std::string_view b) {
  // Lengths must agree first, so a trailing separator counts: "C:\WORK" and "C:\WORK\" differ
  // here, while "c:/work" equals "C:\WORK".
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (IsSep(a[i]) && IsSep(b[i])) continue;
    if (platform::FoldCase(a[i]) != platform::FoldCase(b[i])) return false;
  }
  return true;
}

// Adds a separator where one is missing: "C:\" and "WORK" give "C:\WORK", without doubling it. An
// empty dir gives the bare name.
std::string Join(std::string_view dir, std::string_view name, char sep) {
  std::string out(dir);
  if (!out.empty() && !EndsWithSep(out)) out += sep;
  out += name;
  return out;
}

// A path as the classic directory list shows it: the root, then one item per component.
std::vector<std::string> PathItems(std::string_view path) {
  // The result holds at least the root item, which Open relies on when it takes size() - 1.
  // "C:\WORK\A" gives "C:\", "WORK", "A"; "/usr/lib" gives "/", "usr", "lib".
  std::vector<std::string> items;
  size_t i = 0;
  if (path.size() >= 2 && path[1] == ':') {
    // The drive item carries its backslash even when the path is just "C:", so ItemsPath and
    // ReadListBoxPath can put the next item straight behind it.
    items.push_back(std::string(path.substr(0, 2)) + "\\");
    i = 2;
  } else {
    items.push_back("/");
  }
  while (i < path.size()) {
    while (i < path.size() && IsSep(path[i])) ++i;
    size_t end = i;
    while (end < path.size() && !IsSep(path[end])) ++end;
    // Runs of separators and a trailing separator leave no empty item behind.
    if (end > i) items.emplace_back(path.substr(i, end - i));
    i = end;
  }
  return items;
}

// Reverses PathItems for items 0 to upTo. The root ends in a separator, so item 1 follows without
// one: "C:\", "WORK", "A" give "C:\WORK" for upTo 1 and "C:\WORK\A" for upTo 2. Under a "/" root
// the later joints are still backslashes, as in "/usr\lib", which SamePathText finds equal to
// "/usr/lib".
std::string ItemsPath(const std::vector<std::string>& items, size_t upTo) {
  std::string out;
  for (size_t i = 0; i <= upTo && i < items.size(); ++i)
    out = i <= 1 ? out + items[i] : out + "\\" + items[i];
  return out;
}

// Answers from the host file system. The error_code overloads make a path that cannot be examined
// read as absent, where the plain ones would throw out of a dialog callback.
class HostFileProbe : public FileProbe {
 public:
  bool Exists(std::string_view path) const override {
    std::error_code ec;
    return fs::exists(platform::HostPath(path), ec);
  }
  bool IsDirectory(std::string_view path) const override {
    std::error_code ec;
    return fs::is_directory(platform::HostPath(path), ec);
  }
  std::vector<std::string> Subdirectories(std::string_view dir) const override {
    std::vector<std::string> out;
    std::error_code ec;
    // Bounded: a directory with more entries than anyone can pick from is shown in part.
    size_t budget = 10000;
    // An unreadable directory sets ec at once and gives an empty list; an error part way ends the
    // loop with the names found so far. The budget is spent on files as well as folders, so it
    // limits the entries visited, not the folders returned.
    for (fs::directory_iterator it(platform::HostPath(dir), ec), end; !ec && it != end && budget;
         it.increment(ec), --budget) {
      // Kept apart from ec, so that one entry that cannot be examined is skipped without ending
      // the loop.
      std::error_code e2;
      if (it->is_directory(e2))
        out.push_back(platform::PathMapper::ToSystem(it->path().filename()));
    }
    // Directory iteration has no defined order. Sorting comes after the cut, so in an oversized
    // directory the names shown are the first ones found, not the first of the alphabet.
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
      return platform::CompareNoCase(a, b) < 0;
    });
    return out;
  }
};

// ---- folder browser ----

const TemplateRegistrar kBrowseTemplate{
    DialogTemplate{"KTW_BrowseFolder",
                   "Browse for Folder",
                   {0, 0, 220, 180},
                   {
                       {kBrowseTitle, WindowClass::Static, "", {8, 6, 204, 16}},
                       {kBrowseStatus, WindowClass::Static, "", {8, 24, 204, 8}},
                       {kBrowseList, WindowClass::ListBox, "", {8, 36, 204, 116}},
                       {IDOK, WindowClass::DefaultButton, "OK", {104, 158, 50, 14}},
                       {IDCANCEL, WindowClass::PushButton, "Cancel", {162, 158, 50, 14}},
                   }}};

// Keeps the folder being shown in current_ and refills the list through Enter on each move. The
// status line, a double-click and OK all go through Selected, so the folder displayed is the one
// that OK returns.
class BrowseFolderCallback : public DialogHandler {
 public:
  BrowseFolderCallback(std::string title, std::string initial, const FileProbe& probe)
      : title_(std::move(title)), initial_(std::move(initial)), fs_(probe) {}
  // Stays empty until OK is pressed; ChooseDirectory treats an empty text as no choice.
  const std::string& chosen() const { return chosen_; }

  bool OnInit(Dialog& d) override {
    d.Child(kBrowseTitle)->SetText(title_);
    // The initial directory is selected when it exists; otherwise the browser starts at the root.
    Enter(d, !initial_.empty() && fs_.IsDirectory(initial_) ? initial_ : "/");
    d.SetFocus(kBrowseList);
    return true;
  }
  bool OnCommand(Dialog& d, int id, int code) override {
    Window* list = d.Child(kBrowseList);
    if (id == kBrowseList && code == LBN_SELCHANGE) {
      d.Child(kBrowseStatus)->SetText(Selected(list));
    } else if (id == kBrowseList && code == LBN_DBLCLK) {
      // Selected returns a new string, so Enter can overwrite current_ while it still uses its
      // argument. With nothing selected this lists the current folder again.
      Enter(d, Selected(list));
    } else if (id == IDOK) {
      chosen_ = Selected(list);
      d.EndDialog(IDOK);
    } else if (id == IDCANCEL) {
      d.EndDialog(IDCANCEL);
    }
    return true;
  }

 private:
  // The folder an item stands for: ".." the parent, others a subfolder; no selection: current.
  std::string Selected(Window* list) const {
    // The row is turned into a path against current_, so this is valid only while the list still
    // shows the contents Enter put there.
    auto text = list->ItemText(list->cursel());
    if (!text) return current_;
    if (*text == "..") {
      std::string_view parent = platform::PathDirectory(current_);
      return parent.empty() ? "/" : std::string(parent);
    }
    return Join(current_, *text, '/');
  }
  void Enter(Dialog& d, const std::string& dir) {
    // Without trailing separators (a root keeps its own), so that ".." names the parent.
    current_ = dir;
    // "C:\WORK\" becomes "C:\WORK", but "C:\" and "/" stay whole: without its separator a drive
    // root would no longer be an absolute directory text, and "/" would become empty.
    while (current_.size() > 1 && EndsWithSep(current_) && !IsRootText(current_))
      current_.pop_back();
    Window* list = d.Child(kBrowseList);
    list->ResetContent();
    // A root has no parent to go to, so it gets no ".." row.
    if (!IsRootText(current_)) list->AddString("..");
    for (auto& name : fs_.Subdirectories(current_)) list->AddString(name);
    // Refilling the list drops the old selection, so the status goes back to the folder itself
    // until another row is picked.
    d.Child(kBrowseStatus)->SetText(current_);
  }

  std::string title_, initial_;
  // Held by reference: the probe must outlive the dialog run.
  const FileProbe& fs_;
  std::string current_, chosen_;
};

// ---- classic dialog ----

const TemplateRegistrar kClassicTemplate{
    DialogTemplate{"KTW_ClassicDirectory",
                   "",
                   {0, 0, 264, 134},
                   {
                       {kFileNameLabel, WindowClass::Static, "File &Name:", {6, 6, 76, 9}},
                       {kFileNameEdit, WindowClass::Edit, "", {6, 16, 90, 12}},
                       {kFileList, WindowClass::ListBox, "", {6, 32, 90, 68}, LBS_SORT},
                       {kDirectoriesLabel, WindowClass::Static, "&Directories:", {110, 6, 92, 9}},
                       {kDirectoryLabel, WindowClass::Static, "", {110, 18, 92, 9}},
                       {kDirectoryList, WindowClass::ListBox, "", {110, 32, 92, 68}},
                       {kTypeLabel, WindowClass::Static, "Save File as &Type:", {6, 104, 90, 9}},
                       {kTypeCombo, WindowClass::ComboBox, "", {6, 114, 90, 36}},
                       {kDrivesLabel, WindowClass::Static, "Dri&ves:", {110, 104, 92, 9}},
                       {kDriveCombo, WindowClass::ComboBox, "", {110, 114, 92, 68}},
                       {IDOK, WindowClass::DefaultButton, "OK", {208, 6, 50, 14}},
                       {IDCANCEL, WindowClass::PushButton, "Cancel", {208, 24, 50, 14}},
                       {kFileHelpButton, WindowClass::PushButton, "&Help", {208, 46, 50, 14}},
                   }}};

// The Save-As dialog's own behaviour (directory list, OK that opens directories or ends with a
// file), with the directory hook's rules in front of it.
class ClassicDirectoryHook : public DialogHandler {
 public:
  // The file buffer is both input and result: it seeds the name field, and OK replaces it with the
  // chosen path. The update message is registered by name, which gives an id that does not clash
  // with the dialog's ordinary messages.
  ClassicDirectoryHook(std::string fileBuffer, std::string initialDir, std::string defaultExt,
                       std::string filterList, const FileProbe& probe)
      : fileBuffer_(std::move(fileBuffer)),
        initialDir_(std::move(initialDir)),
        defaultExt_(std::move(defaultExt)),
        fs_(probe),
        updateMessage_(RegisterWindowMessage("OXM_commondlg_UpdateDirBuf")) {
    st_.filterList = std::move(filterList);
  }
  // After a cancel this is still the text passed to the constructor.
  const std::string& fileBuffer() const { return fileBuffer_; }

  bool OnInit(Dialog& d) override {
    // The common dialog's part.
    std::vector<std::string> entries = FilterEntries(st_.filterList);
    // Entries alternate between description and pattern, so the even ones are the texts to
    // display.
    for (size_t i = 0; i < entries.size(); i += 2) d.Child(kTypeCombo)->AddString(entries[i]);
    d.Child(kTypeCombo)->SetCurSel(0);
    std::string start = !initialDir_.empty() && fs_.IsDirectory(initialDir_) ? initialDir_ : "/";
    Open(d, PathItems(start));
    // The hook's part.
    d.Child(kTypeLabel)->SetText("List Files of &Type:");
    st_.currentPattern = ClassicInitialPattern(fileBuffer_, defaultExt_, st_.filterList);
    st_.initialPattern = st_.currentPattern;
    // The directory asked for is stored, not the one listed. If it was empty or missing, the list
    // shows "/" instead, the two paths differ, and the first OK records the list's path where it
    // could otherwise have accepted it.
    st_.currentPath = initialDir_;
    // The field starts out equal to currentPattern in both cases, so OK without any typing passes
    // the text half of the accept test in DecideClassicOk.
    d.Child(kFileNameEdit)->SetText(fileBuffer_.empty() ? st_.currentPattern : fileBuffer_);
    CentreWindow(d);
    d.SetFocus(kFileNameEdit);
    return true;
  }

  // Arrives after the command that posted it has finished, when Open has already refilled the
  // list. It brings currentPath up to the directory now shown, so that the next OK can accept it.
  intptr_t OnMessage(Dialog& d, uint32_t msg, intptr_t, intptr_t) override {
    if (msg == updateMessage_) {
      st_.currentPath = ReadListBoxPath(d, kDirectoryList);
      return 1;
    }
    return 0;
  }

  bool OnCommand(Dialog& d, int id, int code) override {
    if (id == kFileHelpButton || id == kHelpCommand) {
      CurrentHost().Beep(0);
      return true;
    }
    if (id == IDOK) {
      // The hook decides first; the dialog's own OK runs only when the hook has neither accepted
      // nor warned.
      if (HookOk(d)) return true;
      BaseOk(d);
      return true;
    }
    if (id == IDABORT) {  // the hook's way to close the dialog as chosen
      d.EndDialog(1);
      return true;
    }
    if (id == IDCANCEL) {
      d.EndDialog(0);
      return true;
    }
    if ((id == kDirectoryList && code == LBN_DBLCLK) || id == kDriveCombo) {
      if (id == kDirectoryList) {
        Window* list = d.Child(kDirectoryList);
        int sel = list->cursel();
        // Without a selected row there is nothing to open.
        if (sel >= 0) OpenListItem(d, static_cast<size_t>(sel));
      }
      // Posted for the drive box as well, so currentPath is read again after either control is
      // used.
      d.Post(updateMessage_, 0, 0);
      return true;
    }
    return true;
  }

 private:
  // Returns true when this OK is finished with, false to let BaseOk go on. DecideClassicOk also
  // updates st_, so it must run once per OK.
  bool HookOk(Dialog& d) {
    std::string field = d.Child(kFileNameEdit)->text().substr(0, rt::kPathWidth);
    std::string listPath = ReadListBoxPath(d, kDirectoryList);
    ClassicOk ok = DecideClassicOk(st_, field, listPath, fs_);
    if (ok.accept) {
      fileBuffer_ = ok.chosen;
      // Closing goes through the queue: the posted IDABORT comes back to OnCommand, which ends the
      // dialog with 1.
      d.Post(WM_COMMAND, IDABORT, 1);
      return true;
    }
    if (ok.fieldText) d.Child(kFileNameEdit)->SetText(*ok.fieldText);
    // Runs after BaseOk, which has by then opened a typed directory and selected its row. The
    // posted double-click reopens that same row and posts the update message, which is how
    // currentPath learns of the new directory.
    if (ok.openInList) d.PostCommand(kDirectoryList, LBN_DBLCLK);
    if (ok.warn) {
      // The field is read again here because the line above may have shortened it; the warning
      // then names just the last part.
      CurrentHost().MessageBox(&d, FileDoesNotExistText(d.Child(kFileNameEdit)->text()),
                               "Select Directory", MB_ICONEXCLAMATION);
      return true;
    }
    return false;
  }

  // The Save-As dialog's own OK: a directory is opened, a pattern changes the file list,
  // anything else is the chosen file.
  void BaseOk(Dialog& d) {
    std::string field = d.Child(kFileNameEdit)->text();
    // An empty field or a pattern leaves the dialog open and the directory list unchanged.
    if (field.empty() || field.find_first_of("*?") != std::string::npos) return;
    std::string here = ReadListBoxPath(d, kDirectoryList);
    // A relative name is taken from the directory the list shows: "REPORTS" under "C:\WORK"
    // becomes "C:\WORK\REPORTS".
    std::string target = platform::PathIsAbsolute(field) ? field : Join(here, field, '\\');
    if (fs_.IsDirectory(target)) {
      std::vector<std::string> items = items_;
      if (field == "..") {
        // Drops the last path item: "C:\", "WORK", "A" with selected_ 2 becomes "C:\", "WORK". At
        // the root selected_ is 0 and the list stays as it is, since Open must not get an empty
        // path.
        if (selected_ > 0)
          Open(d, std::vector<std::string>(items.begin(), items.begin() + selected_));
      } else if (field != ".") {
        // A plain name shows as the directory is spelt, however it was typed.
        std::vector<std::string> items = PathItems(target);
        if (field.find_first_of("\\/") == std::string::npos)
          for (auto& sub : fs_.Subdirectories(here))
            if (EqualsNoCase(sub, field)) items.back() = sub;
        Open(d, items);
      }
      // Puts back a text that DecideClassicOk accepts, so that once currentPath has caught up
      // another OK chooses the opened directory.
      d.Child(kFileNameEdit)->SetText(st_.initialPattern);
      return;
    }
    fileBuffer_ = target;  // the chooser refuses what does not fit
    d.EndDialog(1);
  }

  // Rows up to selected_ are the current path, later rows its subdirectories. With rows "C:\",
  // "WORK", "A", "B" and selected_ 1, row 0 opens "C:\" and row 3 opens "C:\WORK\B".
  void OpenListItem(Dialog& d, size_t index) {
    if (index <= selected_) {
      Open(d, std::vector<std::string>(items_.begin(), items_.begin() + index + 1));
    } else if (auto name = d.Child(kDirectoryList)->ItemText(static_cast<int>(index))) {
      std::vector<std::string> items(items_.begin(), items_.begin() + selected_ + 1);
      items.push_back(*name);
      Open(d, items);
    }
  }

  // Shows a directory: its path items, the current one selected, then its subdirectories.
  void Open(Dialog& d, std::vector<std::string> items) {
    items_ = std::move(items);
    // items must not be empty, or the subtraction wraps around. Each caller passes at least the
    // root.
    selected_ = items_.size() - 1;
    Window* list = d.Child(kDirectoryList);
    list->ResetContent();
    // Path items go in before the subdirectories, so that row numbers up to selected_ match the
    // indexes of items_; OpenListItem and ReadListBoxPath depend on this.
    for (auto& i : items_) list->AddString(i);
    std::string path = ItemsPath(items_, selected_);
    for (auto& sub : fs_.Subdirectories(path)) list->AddString(sub);
    // Selecting the current directory's row makes ReadListBoxPath return exactly this path.
    list->SetCurSel(static_cast<int>(selected_));
    d.Child(kDirectoryLabel)->SetText(path);
    d.Child(kDriveCombo)->ResetContent();
    // The drive box holds a single entry, the root of the path shown.
    d.Child(kDriveCombo)->AddString(items_[0]);
    d.Child(kDriveCombo)->SetCurSel(0);
  }

  // Carries the pattern and path of the last OK from one press to the next; DecideClassicOk
  // compares against them and rewrites them.
  ClassicState st_;
  std::string fileBuffer_, initialDir_, defaultExt_;
  const FileProbe& fs_;
  uint32_t updateMessage_;
  // Components of the directory shown, root first; selected_ is the index of the last one after
  // each Open.
  std::vector<std::string> items_;
  size_t selected_ = 0;
};

}  // namespace

const FileProbe& HostFiles() {
  // Built on first use and kept until the program ends, so dialogs can hold a reference to it.
  static const HostFileProbe probe;
  return probe;
}

std::string TrimInitialDirectory(std::string_view dir) {
  std::string out(dir);
  // Takes off one separator at most: "C:\WORK\" becomes "C:\WORK". "C:\" keeps its own because of
  // the colon before it, and a lone "/" because of the length test.
  if (out.size() > 1 && IsSep(out.back()) && out[out.size() - 2] != ':') out.pop_back();
  return out;
}

// "LETTER.TXT" gives "TXT". A name ending in a dot gives an empty extension, not the default one.
std::string ClassicExtension(std::string_view initialFile, std::string_view defaultExtension) {
  size_t dot = initialFile.rfind('.');
  return dot == std::string_view::npos ? std::string(defaultExtension)
                                       : std::string(initialFile.substr(dot + 1));
}

std::string ClassicFileBuffer(std::string_view initialFile, int filterIndex,
                              std::string_view defaultExtension) {
  if (!initialFile.empty()) return std::string(initialFile.substr(0, rt::kSystemPathWidth));
  // Applies when no file was given and the extension belongs to the first filter: "TXT" gives
  // "*.TXT". An extension that already has a dot in it is not turned into a pattern, and the
  // buffer stays empty.
  if (filterIndex == 1 && !defaultExtension.empty() &&
      defaultExtension.find('.') == std::string_view::npos)
    return "*." + std::string(defaultExtension);
  return {};
}

std::string ClassicInitialPattern(std::string_view fileBuffer, std::string_view defaultExtension,
                                  std::string_view filterList) {
  if (!fileBuffer.empty()) return std::string(fileBuffer);
  if (!defaultExtension.empty()) return "*." + std::string(defaultExtension);
  // The first "*" of the list, searched across its NULs as one text.
  size_t star = filterList.find('*');
  if (star == std::string_view::npos) return {};
  // Five characters hold a star, a dot and a three-letter extension. From "C (*.C)", a NUL and
  // "*.C" the cut is "*.C)" plus the NUL; the NUL and then the bracket are removed, leaving "*.C".
  // A longer one is shortened: "*.HTML" gives "*.HTM".
  std::string five(filterList.substr(star, 5));
  five = five.substr(0, five.find('\0'));
  size_t close = five.find(')');
  if (close != std::string::npos) five.resize(close);
  return five;
}

bool MatchesFilterPattern(std::string_view text, std::string_view pattern,
                          std::string_view filterList) {
  if (EqualsNoCase(text, pattern)) return true;
  std::vector<std::string> entries = FilterEntries(filterList);
  // Odd entries are the patterns. Each is compared as a whole, so for the entry "*.TXT;*.DOC" the
  // text "*.DOC" alone does not match.
  for (size_t i = 1; i < entries.size(); i += 2)
    if (EqualsNoCase(text, entries[i])) return true;
  return false;
}

// Joins rows 0 to the selected one, which after Open are the components of the current directory.
// Without a selection the result is the root row alone, and for an empty list it is empty.
std::string ReadListBoxPath(const Window& list) {
  int sel = list.cursel();
  std::string out = list.ItemText(0).value_or("");
  for (int i = 1; i <= sel && i < list.count(); ++i)
    out += (i == 1 ? "" : "\\") + *list.ItemText(i);
  return out;
}

std::string ReadListBoxPath(Dialog& dlg, int listNumber) {
  Window* list = dlg.Child(listNumber);
  // A dialog without that list reads as an empty path.
  return list ? ReadListBoxPath(*list) : std::string();
}

// Stops Enter from stripping or climbing above a root, and DecideClassicOk from cutting one up or
// warning about it.
bool IsRootText(std::string_view path) {
  if (path == "/" || path == "\\") return true;
  if (path.size() < 2) return false;
  // "C:" and "C:\" are roots, "C:\WORK" is not.
  if (path[1] == ':') return path.size() == 2 || (path.size() == 3 && IsSep(path[2]));
  if (IsSep(path[0]) && IsSep(path[1])) {
    // "\\server\share", with at most one separator after the share.
    size_t server = path.find_first_of("\\/", 2);
    if (server == std::string_view::npos) return true;
    size_t share = path.find_first_of("\\/", server + 1);
    // "\\server\share" and "\\server\share\" are roots; in "\\server\share\dir" the separator
    // after the share is not the last character, so it is not.
    return share == std::string_view::npos || share == path.size() - 1;
  }
  return false;
}

// Decides what OK does without touching the dialog; HookOk carries out the result. st is input and
// output: the accepting path returns before changing it, the other path records this field and
// directory for the next press.
ClassicOk DecideClassicOk(ClassicState& st, std::string_view fieldIn, std::string_view listPath,
                          const FileProbe& fs) {
  ClassicOk ok;
  std::string field(fieldIn);
  // 2. Accept the directory the list shows.
  if ((EqualsNoCase(field, st.currentPattern) ||
       MatchesFilterPattern(field, st.initialPattern, st.filterList)) &&
      SamePathText(st.currentPath, listPath) && field != "..") {
    ok.accept = true;
    ok.chosen = std::string(listPath);
    // A chosen directory ends in a separator: "C:\WORK" becomes "C:\WORK\", while "C:\" is kept.
    // The added character counts towards kChosenMax.
    if (!EndsWithSep(ok.chosen)) ok.chosen += '\\';
    return ok;
  }
  auto resolve = [&](const std::string& name) {
    return platform::PathIsAbsolute(name) ? name : Join(listPath, name, '\\');
  };
  // 3. A path typed into the field keeps only its last part there.
  size_t slash = field.find_last_of('\\');
  if (slash != std::string::npos && !IsRootText(field) && !fs.IsDirectory(resolve(field))) {
    // "C:\NONE\A.TXT" leaves "A.TXT", which is then looked up in the listed directory. A path
    // ending in a backslash leaves an empty field, which is neither looked up nor warned about.
    field = field.substr(slash + 1);
    ok.fieldText = field;
  }
  // 4.
  bool exists = !field.empty() && fs.Exists(resolve(field));
  if (exists) ok.openInList = true;
  // 5.
  st.currentPattern = field;
  // With both values recorded, the same text in the same directory is accepted next time. Typing
  // "*.DOC" when it is not among the filters changes nothing visible on the first OK; the second
  // chooses the directory.
  st.currentPath = std::string(listPath);
  // 6. A plain name that does not exist is refused with a warning.
  if (!field.empty() && field.find_first_of("?*") == std::string::npos && !IsRootText(field) &&
      field != "." && field != ".." && !exists)
    ok.warn = true;
  return ok;
}

std::string FileDoesNotExistText(std::string_view field) {
  return std::string(field) +
         "\r\nFile does not exist.\r\n\r\nPlease verify that the correct file name is given.";
}

// The file, filter and extension arguments matter to the classic dialog alone. In the folder
// browser the context's chosen directory is written on success only.
bool ChooseDirectory(DialogContext& ctx, Window* owner, std::string_view initialFile,
                     std::string_view initialDirectory, std::string_view filterText,
                     std::string_view defaultExtension, std::string_view title, bool newShell,
                     const FileProbe& fs) {
  if (!newShell)
    return ChooseDirectoryClassic(ctx, owner, initialFile, initialDirectory, filterText,
                                  defaultExtension, title, fs);
  BrowseFolderCallback proc{std::string(title), std::string(initialDirectory), fs};
  intptr_t r;
  {
    // The block limits the help hook to the time the dialog is running.
    ScopedDialogHelpHook hook(ctx.document());
    r = RunDialog(&proc, "KTW_BrowseFolder", owner, 0);
  }
  // A folder that is no longer there has no file-system path; one longer than the
  // chosen-directory text has none that can be handed back (cut, it would name another).
  if (r != IDOK || proc.chosen().empty() || proc.chosen().size() > kChosenMax ||
      !fs.IsDirectory(proc.chosen()))
    return false;
  ctx.set_chosen_directory(proc.chosen());
  return true;
}

bool ChooseDirectoryClassic(DialogContext& ctx, Window* owner, std::string_view initialFile,
                            std::string_view initialDirectory, std::string_view filterText,
                            std::string_view defaultExtension, std::string_view title,
                            const FileProbe& fs) {
  std::string dir = TrimInitialDirectory(initialDirectory);
  // The order matters: the extension picks the filter, and the filter index then decides whether
  // the buffer gets a default pattern. With no file, extension "TXT" and a first filter for it,
  // the buffer is "*.TXT".
  int filterIndex =
      FilterIndexForExtension(ClassicExtension(initialFile, defaultExtension), filterText);
  std::string buffer = ClassicFileBuffer(initialFile, filterIndex, defaultExtension);
  ClassicDirectoryHook proc{buffer, dir, std::string(defaultExtension),
                            LoadFilterString(filterText), fs};
  // The dialog's title is the caller's; the template has none of its own.
  struct Titled : DialogHandler {
    // Refers to proc, which is declared earlier and so outlives this wrapper.
    ClassicDirectoryHook& inner;
    std::string title;
    Titled(ClassicDirectoryHook& p, std::string t) : inner(p), title(std::move(t)) {}
    bool OnInit(Dialog& d) override {
      d.SetText(title);
      return inner.OnInit(d);
    }
    bool OnCommand(Dialog& d, int id, int code) override { return inner.OnCommand(d, id, code); }
    // Has to be forwarded, or the posted update message would not reach the hook and currentPath
    // would fall behind the list.
    intptr_t OnMessage(Dialog& d, uint32_t m, intptr_t w, intptr_t l) override {
      return inner.OnMessage(d, m, w, l);
    }
  } titled{proc, std::string(title)};
  intptr_t r;
  {
    ScopedDialogHelpHook hook(ctx.document());
    r = RunDialog(&titled, "KTW_ClassicDirectory", owner, 0);
  }
  // The file buffer is the chosen-directory text whatever the outcome; a path too long for it
  // is no choice (cut, it would name another directory) and leaves the text empty.
  if (proc.fileBuffer().size() > kChosenMax) {
    ctx.set_chosen_directory("");
    return false;
  }
  ctx.set_chosen_directory(proc.fileBuffer());
  // 1 comes from an accepted directory or from BaseOk; Cancel ends with 0.
  return r == 1;
}

}  // namespace ktw::dialogs
