// The property sheet: pages created on first activation, Apply offered while a page has
// changes, OK applying before it closes.
#include "ui/property_sheet.h"

#include <utility>

#include "ui/modal.h"

namespace ktw::ui {

namespace {

// Room for the pages' 250 by 110 templates inside the tab, and the buttons below it.
constexpr Rect kSheetRect{0, 0, 262, 150};
constexpr Rect kTabRect{4, 4, 254, 124};
constexpr int kPageLeft = 6, kPageTop = 16;

const TemplateRegistrar kSheetTemplate{{
    kPropertySheetTemplate,
    "Properties",
    kSheetRect,
    {
        {kSheetTab, WindowClass::Tab, "", kTabRect},
        {IDOK, WindowClass::DefaultButton, "OK", {98, 132, 50, 14}},
        {IDCANCEL, WindowClass::PushButton, "Cancel", {153, 132, 50, 14}},
        {kSheetApply, WindowClass::PushButton, "&Apply", {208, 132, 50, 14}, WS_DISABLED},
    },
}};

}  // namespace

// Works without a running sheet too: the flag is stored, and sheet_ is set only between the
// sheet's OnInit and OnDestroy.
void PropertyPage::SetModified(bool on) {
  modified_ = on;
  if (sheet_) sheet_->ModifiedChanged();
}

// The pages are held by pointer and not owned, so they must outlive the sheet. dialogs_ takes its
// size from pages_, since the parameter has already been moved from; pages_ must therefore be
// declared first.
PropertySheet::PropertySheet(std::string caption, std::vector<PropertyPage*> pages, int startPage)
    : caption_(std::move(caption)),
      pages_(std::move(pages)),
      dialogs_(pages_.size(), nullptr),
      start_(startPage) {}

intptr_t PropertySheet::Run(Window* owner) {
  return RunDialog(this, kPropertySheetTemplate, owner, reinterpret_cast<intptr_t>(this));
}

Dialog* PropertySheet::Page(int i) const {
  return i >= 0 && i < page_count() ? dialogs_[static_cast<size_t>(i)] : nullptr;
}

PropertySheet* PropertySheet::Of(const Dialog& sheet) {
  if (sheet.template_name() != kPropertySheetTemplate) return nullptr;
  return dynamic_cast<PropertySheet*>(sheet.handler());
}

// Returns false, with the current page still showing, when the index is out of range or the page's
// template is unknown.
bool PropertySheet::Activate(Dialog& sheet, int i) {
  if (i < 0 || i >= page_count()) return false;
  const size_t at = static_cast<size_t>(i);
  // Made once per run and afterwards only hidden, so what was entered on a page survives switching
  // tabs.
  if (dialogs_[at] == nullptr) {
    const DialogTemplate* tmpl = FindTemplate(pages_[at]->template_name());
    if (tmpl == nullptr) return false;
    auto page = std::make_unique<Dialog>(*tmpl, pages_[at], &sheet, 0);
    Rect r = page->rect();
    const Rect& tab = sheet.Child(kSheetTab)->rect();
    page->Move({tab.x + kPageLeft, tab.y + kPageTop, r.cx, r.cy});
    // The sheet's window takes ownership; dialogs_ keeps a plain pointer, which OnDestroy clears.
    dialogs_[at] = static_cast<Dialog*>(sheet.AddChild(std::move(page)));
    dialogs_[at]->Show(false);
    dialogs_[at]->Initialise();
  }
  // On the first activation active_ is -1, so Page returns null and nothing is hidden.
  if (Dialog* old = Page(active_); old && old != dialogs_[at]) old->Show(false);
  active_ = i;
  sheet.Child(kSheetTab)->position = i;
  dialogs_[at]->Show(true);
  pages_[at]->OnShow(*dialogs_[at]);
  return true;
}

bool PropertySheet::ApplyAll(Dialog& sheet) {
  for (int i = 0; i < page_count(); ++i) {
    Dialog* d = Page(i);
    PropertyPage* p = pages_[static_cast<size_t>(i)];
    if (d == nullptr || !p->modified()) continue;
    // A refusal stops the run and brings that page forward, but earlier pages stay applied. With
    // pages 0, 1 and 2 modified and 1 refusing, 0 is applied, 1 is shown and 2 is not asked.
    if (!p->OnApply(*d)) {
      if (active_ != i) Activate(sheet, i);
      return false;
    }
    // Goes through SetModified so that the Apply button is disabled once the last modified page is
    // done.
    p->SetModified(false);
  }
  return true;
}

bool PropertySheet::OnInit(Dialog& d) {
  sheet_ = &d;
  d.SetText(caption_);
  Window* tab = d.Child(kSheetTab);
  for (PropertyPage* p : pages_) {
    // Linked before any page is activated, so a page that calls SetModified while initialising
    // already reaches the Apply button.
    p->sheet_ = this;
    p->modified_ = false;
    tab->parts.push_back(p->caption());
  }
  if (!Activate(d, start_)) Activate(d, 0);
  return false;
}

bool PropertySheet::OnCommand(Dialog& d, int id, int /*code*/) {
  switch (id) {
    case IDOK:
      // When a page refuses, the sheet stays open with that page showing.
      if (ApplyAll(d)) d.EndDialog(IDOK);
      return true;
    case IDCANCEL:
      // Ends the sheet without touching the pages, so changes already applied with Apply remain.
      d.EndDialog(IDCANCEL);
      return true;
    case kSheetApply:
      ApplyAll(d);
      return true;
    default:
      return false;
  }
}

void PropertySheet::OnNotify(Dialog& d, const Notification& n) {
  if (n.id == kSheetTab && n.code == TCN_SELCHANGE) Activate(d, n.item);
}

void PropertySheet::OnDestroy(Dialog& /*d*/) {
  // The pages' dialogs go with the sheet's window: a sheet run again makes them anew.
  for (Dialog*& page : dialogs_) {
    // Pages are destroyed while sheet_ is still set, so a page's destroy handler can still call
    // SetModified; the links are cut only afterwards.
    if (page) page->Destroy();
    page = nullptr;
  }
  for (PropertyPage* p : pages_) p->sheet_ = nullptr;
  sheet_ = nullptr;
  active_ = -1;
}

void PropertySheet::ModifiedChanged() {
  if (sheet_ == nullptr) return;
  bool any = false;
  for (PropertyPage* p : pages_) any = any || p->modified();
  sheet_->Child(kSheetApply)->Enable(any);
}

}  // namespace ktw::ui
