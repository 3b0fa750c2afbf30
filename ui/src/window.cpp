// Windows, dialogs and their Win32 behaviours.
#include "ui/window.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <mutex>

#include "ui/host.h"
#include "ui/modal.h"

namespace ktw::ui {

namespace {

unsigned char Lower(char c) { return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c))); }

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

bool IsList(WindowClass c) { return c == WindowClass::ListBox || c == WindowClass::ComboBox; }

bool IsButton(WindowClass c) {
  return c == WindowClass::PushButton || c == WindowClass::DefaultButton;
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

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string_view ClassName(WindowClass cls) {
  switch (cls) {
    case WindowClass::Dialog: return "dialog";
    case WindowClass::Static: return "static";
    case WindowClass::PushButton: return "button";
    case WindowClass::DefaultButton: return "defbutton";
    case WindowClass::CheckBox: return "check";
    case WindowClass::RadioButton: return "radio";
    case WindowClass::GroupBox: return "group";
    case WindowClass::Edit: return "edit";
    case WindowClass::ListBox: return "list";
    case WindowClass::ComboBox: return "combo";
    case WindowClass::ListView: return "listview";
    case WindowClass::Tab: return "tab";
    case WindowClass::Toolbar: return "toolbar";
    case WindowClass::StatusBar: return "statusbar";
    case WindowClass::ProgressBar: return "progress";
    case WindowClass::MonthCalendar: return "calendar";
    case WindowClass::Icon: return "icon";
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
    : id_(id), cls_(cls), text_(std::move(text)), rect_(rect), style_(style) {
  enabled_ = (style & WS_DISABLED) == 0;
  visible_ = (style & WS_HIDDEN) == 0;
}

Window::~Window() = default;

void Window::SetText(std::string_view text) { text_.assign(text); }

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
  if (style_ & (LBS_SORT | CBS_SORT)) {
    int at = 0;
    while (at < count()) {
      const std::string& t = items_[at].text;
      auto lt = std::lexicographical_compare(
          item.begin(), item.end(), t.begin(), t.end(),
          [](char a, char b) { return Lower(a) < Lower(b); });
      if (lt) break;
      ++at;
    }
    return InsertString(at, item, data);
  }
  return InsertString(-1, item, data);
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
  if (index < -1 || index >= count()) {
    // Win32 clears the selection for an out-of-range index and reports an error.
    cursel_ = -1;
    return LB_ERR;
  }
  cursel_ = index;
  if (cls_ == WindowClass::ComboBox && index >= 0) text_ = items_[index].text;
  return index == -1 ? LB_ERR : index;
}

namespace {
// The first of n items after start (-1 or less: from the top) that matches, wrapping round
// once; the sum is widened so that any start a caller passes stays defined.
template <class Match>
int SearchAfter(int start, int n, Match match) {
  const int64_t from = start < 0 ? -1 : start;
  for (int k = 1; k <= n; ++k) {
    int i = static_cast<int>((from + k) % n);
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
    : Window(0, WindowClass::Dialog, tmpl.caption, {}, tmpl.style),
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
    Window* w = AddChild(std::make_unique<Window>(c.id, c.cls, c.text, px(c.rect), c.style));
    w->set_template_rect(c.rect);
    if (c.cls == WindowClass::DefaultButton && !defaultSeen) {
      default_id_ = c.id;
      defaultSeen = true;
    }
  }
}

Dialog::~Dialog() { Destroy(); }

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
  if (Window* old = Child(default_id_); old && old->cls() == WindowClass::DefaultButton)
    old->set_cls(WindowClass::PushButton);
  default_id_ = id;
  if (Window* now = Child(id); now && IsButton(now->cls())) now->set_cls(WindowClass::DefaultButton);
}

void Dialog::Initialise() {
  bool focusSet = handler_ ? handler_->OnInit(*this) : false;
  if (!focusSet && focus_ == nullptr) {
    for (auto& c : children())
      if (TakesFocus(*c)) {
        focus_ = c.get();
        break;
      }
  }
  DrainPosted();
}

void Dialog::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  if (handler_) handler_->OnDestroy(*this);
}

void Dialog::Post(uint32_t msg, intptr_t wparam, intptr_t lparam) {
  posted_.push_back({msg, wparam, lparam});
}

void Dialog::DrainPosted() {
  // Bounded so that a handler posting to itself forever cannot hang a test or a run.
  for (int budget = 10000; budget > 0 && !ended_ && !posted_.empty(); --budget) {
    Posted p = posted_.front();
    posted_.pop_front();
    Send(p.msg, p.wparam, p.lparam);
  }
  if (ended_) posted_.clear();
}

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
      if (!handler_->OnClose(*this)) SendCommand(IDCANCEL);
      return 0;
    default:
      return handler_->OnMessage(*this, msg, wparam, lparam);
  }
}

