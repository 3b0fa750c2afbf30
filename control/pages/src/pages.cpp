// The pages of the control's sheet, in its order.
#include "control/pages/pages.h"

namespace ktw::control::pages {

std::vector<std::unique_ptr<PageFrame>> MakeControlPages(PageSite& site) {
  std::vector<std::unique_ptr<PageFrame>> pages;
  pages.push_back(MakeGeneralPage(site));
  pages.push_back(MakeDatabasePage(site));
  pages.push_back(MakeJoinsPage(site));
  pages.push_back(MakeParametersPage(site));
  pages.push_back(MakeUserSqlPage(site));
  pages.push_back(MakeDefaultsPage(site));
  return pages;
}

}  // namespace ktw::control::pages
