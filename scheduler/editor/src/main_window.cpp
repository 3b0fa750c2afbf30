// formMain: the scheduler editor's main window.
//
// Map: the template, the layout in twips and helpers · the handler · the load (Form_Load) with
// the toolbar, the menus, the list's columns and the help file · first activation · the list
// (refresh, AddListEvent, selection, sorting, the popup) · the tab switch and the menu and
// button states · the view toggles · the commands · the exit (Form_QueryUnload).
#include "scheduler/editor/main_window.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "platform/help.h"
#include "scheduler/common/common.h"
#include "scheduler/common/file_io.h"
#include "scheduler/common/help_about.h"
#include "scheduler/common/sch_tab.h"
#include "scheduler/editor/preferences.h"
#include "scheduler/store/change_stamp.h"
#include "scheduler/store/event_table.h"
#include "scheduler/store/scheduler_settings.h"
#include "ui/host.h"
#include "ui/modal.h"

namespace ktw::scheduler {

namespace {

// The layout is given in twips; the template takes dialog units of the default metrics
// (15 twips a pixel, 4 horizontal units for 6 pixels and 8 vertical ones for 13).
constexpr int kTwipsPerPixel = 15;
constexpr ui::Rect Twips(int x, int y, int cx, int cy) {
  return {x * 4 / (6 * kTwipsPerPixel), y * 8 / (13 * kTwipsPerPixel),
          cx * 4 / (6 * kTwipsPerPixel), cy * 8 / (13 * kTwipsPerPixel)};
}

// The list sits on the Maintenance page at 120, 480 of the tab control, itself at 120, 480.
constexpr int kTabLeft = 120, kTabTop = 480;

const ui::TemplateRegistrar kMainWindow{ui::DialogTemplate{
    std::string(kMainWindowTemplate),
    std::string(kMainWindowCaption),
    Twips(0, 0, 6615, 5895),
    {
        {kToolbar, ui::WindowClass::Toolbar, "", Twips(0, 0, 6615, 420)},
        {kTabMain, ui::WindowClass::Tab, "", Twips(kTabLeft, kTabTop, 6375, 5295)},
        // Report view; labels are not edited in place (no LVS_EDITLABELS).
        {kLvwEvent, ui::WindowClass::ListView, "", Twips(kTabLeft + 120, kTabTop + 480, 6135, 4695),
         ui::LVS_REPORT},
    }}};

// The list's columns: header and width as a share of the list's width W (W/3, W/8, W/8, W/2:
// 13/12 of W, so the last column reaches past the edge).
struct ColumnShare {
  const char* header;
  float share;
};
constexpr ColumnShare kColumns[kEventColumnCount] = {
    {"Event", 1.0f / 3.0f},
    {"Start Date", 1.0f / 8.0f},
    {"Start Time", 1.0f / 8.0f},
    {"Description", 1.0f / 2.0f},
};

// The toolbar's eleven entries by index (1-based): tooltip and image; an empty tip is a
// separator.
struct ToolbarEntry {
  int index;
  const char* tooltip;
  int image;
};
constexpr ToolbarEntry kToolbarEntries[kToolbarButtonCount] = {
    {1, "", 0},
    {kTbNew, "New Event", 1},
    {kTbAdd, "Add Event", 2},
    {4, "", 0},
    {kTbSchedule, "Schedule", 3},
    {6, "", 0},
    {kTbChange, "Change Event", 4},
    {kTbRemove, "Remove Event", 5},
    {kTbRefresh, "Refresh", 6},
    {10, "", 0},
    {kTbStatus, "Scheduler Status", 7},
};

// Posted by the load, so that the first activation follows it as the window is shown.
constexpr uint32_t kActivateMessage = ui::WM_USER + 1;
// How often the window looks for another start of the program asking it to come forward.
constexpr int kRaiseTimer = 1;
constexpr int kRaiseIntervalMs = 250;

constexpr char kModule[] = "Schedule";
constexpr int32_t kRunTimeError = 5;  // "Invalid procedure call", for a failure without a number

// Starters take a window handle they do not use.
constexpr intptr_t kNoWindowHandle = 0;

// Every procedure of the window reports its own run-time errors and returns.
template <typename Fn>
void Guarded(std::string_view procedure, Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    ReportError(kModule, procedure, kReportErrorStyle, kRunTimeError, e.what());
  }
}

}  // namespace

