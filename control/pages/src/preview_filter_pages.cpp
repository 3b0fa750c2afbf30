// The Preview Window page (dialog 213), exchange only, and the Filter page (dialog 208): the
// filter usage, the override text kept while the override is off, and the Where text.
#include "control/pages/pages.h"

namespace ktw::control::pages {

namespace {

using ui::WindowClass;
namespace ac = automation;

// Builds two pages that bind their controls to properties through the exchange tables given to
// PageFrame. The preview page needs nothing more. The filter page adds handling for the override
// text: its box is enabled while Override is chosen, and filter_ keeps the text while the box is
// blank. FollowUsage sets the box from the radio state, PageCommand moves text between box and
// member as the choice changes, and ApplyPage writes the bound properties first and then the
// filter.
constexpr int32_t kShortMin = -32768, kShortMax = 32767;

// Keep each label right before its edit box, since an access key on a static text moves the focus
// to the next control that can take it.
const ui::TemplateRegistrar kPreviewTemplate{{
    preview::kTemplate,
    "Preview Window",
    kPageRect,
    {
        {0, WindowClass::Static, "&Left:", {5, 7, 30, 8}},
        {preview::kLeft, WindowClass::Edit, "", {40, 5, 40, 12}},
        {0, WindowClass::Static, "&Top:", {90, 7, 30, 8}},
        {preview::kTop, WindowClass::Edit, "", {125, 5, 40, 12}},
        {0, WindowClass::Static, "&Height:", {5, 24, 30, 8}},
        {preview::kHeight, WindowClass::Edit, "", {40, 22, 40, 12}},
        {0, WindowClass::Static, "&Width:", {90, 24, 30, 8}},
        {preview::kWidth, WindowClass::Edit, "", {125, 22, 40, 12}},
        {0, WindowClass::Static, "T&itle:", {5, 41, 30, 8}},
        {preview::kTitle, WindowClass::Edit, "", {40, 39, 200, 12}, ui::ES_AUTOHSCROLL},
        {preview::kMinButton, WindowClass::CheckBox, "&Minimize Button", {5, 58, 80, 10}},
        {preview::kMaxButton, WindowClass::CheckBox, "Ma&ximize Button", {5, 70, 80, 10}},
        {0, WindowClass::GroupBox, "&Border", {120, 56, 100, 40}},
        {preview::kFixed, WindowClass::RadioButton, "&Fixed Single", {125, 66, 80, 10}, ui::WS_GROUP | ui::WS_TABSTOP},
        {preview::kVariable, WindowClass::RadioButton, "&Variable Size", {125, 78, 80, 10}},
    },
}};

class PreviewPage final : public PageFrame {
 public:
  // The Short fields give the upper bound before the lower one, and the title is held to
  // kTitleMax. The two radio buttons are one entry under the first button's id.
  explicit PreviewPage(PageSite& site)
      : PageFrame(site, preview::kTemplate, "Preview Window",
                  {
                      {preview::kFixed, "WindowBorderStyle", Exchange::Radio, 0, 0,
                       {preview::kFixed, preview::kVariable}},
                      {preview::kLeft, "WindowLeft", Exchange::Short, kShortMax, kShortMin},
                      {preview::kTop, "WindowTop", Exchange::Short, kShortMax, kShortMin},
                      {preview::kHeight, "WindowHeight", Exchange::Short, kShortMax, kShortMin},
                      {preview::kWidth, "WindowWidth", Exchange::Short, kShortMax, kShortMin},
                      {preview::kTitle, "WindowTitle", Exchange::Text, preview::kTitleMax},
                      {preview::kMaxButton, "WindowMaxButton", Exchange::Bool},
                      {preview::kMinButton, "WindowMinButton", Exchange::Bool},
                  }) {}
};

// WS_GROUP on the first radio button opens the group and WS_GROUP on the label after the last one
// closes it, so that the arrow keys stay among the four buttons.
const ui::TemplateRegistrar kFilterTemplate{{
    filter::kTemplate,
    "Filter",
    kPageRect,
    {
        {0, WindowClass::GroupBox, "&Saved Filter", {5, 3, 70, 62}},
        {filter::kUse, WindowClass::RadioButton, "&Use", {10, 14, 60, 10}, ui::WS_GROUP | ui::WS_TABSTOP},
        {filter::kIgnore, WindowClass::RadioButton, "&Ignore", {10, 26, 60, 10}},
        {filter::kOverride, WindowClass::RadioButton, "&Override", {10, 38, 60, 10}},
        {filter::kPrompt, WindowClass::RadioButton, "&Prompt User", {10, 50, 60, 10}},
        {0, WindowClass::Static, "&Filter Override:", {80, 3, 80, 8}, ui::WS_GROUP},
        {filter::kFilter, WindowClass::Edit, "", {80, 13, 165, 40}, ui::ES_MULTILINE | ui::WS_VSCROLL},
        {0, WindowClass::Static, "&Where:", {5, 68, 80, 8}},
        {filter::kWhere, WindowClass::Edit, "", {5, 78, 240, 28}, ui::ES_MULTILINE | ui::WS_VSCROLL},
    },
}};

class FilterPage final : public PageFrame {
 public:
  explicit FilterPage(PageSite& site)
      : PageFrame(site, filter::kTemplate, "Filter",
                  {
                      {filter::kUse, "Include", Exchange::Radio, 0, 0,
                       {filter::kUse, filter::kIgnore, filter::kOverride, filter::kPrompt}},
                      // Bound, so that what is typed reaches the control.
                      {filter::kWhere, "Where", Exchange::Text, filter::kWhereMax},
                  }) {}

