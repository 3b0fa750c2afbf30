// Windows, dialogs and their Win32 behaviours.
//
// Map: helpers (classes, mnemonics, the posted queue) · styles a template implies · the
// template registry and registered messages · Window (text, lists, combos, find) · Dialog:
// creation, focus and default button, groups and tab order, posted messages and Send, input
// (click, type, select, keys, mnemonics), timers · list-view sorting and menu choices.
#include "ui/window.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/clock.h"
#include "platform/text.h"
#include "ui/host.h"
#include "ui/modal.h"

namespace ktw::ui {

using platform::FoldCase;
using platform::StartsWithNoCase;

namespace {

bool IsList(WindowClass c) { return c == WindowClass::ListBox || c == WindowClass::ComboBox; }

bool IsButton(WindowClass c) {
  return c == WindowClass::PushButton || c == WindowClass::DefaultButton;
}

// Classes whose low style bits are a button kind.
bool HasButtonKind(WindowClass c) {
  return IsButton(c) || c == WindowClass::CheckBox || c == WindowClass::RadioButton ||
         c == WindowClass::GroupBox;
}

// Buttons of any kind: what Enter, Space and the arrow keys of a group act on.
bool IsAnyButton(WindowClass c) {
  return IsButton(c) || c == WindowClass::CheckBox || c == WindowClass::RadioButton;
}

// The letter after a single "&" (a doubled one is a plain ampersand), or 0.
char MnemonicOf(std::string_view text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return text[i + 1];
  }
  return 0;
}

// A thread's posted messages with their target; a dialog takes its own out when it goes.
struct PostedMessage {
  Dialog* target;
  uint32_t msg;
  intptr_t wparam, lparam;
};
std::deque<PostedMessage>& PostedQueue() {
  static std::deque<PostedMessage> queue;
  return queue;
}
// A handler posting to itself on every message must not keep one delivery going for ever.
constexpr int kMaxDeliveriesPerCall = 10000;

// Whether a window lies inside a tab page that is not the current one (below top).
bool InsideOffPage(const Window& w, const Window* top) {
  for (const Window* p = w.parent(); p != nullptr && p != top; p = p->parent())
    if (p->off_page()) return true;
  return false;
}

bool TakesFocus(const Window& w) {
  switch (w.cls()) {
    case WindowClass::Static:
    case WindowClass::GroupBox:
    case WindowClass::Icon:
    case WindowClass::StatusBar:
    case WindowClass::ProgressBar:
    case WindowClass::Dialog:
      return false;
    default:
      return w.enabled() && w.visible();
  }
}

struct TemplateStore {
  std::mutex mu;
  std::vector<DialogTemplate> templates;
};
TemplateStore& Templates() {
  static TemplateStore store;
  return store;
}

}  // namespace

uint32_t ImpliedStyle(WindowClass cls) {
  uint32_t style = WS_VISIBLE;
  switch (cls) {
    case WindowClass::PushButton:
    case WindowClass::Edit:
    case WindowClass::ListBox:
    case WindowClass::ComboBox:
    case WindowClass::ListView:
    case WindowClass::Tab:
    case WindowClass::MonthCalendar:
      style |= WS_TABSTOP;
      break;
    case WindowClass::DefaultButton:
      style |= WS_TABSTOP | BS_DEFPUSHBUTTON;
      break;
    case WindowClass::CheckBox:
      style |= WS_TABSTOP | BS_AUTOCHECKBOX;
      break;
    case WindowClass::RadioButton:
      style |= BS_AUTORADIOBUTTON;
      break;
    case WindowClass::GroupBox:
      style |= BS_GROUPBOX;
      break;
    default:
      break;
  }
  return style;
}

uint32_t CreationStyle(const ControlTemplate& c) {
  uint32_t implied = ImpliedStyle(c.cls);
  // A kind of the entry's own replaces the one the class implies.
  if (HasButtonKind(c.cls) && (c.style.add & BS_TYPEMASK) != 0) implied &= ~BS_TYPEMASK;
  return (implied | c.style.add) & ~c.style.remove;
}

