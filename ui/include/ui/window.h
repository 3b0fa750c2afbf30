// The window model: every dialog, page, form and message box is a tree of Window objects with
// the Win32 semantics the system relies on. Hosts (host.h) show it; logic never sees a toolkit.
//
// Map: command, notification, message and key numbers · window classes and rectangles · style
// values and the template form (TemplateStyle, Not) · templates and their registry · Window ·
// DialogHandler · Dialog · the posted-message queue · registered messages.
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

#include "platform/text.h"
#include "ui/menu.h"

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
// A top-level window's state changed (Window::SetWindowState): wparam is one of the SIZE_
// kinds below, lparam the width in the low and the height in the high 16 bits.
inline constexpr uint32_t WM_SIZE = 0x0005;
inline constexpr intptr_t SIZE_RESTORED = 0;
inline constexpr intptr_t SIZE_MINIMIZED = 1;
inline constexpr intptr_t SIZE_MAXIMIZED = 2;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_INITDIALOG = 0x0110;
inline constexpr uint32_t WM_COMMAND = 0x0111;
inline constexpr uint32_t WM_TIMER = 0x0113;
inline constexpr uint32_t WM_USER = 0x0400;

inline constexpr int CBN_EDITCHANGE = 5;

// Virtual keys the model understands.
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_F1 = 0x70;
inline constexpr int VK_F5 = 0x74;

// The shortest timer interval, as Win32 rounds a smaller one up.
inline constexpr int kMinTimerIntervalMs = 10;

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

// Window and control styles with their Win32 values. The low 16 bits mean something else in
// each class, so the model reads them only for the class they belong to; bits it does not
// read are kept for the host.
inline constexpr uint32_t WS_VISIBLE = 0x10000000;
inline constexpr uint32_t WS_DISABLED = 0x08000000;
inline constexpr uint32_t WS_BORDER = 0x00800000;
inline constexpr uint32_t WS_VSCROLL = 0x00200000;
inline constexpr uint32_t WS_HSCROLL = 0x00100000;
inline constexpr uint32_t WS_GROUP = 0x00020000;
inline constexpr uint32_t WS_TABSTOP = 0x00010000;
// Buttons: the low four bits are the kind.
inline constexpr uint32_t BS_PUSHBUTTON = 0x0;
inline constexpr uint32_t BS_DEFPUSHBUTTON = 0x1;
inline constexpr uint32_t BS_CHECKBOX = 0x2;
inline constexpr uint32_t BS_AUTOCHECKBOX = 0x3;
inline constexpr uint32_t BS_RADIOBUTTON = 0x4;
inline constexpr uint32_t BS_3STATE = 0x5;
inline constexpr uint32_t BS_AUTO3STATE = 0x6;
inline constexpr uint32_t BS_GROUPBOX = 0x7;
inline constexpr uint32_t BS_AUTORADIOBUTTON = 0x9;
inline constexpr uint32_t BS_TYPEMASK = 0xF;
// List boxes.
inline constexpr uint32_t LBS_NOTIFY = 0x0001;
inline constexpr uint32_t LBS_SORT = 0x0002;
inline constexpr uint32_t LBS_NOINTEGRALHEIGHT = 0x0100;
// Combo boxes.
inline constexpr uint32_t CBS_SIMPLE = 0x0001;
inline constexpr uint32_t CBS_DROPDOWN = 0x0002;
inline constexpr uint32_t CBS_DROPDOWNLIST = 0x0003;
inline constexpr uint32_t CBS_AUTOHSCROLL = 0x0040;
inline constexpr uint32_t CBS_SORT = 0x0100;
// Edits.
inline constexpr uint32_t ES_CENTER = 0x0001;
inline constexpr uint32_t ES_RIGHT = 0x0002;
inline constexpr uint32_t ES_MULTILINE = 0x0004;
inline constexpr uint32_t ES_PASSWORD = 0x0020;
inline constexpr uint32_t ES_AUTOHSCROLL = 0x0080;
inline constexpr uint32_t ES_READONLY = 0x0800;
// Statics.
inline constexpr uint32_t SS_CENTER = 0x0001;
inline constexpr uint32_t SS_RIGHT = 0x0002;
inline constexpr uint32_t SS_NOPREFIX = 0x0080;  // "&" is text, not a mnemonic
// List views: kept for the host, which draws the view and its in-place label editing.
inline constexpr uint32_t LVS_REPORT = 0x0001;
inline constexpr uint32_t LVS_EDITLABELS = 0x0200;

