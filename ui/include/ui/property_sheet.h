// The property sheet: a tabbed dialog with OK, Cancel and Apply over pages made from their own
// templates. Each page is a Dialog of its own (its controls, radio groups and focus are its
// own), kept as a child of the sheet so that a host draws it inside the sheet; input meant for
// a page goes to that page's dialog (PropertySheet::Page).
//
// Map: the sheet's control numbers · PropertyPage (what a page answers) · PropertySheet (the
// sheet's handler: pages, the active page, Apply, OK, Cancel).
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/window.h"

namespace ktw::ui {

// The sheet's own controls, with the numbers the class library's sheets use.
inline constexpr int kSheetTab = 0x3020;
inline constexpr int kSheetApply = 0x3021;
inline constexpr char kPropertySheetTemplate[] = "KTW_PropertySheet";

// One page. The sheet creates the page's dialog from templateName the first time the page is
// activated (as a sheet creates its pages), runs OnInit then, and OnShow every time the page
// becomes the active one.
class PropertyPage : public DialogHandler {
 public:
  PropertyPage(std::string templateName, std::string caption)
      : template_(std::move(templateName)), caption_(std::move(caption)) {}

  const std::string& template_name() const { return template_; }
  const std::string& caption() const { return caption_; }

  // The page became the active one (its dialog exists).
  virtual void OnShow(Dialog&) {}
  // Apply: write the page's values. False keeps the sheet open on this page.
  virtual bool OnApply(Dialog&) { return true; }

  // The page's changed state: what the sheet's Apply button offers.
  bool modified() const { return modified_; }
  void SetModified(bool on = true);

 private:
  friend class PropertySheet;
  std::string template_;
  std::string caption_;
  bool modified_ = false;
  class PropertySheet* sheet_ = nullptr;
};

// The handler of the sheet dialog (template kPropertySheetTemplate); run it with RunDialog.
// The pages are not owned and must outlive the run.
class PropertySheet : public DialogHandler {
 public:
  explicit PropertySheet(std::string caption, std::vector<PropertyPage*> pages, int startPage = 0);

  // Runs the sheet modally over owner; IDOK or IDCANCEL, -1 when it cannot be shown.
  intptr_t Run(Window* owner);

  int page_count() const { return static_cast<int>(pages_.size()); }
  int active() const { return active_; }
  // The dialog of page i, or null before the page was first activated.
  Dialog* Page(int i) const;
  Dialog* ActivePage() const { return Page(active_); }
  // Makes page i the active one (creating it when needed). False for a page out of range.
  bool Activate(Dialog& sheet, int i);
  // Apply on every created page that has changes, in page order; the first refusal makes
  // that page the active one and stops. True when every page applied.
  bool ApplyAll(Dialog& sheet);

  // The running sheet's handler, from its dialog (tests reach pages this way).
  static PropertySheet* Of(const Dialog& sheet);

  bool OnInit(Dialog& d) override;
  bool OnCommand(Dialog& d, int id, int code) override;
  void OnNotify(Dialog& d, const Notification& n) override;
  void OnDestroy(Dialog& d) override;

 private:
  friend class PropertyPage;
  void ModifiedChanged();
  std::string caption_;
  std::vector<PropertyPage*> pages_;
  std::vector<Dialog*> dialogs_;  // children of the sheet, null until created
  int start_;
  int active_ = -1;
  Dialog* sheet_ = nullptr;
};

}  // namespace ktw::ui