std::string_view ClassName(WindowClass cls) {
  switch (cls) {
    case WindowClass::Dialog:
      return "dialog";
    case WindowClass::Static:
      return "static";
    case WindowClass::PushButton:
      return "button";
    case WindowClass::DefaultButton:
      return "defbutton";
    case WindowClass::CheckBox:
      return "check";
    case WindowClass::RadioButton:
      return "radio";
    case WindowClass::GroupBox:
      return "group";
    case WindowClass::Edit:
      return "edit";
    case WindowClass::ListBox:
      return "list";
    case WindowClass::ComboBox:
      return "combo";
    case WindowClass::ListView:
      return "listview";
    case WindowClass::Tab:
      return "tab";
    case WindowClass::Toolbar:
      return "toolbar";
    case WindowClass::StatusBar:
      return "statusbar";
    case WindowClass::ProgressBar:
      return "progress";
    case WindowClass::MonthCalendar:
      return "calendar";
    case WindowClass::Icon:
      return "icon";
  }
  return "?";
}

void RegisterTemplate(DialogTemplate tmpl) {
  auto& s = Templates();
  std::lock_guard lock(s.mu);
  for (auto& t : s.templates) {
    if (EqualsNoCase(t.name, tmpl.name)) {
      t = std::move(tmpl);
      return;
    }
  }
  s.templates.push_back(std::move(tmpl));
}

const DialogTemplate* FindTemplate(std::string_view name) {
  auto& s = Templates();
  std::lock_guard lock(s.mu);
  for (auto& t : s.templates)
    if (EqualsNoCase(t.name, name)) return &t;
  return nullptr;
}

uint32_t RegisterWindowMessage(std::string_view name) {
  static std::mutex mu;
  static std::vector<std::string> names;
  std::lock_guard lock(mu);
  for (size_t i = 0; i < names.size(); ++i)
    if (EqualsNoCase(names[i], name)) return 0xC000 + static_cast<uint32_t>(i);
  names.emplace_back(name);
  return 0xC000 + static_cast<uint32_t>(names.size() - 1);
}

// ---------------------------------------------------------------------------------------------

Window::Window(int id, WindowClass cls, std::string text, Rect rect, uint32_t style)
    : id_(id),
      cls_(cls),
      text_(std::move(text)),
      rect_(rect),
      style_(style & ~(WS_VISIBLE | WS_DISABLED)),
      enabled_((style & WS_DISABLED) == 0),
      visible_((style & WS_VISIBLE) != 0) {}

Window::~Window() = default;

void Window::SetWindowState(WindowState s) {
  if (s == window_state_) return;
  window_state_ = s;
  auto* dialog = dynamic_cast<Dialog*>(this);
  if (dialog == nullptr) return;
  const intptr_t kind = s == WindowState::Minimized   ? SIZE_MINIMIZED
                        : s == WindowState::Maximized ? SIZE_MAXIMIZED
                                                      : SIZE_RESTORED;
  dialog->Send(WM_SIZE, kind, Dialog::MakeWParam(rect_.cx, rect_.cy));
}

uint32_t Window::button_kind() const {
  return HasButtonKind(cls_) ? (style_ & BS_TYPEMASK) : BS_PUSHBUTTON;
}

void Window::SetText(std::string_view text) {
  text_.assign(text);
  if (cls_ != WindowClass::Edit) return;
  if (Dialog* d = parent_ ? parent_->OwningDialog() : nullptr) d->SendCommand(id_, EN_CHANGE);
}

Dialog* Window::OwningDialog() {
  for (Window* w = this; w; w = w->parent_)
    if (w->cls_ == WindowClass::Dialog) return static_cast<Dialog*>(w);
  return nullptr;
}

Window* Window::AddChild(std::unique_ptr<Window> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
  return children_.back().get();
}

Window* Window::Child(int id) const {
  for (auto& c : children_)
    if (c->id_ == id) return c.get();
  for (auto& c : children_)
    if (Window* w = c->Child(id)) return w;
  return nullptr;
}

int Window::AddString(std::string_view item, intptr_t data) {
  const bool sorted = (cls_ == WindowClass::ListBox && (style_ & LBS_SORT)) ||
                      (cls_ == WindowClass::ComboBox && (style_ & CBS_SORT));
  if (!sorted) return InsertString(-1, item, data);
  // After the items that sort before or equal to it, so equal texts keep their adding order.
  auto at = std::upper_bound(
      items_.begin(), items_.end(), item,
      [](std::string_view a, const Item& b) { return platform::CompareNoCase(a, b.text) < 0; });
  return InsertString(static_cast<int>(at - items_.begin()), item, data);
}

