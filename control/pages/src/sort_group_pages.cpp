// The Sort page (dialog 214) and its twin the Group page (dialog 215): eight slots, each
// showing the override or else the report's own field, written back as eight ";" pieces.
#include <array>
#include <string>

#include "control/object/lists.h"
#include "control/pages/pages.h"

namespace ktw::control::pages {

namespace {

using ui::WindowClass;
namespace ac = automation;

// Shows eight field slots, each with a choice list and, on the Sort page, a direction box, and
// writes back just the slots that differ from the report. One class serves both pages;
// SlotPageKind supplies the ids and property names that set them apart. Property text is kept raw,
// then parsed into report_ and overrides_, and MoveSlots puts the result on screen. The lists must
// be filled before MoveSlots selects in them.
struct Slot {
  std::string field;
  bool ascending = true;
};
using Slots = std::array<Slot, kFieldSlots>;

// A leading "+" or "-" taken off: "-" is descending.
Slot Prefixed(std::string_view piece, bool withFlags) {
  Slot s;
  // Just one sign is removed: "-NAME" becomes NAME, descending. Without flags a sign stays part of
  // the field name, and the slot stays ascending.
  if (withFlags && !piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
    s.ascending = piece.front() == '+';
    piece.remove_prefix(1);
  }
  s.field = std::string(piece);
  return s;
}

ui::DialogTemplate SlotTemplate(const char* name, const char* caption, int firstList,
                                int firstCheck, int hidden) {
  ui::DialogTemplate t{name, caption, kPageRect, {}};
  for (int i = 0; i < kFieldSlots; ++i) {
    // Two columns of four: i = 5 has col 1 and row 1, so it starts at x = 5 + 122 = 127 and y = 6
    // + 24 = 30.
    const int col = i / 4, row = i % 4;
    const int x = 5 + col * 122, y = 6 + row * 24;
    static const char* const kLabels[] = {"&1)", "&2)", "&3)", "&4)", "&5)", "&6)", "&7)", "&8)"};
    t.controls.push_back({0, WindowClass::Static, kLabels[i], {x, y + 2, 12, 8}});
    t.controls.push_back({firstList + i, WindowClass::ComboBox, "", {x + 14, y, 70, 80},
                          ui::CBS_DROPDOWNLIST | ui::CBS_SORT | ui::WS_VSCROLL});
    if (firstCheck)
      t.controls.push_back({firstCheck + i, WindowClass::CheckBox, "Ascending", {x + 14, y + 13, 60, 9}});
  }
  t.controls.push_back({hidden, WindowClass::Edit, "", {0, 0, 10, 10}, ui::Not(ui::WS_VISIBLE)});
  return t;
}

const ui::TemplateRegistrar kSortTemplate{
    SlotTemplate(sort::kTemplate, "Sort", sort::kFirstList, sort::kFirstAscending, sort::kHidden)};
const ui::TemplateRegistrar kGroupTemplate{
    SlotTemplate(group::kTemplate, "Group", group::kFirstList, 0, group::kHidden)};

// firstList and firstCheck are the ids for slot 0, and slot i adds i to them. A firstCheck of 0
// means that there are no direction boxes, and also that the texts carry no signs.
struct SlotPageKind {
  const char* tmpl;
  const char* caption;
  int firstList, firstCheck, hidden;
  const char* suitable;
  const char* reportList;
  const char* overrideList;
};
constexpr SlotPageKind kSort{sort::kTemplate, "Sort", sort::kFirstList, sort::kFirstAscending,
                             sort::kHidden, "SuitableSortFields", "ReportSortFieldsString",
                             "SortFieldsString"};
constexpr SlotPageKind kGroup{group::kTemplate, "Group", group::kFirstList, 0, group::kHidden,
                              "SuitableGroupFields", "ReportGroupFieldsString", "GroupFieldsString"};

class SlotPage final : public PageFrame {
 public:
  SlotPage(PageSite& site, const SlotPageKind& kind)
      : PageFrame(site, kind.tmpl, kind.caption, {}), k_(kind) {}

  void OnShow(ui::Dialog& d) override {
    if (modified()) return;  // the user's choices stay until apply
    // Refilling a list drops its selection, so MoveSlots runs at the end even when only the
    // suitable fields have changed.
    if (Reread(k_.suitable, suitable_)) FillLists(d);
    if (Reread(k_.reportList, reportText_)) ParseReport();
    if (Reread(k_.overrideList, overrideText_)) ParseOverrides();
    MoveSlots(d);
  }