void Dialog::Notify(const Notification& n) {
  if (!ended_ && handler_) handler_->OnNotify(*this, n);
}

void Dialog::Click(int id) {
  Window* w = Child(id);
  if (w == nullptr || ended_ || !w->enabled() || !w->visible()) return;
  if (w->cls() == WindowClass::CheckBox) w->SetCheck(w->check() ? 0 : 1);
  if (w->cls() == WindowClass::RadioButton) {
    if (Window* p = w->parent())
      for (auto& sib : p->children())
        if (sib->cls() == WindowClass::RadioButton) sib->SetCheck(0);
    w->SetCheck(1);
  }
  SetFocus(w);
  SendCommand(id, BN_CLICKED);
  DrainPosted();
}

void Dialog::Type(int id, std::string_view text) {
  Window* w = Child(id);
  if (w == nullptr || ended_) return;
  w->SetText(text);
  SetFocus(w);
  // A combo box's edit change is CBN_EDITCHANGE (5).
  SendCommand(id, w->cls() == WindowClass::ComboBox ? 5 : EN_CHANGE);
  DrainPosted();
}

void Dialog::Select(int id, int index) {
  Window* w = Child(id);
  if (w == nullptr || ended_) return;
  if (w->cls() == WindowClass::ListView) {
    for (size_t i = 0; i < w->rows().size(); ++i) w->rows()[i].selected = static_cast<int>(i) == index;
    Notify({id, -101 /* LVN_ITEMCHANGED */, index});
  } else if (w->cls() == WindowClass::Tab) {
    w->position = index;
    Notify({id, -551 /* TCN_SELCHANGE */, index});
  } else {
    w->SetCurSel(index);
    SendCommand(id, LBN_SELCHANGE);
  }
  DrainPosted();
}

bool Dialog::SelectText(int id, std::string_view text) {
  Window* w = Child(id);
  if (w == nullptr || !IsList(w->cls())) return false;
  int i = w->FindStringExact(-1, text);
  if (i == LB_ERR) return false;
  Select(id, i);
  return true;
}

void Dialog::DoubleClick(int id, int index) {
  Window* w = Child(id);
  if (w == nullptr || ended_) return;
  if (w->cls() == WindowClass::ListView) {
    for (size_t i = 0; i < w->rows().size(); ++i) w->rows()[i].selected = static_cast<int>(i) == index;
    Notify({id, -3 /* NM_DBLCLK */, index});
  } else {
    w->SetCurSel(index);
    SendCommand(id, LBN_SELCHANGE);
    SendCommand(id, LBN_DBLCLK);
  }
  DrainPosted();
}

void Dialog::Key(int vk, bool ctrl) {
  if (ended_) return;
  if (RunMessageFilters(*this, vk, ctrl)) {
    DrainPosted();
    return;
  }
  if (vk == VK_RETURN) {
    // A focused push button runs itself; otherwise the default button, or IDOK when the
    // dialog has no such control. A disabled default button does nothing.
    if (focus_ && IsButton(focus_->cls())) {
      Click(focus_->id());
      return;
    }
    Window* def = Child(default_id_);
    if (def == nullptr) {
      SendCommand(IDOK, BN_CLICKED);
    } else if (def->enabled() && def->visible()) {
      SendCommand(default_id_, BN_CLICKED);
    } else {
      CurrentHost().Beep(0);
    }
  } else if (vk == VK_ESCAPE) {
    SendCommand(IDCANCEL, BN_CLICKED);
  }
  DrainPosted();
}

void Dialog::CloseBox() {
  if (ended_) return;
  Send(WM_CLOSE, 0, 0);
  DrainPosted();
}

void Dialog::Tick(int timerId) {
  if (ended_ || !timers_.count(timerId)) return;
  Send(WM_TIMER, timerId, 0);
  DrainPosted();
}

}  // namespace ktw::ui
