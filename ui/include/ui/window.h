// The window model: every dialog, page, form and message box is a tree of Window objects with
// the Win32 semantics the system relies on. Hosts (host.h) show it; logic never sees a toolkit.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ktw::ui {

// Command numbers and notification codes with their Win32 values.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int kHelpCommand = 300;  // what F1 becomes inside a modal dialog

inline constexpr int BN_CLICKED = 0;
inline constexpr int LBN_SELCHANGE = 1;
inline constexpr int LBN_DBLCLK = 2;
inline constexpr int CBN_SELCHANGE = 1;
inline constexpr int CBN_DBLCLK = 2;
inline constexpr int CBN_DROPDOWN = 7;
inline constexpr int EN_CHANGE = 0x300;
inline constexpr int LB_ERR = -1;

// Messages the model dispatches.
inline constexpr uint32_t WM_DESTROY = 0x0002;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_INITDIALOG = 0x0110;
inline constexpr uint32_t WM_COMMAND = 0x0111;
inline constexpr uint32_t WM_TIMER = 0x0113;
inline constexpr uint32_t WM_USER = 0x0400;

// Virtual keys the model understands.
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_F1 = 0x70;

enum class WindowClass {
  Dialog,
  Static,
  PushButton,
  DefaultButton,
  CheckBox,
  RadioButton,
  GroupBox,
  Edit,
  ListBox,
  ComboBox,
  ListView,
  Tab,
  Toolbar,
  StatusBar,
  ProgressBar,
  MonthCalendar,
  Icon,
};
std::string_view ClassName(WindowClass cls);

struct Rect {
  int x = 0, y = 0, cx = 0, cy = 0;
  int right() const { return x + cx; }
  int bottom() const { return y + cy; }
  bool operator==(const Rect&) const = default;
};

// Style bits the model looks at; the rest are kept for the host.
inline constexpr uint32_t WS_DISABLED = 0x08000000;
inline constexpr uint32_t WS_HIDDEN = 0x00000001;  // not the Win32 bit: "created invisible"
inline constexpr uint32_t LBS_SORT = 0x0002;
inline constexpr uint32_t CBS_SORT = 0x0100;

// One control of a dialog template; rect in dialog units.
struct ControlTemplate {
  int id;
  WindowClass cls;
  std::string text;
  Rect rect;
  uint32_t style = 0;
};

// A dialog template, kept as C++ data under its resource name.
struct DialogTemplate {
  std::string name;
  std::string caption;
  Rect rect;  // dialog units
  std::vector<ControlTemplate> controls;
  uint32_t style = 0;
};

// Templates by resource name (case-insensitive), as a module's resources would hold them.
void RegisterTemplate(DialogTemplate tmpl);
const DialogTemplate* FindTemplate(std::string_view name);

// Registers a template at static-initialisation time: `static TemplateRegistrar r{{...}};`.
struct TemplateRegistrar {
  explicit TemplateRegistrar(DialogTemplate tmpl) { RegisterTemplate(std::move(tmpl)); }
};

// A list-view row: its texts by column and an item value.
struct ListViewRow {
  std::vector<std::string> cells;
  intptr_t data = 0;
  bool selected = false;
};

class Dialog;

// A window of the model. Children are owned; ids need not be unique (the first one wins).
class Window {
 public:
  Window(int id, WindowClass cls, std::string text = {}, Rect rect = {}, uint32_t style = 0);
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  int id() const { return id_; }
  WindowClass cls() const { return cls_; }
  void set_cls(WindowClass c) { cls_ = c; }
  uint32_t style() const { return style_; }
  void set_style(uint32_t s) { style_ = s; }
  const std::string& text() const { return text_; }
  void SetText(std::string_view text);
  Window* parent() const { return parent_; }
  // The dialog this window belongs to (itself for a dialog), or null.
  Dialog* OwningDialog();

  // Pixels: screen position for a top-level window, relative to the parent otherwise.
  const Rect& rect() const { return rect_; }
  void Move(const Rect& r) { rect_ = r; }
  // Dialog units from the template (zero when the window was not made from one).
  const Rect& template_rect() const { return template_rect_; }
  void set_template_rect(const Rect& r) { template_rect_ = r; }