 protected:
  void InitPage(ui::Dialog& d) override {
    d.Child(k_.hidden)->Show(false);
    // The results of Reread are not used here: an empty property equals the empty copy and reads
    // as unchanged, yet the page must still be set up once.
    Reread(k_.suitable, suitable_);
    Reread(k_.reportList, reportText_);
    Reread(k_.overrideList, overrideText_);
    FillLists(d);
    ParseReport();
    ParseOverrides();
    MoveSlots(d);
  }

  bool ApplyPage(ui::Dialog& d) override {
    std::string text;
    for (int i = 0; i < kFieldSlots; ++i) {
      const size_t s = static_cast<size_t>(i);
      const std::string shown = d.Child(k_.firstList + i)->text();
      const bool ascending = !k_.firstCheck || d.Child(k_.firstCheck + i)->check() == ui::BST_CHECKED;
      // A slot that shows the same as the report is stored as no override and written as a bare
      // ";", which keeps the later slots in place. If only slot 0 differs, showing CITY ascending,
      // the Sort page writes "+CITY;;;;;;;;" and the Group page "CITY;;;;;;;;".
      const bool differs = shown != report_[s].field || (k_.firstCheck && ascending != report_[s].ascending);
      overrides_[s] = differs ? Slot{shown, ascending} : Slot{};
      if (!overrides_[s].field.empty())
        text += (k_.firstCheck ? (overrides_[s].ascending ? "+" : "-") : "") + overrides_[s].field;
      text += ";";
    }
    SetPropertyByName(object(), k_.overrideList, ac::Variant::Bstr(text));
    // Remembered so that the next OnShow does not take this page's own write for a change from
    // outside.
    overrideText_ = text;
    return true;
  }

 private:
  bool Reread(const char* property, std::string& copy) {
    ac::Variant v;
    if (!GetPropertyByName(object(), property, ac::VarType::Bstr, &v) || v.bstr() == copy) return false;
    copy = v.bstr();
    return true;
  }

  void FillLists(ui::Dialog& d) {
    for (int i = 0; i < kFieldSlots; ++i) {
      ui::Window* list = d.Child(k_.firstList + i);
      list->ResetContent();
      for (size_t start = 0; start < suitable_.size();) {
        const size_t end = std::min(suitable_.find(';', start), suitable_.size());
        if (end == start) break;
        list->AddString(std::string_view(suitable_).substr(start, end - start));
        start = end + 1;
      }
    }
  }

  void ParseReport() {
    // Cleared first, so that slots past the end of a shorter list do not keep old fields.
    report_ = {};
    size_t start = 0;
    for (size_t s = 0; s < report_.size() && start < reportText_.size(); ++s) {
      const size_t end = std::min(reportText_.find(';', start), reportText_.size());
      if (end == start) break;
      report_[s] = Prefixed(std::string_view(reportText_).substr(start, end - start), k_.firstCheck != 0);
      start = end + 1;
    }
  }

  void ParseOverrides() {
    FieldSlots pieces;
    SplitFieldList(overrideText_, pieces);
    // Each piece keeps its index, so an empty one leaves that slot to the report's field in
    // MoveSlots.
    for (size_t s = 0; s < overrides_.size(); ++s) overrides_[s] = Prefixed(pieces[s], k_.firstCheck != 0);
  }

  // The exact entry first, a prefix only when there is none; a field the list lacks is added,
  // so that applying never drops it.
  static void SelectField(ui::Window* list, const std::string& field) {
    if (field.empty()) {
      list->SetCurSel(-1);
      return;
    }
    int at = list->FindStringExact(-1, field);
    if (at == ui::LB_ERR) at = list->FindString(-1, field);
    // The list is sorted, so a field just added can land anywhere; the index AddString returns is
    // the one to select.
    if (at == ui::LB_ERR) at = list->AddString(field);
    list->SetCurSel(at);
  }

  void MoveSlots(ui::Dialog& d) {
    for (int i = 0; i < kFieldSlots; ++i) {
      const size_t s = static_cast<size_t>(i);
      const Slot& shown = overrides_[s].field.empty() ? report_[s] : overrides_[s];
      SelectField(d.Child(k_.firstList + i), shown.field);
      if (k_.firstCheck)
        d.Child(k_.firstCheck + i)->SetCheck(shown.ascending ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    }
  }

  // A reference, so the kind must outlive the page; kSort and kGroup have static storage.
  const SlotPageKind& k_;
  std::string suitable_, reportText_, overrideText_;
  Slots report_, overrides_;
};

}  // namespace

std::unique_ptr<PageFrame> MakeSortPage(PageSite& site) { return std::make_unique<SlotPage>(site, kSort); }
std::unique_ptr<PageFrame> MakeGroupPage(PageSite& site) { return std::make_unique<SlotPage>(site, kGroup); }

}  // namespace ktw::control::pages