int Window::InsertString(int index, std::string_view item, intptr_t data) {
  if (index < 0 || index > count()) index = count();
  items_.insert(items_.begin() + index, Item{std::string(item), data});
  if (cursel_ >= 0 && index <= cursel_) ++cursel_;
  return index;
}

int Window::DeleteString(int index) {
  if (index < 0 || index >= count()) return LB_ERR;
  items_.erase(items_.begin() + index);
  if (cursel_ == index)
    cursel_ = -1;
  else if (cursel_ > index)
    --cursel_;
  return count();
}

void Window::ResetContent() {
  items_.clear();
  cursel_ = -1;
  if (cls_ == WindowClass::ComboBox) text_.clear();
}

std::optional<std::string> Window::ItemText(int index) const {
  if (index < 0 || index >= count()) return std::nullopt;
  return items_[index].text;
}

intptr_t Window::ItemData(int index) const {
  if (index < 0 || index >= count()) return LB_ERR;
  return items_[index].data;
}

void Window::SetItemData(int index, intptr_t data) {
  if (index >= 0 && index < count()) items_[index].data = data;
}

int Window::SetCurSel(int index) {
  // Win32 clears the selection for -1 and for an index out of range, and reports an error.
  const bool valid = index >= 0 && index < count();
  cursel_ = valid ? index : -1;
  if (cls_ == WindowClass::ComboBox) text_ = valid ? items_[index].text : std::string();
  return valid ? index : LB_ERR;
}

namespace {
// The first of n items after start that matches, wrapping round once. A start before the first
// item or at or past the last has nothing after it, so the search begins at the top.
template <class Match>
int SearchAfter(int start, int n, Match match) {
  const int from = start < 0 || start >= n ? -1 : start;
  for (int k = 1; k <= n; ++k) {
    int i = (from + k) % n;
    if (match(i)) return i;
  }
  return LB_ERR;
}
}  // namespace

int Window::FindStringExact(int start, std::string_view text) const {
  return SearchAfter(start, count(), [&](int i) { return EqualsNoCase(items_[i].text, text); });
}

int Window::FindString(int start, std::string_view text) const {
  return SearchAfter(start, count(), [&](int i) { return StartsWithNoCase(items_[i].text, text); });
}

int Window::SelectString(int start, std::string_view text) {
  int i = FindString(start, text);
  if (i != LB_ERR) SetCurSel(i);
  return i;
}

// ---------------------------------------------------------------------------------------------

Dialog::Dialog(const DialogTemplate& tmpl, DialogHandler* handler, Window* owner, intptr_t param)
    : Window(0, WindowClass::Dialog, tmpl.caption, {}, tmpl.style | WS_VISIBLE),
      template_name_(tmpl.name),
      handler_(handler),
      owner_(owner),
      param_(param) {
  const SystemMetrics& m = CurrentHost().metrics();
  auto px = [&m](const Rect& du) {
    return Rect{du.x * m.baseUnitX / 4, du.y * m.baseUnitY / 8, du.cx * m.baseUnitX / 4,
                du.cy * m.baseUnitY / 8};
  };
  set_template_rect(tmpl.rect);
  Move(px(tmpl.rect));
  bool defaultSeen = false;
  for (const ControlTemplate& c : tmpl.controls) {
    Window* w =
        AddChild(std::make_unique<Window>(c.id, c.cls, c.text, px(c.rect), CreationStyle(c)));
    w->set_template_rect(c.rect);
    if (c.cls == WindowClass::DefaultButton && !defaultSeen) {
      default_id_ = c.id;
      defaultSeen = true;
    }
  }
}

Dialog::~Dialog() {
  auto& q = PostedQueue();
  q.erase(std::remove_if(q.begin(), q.end(),
                         [this](const PostedMessage& p) { return p.target == this; }),
          q.end());
}

void Dialog::EndDialog(intptr_t result) {
  if (ended_) return;
  ended_ = true;
  result_ = result;
}

