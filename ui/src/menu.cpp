// Menus: lookups over the item tree.
#include "ui/menu.h"

#include <utility>

namespace ktw::ui {
namespace {

// The item and whether every submenu on the way to it is enabled.
const MenuItem* Search(const std::vector<MenuItem>& items, int id, bool* reachable) {
  for (const MenuItem& m : items) {
    // Id 0 and separators never match. An item is tested before its children, so with duplicate
    // ids the first in depth-first order wins.
    if (!m.separator && m.id == id && id != 0) return &m;
    if (const MenuItem* found = Search(m.items, id, reachable)) {
      // Runs as the recursion unwinds, once per enclosing submenu. The flag is only ever cleared,
      // so callers start it at true; the found item's own state is left to CanChoose.
      if (!m.enabled) *reachable = false;
      return found;
    }
  }
  return nullptr;
}

}  // namespace

const MenuItem* Menu::Find(int id) const {
  bool reachable = true;
  return Search(items_, id, &reachable);
}

// as_const selects the const overload; without it this would call itself forever.
MenuItem* Menu::Find(int id) { return const_cast<MenuItem*>(std::as_const(*this).Find(id)); }

bool Menu::Check(int id, bool on) {
  MenuItem* m = Find(id);
  if (m) m->checked = on;
  return m != nullptr;
}

bool Menu::IsChecked(int id) const {
  const MenuItem* m = Find(id);
  return m && m->checked;
}

bool Menu::Enable(int id, bool on) {
  MenuItem* m = Find(id);
  if (m) m->enabled = on;
  return m != nullptr;
}

bool Menu::CanChoose(int id) const {
  bool reachable = true;
  const MenuItem* m = Search(items_, id, &reachable);
  return m && reachable && m->enabled && m->items.empty();
}

}  // namespace ktw::ui
