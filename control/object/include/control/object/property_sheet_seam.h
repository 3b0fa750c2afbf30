// What the properties verb shows. The pages module installs the control's sheet; until then
// the verb shows nothing.
#pragma once

namespace ktw::control {

class CKvocxCtrl;

class PropertySheetSeam {
 public:
  virtual ~PropertySheetSeam() = default;
  // Shows the control's sheet modally; true when it was closed with OK.
  virtual bool ShowProperties(CKvocxCtrl& ctl) = 0;
};

// The sheet new verbs use, or null. Installing null removes it.
PropertySheetSeam* InstalledPropertySheet();
void InstallPropertySheet(PropertySheetSeam* sheet);

}  // namespace ktw::control