  bool enabled() const { return enabled_; }
  void Enable(bool on) { enabled_ = on; }
  bool visible() const { return visible_; }
  void Show(bool on) { visible_ = on; }

  Window* AddChild(std::unique_ptr<Window> child);
  Window* Child(int id) const;  // direct or deeper, first in creation order
  const std::vector<std::unique_ptr<Window>>& children() const { return children_; }

  // ---- buttons ----
  int check() const { return check_; }
  void SetCheck(int state) { check_ = state; }

  // ---- list box and combo box (the combo's edit text is text()) ----
  // Appends (or inserts in order with the SORT style); returns the index.
  int AddString(std::string_view item, intptr_t data = 0);
  // Inserts at index (-1 appends); a selection at or after index shifts down by one.
  int InsertString(int index, std::string_view item, intptr_t data = 0);
  // Removes the item; the selection follows its item or is cleared when it was removed.
  int DeleteString(int index);
  void ResetContent();
  int count() const { return static_cast<int>(items_.size()); }
  std::optional<std::string> ItemText(int index) const;
  intptr_t ItemData(int index) const;
  void SetItemData(int index, intptr_t data);
  int cursel() const { return cursel_; }
  // Selects index (-1 clears); LB_ERR when out of range. A combo shows the item's text.
  int SetCurSel(int index);
  // First item from start + 1 (wrapping) equal to text, case-insensitive; LB_ERR when none.
  int FindStringExact(int start, std::string_view text) const;
  // First item from start + 1 (wrapping) beginning with text, case-insensitive; LB_ERR when none.
  int FindString(int start, std::string_view text) const;
  // Selects the item FindString finds; returns it or LB_ERR (selection unchanged).
  int SelectString(int start, std::string_view text);

  // ---- list view ----
  std::vector<std::string>& columns() { return columns_; }
  std::vector<ListViewRow>& rows() { return rows_; }
  const std::vector<ListViewRow>& rows() const { return rows_; }

  // ---- progress bar ----
  int range_lo = 0, range_hi = 100, position = 0;

  // ---- month calendar: the selected date as year * 10000 + month * 100 + day, 0 for none
  // (ui/month_calendar.h reads and sets it) ----
  int32_t calendar_date = 0;

  // ---- icon/bitmap and static: the icon or image identifier shown ----
  int image = 0;

  // ---- tab, toolbar and status bar: their panes or items ----
  std::vector<std::string> parts;

  // ---- window properties (SetProp / GetProp; names compared as given) ----
  void SetProp(const std::string& name, intptr_t value) { props_[name] = value; }
  intptr_t GetProp(const std::string& name) const {
    auto it = props_.find(name);
    return it == props_.end() ? 0 : it->second;
  }
  void RemoveProp(const std::string& name) { props_.erase(name); }

 private:
  struct Item {
    std::string text;
    intptr_t data;
  };
  int id_;
  WindowClass cls_;
  std::string text_;
  Rect rect_;
  Rect template_rect_;
  uint32_t style_;
  bool enabled_ = true;
  bool visible_ = true;
  int check_ = 0;
  Window* parent_ = nullptr;
  std::vector<std::unique_ptr<Window>> children_;
  std::vector<Item> items_;
  int cursel_ = -1;
  std::vector<std::string> columns_;
  std::vector<ListViewRow> rows_;
  std::map<std::string, intptr_t> props_;
};

// A notification from a control that carries more than a code (list views, tabs, calendars).
struct Notification {
  int id = 0;
  int code = 0;
  int item = -1;
  int x = 0, y = 0;
  // Month calendars: the new and the previous date, year * 10000 + month * 100 + day.
  int32_t date = 0, previous_date = 0;
};

