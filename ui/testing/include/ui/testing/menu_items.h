// Menus as the tests write them: an entry with its enabled state beside its caption, so a
// whole menu bar reads as one expression.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "ui/menu.h"

namespace ktw::ui {

inline MenuItem Item(int id, std::string caption, bool enabled = true,
                     std::vector<MenuItem> items = {}) {
  MenuItem m = MenuEntry(id, std::move(caption), std::move(items));
  m.enabled = enabled;
  return m;
}

}  // namespace ktw::ui