bool Dialog::SetFocus(Window* w) {
  if (w == nullptr) {
    focus_ = nullptr;
    return true;
  }
  if (w->OwningDialog() != this || !w->enabled() || !w->visible()) return false;
  focus_ = w;
  return true;
}

void Dialog::SetDefaultId(int id) {
  if (Window* old = Child(default_id_); old && old->cls() == WindowClass::DefaultButton) {
    old->set_cls(WindowClass::PushButton);
    old->set_style((old->style() & ~BS_TYPEMASK) | BS_PUSHBUTTON);
  }
  default_id_ = id;
  if (Window* now = Child(id); now && IsButton(now->cls())) {
    now->set_cls(WindowClass::DefaultButton);
    now->set_style((now->style() & ~BS_TYPEMASK) | BS_DEFPUSHBUTTON);
  }
}

std::vector<Window*> Dialog::Group(const Window* w) const {
  // A group lies among its siblings: the buttons inside a group box form their own.
  const Window* parent = w ? w->parent() : nullptr;
  if (parent == nullptr) return {};
  const auto& kids = parent->children();
  auto it = std::find_if(kids.begin(), kids.end(), [w](const auto& c) { return c.get() == w; });
  if (it == kids.end()) return {};
  auto first = it;
  while (first != kids.begin() && !((*first)->style() & WS_GROUP)) --first;
  std::vector<Window*> group{first->get()};
  for (auto k = first + 1; k != kids.end() && !((*k)->style() & WS_GROUP); ++k)
    group.push_back(k->get());
  return group;
}

namespace {

// The controls a dialog's keyboard walks, in z-order depth first: each control, then what it
// holds (a tab page's area, a group box's buttons). A child dialog is a page with a focus of
// its own and is not entered; nor is anything inside a hidden or disabled container, nor a
// tab page that is not the current one.
void CollectReachable(const Window& parent, std::vector<Window*>& out) {
  for (const auto& c : parent.children()) {
    if (!c->visible() || !c->enabled()) continue;
    out.push_back(c.get());
    if (c->cls() != WindowClass::Dialog) CollectReachable(*c, out);
  }
}

}  // namespace

Window* Dialog::NextTabStop(const Window* from, bool previous) const {
  std::vector<Window*> order;
  CollectReachable(*this, order);
  const int n = static_cast<int>(order.size());
  int at = static_cast<int>(std::find(order.begin(), order.end(), from) - order.begin());
  if (at == n) at = previous ? 0 : n - 1;  // so that the first step lands on the first (or last)
  // From a radio button, its own group's tab stop is no step: Shift+Tab leaves the group.
  std::vector<Window*> ownGroup;
  if (from && from->cls() == WindowClass::RadioButton) ownGroup = Group(from);
  for (int k = 1; k <= n; ++k) {
    Window* c = order[previous ? ((at - k) % n + n) % n : (at + k) % n];
    if (!(c->style() & WS_TABSTOP) || !TakesFocus(*c)) continue;
    if (c != from && c->cls() == WindowClass::RadioButton &&
        std::find(ownGroup.begin(), ownGroup.end(), c) != ownGroup.end())
      continue;
    return c;
  }
  return nullptr;
}

void Dialog::Initialise() {
  bool focusSet = handler_ ? handler_->OnInit(*this) : false;
  if (focusSet || focus_ != nullptr || ended_) return;
  focus_ = NextTabStop(nullptr, false);
  // A dialog without tab stops still gives its first input control the focus.
  if (focus_ == nullptr)
    for (auto& c : children())
      if (TakesFocus(*c)) {
        focus_ = c.get();
        break;
      }
}

void Dialog::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  if (handler_) handler_->OnDestroy(*this);
}

void Dialog::Post(uint32_t msg, intptr_t wparam, intptr_t lparam) {
  PostedQueue().push_back({this, msg, wparam, lparam});
}

bool DeliverPosted() {
  auto& q = PostedQueue();
  bool any = false;
  for (int budget = kMaxDeliveriesPerCall; budget > 0 && !q.empty(); --budget) {
    PostedMessage p = q.front();
    q.pop_front();
    p.target->Send(p.msg, p.wparam, p.lparam);  // an ended dialog takes nothing
    any = true;
  }
  return any;
}