struct FormMain::Handler : ui::DialogHandler {
  FormMain* form;
  explicit Handler(FormMain* f) : form(f) {}
  bool OnInit(ui::Dialog& d) override {
    form->window_ = &d;
    Guarded("Form_Load", [&] { form->Load(d); });
    return true;
  }
  intptr_t OnMessage(ui::Dialog& d, uint32_t msg, intptr_t, intptr_t) override {
    if (msg == kActivateMessage) Guarded("Form_Activate", [&] { form->FirstActivation(d); });
    return 0;
  }
  void OnTimer(ui::Dialog& d, int id) override {
    if (id != kRaiseTimer || TakeRaiseRequests(kEditorTitle) == 0) return;
    // Another start asked for this window: restored if minimised, and brought forward.
    d.SetWindowState(ui::WindowState::Normal);
    d.Show(true);
  }
  void OnNotify(ui::Dialog&, const ui::Notification& n) override {
    if (n.id == kTabMain && n.code == ui::TCN_SELCHANGE)
      Guarded("TabMain_Click", [&] { form->TabClick(n.item); });
    if (n.id != kLvwEvent) return;
    if (n.code == ui::LVN_COLUMNCLICK)
      Guarded("lvwEvent_ColumnClick", [&] { form->ColumnClick(n.item); });
    if (n.code == ui::NM_DBLCLK) Guarded("lvwEvent_DblClick", [&] { form->editing_->CmdChange(); });
    if (n.code == ui::NM_RCLICK)
      Guarded("lvwEvent_MouseUp", [&] { form->MouseUp(n.item, n.x, n.y); });
  }
  bool OnClose(ui::Dialog&) override {
    if (form->QueryUnload()) form->Unload();
    return true;
  }
  bool OnCommand(ui::Dialog&, int id, int code) override {
    // Esc on the main window closes nothing; the window has no Cancel button.
    if (id == ui::IDCANCEL || id == ui::IDOK) return true;
    if (id >= kFirstEditorId && id <= kLastEditorId)
      return form->editing_ && form->editing_->OnCommand(id, code);
    return form->Command(id);
  }
};

FormMain::FormMain() : handler_(std::make_unique<Handler>(this)) {}

FormMain::~FormMain() = default;

EditorEnd FormMain::Run() {
  ui::RunMainWindow(handler_.get(), kMainWindowTemplate, 0);
  window_ = nullptr;
  return end_;
}

// ---- the load ----