// Check states (BM_SETCHECK).
inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;
inline constexpr int BST_INDETERMINATE = 2;

// The style of a template entry, as a resource script writes it: bits added to what the
// control's class implies, and bits taken away with Not, so `WS_GROUP | Not(WS_VISIBLE)` is
// the script's "WS_GROUP | NOT WS_VISIBLE".
struct TemplateStyle {
  uint32_t add = 0;
  uint32_t remove = 0;
  constexpr TemplateStyle() = default;
  constexpr TemplateStyle(uint32_t bits) : add(bits) {}  // implicit: plain bits are added
  constexpr TemplateStyle(uint32_t a, uint32_t r) : add(a), remove(r) {}
};
constexpr TemplateStyle Not(uint32_t bits) { return TemplateStyle(0, bits); }
constexpr TemplateStyle operator|(TemplateStyle a, TemplateStyle b) {
  return TemplateStyle(a.add | b.add, a.remove | b.remove);
}

// What a template entry of cls implies before its own bits, as a resource script's control
// statements do: WS_VISIBLE always; WS_TABSTOP for the controls that take input, except radio
// buttons (a group's first button carries it); the button kind of CheckBox
// (BS_AUTOCHECKBOX), RadioButton (BS_AUTORADIOBUTTON), DefaultButton (BS_DEFPUSHBUTTON) and
// GroupBox (BS_GROUPBOX) when the entry names no kind of its own.
uint32_t ImpliedStyle(WindowClass cls);

// One control of a dialog template; rect in dialog units.
struct ControlTemplate {
  int id;
  WindowClass cls;
  std::string text;
  Rect rect;
  TemplateStyle style = {};
};
// The style word a control is created with from its template entry.
uint32_t CreationStyle(const ControlTemplate& c);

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

// A toolbar's button: a click sends WM_COMMAND with its command; a separator only spaces the
// buttons and has neither command nor image. The tooltip is the button's own, shown whatever a
// form does with the tooltips of its other controls.
struct ToolbarButton {
  int command = 0;
  bool separator = false;
  int image = 0;  // 1-based into the toolbar's image list; 0: none
  std::string tooltip;
  bool enabled = true;
};
inline ToolbarButton ToolbarSeparator() {
  ToolbarButton b;
  b.separator = true;
  return b;
}

// The images a toolbar draws its buttons with: count images of cx by cy pixels, the mask
// colour (RGB) drawn as transparent. The model keeps the shape; a host draws them.
struct ImageList {
  int cx = 16, cy = 16;
  uint32_t maskColour = 0;
  int count = 0;
};
inline constexpr uint32_t RGB(int r, int g, int b) {
  return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) |
         (static_cast<uint32_t>(b) << 16);
}

class Dialog;

enum class WindowState { Normal, Minimized, Maximized };

// A window of the model. Children are owned; ids need not be unique (the first one wins).
// The style word is what the window was created with; enabled, visible and the check state are
// the window's own state, read from WS_DISABLED and WS_VISIBLE at creation and kept apart.
class Window {
 public:
  Window(int id, WindowClass cls, std::string text = {}, Rect rect = {},
         uint32_t style = WS_VISIBLE);
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  int id() const { return id_; }
  WindowClass cls() const { return cls_; }
  void set_cls(WindowClass c) { cls_ = c; }
  // Without WS_VISIBLE and WS_DISABLED: those are visible() and enabled().
  uint32_t style() const { return style_; }
  void set_style(uint32_t s) { style_ = s & ~(WS_VISIBLE | WS_DISABLED); }
  // The button kind (BS_*) of a button class; BS_PUSHBUTTON for any other class.
  uint32_t button_kind() const;
  const std::string& text() const { return text_; }
  // As WM_SETTEXT: an edit of a dialog tells the dialog (EN_CHANGE).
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
  // Shown: its own state, and not on a tab page that is not the current one.
  bool visible() const { return visible_ && !off_page_; }
  void Show(bool on) { visible_ = on; }
  // The window's own shown state, whatever its tab page.
  bool shown_state() const { return visible_; }
  // Set by the tab control that holds the window on one of its pages.
  bool off_page() const { return off_page_; }
  void set_off_page(bool off) { off_page_ = off; }

