// The pages of the control's sheet, in its order, and the sheet the properties verb shows.
#include "control/pages/pages.h"

#include <optional>

#include "control/object/kvocx_ctrl.h"
#include "control/object/property_sheet_seam.h"
#include "ui/property_sheet.h"

namespace ktw::control::pages {

namespace {

constexpr char kSheetCaption[] = "VELUMINA Report Control Properties";

class ControlSheet final : public PropertySheetSeam {
 public:
  explicit ControlSheet(const bridge::RuntimeApi& api) : api_(api) {}
  bool ShowProperties(CKvocxCtrl& ctl) override {
    return ShowControlProperties(&ctl, api_, nullptr) == ui::IDOK;
  }

 private:
  const bridge::RuntimeApi& api_;
};

}  // namespace

std::vector<std::unique_ptr<PageFrame>> MakeControlPages(PageSite& site) {
  // The order of the control's page list (CKvocxCtrl::PropertyPages).
  std::vector<std::unique_ptr<PageFrame>> pages;
  pages.push_back(MakeGeneralPage(site));
  pages.push_back(MakePrintToPage(site));
  pages.push_back(MakePrinterPage(site));
  pages.push_back(MakePreviewPage(site));
  pages.push_back(MakeFilterPage(site));
  pages.push_back(MakeUserSqlPage(site));
  pages.push_back(MakeSortPage(site));
  pages.push_back(MakeGroupPage(site));
  pages.push_back(MakeJoinsPage(site));
  pages.push_back(MakeDatabasePage(site));
  pages.push_back(MakeDefaultsPage(site));
  pages.push_back(MakeParametersPage(site));
  return pages;
}

intptr_t ShowControlProperties(automation::Dispatch* control, const bridge::RuntimeApi& api,
                               ui::Window* owner) {
  PageSite site;
  site.objects = {control};
  site.api = &api;
  std::vector<std::unique_ptr<PageFrame>> pages = MakeControlPages(site);
  std::vector<ui::PropertyPage*> list;
  for (auto& p : pages) list.push_back(p.get());
  ui::PropertySheet sheet(kSheetCaption, std::move(list));
  return sheet.Run(owner);
}

void InstallControlPropertySheet(const bridge::RuntimeApi& api) {
  // In the module's own storage, so that unloading the module leaves nothing behind.
  static std::optional<ControlSheet> sheet;
  sheet.emplace(api);
  InstallPropertySheet(&*sheet);
}

}  // namespace ktw::control::pages