void FormMain::Load(ui::Dialog& d) {
  const ui::SystemMetrics& m = ui::CurrentHost().metrics();
  const ui::Rect r = d.rect();
  d.Move({(m.cxScreen - r.cx) / 2, (m.cyScreen - r.cy) / 2, r.cx, r.cy});
  startup_height_ = d.rect().cy;
  startup_tab_top_ = d.Child(kTabMain)->rect().y;

  if (CheckSoftware(d, kEditorTitle)) {
    end_ = EditorEnd::OtherInstance;
    unloaded_ = true;
    d.EndDialog(0);
    return;
  }

  table_ = std::make_unique<EventTable>();
  if (!table_->OpenTable()) {
    // Without its store the editor has nothing to show or edit: it says why and ends.
    end_ = EditorEnd::StoreUnusable;
    ui::CurrentHost().MessageBox(&d, std::string(kStoreUnusableText) + table_->LastError(),
                                 std::string(kEditorTitle), ui::MB_ICONHAND);
    Unload();
    return;
  }
  stamp_ = std::make_unique<ChangeStamp>();
  owner_key_ = SchedulerSettings().OwnerKey();

  // The form as designed: toolbar, tabs with their pages, menus.
  BuildToolbar(d);
  BuildMenus(d);
  d.Child(kTabMain)->parts = {"Event", "Schedule", "Maintenance"};
  CreateEventEditingPages(d);
  // The tab control shows and hides the pages; each page is shown in its own right.
  for (int page : {editor_ids::kEventPage, editor_ids::kSchedulePage})
    if (ui::Window* w = d.Child(page)) w->Show(true);
  d.SetTabPages(kTabMain, {{editor_ids::kEventPage}, {editor_ids::kSchedulePage}, {kLvwEvent}});
  editing_ = std::make_unique<EventEditing>(*this);

  tooltips_ = SchedulerSettings().IsOn(SchedulerSwitch::ShowTooltips);
  d.menu().Check(kMnuViewTooltips, tooltips_);
  editing_->ToolTipSetCaption(tooltips_);
  if (!SchedulerSettings().IsOn(SchedulerSwitch::ShowToolbar)) {
    d.menu().Check(kMnuViewToolbar, false);
    ShowToolbar(false);
  }
  AddColumns(d);
  sort_order_ = kSortAscending;
  sort_column_ = 0;
  editing_->FillOutputList();
  editing_->FormInitialize();
  edition_ = GetAppType();
  // Each step of the help file's search falls back on its own; none of it fails.
  help_file_ = FindHelpFile(edition_);
  d.AddAccelerator(ui::VK_F5, kMnuEditRefresh);
  d.AddAccelerator(ui::VK_F1, kHelpKeyCommand);
  d.SetTimer(kRaiseTimer, kRaiseIntervalMs);
  d.Post(kActivateMessage, 0, 0);
}

void FormMain::BuildToolbar(ui::Dialog& d) {
  ui::Window* bar = d.Child(kToolbar);
  bar->images = {16, 16, kToolbarMaskColour, kToolbarImageCount};
  bar->toolbar_buttons.clear();
  for (const ToolbarEntry& e : kToolbarEntries) {
    ui::ToolbarButton b;
    b.separator = e.image == 0;
    if (!b.separator) {
      b.command = ToolbarCommand(e.index);
      b.image = e.image;
      b.tooltip = e.tooltip;
    }
    bar->toolbar_buttons.push_back(std::move(b));
  }
}

void FormMain::BuildMenus(ui::Dialog& d) {
  ui::MenuItem refresh = ui::MenuEntry(kMnuEditRefresh, "Re&fresh");
  refresh.shortcut = "F5";
  d.menu() = ui::Menu({
      ui::MenuEntry(kMnuFile, "&File",
                    {ui::MenuEntry(kMnuFileNew, "&New"), ui::MenuEntry(kMnuFileAdd, "&Add"),
                     ui::MenuSeparator(), ui::MenuEntry(kMnuFileStart, "&Scheduler Status"),
                     ui::MenuSeparator(), ui::MenuEntry(kMenuExit, "E&xit")}),
      ui::MenuEntry(kMnuEdit, "&Edit",
                    {ui::MenuEntry(kMnuEditChange, "&Change"),
                     ui::MenuEntry(kMnuEditRemove, "&Remove"), ui::MenuSeparator(), refresh}),
      ui::MenuEntry(kMnuView, "&View",
                    {ui::MenuEntry(kMnuViewToolbar, "&Toolbar"),
                     ui::MenuEntry(kMnuViewTooltips, "&Item Tooltips"), ui::MenuSeparator(),
                     ui::MenuEntry(kMnuViewPreferences, "&Preferences")}),
      ui::MenuEntry(
          kMnuHelp, "&Help",
          {ui::MenuEntry(kMenuContents, "&Contents"), ui::MenuEntry(kMenuAbout, "&About")}),
  });
  d.menu().Check(kMnuViewToolbar, true);
  d.menu().Check(kMnuViewTooltips, true);
  // Not in the menu bar: the list's right button opens it, Change in bold.
  ui::MenuItem change = ui::MenuEntry(kMnuPopupChange, "&Change");
  change.is_default = true;
  popup_ = ui::Menu({change, ui::MenuEntry(kMnuPopupRemove, "&Remove"), ui::MenuSeparator(),
                     ui::MenuEntry(kMnuPopupRunNow, "Run &Now")});
}