  // Follows the radio state after the base has run. A changed filter box is left alone, because
  // FollowUsage would replace what was typed with the older text in filter_.
  void OnShow(ui::Dialog& d) override {
    PageFrame::OnShow(d);
    if (!ControlChanged(filter::kFilter)) FollowUsage(d);
  }

 protected:
  void InitPage(ui::Dialog& d) override {
    ac::Variant v;
    if (GetPropertyByName(object(), "Filter", ac::VarType::Bstr, &v)) filter_ = v.bstr();
    FollowUsage(d);
  }

  // The text is saved from the box only while it is enabled, and before it is blanked. Going from
  // Override to Use stores the typed text; going on to Ignore finds the box disabled and keeps the
  // stored text, where saving again would overwrite it with nothing.
  void PageCommand(ui::Dialog& d, int id, int code) override {
    if (code != ui::BN_CLICKED) return;
    ui::Window* edit = d.Child(filter::kFilter);
    if (id == filter::kOverride) {
      edit->Enable(true);
      ShowText(d, filter::kFilter, filter_);
    } else if (id == filter::kUse || id == filter::kIgnore || id == filter::kPrompt) {
      // The typed override waits in the member for the override to be chosen again.
      if (edit->enabled()) filter_ = edit->text();
      ShowText(d, filter::kFilter, "");
      SetControlStatus(filter::kFilter, true);
      edit->Enable(false);
    }
  }

  bool ApplyPage(ui::Dialog& d) override {
    WriteChanged();
    // The radio group goes by the id of its first button, kUse. With another usage chosen, the
    // Filter property is not written here and the typed text stays in filter_ alone.
    if (number(filter::kUse) == filter::kOverrideRadio) {
      filter_ = d.Child(filter::kFilter)->text();
      SetPropertyByName(object(), "Filter", ac::Variant::Bstr(filter_));
    }
    return true;
  }

 private:
  void FollowUsage(ui::Dialog& d) {
    // A legal variable name: override is special only after a member function's declarator.
    const bool override = d.Child(filter::kOverride)->check() == ui::BST_CHECKED;
    ShowText(d, filter::kFilter, override ? filter_ : std::string());
    d.Child(filter::kFilter)->Enable(override);
  }

  std::string filter_;
};

}  // namespace

std::unique_ptr<PageFrame> MakePreviewPage(PageSite& site) { return std::make_unique<PreviewPage>(site); }
std::unique_ptr<PageFrame> MakeFilterPage(PageSite& site) { return std::make_unique<FilterPage>(site); }

}  // namespace ktw::control::pages