  // ---- window state of a top-level window (ShowWindow / SetWindowPos) ----
  // Minimized and shown, minimized and hidden (in the notification area), and so on: the
  // state and visible() are apart, as in Win32.
  WindowState window_state() const { return window_state_; }
  // As ShowWindow does, for the program or a person alike: a dialog whose state changes is
  // sent WM_SIZE at once, so its handler can follow (hide itself when minimized, say).
  void SetWindowState(WindowState s);
  bool topmost() const { return topmost_; }
  void SetTopmost(bool on) { topmost_ = on; }
  // The tooltip a control shows while the mouse rests on it; empty: none.
  const std::string& tooltip() const { return tooltip_; }
  void SetTooltip(std::string_view text) { tooltip_ = std::string(text); }

  Window* AddChild(std::unique_ptr<Window> child);
  Window* Child(int id) const;  // direct or deeper, first in creation order
  const std::vector<std::unique_ptr<Window>>& children() const { return children_; }

  // ---- buttons (BST_*) ----
  int check() const { return check_; }
  void SetCheck(int state) { check_ = state; }

  // ---- list box and combo box (the combo's edit text is text()) ----
  // Appends, or inserts in case-insensitive order in a list box with LBS_SORT or a combo box
  // with CBS_SORT; returns the index.
  int AddString(std::string_view item, intptr_t data = 0);
  // Inserts at index (-1 or past the end appends); a selection at or after index shifts down.
  int InsertString(int index, std::string_view item, intptr_t data = 0);
  // Removes the item; the selection follows its item or is cleared when it was removed.
  int DeleteString(int index);
  // Empties the list; a combo's edit text goes with it.
  void ResetContent();
  int count() const { return static_cast<int>(items_.size()); }
  std::optional<std::string> ItemText(int index) const;
  intptr_t ItemData(int index) const;
  void SetItemData(int index, intptr_t data);
  int cursel() const { return cursel_; }
  // Selects index; -1 or an index out of range clears the selection and gives LB_ERR. A combo
  // shows the item's text, and an empty edit text without a selection.
  int SetCurSel(int index);
  // The first item after start equal to text without regard to case, wrapping round to the
  // top; a start below 0 or at or past the end searches from the top. LB_ERR when none.
  int FindStringExact(int start, std::string_view text) const;
  // As FindStringExact, for the first item beginning with text.
  int FindString(int start, std::string_view text) const;
  // Selects the item FindString finds; returns it or LB_ERR (selection unchanged).
  int SelectString(int start, std::string_view text);

  // ---- list view ----
  std::vector<std::string>& columns() { return columns_; }
  const std::vector<std::string>& columns() const { return columns_; }
  std::vector<ListViewRow>& rows() { return rows_; }
  const std::vector<ListViewRow>& rows() const { return rows_; }
  // A single-selection list view's click: that row selected, every other not (none for a row
  // outside the list).
  void SelectOnlyRow(int row);
  // Sorts the rows by one column's text without regard to case (a missing cell is empty);
  // rows with equal texts keep their order. The selection goes with its rows.
  void SortRows(int column, bool descending);

  // ---- progress bar ----
  int range_lo = 0, range_hi = 100, position = 0;

  // ---- month calendar: the selected date as year * 10000 + month * 100 + day, 0 for none
  // (ui/month_calendar.h reads and sets it) ----
  int32_t calendar_date = 0;

  // ---- icon/bitmap and static: the icon or image identifier shown ----
  int image = 0;

  // ---- tab, toolbar and status bar: their panes or items ----
  std::vector<std::string> parts;
  // A tab control's pages: the ids of the controls each page holds (Dialog::SetTabPages).
  std::vector<std::vector<int>> tab_pages;
  // A toolbar's buttons (Dialog::ClickToolbarButton) and the images they are drawn with.
  std::vector<ToolbarButton> toolbar_buttons;
  ImageList images;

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
  bool off_page_ = false;
  WindowState window_state_ = WindowState::Normal;
  bool topmost_ = false;
  std::string tooltip_;
  int check_ = BST_UNCHECKED;
  Window* parent_ = nullptr;
  friend class Dialog;  // input changes a control's text without the messages SetText sends
  std::vector<std::unique_ptr<Window>> children_;
  std::vector<Item> items_;
  int cursel_ = -1;
  std::vector<std::string> columns_;
  std::vector<ListViewRow> rows_;
  std::map<std::string, intptr_t> props_;
};