size_t PostedCount() { return PostedQueue().size(); }

intptr_t Dialog::Send(uint32_t msg, intptr_t wparam, intptr_t lparam) {
  if (ended_ || handler_ == nullptr) return 0;
  switch (msg) {
    case WM_COMMAND:
      return handler_->OnCommand(*this, static_cast<int>(wparam & 0xFFFF),
                                 static_cast<int>((wparam >> 16) & 0xFFFF))
                 ? 1
                 : 0;
    case WM_TIMER:
      handler_->OnTimer(*this, static_cast<int>(wparam));
      return 0;
    case WM_CLOSE:
      if (!handler_->OnClose(*this)) {
        // As the dialog manager does: a disabled Cancel button means the close box is dead.
        if (Window* cancel = Child(IDCANCEL); cancel && !cancel->enabled())
          CurrentHost().Beep(0);
        else
          PostCommand(IDCANCEL, BN_CLICKED);
      }
      return 0;
    default:
      return handler_->OnMessage(*this, msg, wparam, lparam);
  }
}

void Dialog::Notify(const Notification& n) {
  if (!ended_ && handler_) handler_->OnNotify(*this, n);
}

Window* Dialog::Usable(int id) const {
  Window* w = Child(id);
  if (w == nullptr || ended_) return nullptr;
  if (!w->enabled() || !w->visible()) return nullptr;
  // A control on a tab page that is not the current one takes no input, however deep in the
  // page it sits.
  if (InsideOffPage(*w, this)) return nullptr;
  return w;
}

void Dialog::ClickButton(Window& w) {
  if (w.cls() == WindowClass::CheckBox) {
    switch (w.button_kind()) {
      case BS_AUTOCHECKBOX:
        w.SetCheck(w.check() == BST_UNCHECKED ? BST_CHECKED : BST_UNCHECKED);
        break;
      case BS_AUTO3STATE:
        w.SetCheck((w.check() + 1) % 3);
        break;  // unchecked, checked, indeterminate
      default:
        break;  // BS_CHECKBOX and BS_3STATE: the handler decides
    }
  } else if (w.cls() == WindowClass::RadioButton && w.button_kind() == BS_AUTORADIOBUTTON) {
    for (Window* other : Group(&w))
      if (other->cls() == WindowClass::RadioButton) other->SetCheck(BST_UNCHECKED);
    w.SetCheck(BST_CHECKED);
  }
  SetFocus(&w);
  SendCommand(w.id(), BN_CLICKED);
}

void Dialog::Click(int id) {
  if (Window* w = Usable(id)) ClickButton(*w);
}

void Dialog::Type(int id, std::string_view text) {
  Window* w = Usable(id);
  if (w == nullptr) return;
  SetFocus(w);
  if (w->cls() == WindowClass::ComboBox) {
    w->text_.assign(text);
    SendCommand(id, CBN_EDITCHANGE);
  } else {
    w->SetText(text);
  }
}

void Dialog::Select(int id, int index) {
  Window* w = Usable(id);
  if (w == nullptr) return;
  if (w->cls() == WindowClass::ListView) {
    w->SelectOnlyRow(index);
    Notify({id, LVN_ITEMCHANGED, index});
  } else if (w->cls() == WindowClass::Tab) {
    SelectTab(id, index, true);
  } else {
    w->SetCurSel(index);
    SendCommand(id, LBN_SELCHANGE);
  }
}

bool Dialog::SelectText(int id, std::string_view text) {
  Window* w = Usable(id);
  if (w == nullptr || !IsList(w->cls())) return false;
  int i = w->FindStringExact(-1, text);
  if (i == LB_ERR) return false;
  Select(id, i);
  return true;
}

void Dialog::DoubleClick(int id, int index) {
  Window* w = Usable(id);
  if (w == nullptr) return;
  if (w->cls() == WindowClass::ListView) {
    w->SelectOnlyRow(index);
    Notify({id, NM_DBLCLK, index});
  } else {
    w->SetCurSel(index);
    SendCommand(id, LBN_SELCHANGE);
    SendCommand(id, LBN_DBLCLK);
  }
}