// The events of one dialog. One handler object per running dialog; it may keep state.
class DialogHandler {
 public:
  virtual ~DialogHandler() = default;
  // After the controls exist. Return true when the handler set the focus itself; otherwise
  // the focus goes to the first enabled, visible control that can take it.
  virtual bool OnInit(Dialog&) { return false; }
  // A command from a control (or posted). Return true when handled.
  virtual bool OnCommand(Dialog&, int /*id*/, int /*code*/) { return false; }
  virtual void OnNotify(Dialog&, const Notification&) {}
  virtual void OnTimer(Dialog&, int /*timerId*/) {}
  // The close box. Return true when handled; otherwise it sends the command Cancel (2).
  virtual bool OnClose(Dialog&) { return false; }
  virtual void OnDestroy(Dialog&) {}
  // Posted and registered messages (anything that is not a command, timer or close).
  virtual intptr_t OnMessage(Dialog&, uint32_t /*msg*/, intptr_t /*wparam*/, intptr_t /*lparam*/) {
    return 0;
  }
};

// A running dialog: the window tree made from its template, its handler, focus, default button,
// posted-message queue and end state.
class Dialog : public Window {
 public:
  Dialog(const DialogTemplate& tmpl, DialogHandler* handler, Window* owner, intptr_t param);
  ~Dialog() override;

  const std::string& template_name() const { return template_name_; }
  DialogHandler* handler() const { return handler_; }
  Window* owner() const { return owner_; }
  intptr_t param() const { return param_; }

  // ---- end ----
  void EndDialog(intptr_t result);
  bool ended() const { return ended_; }
  intptr_t result() const { return result_; }

  // ---- focus and default button ----
  Window* focus() const { return focus_; }
  // Focus to a control of this dialog (null clears). Disabled or hidden controls are refused.
  bool SetFocus(Window* w);
  bool SetFocus(int id) { return SetFocus(Child(id)); }
  int default_id() const { return default_id_; }
  // Makes id the default button: the old one becomes a plain push button, the new one a
  // default button (when it is a button).
  void SetDefaultId(int id);

  // ---- user input, as a host delivers it ----
  void Click(int id);  // a button; a check box toggles, a radio button checks itself
  // Replaces an edit's (or combo's) text and sends EN_CHANGE (code 5 for a combo).
  void Type(int id, std::string_view text);
  void Select(int id, int index);  // list or combo: selection plus SELCHANGE
  bool SelectText(int id, std::string_view text);  // exact, case-insensitive
  void DoubleClick(int id, int index);
  void Key(int vk, bool ctrl = false);  // Enter, Esc, F1 through the message filters
  void CloseBox();
  void Tick(int timerId);

  // ---- messages ----
  void PostCommand(int id, int code = 0) { Post(WM_COMMAND, MakeWParam(id, code), 0); }
  void Post(uint32_t msg, intptr_t wparam, intptr_t lparam);
  // Handles the posted messages in order until none is left or the dialog ended.
  void DrainPosted();
  // Delivers a message at once.
  intptr_t Send(uint32_t msg, intptr_t wparam, intptr_t lparam);
  void SendCommand(int id, int code = 0) { Send(WM_COMMAND, MakeWParam(id, code), 0); }
  void Notify(const Notification& n);

  // ---- timers (kept here, ticked by the host) ----
  void SetTimer(int timerId, int intervalMs) { timers_[timerId] = intervalMs; }
  void KillTimer(int timerId) { timers_.erase(timerId); }
  const std::map<int, int>& timers() const { return timers_; }

  // Runs the handler's init and sets the initial focus; the runner calls it once.
  void Initialise();
  // Runs the handler's destroy once.
  void Destroy();

  static intptr_t MakeWParam(int lo, int hi) {
    return static_cast<intptr_t>((static_cast<uint32_t>(hi) << 16) | (static_cast<uint32_t>(lo) & 0xFFFF));
  }

 private:
  struct Posted {
    uint32_t msg;
    intptr_t wparam, lparam;
  };
  std::string template_name_;
  DialogHandler* handler_;
  Window* owner_;
  intptr_t param_;
  bool ended_ = false;
  bool destroyed_ = false;
  intptr_t result_ = 0;
  Window* focus_ = nullptr;
  int default_id_ = IDOK;
  std::deque<Posted> posted_;
  std::map<int, int> timers_;
};

// Case-insensitive comparison over the ANSI texts of the system.
bool EqualsNoCase(std::string_view a, std::string_view b);

// The number of the window message registered under name (same name, same number, compared
// without regard to case); numbers start at 0xC000.
uint32_t RegisterWindowMessage(std::string_view name);

}  // namespace ktw::ui
