// Menus of the model: a menu bar of a window and popup menus, as trees of items with check
// marks and enabled states. A chosen item sends WM_COMMAND with its id (Dialog::ChooseMenu).
#pragma once
#include <string>
#include <vector>

namespace ktw::ui {

struct MenuItem {
  int id = 0;
  std::string caption;  // "&" marks the mnemonic
  bool checked = false;
  bool enabled = true;
  bool separator = false;
  bool is_default = false;      // drawn bold: the item a double click would choose
  std::string shortcut;         // the accelerator's text shown beside the caption ("F5")
  std::vector<MenuItem> items;  // a submenu (a menu-bar title, a cascading item)
};

// An item with its command and caption; with items, a submenu.
inline MenuItem MenuEntry(int id, std::string caption, std::vector<MenuItem> items = {}) {
  MenuItem m;
  m.id = id;
  m.caption = std::move(caption);
  m.items = std::move(items);
  return m;
}

inline MenuItem MenuSeparator() {
  MenuItem m;
  m.separator = true;
  return m;
}

class Menu {
 public:
  Menu() = default;
  explicit Menu(std::vector<MenuItem> items) : items_(std::move(items)) {}

  std::vector<MenuItem>& items() { return items_; }
  const std::vector<MenuItem>& items() const { return items_; }
  bool empty() const { return items_.empty(); }

  // The first item of that id, depth first; null when there is none. Separators have no id.
  MenuItem* Find(int id);
  const MenuItem* Find(int id) const;
  // False when there is no such item.
  bool Check(int id, bool on);
  bool IsChecked(int id) const;
  bool Enable(int id, bool on);
  // Whether choosing the item sends a command: it exists, is enabled, and is neither a
  // separator nor the title of a submenu (nor inside a disabled submenu).
  bool CanChoose(int id) const;

 private:
  std::vector<MenuItem> items_;
};

}  // namespace ktw::ui
