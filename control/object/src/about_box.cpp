/*
 * Lays out the About dialog as a registered template and runs it modally. CKvocxCtrl::AboutBox,
 * reached through the control's method table, creates a CControlAboutDlg and calls DoModal, which
 * finds the template by name. OnInit then gives the bitmap button the images that exist, and
 * OnCommand ends the dialog on OK or Cancel.
 */
#include "control/object/about_box.h"

#include <array>

#include "control/object/kvocx_ctrl.h"
#include "platform/paths.h"
#include "ui/modal.h"

namespace ktw::control {
namespace {

using ui::ControlTemplate;
using ui::DialogTemplate;
using ui::Rect;
using ui::WindowClass;

const ui::TemplateRegistrar kAboutDialog{DialogTemplate{
    std::string(kAboutTemplate),
    "About VELUMINA Report Control",
    Rect{0, 0, 217, 55},
    {
        ControlTemplate{kAboutBitmapButton, WindowClass::PushButton,
                        std::string(kAboutBitmapCaption), Rect{10, 10, 20, 20}},
        ControlTemplate{kAboutProductText, WindowClass::Static, "VELUMINA Report Control",
                        Rect{40, 10, 119, 8}},
        ControlTemplate{kAboutVersionText, WindowClass::Static, "Version 1.0",
                        Rect{40, 25, 119, 8}},
        ControlTemplate{ui::IDOK, WindowClass::DefaultButton, "OK", Rect{176, 10, 32, 14}},
    }}};

// The images a bitmap button looks for, by the suffix of each state.
constexpr std::array<std::string_view, 4> kButtonStates = {"U", "D", "F", "X"};
// The images that count as present; OnInit skips the name of a button state that has no entry
// here.
constexpr std::string_view kBitmapResources[] = {"KTABOUTU"};

}  // namespace

// Case is ignored, so a name built from a mixed-case caption still matches.
bool HasBitmapResource(std::string_view name) {
  for (std::string_view r : kBitmapResources)
    if (platform::EqualsNoCase(r, name)) return true;
  return false;
}

bool CControlAboutDlg::OnInit(ui::Dialog& dlg) {
  // A bitmap button shows the images named after its caption that exist; parts lists them.
  if (ui::Window* button = dlg.Child(kAboutBitmapButton)) {
    // Emptied first so that running OnInit again does not list an image twice.
    button->parts.clear();
    for (std::string_view state : kButtonStates) {
      std::string name = button->text() + std::string(state);
      if (HasBitmapResource(name)) button->parts.push_back(name);
    }
  }
  return false;
}

// Any other id is reported as not handled and leaves the dialog open.
bool CControlAboutDlg::OnCommand(ui::Dialog& dlg, int id, int) {
  if (id != ui::IDOK && id != ui::IDCANCEL) return false;
  dlg.EndDialog(id);
  return true;
}

intptr_t CControlAboutDlg::DoModal(ui::Window* owner) {
  return ui::RunDialog(this, kAboutTemplate, owner, 0);
}

void CKvocxCtrl::AboutBox() {
  CControlAboutDlg dlg;
  dlg.DoModal();
}

}  // namespace ktw::control
