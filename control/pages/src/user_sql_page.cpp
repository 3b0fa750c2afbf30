// The User-SQL page (dialog 305): a replacement value for each of the report's replace
// entries, written as Replace.
#include <algorithm>

#include "control/pages/pages.h"

namespace ktw::control::pages {

namespace {

using namespace user_sql;
using ui::WindowClass;
namespace ac = automation;

// Lets the user type a replacement for each replace entry of the report and writes them to the
// control as one comma-separated text. entries_ and values_ run in parallel with the same length;
// row_ is the entry on show, or -1. Read fills both from the control, Fill rebuilds the list box
// and selects the first row, and edits then go into values_ at once. Free functions hold the text
// format: ParseReplaceValues reads back what ApplyPage writes, and IsReplaceValue checks each
// value before that.
const ui::TemplateRegistrar kUserSqlTemplate{{
    kTemplate,
    "User-SQL",
    kPageRect,
    {
        {0, WindowClass::Static, "&Replace:", {5, 5, 60, 8}},
        {kEntryList, WindowClass::ListBox, "", {5, 15, 240, 54},
         ui::LBS_NOTIFY | ui::WS_VSCROLL | ui::WS_HSCROLL},
        {0, WindowClass::Static, "&With:", {5, 74, 60, 8}},
        {kWith, WindowClass::Edit, "", {5, 84, 240, 12}, ui::ES_AUTOHSCROLL},
    },
}};

// Room a list box leaves beside its widest text.
constexpr int kExtentMargin = 4;

class UserSqlPage final : public PageFrame {
 public:
  explicit UserSqlPage(PageSite& site) : PageFrame(site, kTemplate, "User-SQL", {}) {}

  void OnShow(ui::Dialog& d) override {
    // Edits not yet applied are kept, as Read would replace them, but the list is rebuilt either
    // way and the selection goes back to the first row. The message about too many entries is left
    // to InitPage.
    if (!modified()) Read(d, false);
    Fill(d);
  }

 protected:
  void InitPage(ui::Dialog& d) override {
    IgnoreApply(kEntryList);
    IgnoreApply(kWith);
    Read(d, true);
    Fill(d);
  }

  void PageCommand(ui::Dialog& d, int id, int code) override {
    if (id == kEntryList && code == ui::LBN_SELCHANGE) {
      row_ = d.Child(kEntryList)->cursel();
      ShowRow(d);
    } else if (id == kWith && code == ui::EN_CHANGE && !showing_ && row_ >= 0) {
      std::string& value = values_[static_cast<size_t>(row_)];
      const std::string typed = d.Child(kWith)->text();
      if (typed != value) {
        value = typed;
        SetModified(true);
      }
    }
  }

  bool ApplyPage(ui::Dialog& d) override {
    // Checked here, not while typing: a value is whole only once its ">>" is typed.
    for (size_t i = 0; i < entries_.size(); ++i) {
      // The first bad value stops the apply before anything is written: its row is selected and
      // shown, and the edit box gets the focus.
      if (IsReplaceValue(values_[i])) continue;
      row_ = static_cast<int>(i);
      d.Child(kEntryList)->SetCurSel(row_);
      ShowRow(d);
      d.SetFocus(kWith);
      Message(d, kBadValue, kMessageTitle, ui::MB_ICONEXCLAMATION);
      return false;
    }
    std::string text;
    // Empty values still get their commas, since a value's position tells which entry it belongs
    // to. Three entries with only the second replaced by b>> give ",b>>,".
    for (size_t i = 0; i < entries_.size(); ++i) text += (i ? "," : "") + values_[i];
    SetPropertyByName(object(), "Replace", ac::Variant::Bstr(text));
    return true;
  }