void FormMain::AddColumns(ui::Dialog& d) {
  ui::Window* list = d.Child(kLvwEvent);
  list->columns().clear();
  for (const ColumnShare& c : kColumns) list->columns().push_back(c.header);
  const float width = static_cast<float>(list->rect().cx);
  std::vector<int> widths;
  for (const ColumnShare& c : kColumns) widths.push_back(static_cast<int>(width * c.share));
  column_widths_ = std::move(widths);
}

// ---- first activation ----

void FormMain::FirstActivation(ui::Dialog&) {
  if (activated_ || unloaded_) return;
  SelectTab(EditorTab::Maintenance);
  activated_ = true;
  RefreshList();
  if (ListCount() > 0) SelectListItem(0);
}

// ---- the list ----

void FormMain::RefreshList() {
  if (!window_) return;
  Guarded("cmdRefresh_Click", [&] {
    const std::optional<int16_t> key = SelectedKey();
    ui::Window* list = window_->Child(kLvwEvent);
    list->rows().clear();
    {
      EventTable table;
      for (; table.AtEnd() == 0; table.MoveNext()) {
        if (table.Text(EventField::OwnerKey) != owner_key_) continue;
        SchRecord record;
        SchRecordToStorage(table, record);
        AddListEvent(record);
      }
    }
    ApplySort();
    int found = -1;
    if (key)
      for (size_t i = 0; i < list->rows().size(); ++i)
        if (list->rows()[i].data == *key) {
          found = static_cast<int>(i);
          break;
        }
    if (found < 0 && !list->rows().empty()) found = 0;
    if (found >= 0) SelectListItem(found);
    FocusListIfShowing();
    EnableListCommands(!list->rows().empty());
  });
}

void FormMain::AddListEvent(const SchRecord& record) {
  window_->Child(kLvwEvent)->rows().push_back(
      {{record.EventPath + record.EventName, record.SD, record.ST, record.Description},
       record.EventKey,
       false});
}

void FormMain::ApplySort() {
  window_->Child(kLvwEvent)->SortRows(sort_column_, sort_order_ != kSortAscending);
}

std::optional<int16_t> FormMain::SelectedKey() const {
  const int i = SelectedIndex();
  if (i < 0) return std::nullopt;
  return static_cast<int16_t>(window_->Child(kLvwEvent)->rows()[i].data);
}

int FormMain::SelectedIndex() const {
  if (!window_) return -1;
  const auto& rows = window_->Child(kLvwEvent)->rows();
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].selected) return static_cast<int>(i);
  return -1;
}

int FormMain::ListCount() const {
  return window_ ? static_cast<int>(window_->Child(kLvwEvent)->rows().size()) : 0;
}

void FormMain::SelectListItem(int index) {
  auto& rows = window_->Child(kLvwEvent)->rows();
  // The model keeps no scroll position: a host that draws the list scrolls to the selection.
  for (size_t i = 0; i < rows.size(); ++i) rows[i].selected = static_cast<int>(i) == index;
}

void FormMain::FocusListIfShowing() {
  if (window_ && CurrentTab() == EditorTab::Maintenance) window_->SetFocus(kLvwEvent);
}

void FormMain::ColumnClick(int column) {
  // The same column again turns the order round; another column keeps it.
  if (column != sort_column_)
    sort_column_ = static_cast<int16_t>(column);
  else
    sort_order_ = sort_order_ == kSortAscending ? kSortDescending : kSortAscending;
  ApplySort();
}

