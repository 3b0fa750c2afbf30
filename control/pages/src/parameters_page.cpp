// The Parameters page (dialog 212): a value override for each of the report's parameters,
// written as ParametersString.
#include "control/object/lists.h"
#include "control/pages/pages.h"
#include "override_slots.h"

namespace ktw::control::pages {

namespace {

using namespace parameters;
using ui::WindowClass;
namespace ac = automation;

// Lets the user give the report's parameters new values and writes the result back to the control
// as one string. InitPage splits the control's overrides and the report's parameters into two slot
// sets, and the list box shows the report's names. Selecting a row shows its value; accepted edits
// go straight into overrides_, and ApplyPage just joins what is stored there. row_ ties the list
// box to the slots, and showing_ marks text that the page itself puts in the edit box.
const ui::TemplateRegistrar kParametersTemplate{{
    kTemplate,
    "Parameters",
    kPageRect,
    {
        {0, WindowClass::Static, "&User Parameters:", {5, 5, 80, 8}},
        {kNameList, WindowClass::ListBox, "", {5, 15, 100, 88}, ui::LBS_NOTIFY | ui::WS_VSCROLL},
        {0, WindowClass::Static, "&Value:", {115, 5, 60, 8}},
        {kValue, WindowClass::Edit, "", {115, 15, 130, 12}, ui::ES_AUTOHSCROLL},
    },
}};

class ParametersPage final : public PageFrame {
 public:
  explicit ParametersPage(PageSite& site) : PageFrame(site, kTemplate, "Parameters", {}) {}

  void OnShow(ui::Dialog& d) override { ShowRow(d); }

 protected:
  void InitPage(ui::Dialog& d) override {
    IgnoreApply(kNameList);
    IgnoreApply(kValue);
    ac::Variant v;
    if (GetPropertyByName(object(), "ParametersString", ac::VarType::Bstr, &v))
      SplitParameterList(v.bstr(), overrides_);
    if (GetPropertyByName(object(), "ReportsParameterString", ac::VarType::Bstr, &v))
      SplitParameterList(v.bstr(), report_);
    ui::Window* list = d.Child(kNameList);
    // The first empty name ends the list instead of being skipped, so a row number is also the
    // index into report_. The list box has no sort style for the same reason.
    for (const std::string& name : report_.names) {
      if (name.empty()) break;
      list->AddString(name);
    }
    row_ = list->count() > 0 ? 0 : -1;
    list->SetCurSel(row_);
    ShowRow(d);
  }

  void PageCommand(ui::Dialog& d, int id, int code) override {
    if (id == kNameList && code == ui::LBN_SELCHANGE) {
      row_ = d.Child(kNameList)->cursel();
      ShowRow(d);
    } else if (id == kValue && code == ui::EN_CHANGE && !showing_) {
      ValueEdited(d);
    }
  }

  bool ApplyPage(ui::Dialog&) override {
    SetPropertyByName(object(), "ParametersString",
                      ac::Variant::Bstr(OverrideListText(overrides_.names, overrides_.values)));
    return true;
  }

 private:
  // An override for the parameter's name wins over the report's own value, even when the override
  // is empty. No selected row, -1, gives empty text.
  std::string RowValue(int r) const {
    if (r < 0) return {};
    const size_t i = static_cast<size_t>(r);
    const int at = FindOverride(overrides_.names, report_.names[i]);
    return at >= 0 ? overrides_.values[static_cast<size_t>(at)] : report_.values[i];
  }

  // Setting the text can raise EN_CHANGE; showing_ makes PageCommand ignore it, so that showing a
  // row does not count as an edit.
  void ShowRow(ui::Dialog& d) {
    showing_ = true;
    ShowText(d, kValue, RowValue(row_));
    showing_ = false;
  }

  void ValueEdited(ui::Dialog& d) {
    if (row_ < 0) return;
    const size_t i = static_cast<size_t>(row_);
    const std::string& name = report_.names[i];
    const std::string typed = d.Child(kValue)->text();
    // The list text has no escape: a ";" would read back as a further parameter. (A name
    // comes from the report's own list, cut at "=" and ";", so it never holds either.)
    if (typed.find(';') != std::string::npos) return Refuse(d, kValueHasSeparator);
    // Only a stored change marks the page modified. When no slot is left, the edit box goes back
    // to the stored value.
    switch (EditOverride(overrides_.names, overrides_.values, name, report_.values[i], typed)) {
      case OverrideEdit::Stored: SetModified(true); break;
      case OverrideEdit::NoRoom: Refuse(d, kNoParameterSlot); break;
      case OverrideEdit::Unchanged: break;
    }
  }

  void Refuse(ui::Dialog& d, const char* text) {
    ShowRow(d);
    Message(d, text, kMessageTitle, ui::MB_ICONEXCLAMATION);
  }

  ParameterSlots overrides_, report_;
  int row_ = -1;
  bool showing_ = false;
};

}  // namespace

std::unique_ptr<PageFrame> MakeParametersPage(PageSite& site) {
  return std::make_unique<ParametersPage>(site);
}

}  // namespace ktw::control::pages
