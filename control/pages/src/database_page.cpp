// The Database page (dialog 303): the master table, chosen from the report's data source, and
// the memo file.
#include "control/pages/choosers.h"
#include "control/pages/pages.h"

namespace ktw::control::pages {

namespace {

using namespace database;
using ui::WindowClass;
namespace ac = automation;

// Edits two text properties, MasterTable and MemoFileName, each through an edit with a chooser
// button beside it. The frame exchanges the typed text with the properties; a chooser's result
// goes into the same member and edit and is marked changed. The table chooser also needs the
// report's library and name, which are read from the control's properties.
const ui::TemplateRegistrar kDatabaseTemplate{{
    kTemplate,
    "Database",
    kPageRect,
    {
        {0, WindowClass::Static, "Master &Table:", {5, 12, 60, 8}},
        {kMasterTable, WindowClass::Edit, "", {68, 10, 150, 12}, ui::ES_AUTOHSCROLL},
        {kChooseTable, WindowClass::PushButton, "...", {222, 10, 20, 12}},
        {0, WindowClass::Static, "Memo &File:", {5, 32, 60, 8}},
        {kMemoFile, WindowClass::Edit, "", {68, 30, 150, 12}, ui::ES_AUTOHSCROLL},
        {kChooseMemo, WindowClass::PushButton, "...", {222, 30, 20, 12}},
    },
}};

constexpr char kMemoFilter[] = "All Files (*.*)|*.*|";
constexpr char kMemoTitle[] = "Select Memo File";

class DatabasePage final : public PageFrame {
 public:
  explicit DatabasePage(PageSite& site)
      : PageFrame(site, kTemplate, "Database",
                  {
                      {kMasterTable, "MasterTable", Exchange::Text, kTextMax},
                      {kMemoFile, "MemoFileName", Exchange::Text, kTextMax},
                  }) {}

  void OnShow(ui::Dialog& d) override {
    // Read again at each showing, so the table chooser opens the report the control holds now.
    ReadReport();
    PageFrame::OnShow(d);
  }

 protected:
  void InitPage(ui::Dialog&) override {
    // A button press is a command too: unless ignored, the frame would mark the button changed and
    // the page modified.
    IgnoreApply(kChooseTable);
    IgnoreApply(kChooseMemo);
    ReadReport();
  }

  void PageCommand(ui::Dialog& d, int id, int code) override {
    if (code != ui::BN_CLICKED) return;
    if (id == kChooseTable) ChooseMasterTable(d);
    if (id == kChooseMemo) ChooseMemo(d);
  }

 private:
  void ReadReport() {
    ac::Variant v;
    if (GetPropertyByName(object(), "ReportName", ac::VarType::Bstr, &v)) name_ = v.bstr();
    if (GetPropertyByName(object(), "ReportLibrary", ac::VarType::Bstr, &v)) library_ = v.bstr();
  }

  void ChooseMasterTable(ui::Dialog& d) {
    std::string table;
    // The chooser opens on the edit's present text, applied or not; when that is empty, on the
    // report's master table.
    if (!PickTable(d, library_, name_, d.Child(kMasterTable)->text(), true, &table)) return;
    text(kMasterTable) = table;
    // ShowText does not count as a user's change, so without this mark WriteChanged would skip the
    // table.
    SetControlStatus(kMasterTable, true);
    ShowText(d, kMasterTable, text(kMasterTable));
  }

  void ChooseMemo(ui::Dialog& d) {
    std::string name, directory;
    if (!ChooseFile(&d, d.Child(kMemoFile)->text(), "", kMemoFilter, kMemoTitle, &name, &directory))
      return;
    // The directory keeps its last "\", so "C:\Memos\" and "a.txt" join to "C:\Memos\a.txt".
    text(kMemoFile) = directory + name;
    SetControlStatus(kMemoFile, true);
    ShowText(d, kMemoFile, text(kMemoFile));
  }

  std::string library_, name_;
};

}  // namespace

std::unique_ptr<PageFrame> MakeDatabasePage(PageSite& site) {
  return std::make_unique<DatabasePage>(site);
}

}  // namespace ktw::control::pages