void Dialog::RightClick(int id, int item, int x, int y) {
  Window* w = Usable(id);
  if (w == nullptr) return;
  if (w->cls() == WindowClass::ListView && item >= 0 &&
      static_cast<size_t>(item) < w->rows().size())
    w->SelectOnlyRow(item);
  Notification n{id, NM_RCLICK, item};
  n.x = x;
  n.y = y;
  Notify(n);
}

void Dialog::ClickToolbarButton(int toolbarId, int index) {
  Window* bar = Usable(toolbarId);
  if (bar == nullptr || bar->cls() != WindowClass::Toolbar || index < 0 ||
      static_cast<size_t>(index) >= bar->toolbar_buttons.size())
    return;
  const ToolbarButton& b = bar->toolbar_buttons[index];
  if (b.separator || !b.enabled) return;
  SendCommand(b.command, BN_CLICKED);
}

void Dialog::SetTabPages(int tabId, std::vector<std::vector<int>> pages) {
  Window* tab = Child(tabId);
  if (tab == nullptr || tab->cls() != WindowClass::Tab) return;
  tab->tab_pages = std::move(pages);
  SelectTab(tabId, tab->position, false);
}

void Dialog::SelectTab(int tabId, int page, bool notify) {
  Window* tab = Child(tabId);
  if (tab == nullptr || tab->cls() != WindowClass::Tab) return;
  tab->position = page;
  for (size_t p = 0; p < tab->tab_pages.size(); ++p)
    for (int id : tab->tab_pages[p])
      if (Window* w = Child(id)) w->set_off_page(static_cast<int>(p) != page);
  // The focus does not stay on a control that has gone with its page, or inside one.
  if (focus_ && (!focus_->visible() || InsideOffPage(*focus_, this))) focus_ = nullptr;
  if (notify) Notify({tabId, TCN_SELCHANGE, page});
}

void Dialog::MoveInGroup(bool forward) {
  std::vector<Window*> group = Group(focus_);
  const int n = static_cast<int>(group.size());
  const int at = static_cast<int>(std::find(group.begin(), group.end(), focus_) - group.begin());
  for (int k = 1; k < n; ++k) {
    Window* next = group[forward ? (at + k) % n : ((at - k) % n + n) % n];
    if (!TakesFocus(*next)) continue;
    // Moving onto an automatic radio button chooses it, as a click would.
    if (focus_->cls() == WindowClass::RadioButton && next->cls() == WindowClass::RadioButton &&
        next->button_kind() == BS_AUTORADIOBUTTON)
      ClickButton(*next);
    else
      SetFocus(next);
    return;
  }
}

void Dialog::Key(int vk, bool ctrl, bool shift) {
  if (ended_) return;
  if (RunMessageFilters(*this, vk, ctrl)) return;
  if (auto acc = accelerators_.find(vk); !ctrl && acc != accelerators_.end()) {
    // As TranslateAccelerator: the key of a menu item that cannot be chosen does nothing.
    if (menu_.Find(acc->second) == nullptr || menu_.CanChoose(acc->second))
      SendCommand(acc->second, kAcceleratorCode);
    return;
  }
  switch (vk) {
    case VK_RETURN: {
      // A focused push button runs itself; otherwise the default button, or IDOK when the
      // dialog has no such control. A disabled default button does nothing.
      if (focus_ && IsButton(focus_->cls())) {
        Click(focus_->id());
        return;
      }
      Window* def = Child(default_id_);
      if (def == nullptr)
        SendCommand(IDOK, BN_CLICKED);
      else if (def->enabled() && def->visible())
        SendCommand(default_id_, BN_CLICKED);
      else
        CurrentHost().Beep(0);
      return;
    }
    case VK_ESCAPE:
      SendCommand(IDCANCEL, BN_CLICKED);
      return;
    case VK_SPACE:
      if (focus_ && IsAnyButton(focus_->cls())) ClickButton(*focus_);
      return;
    case VK_TAB: {
      Window* next = NextTabStop(focus_, shift);
      if (next == nullptr) return;
      // Into a radio group, the focus goes to the group's checked button.
      if (next->cls() == WindowClass::RadioButton && next->check() != BST_CHECKED)
        for (Window* g : Group(next))
          if (g->cls() == WindowClass::RadioButton && g->check() == BST_CHECKED && TakesFocus(*g)) {
            next = g;
            break;
          }
      SetFocus(next);
      return;
    }
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
      // Lists and edits keep their arrow keys; between buttons they move inside the group.
      if (focus_ && IsAnyButton(focus_->cls())) MoveInGroup(vk == VK_RIGHT || vk == VK_DOWN);
      return;
    default:
      return;
  }
}