// A list view's column header was clicked; the column (0-based) is the notification's item.
inline constexpr int LVN_COLUMNCLICK = -108;
// A list view's item changed, its selection among others (the notification's item).
inline constexpr int LVN_ITEMCHANGED = -101;
// A double click on a list view's item (the notification's item).
inline constexpr int NM_DBLCLK = -3;
// The right mouse button released over a control; the item under it (-1 for none) and the
// point in the control's coordinates.
inline constexpr int NM_RCLICK = -5;
// A tab control's current page changed (the notification's item is the new page).
inline constexpr int TCN_SELCHANGE = -551;
// WM_COMMAND's notification code for a command that came from an accelerator key.
inline constexpr int kAcceleratorCode = 1;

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
  // the focus goes to the first tab stop (else the first control that can take it).
  virtual bool OnInit(Dialog&) { return false; }
  // A command from a control (or posted). Return true when handled.
  virtual bool OnCommand(Dialog&, int /*id*/, int /*code*/) { return false; }
  virtual void OnNotify(Dialog&, const Notification&) {}
  virtual void OnTimer(Dialog&, int /*timerId*/) {}
  // The close box. Return true when handled; otherwise the command Cancel (2) is posted,
  // unless the dialog's Cancel button is disabled.
  virtual bool OnClose(Dialog&) { return false; }
  // The runner's last step, while the dialog is still the active one.
  virtual void OnDestroy(Dialog&) {}
  // Posted and registered messages (anything that is not a command, timer or close).
  virtual intptr_t OnMessage(Dialog&, uint32_t /*msg*/, intptr_t /*wparam*/, intptr_t /*lparam*/) {
    return 0;
  }
};

