// The Defaults page (dialog 302): the report, image and data directories, each chosen with
// the directory chooser.
#include "control/object/kvocx_ctrl.h"
#include "control/pages/choosers.h"
#include "control/pages/pages.h"

namespace ktw::control::pages {

namespace {

using namespace defaults;
using ui::WindowClass;

// Edits three directory properties, with one table, kChoices, tying each chooser button to its
// edit and to the dialog's settings. The same table tells the frame which buttons to leave out of
// the changed state and drives the click handler. A chosen directory goes to the exchanged member,
// is marked changed and is then shown; the property itself is written only on apply. Showing the
// page may also move the focus to the directory the host asked for.
const ui::TemplateRegistrar kDefaultsTemplate{{
    kTemplate,
    "Defaults",
    kPageRect,
    {
        {0, WindowClass::Static, "Default &Report Directory:", {5, 6, 100, 8}},
        {kReportDirectory, WindowClass::Edit, "", {5, 16, 215, 12}, ui::ES_AUTOHSCROLL},
        {kChooseReportDirectory, WindowClass::PushButton, " ...", {224, 16, 20, 12}},
        {0, WindowClass::Static, "Default &Image Directory:", {5, 36, 100, 8}},
        {kImageDirectory, WindowClass::Edit, "", {5, 46, 215, 12}, ui::ES_AUTOHSCROLL},
        {kChooseImageDirectory, WindowClass::PushButton, " ...", {224, 46, 20, 12}},
        {0, WindowClass::Static, "Default &Data Directory:", {5, 66, 100, 8}},
        {kDataDirectory, WindowClass::Edit, "", {5, 76, 215, 12}, ui::ES_AUTOHSCROLL},
        {kChooseDataDirectory, WindowClass::PushButton, " ...", {224, 76, 20, 12}},
    },
}};

// One row per chooser button. The edit must also have a binding in the page's constructor, because
// the result is stored through text(edit).
struct DirectoryChoice {
  int button, edit;
  const char* initialFile;
  const char* filter;
  const char* defaultExtension;
  const char* title;
};

// The data filter ends with its separator like the others: the filter list is made by
// cutting at the text's last character.
constexpr DirectoryChoice kChoices[] = {
    {kChooseImageDirectory, kImageDirectory, "*.BMP",
     "BMP (*.BMP)|*.BMP|DIB (*.DIB)|*.DIB|EPS (*.EPS)|*.EPS|JPEG (*.JPG)|*.JPG|GIF (*.GIF)|*.GIF|"
     "PCX (*.PCX)|*.PCX|TGA (*.TGA)|*.TGA|TIFF (*.TIF)|*.TIF|DCX (*.DCX)|*.DCX|WMF (*.WMF)|*.WMF|"
     "WPG (*.WPG)|*.WPG|PICT (*.PCT)|*.PCT|",
     "*.BMP", "Default Image Directory"},
    {kChooseDataDirectory, kDataDirectory, "*.TXT",
     "Text Memo Files (*.Txt)|*.Txt|All Files (*.*)|*.*|", "*.Txt", "Default Data Directory"},
    {kChooseReportDirectory, kReportDirectory, "*.KTW ;*.RP6 ;*.RP3",
     "Report Files (*.KTW ;*.RP6 ;*.RP3)|*.KTW ;*.RP6 ;*.RP3|Template Library (*.RT6)|*.RT6|",
     "*.KTW", "Default Report Directory"},
};

class DefaultsPage final : public PageFrame {
 public:
  explicit DefaultsPage(PageSite& site)
      : PageFrame(site, kTemplate, "Defaults",
                  {
                      {kImageDirectory, "ImageDirectory", Exchange::Text, kTextMax},
                      {kReportDirectory, "ReportDirectory", Exchange::Text, kTextMax},
                      {kDataDirectory, "DataDirectory", Exchange::Text, kTextMax},
                  }) {}

  void OnShow(ui::Dialog& d) override {
    // The frame's own showing comes first, so the focus set below is the last one this method asks
    // for.
    PageFrame::OnShow(d);
    // The property the host's browser was on when it opened the sheet.
    switch (TakeDefaultsFocusRequest()) {
      // No request: the focus stays where it is.
      case 0: break;
      case kFocusData: d.SetFocus(kDataDirectory); break;
      case kFocusImage: d.SetFocus(kImageDirectory); break;
      // Any other nonzero request, 1 for example, goes to the report directory.
      default: d.SetFocus(kReportDirectory); break;
    }
  }

 protected:
  void InitPage(ui::Dialog&) override {
    // Taken from the table, so a button added there is also kept from marking the page modified.
    for (const DirectoryChoice& c : kChoices) IgnoreApply(c.button);
  }

  void PageCommand(ui::Dialog& d, int id, int code) override {
    if (code != ui::BN_CLICKED) return;
    // Button 212, for example, finds the image row and fills edit 216. Button numbers must be
    // unique in the table, since the loop goes on after a match.
    for (const DirectoryChoice& c : kChoices) {
      if (c.button != id) continue;
      std::string directory;
      // The edit's present text is the starting directory, even when not yet applied. On cancel
      // the method leaves before the member, the mark and the edit are touched.
      if (!ChooseDirectory(&d, c.initialFile, d.Child(c.edit)->text(), c.filter,
                           c.defaultExtension, c.title, &directory))
        return;
      text(c.edit) = directory;
      SetControlStatus(c.edit, true);
      ShowText(d, c.edit, directory);
    }
  }
};

}  // namespace

std::unique_ptr<PageFrame> MakeDefaultsPage(PageSite& site) {
  return std::make_unique<DefaultsPage>(site);
}

}  // namespace ktw::control::pages