void FormMain::MouseUp(int, int x, int y) {
  const ui::Rect list = window_->Child(kLvwEvent)->rect();
  const ui::Rect form = window_->rect();
  const int chosen = ui::CurrentHost().TrackPopupMenu(*window_, popup_,
                                                      {form.x + list.x + x, form.y + list.y + y});
  if (chosen != 0 && popup_.CanChoose(chosen)) Command(chosen);
}

// ---- tabs and the states of the menus and buttons ----

EditorTab FormMain::CurrentTab() const {
  return window_ ? static_cast<EditorTab>(window_->Child(kTabMain)->position) : EditorTab::Event;
}

void FormMain::SelectTab(EditorTab tab) {
  window_->SelectTab(kTabMain, static_cast<int>(tab), false);
  TabClick(static_cast<int>(tab));
}

void FormMain::TabClick(int tab) {
  if (tab == static_cast<int>(EditorTab::Schedule) && !editing_->schedule_chosen())
    editing_->ShowDefaultSchedule();
  ui::Window* bar = window_->Child(kToolbar);
  if (tab == static_cast<int>(EditorTab::Maintenance)) {
    window_->menu().Enable(kMnuEditRefresh, true);
    bar->toolbar_buttons[kTbRefresh - 1].enabled = true;
    RefreshList();
  } else {
    DisableListCommands();
  }
}

void FormMain::EnableListCommands(bool on) {
  ui::Menu& menu = window_->menu();
  for (int id : {kMnuEditChange, kMnuEditRemove}) menu.Enable(id, on);
  for (int id : {kMnuPopupChange, kMnuPopupRemove, kMnuPopupRunNow}) popup_.Enable(id, on);
  ui::Window* bar = window_->Child(kToolbar);
  for (int index : {kTbChange, kTbRemove}) bar->toolbar_buttons[index - 1].enabled = on;
}

void FormMain::DisableListCommands() {
  if (!window_) return;
  for (int id : {kMnuEditChange, kMnuEditRemove, kMnuEditRefresh})
    window_->menu().Enable(id, false);
  ui::Window* bar = window_->Child(kToolbar);
  for (int index : {kTbChange, kTbRemove, kTbRefresh})
    bar->toolbar_buttons[index - 1].enabled = false;
}

void FormMain::EnableAdd(bool on) {
  if (!window_) return;
  window_->menu().Enable(kMnuFileAdd, on);
  window_->Child(kToolbar)->toolbar_buttons[kTbAdd - 1].enabled = on;
}

// ---- the view toggles ----

void FormMain::ShowToolbar(bool on) {
  ui::Window* bar = window_->Child(kToolbar);
  ui::Window* tab = window_->Child(kTabMain);
  const int shrink = on ? 0 : bar->rect().cy;
  bar->Show(on);
  // Everything below the toolbar moves up by its height, and the window shrinks by it.
  const int move = (startup_tab_top_ - shrink) - tab->rect().y;
  for (int id : {int{kTabMain}, int{kLvwEvent}, editor_ids::kEventPage, editor_ids::kSchedulePage})
    if (ui::Window* w = window_->Child(id)) {
      ui::Rect r = w->rect();
      r.y += move;
      w->Move(r);
    }
  ui::Rect r = window_->rect();
  r.cy = startup_height_ - shrink;
  window_->Move(r);
}

void FormMain::ToggleToolbar() {
  const bool on = !window_->menu().IsChecked(kMnuViewToolbar);
  window_->menu().Check(kMnuViewToolbar, on);
  ShowToolbar(on);
  SchedulerSettings settings;
  if (!settings.SetSwitch(SchedulerSwitch::ShowToolbar, on))
    ReportError(kModule, "mnuViewToolbar_Click", kReportErrorStyle, kRunTimeError,
                settings.LastError());
}