// A running dialog: the window tree made from its template, its handler, focus, default button,
// timers and end state. Input (Click, Key …) is what a host delivers; it sends messages at once.
// Posted messages wait in the thread's queue until the loop delivers them (DeliverPosted).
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

  // ---- groups and tab order ----
  // The controls of w's group among its siblings: from the nearest control at or before w
  // with WS_GROUP (or the first sibling) up to the next one with WS_GROUP.
  std::vector<Window*> Group(const Window* w) const;
  // The next (or previous) WS_TABSTOP control after from that can take the focus, wrapping;
  // null when there is none. from null: the first (or last). The walk is in z-order depth
  // first, into the controls a control holds (a tab page's area, a group box), and skips what
  // lies in a hidden or disabled container, on a tab page that is not current, or in a child
  // dialog (a page with its own focus).
  Window* NextTabStop(const Window* from, bool previous) const;

  // ---- user input, as a host delivers it; refused for a disabled or hidden control ----
  // A button: a push button sends BN_CLICKED; an automatic check box steps its state (two or
  // three states), an automatic radio button checks itself and clears the rest of its group;
  // the other kinds leave the state to the handler.
  void Click(int id);
  // Replaces an edit's text (EN_CHANGE) or a combo's edit text (CBN_EDITCHANGE).
  void Type(int id, std::string_view text);
  void Select(int id, int index);                  // list or combo: selection plus SELCHANGE
  bool SelectText(int id, std::string_view text);  // exact, case-insensitive
  void DoubleClick(int id, int index);
  // The right mouse button released over a control at x, y (its coordinates): NM_RCLICK with
  // the item under it (a list view: the row, which becomes the selection; -1 for none).
  void RightClick(int id, int item, int x, int y);
  // A click on the toolbar's button at index (0-based): WM_COMMAND with its command. Nothing
  // for a separator, a disabled button, or a hidden or disabled toolbar.
  void ClickToolbarButton(int toolbarId, int index);

  // ---- tab control pages ----
  // The controls each page of the tab control holds; those of pages other than the current
  // one are kept off the screen (visible() false, their own shown state kept).
  void SetTabPages(int tabId, std::vector<std::vector<int>> pages);
  // Makes page current and shows its controls; notify: TCN_SELCHANGE follows, as a click on
  // the tab sends it (Select on a tab control does this).
  void SelectTab(int tabId, int page, bool notify);

  // ---- accelerators: a key on the window runs a command ----
  // The key without Ctrl runs command (WM_COMMAND, code kAcceleratorCode) before the dialog's
  // own keys. A command that is a menu item runs only when the item can be chosen.
  void AddAccelerator(int vk, int command) { accelerators_[vk] = command; }

  // Enter, Esc, F1 through the message filters; Tab and Shift+Tab among the tab stops; arrow
  // keys inside a group; Space on a focused button.
  void Key(int vk, bool ctrl = false, bool shift = false);
  // Alt+letter: the control whose "&" mnemonic is letter, or the one after the label that
  // carries it. False when no control has it.
  bool Mnemonic(char letter);
  void CloseBox();
  // WM_TIMER for a timer that is set, as if it were due.
  void Tick(int timerId);

  // ---- the menu bar ----
  Menu& menu() { return menu_; }
  const Menu& menu() const { return menu_; }
  // Chooses a menu item: WM_COMMAND with its id, as a click on it sends. False (nothing sent)
  // when the item cannot be chosen (missing, disabled, a separator or a submenu's title).
  bool ChooseMenu(int id);

  // ---- messages ----
  void PostCommand(int id, int code = 0) { Post(WM_COMMAND, MakeWParam(id, code), 0); }
  void Post(uint32_t msg, intptr_t wparam, intptr_t lparam);
  // Delivers a message at once.
  intptr_t Send(uint32_t msg, intptr_t wparam, intptr_t lparam);
  void SendCommand(int id, int code = 0) { Send(WM_COMMAND, MakeWParam(id, code), 0); }
  void Notify(const Notification& n);

  // ---- timers, on the platform clock's ticks ----
  struct Timer {
    int intervalMs;
    uint64_t dueMs;
  };
  // Sets (or resets) a timer: due intervalMs from now, then every intervalMs.
  void SetTimer(int timerId, int intervalMs);
  void KillTimer(int timerId) { timers_.erase(timerId); }
  bool HasTimer(int timerId) const { return timers_.count(timerId) != 0; }
  const std::map<int, Timer>& timers() const { return timers_; }
  // The earliest due tick, or none without timers.
  std::optional<uint64_t> NextTimerDue() const;
  // WM_TIMER once for each timer due at nowMs (however many intervals passed, as Win32
  // coalesces them), each then due an interval later. Returns whether any fired.
  bool FireDueTimers(uint64_t nowMs);

  // Runs the handler's init and sets the initial focus; the runner calls it once.
  void Initialise();
  // Runs the handler's destroy once; the runner calls it as its last step.
  void Destroy();

  static intptr_t MakeWParam(int lo, int hi) {
    return static_cast<intptr_t>((static_cast<uint32_t>(hi) << 16) |
                                 (static_cast<uint32_t>(lo) & 0xFFFF));
  }

 private:
  Window* Usable(int id) const;  // the control when input may reach it
  void ClickButton(Window& w);
  void MoveInGroup(bool forward);
  std::string template_name_;
  DialogHandler* handler_;
  Window* owner_;
  intptr_t param_;
  bool ended_ = false;
  bool destroyed_ = false;
  intptr_t result_ = 0;
  Window* focus_ = nullptr;
  int default_id_ = IDOK;
  std::map<int, Timer> timers_;
  Menu menu_;
  std::map<int, int> accelerators_;
};

// The posted-message queue of the user-interface thread, delivered in posting order. A loop
// (a host's) calls this between inputs; handlers never see a message they posted before they
// have returned. Messages to a dialog that has ended are dropped. Returns whether any was
// delivered.
bool DeliverPosted();
// Messages waiting in the queue.
size_t PostedCount();

// Case-insensitive comparison over the ANSI texts of the system (the platform's, Windows-1252).
using platform::EqualsNoCase;

// The number of the window message registered under name (same name, same number, compared
// without regard to case); numbers start at 0xC000.
uint32_t RegisterWindowMessage(std::string_view name);

}  // namespace ktw::ui