 private:
  void Read(ui::Dialog& d, bool tell) {
    ac::Variant v;
    bool more = false;
    if (GetPropertyByName(object(), "ReportReplaceString", ac::VarType::Bstr, &v))
      entries_ = ParseReportReplaceList(v.bstr(), &more);
    // Emptied first, so that entries without a value in Replace do not keep an older one.
    values_.assign(entries_.size(), std::string());
    if (GetPropertyByName(object(), "Replace", ac::VarType::Bstr, &v)) {
      const std::vector<std::string> values = ParseReplaceValues(v.bstr());
      for (size_t i = 0; i < values_.size() && i < values.size(); ++i) values_[i] = values[i];
    }
    if (more && tell) Message(d, kTooManyEntries, kMessageTitle, ui::MB_ICONEXCLAMATION);
  }

  void Fill(ui::Dialog& d) {
    ui::Window* list = d.Child(kEntryList);
    list->ResetContent();
    int widest = 0;
    for (const std::string& e : entries_) {
      list->AddString(e);
      widest = std::max(widest, ui::CurrentHost().MeasureText(e, {}, 0).cx);
    }
    list->SetProp(kHorizontalExtent, widest + kExtentMargin);
    row_ = entries_.empty() ? -1 : 0;
    list->SetCurSel(row_);
    ShowRow(d);
  }

  void ShowRow(ui::Dialog& d) {
    showing_ = true;
    ShowText(d, kWith, row_ >= 0 ? values_[static_cast<size_t>(row_)] : std::string());
    showing_ = false;
  }

  std::vector<std::string> entries_, values_;
  int row_ = -1;
  bool showing_ = false;
};

}  // namespace

std::vector<std::string> ParseReportReplaceList(std::string_view text, bool* more) {
  std::vector<std::string> entries;
  if (more) *more = false;
  size_t start = 0;
  for (;;) {
    const size_t gt = text.find('>', start);
    // An entry needs a full ">>;" at its first ">"; anything else ends the parse with the entries
    // found so far. "a>>;b>>;" gives a>> and b>>, but "a>>;b>>" only a>>.
    if (gt == std::string_view::npos || gt + 2 >= text.size() || text[gt + 1] != '>' ||
        text[gt + 2] != ';')
      break;
    // Tested only once a further complete entry is found, so exactly kEntries entries do not set
    // more.
    if (entries.size() == static_cast<size_t>(kEntries)) {
      if (more) *more = true;
      break;
    }
    entries.emplace_back(text.substr(start, gt + 2 - start));
    start = gt + 3;
  }
  return entries;
}

std::vector<std::string> ParseReplaceValues(std::string_view text) {
  std::vector<std::string> values(static_cast<size_t>(kEntries));
  size_t pos = 0, slot = 0;
  auto skipCommas = [&] {
    while (pos < text.size() && text[pos] == ',') {
      ++slot;
      ++pos;
    }
  };
  // Commas before the first value stand for empty values. In ",a>>,,b>>" the first comma moves to
  // slot 1 for a>>, the comma after it moves to slot 2 and the next to slot 3, where b>> goes.
  skipCommas();
  while (pos < text.size()) {
    const size_t close = text.find(">>", pos);
    if (close == std::string_view::npos) break;
    const size_t end = close + 2;
    if (end < text.size() && text[end] != ',') break;
    if (slot < values.size()) values[slot] = std::string(text.substr(pos, end - pos));
    pos = end;
    // The "," after a value ends it; each one after that is an empty value.
    if (pos < text.size()) {
      ++pos;
      ++slot;
      skipCommas();
    }
  }
  return values;
}

bool IsReplaceValue(std::string_view value) {
  if (value.empty()) return true;
  if (value.find(',') != std::string_view::npos) return false;
  // The first ">>" must also be the end: a>> passes, while a>>b>> has text after its first one and
  // fails.
  const size_t close = value.find(">>");
  return close != std::string_view::npos && close + 2 == value.size();
}

std::unique_ptr<PageFrame> MakeUserSqlPage(PageSite& site) {
  return std::make_unique<UserSqlPage>(site);
}

}  // namespace ktw::control::pages