void FormMain::ToggleTooltips() {
  tooltips_ = !window_->menu().IsChecked(kMnuViewTooltips);
  window_->menu().Check(kMnuViewTooltips, tooltips_);
  editing_->ToolTipSetCaption(tooltips_);
  SchedulerSettings settings;
  if (!settings.SetSwitch(SchedulerSwitch::ShowTooltips, tooltips_))
    ReportError(kModule, "mnuViewTooltips_Click", kReportErrorStyle, kRunTimeError,
                settings.LastError());
}

// ---- the commands ----

void FormMain::ToolbarButtonClick(int index) {
  switch (index) {
    case kTbNew:
      editing_->MnuFileNew();
      break;
    case kTbAdd:
      editing_->CmdAdd();
      break;
    case kTbSchedule:
      editing_->CmdSch();
      break;
    case kTbChange:
      editing_->CmdChange();
      break;
    case kTbRemove:
      editing_->CmdRemove();
      break;
    case kTbRefresh:
      RefreshList();
      break;
    case kTbStatus:
      StartBGServer(kNoWindowHandle, {});
      break;
    default:
      break;
  }
}

void FormMain::ShowPreferences() {
  if (!preferences_) preferences_ = std::make_unique<DefaultReports>();
  preferences_->Show(window_);
}

bool FormMain::Command(int id) {
  if (!editing_) return false;
  if (id > kToolbarCommandBase && id <= kToolbarCommandBase + kToolbarButtonCount) {
    Guarded("Toolbar_ButtonClick", [&] { ToolbarButtonClick(id - kToolbarCommandBase); });
    return true;
  }
  switch (id) {
    case kMnuFileNew:
      editing_->MnuFileNew();
      return true;
    case kMnuFileAdd:
      editing_->CmdAdd();
      return true;
    case kMnuFileStart:
      StartBGServer(kNoWindowHandle, {});
      return true;
    case kMenuExit:
      if (QueryUnload()) Unload();
      return true;
    case kMnuEditChange:
    case kMnuPopupChange:
      editing_->CmdChange();
      return true;
    case kMnuEditRemove:
    case kMnuPopupRemove:
      editing_->CmdRemove();
      return true;
    case kMnuPopupRunNow:
      editing_->RunNow();
      return true;
    case kMnuEditRefresh:
      RefreshList();
      return true;
    case kMnuViewToolbar:
      Guarded("mnuViewToolbar_Click", [&] { ToggleToolbar(); });
      return true;
    case kMnuViewTooltips:
      Guarded("mnuViewTooltips_Click", [&] { ToggleTooltips(); });
      return true;
    case kMnuViewPreferences:
      Guarded("mnuViewPreferences_Click", [&] { ShowPreferences(); });
      return true;
    case kMenuContents:
      // The window's F1 opens the help file at its contents.
      window_->Key(ui::VK_F1);
      return true;
    case kHelpKeyCommand:
      platform::WinHelp(help_file_, platform::HELP_CONTENTS, 0);
      return true;
    case kMenuAbout:
      Guarded("menuAbout_Click", [&] { ShowAbout(edition_, window_, kEditorTitle, kEditorAbout); });
      return true;
    default:
      return false;
  }
}

// ---- the exit ----

bool FormMain::QueryUnload() {
  if (unloaded_) return true;
  if (!editing_) return true;
  switch (editing_->ExitCheck()) {
    case ui::IDYES:
      return editing_->AddEvent();
    case ui::IDCANCEL:
      return false;
    default:
      return true;
  }
}

void FormMain::Unload() {
  if (unloaded_) return;
  unloaded_ = true;
  if (window_) window_->KillTimer(kRaiseTimer);
  if (preferences_) preferences_->Unload();
  preferences_.reset();
  editing_.reset();
  stamp_.reset();
  table_.reset();
  if (window_) window_->EndDialog(0);
}

}  // namespace ktw::scheduler