bool Dialog::Mnemonic(char letter) {
  if (ended_) return false;
  // The letters reach what the keyboard reaches: the controls held in a page's area or a
  // group box too, but nothing hidden, disabled or on a page that is not current.
  std::vector<Window*> kids;
  CollectReachable(*this, kids);
  const int n = static_cast<int>(kids.size());
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (kids[i] == focus_) at = i;
  // From the control after the focus, so that a letter two controls share reaches each in turn.
  for (int k = 1; k <= n; ++k) {
    const int i = (at + k + n) % n;
    Window& c = *kids[i];
    const bool label = c.cls() == WindowClass::Static || c.cls() == WindowClass::GroupBox;
    if (!label && !IsAnyButton(c.cls())) continue;
    if (c.cls() == WindowClass::Static && (c.style() & SS_NOPREFIX)) continue;
    if (!c.visible() || !c.enabled()) continue;
    const char m = MnemonicOf(c.text());
    if (m == 0 || FoldCase(m) != FoldCase(letter)) continue;
    if (!label) {
      ClickButton(c);
      return true;
    }
    // A label hands on to the next control that can take the focus.
    for (int j = i + 1; j < n; ++j) {
      Window& next = *kids[j];
      if (!TakesFocus(next)) continue;
      if (IsAnyButton(next.cls()))
        ClickButton(next);
      else
        SetFocus(&next);
      return true;
    }
    return true;
  }
  return false;
}

void Dialog::CloseBox() {
  if (ended_) return;
  Send(WM_CLOSE, 0, 0);
}

void Dialog::Tick(int timerId) {
  if (ended_ || !HasTimer(timerId)) return;
  Send(WM_TIMER, timerId, 0);
}

void Dialog::SetTimer(int timerId, int intervalMs) {
  const int interval = std::max(intervalMs, kMinTimerIntervalMs);
  timers_[timerId] =
      Timer{interval, platform::CurrentClock().TickMs() + static_cast<uint64_t>(interval)};
}

std::optional<uint64_t> Dialog::NextTimerDue() const {
  std::optional<uint64_t> next;
  if (ended_) return next;  // an ended dialog's timers never fire again
  for (const auto& [id, t] : timers_)
    if (!next || t.dueMs < *next) next = t.dueMs;
  return next;
}

bool Dialog::FireDueTimers(uint64_t nowMs) {
  // Ids first: a handler may set or kill timers while it runs.
  std::vector<int> due;
  for (const auto& [id, t] : timers_)
    if (t.dueMs <= nowMs) due.push_back(id);
  for (int id : due) {
    auto it = timers_.find(id);
    if (ended_ || it == timers_.end() || it->second.dueMs > nowMs) continue;
    it->second.dueMs = nowMs + static_cast<uint64_t>(it->second.intervalMs);
    Send(WM_TIMER, id, 0);
  }
  return !due.empty();
}

}  // namespace ktw::ui

namespace ktw::ui {

void Window::SelectOnlyRow(int row) {
  for (size_t i = 0; i < rows_.size(); ++i) rows_[i].selected = static_cast<int>(i) == row;
}

void Window::SortRows(int column, bool descending) {
  const auto cell = [column](const ListViewRow& r) -> std::string_view {
    return column >= 0 && static_cast<size_t>(column) < r.cells.size()
               ? std::string_view(r.cells[column])
               : std::string_view();
  };
  std::stable_sort(rows_.begin(), rows_.end(), [&](const ListViewRow& a, const ListViewRow& b) {
    const int c = platform::CompareNoCase(cell(a), cell(b));
    return descending ? c > 0 : c < 0;
  });
}

bool Dialog::ChooseMenu(int id) {
  if (!menu_.CanChoose(id)) return false;
  SendCommand(id, 0);
  return true;
}

}  // namespace ktw::ui
