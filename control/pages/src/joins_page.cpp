// The Joins page (dialog 304): a table override for each of the report's joins, written as
// RelatedTablesString.
#include "control/object/lists.h"
#include "control/pages/pages.h"
#include "override_slots.h"

namespace ktw::control::pages {

namespace {

using namespace joins;
using ui::WindowClass;
namespace ac = automation;

// LBS_NOTIFY makes the list box send LBN_SELCHANGE, which PageCommand waits for. With no LBS_SORT
// the rows stay in the order they were added, and row_ depends on that because it is also an index
// into report_.
const ui::TemplateRegistrar kJoinsTemplate{{
    kTemplate,
    "Joins",
    kPageRect,
    {
        {0, WindowClass::Static, "&Alias:", {5, 5, 60, 8}},
        {kAliasList, WindowClass::ListBox, "", {5, 15, 80, 88}, ui::LBS_NOTIFY | ui::WS_VSCROLL},
        {0, WindowClass::Static, "&Table:", {95, 5, 60, 8}},
        {kTable, WindowClass::Edit, "", {95, 15, 125, 12}, ui::ES_AUTOHSCROLL},
        {kChooseTable, WindowClass::PushButton, "...", {224, 15, 20, 12}},
    },
}};

class JoinsPage final : public PageFrame {
 public:
  // No bindings are passed, so the frame's exchange has nothing to load or write here.
  explicit JoinsPage(PageSite& site) : PageFrame(site, kTemplate, "Joins", {}) {}

  void OnShow(ui::Dialog& d) override {
    // Overrides typed here and not yet applied are the page's own until apply.
    if (!modified()) ReadLists();
    FillList(d);
  }

 protected:
  void InitPage(ui::Dialog& d) override {
    // Because kTable is ignored too, typing does not mark the page by itself; TableEdited marks it
    // once an edit is stored.
    IgnoreApply(kChooseTable);
    IgnoreApply(kAliasList);
    IgnoreApply(kTable);
    ac::Variant v;
    if (GetPropertyByName(object(), "ReportName", ac::VarType::Bstr, &v)) name_ = v.bstr();
    if (GetPropertyByName(object(), "ReportLibrary", ac::VarType::Bstr, &v)) library_ = v.bstr();
    ReadLists();
    FillList(d);
  }

  void PageCommand(ui::Dialog& d, int id, int code) override {
    if (id == kAliasList && code == ui::LBN_SELCHANGE) {
      row_ = d.Child(kAliasList)->cursel();
      ShowRow(d);
    } else if (id == kTable && code == ui::EN_CHANGE && !showing_) {
      TableEdited(d);
    } else if (id == kChooseTable && code == ui::BN_CLICKED) {
      ChooseTable(d);
    }
  }

  bool ApplyPage(ui::Dialog&) override {
    // The whole list is written at once, as "A=t1;B=t2;" for two overrides.
    SetPropertyByName(object(), "RelatedTablesString",
                      ac::Variant::Bstr(OverrideListText(overrides_.aliases, overrides_.tables)));
    return true;
  }

 private:
  void ReadLists() {
    ac::Variant v;
    // A property that can't be read leaves its list as it was.
    if (GetPropertyByName(object(), "RelatedTablesString", ac::VarType::Bstr, &v))
      SplitJoinList(v.bstr(), overrides_);
    if (GetPropertyByName(object(), "ReportsRTString", ac::VarType::Bstr, &v))
      SplitJoinList(v.bstr(), report_);
  }

  void FillList(ui::Dialog& d) {
    ui::Window* list = d.Child(kAliasList);
    list->ResetContent();
    for (const std::string& alias : report_.aliases) {
      // Stopping at the first empty alias keeps each list row equal to its index in report_.
      if (alias.empty()) break;
      list->AddString(alias);
    }
    // With no joins row_ is -1, which RowTable shows as empty text and TableEdited ignores.
    row_ = list->count() > 0 ? 0 : -1;
    list->SetCurSel(row_);
    ShowRow(d);
  }

  std::string RowTable(int r) const {
    if (r < 0) return {};
    const size_t i = static_cast<size_t>(r);
    // An override with an empty table counts as none, so the row falls back to the report's own
    // table.
    const int at = FindOverride(overrides_.aliases, report_.aliases[i]);
    if (at >= 0 && !overrides_.tables[static_cast<size_t>(at)].empty())
      return overrides_.tables[static_cast<size_t>(at)];
    return report_.tables[i];
  }

  void ShowRow(ui::Dialog& d) {
    // Setting the text can raise EN_CHANGE, and the frame passes that on even while it is quiet.
    // Without this flag, showing a row would run the edit rule on it.
    showing_ = true;
    ShowText(d, kTable, RowTable(row_));
    showing_ = false;
  }

  void TableEdited(ui::Dialog& d) {
    if (row_ < 0) return;
    const size_t i = static_cast<size_t>(row_);
    const std::string& alias = report_.aliases[i];
    const std::string typed = d.Child(kTable)->text();
    // A semicolon ends each pair in the written list, so one inside a table name would break the
    // pair in two.
    if (typed.find(';') != std::string::npos) {
      Refuse(d, kTableHasSeparator);
      return;
    }
    // The length matters only when a new slot would have to take the alias; an existing override
    // or the report's own table passes.
    if (FindOverride(overrides_.aliases, alias) < 0 && alias.size() > kAliasMax &&
        typed != report_.tables[i]) {
      Refuse(d, kAliasTooLong);
      return;
    }
    // If the report has a.dbf and there is no override, typing b.dbf fills a free slot and returns
    // Stored. Typing a.dbf after that overwrites the same slot and does not free it.
    switch (EditOverride(overrides_.aliases, overrides_.tables, alias, report_.tables[i], typed)) {
      case OverrideEdit::Stored:
        SetModified(true);
        break;
      case OverrideEdit::NoRoom:
        Refuse(d, kNoJoinSlot);
        break;
      case OverrideEdit::Unchanged:
        break;
    }
  }

  // The edit goes back to what the row holds; the message says why.
  void Refuse(ui::Dialog& d, const char* text) {
    ShowRow(d);
    Message(d, text, kMessageTitle, ui::MB_ICONEXCLAMATION);
  }

  void ChooseTable(ui::Dialog& d) {
    std::string table;
    // The false keeps an empty field empty in the chooser instead of starting from the master
    // table.
    if (!PickTable(d, library_, name_, d.Child(kTable)->text(), false, &table)) return;
    // As if typed: the edit rule records the override.
    d.Child(kTable)->SetText(table);
  }

  std::string name_, library_;
  JoinSlots overrides_, report_;
  // Index into report_ of the selected alias, or -1 when the list is empty.
  int row_ = -1;
  bool showing_ = false;
};

}  // namespace

std::unique_ptr<PageFrame> MakeJoinsPage(PageSite& site) {
  return std::make_unique<JoinsPage>(site);
}

}  // namespace ktw::control::pages
