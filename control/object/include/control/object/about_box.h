// The About dialog of the control, CControlAboutDlg (template 100): a bitmap button loaded
// from the images named after its caption, the product texts and OK.
#pragma once
#include <string_view>

#include "ui/window.h"

namespace ktw::control {

inline constexpr std::string_view kAboutTemplate = "#100";
inline constexpr int kAboutBitmapButton = 316;
inline constexpr int kAboutProductText = 101;
inline constexpr int kAboutVersionText = 102;
inline constexpr std::string_view kAboutBitmapCaption = "KTABOUT";

// The control's bitmap resources by name; the about button's "up" image is the only one.
bool HasBitmapResource(std::string_view name);

class CControlAboutDlg final : public ui::DialogHandler {
 public:
  bool OnInit(ui::Dialog& dlg) override;
  // OK and Cancel end the dialog, as a plain dialog's do.
  bool OnCommand(ui::Dialog& dlg, int id, int code) override;
  // Runs the dialog modally; its result.
  intptr_t DoModal(ui::Window* owner = nullptr);
};

}  // namespace ktw::control
