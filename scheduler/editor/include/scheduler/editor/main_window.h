// formMain, "Scheduler": the scheduler editor's main window. Its load checks for another
// instance, opens the store, reads the view settings and builds the toolbar, the three tabs
// (Event and Schedule from the event editing, Maintenance with the event list) and the menus;
// its first activation shows the Maintenance tab with the list loaded. The list shows this
// installation's events (the owner filter), keeps its selection across refreshes and sorts by
// the clicked column as text. Closing asks about an event typed but not added.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scheduler/editor/event_editing.h"
#include "ui/menu.h"
#include "ui/window.h"

namespace ktw::scheduler {

class EventTable;
class ChangeStamp;
class DefaultReports;

inline constexpr std::string_view kMainWindowTemplate = "FORMMAIN";
inline constexpr std::string_view kMainWindowCaption = "Scheduler";
inline constexpr std::string_view kEditorAbout =
    "The scheduler editor: it defines the events the background scheduler starts.";

// The window's own controls (the editor's pages have 200-399).
enum MainWindowControl : int {
  kToolbar = 100,
  kTabMain = 101,
  kLvwEvent = 102,
};

// The menu commands, the popup's too.
enum MainWindowMenu : int {
  kMnuFile = 1000,
  kMnuFileNew,
  kMnuFileAdd,
  kMnuFileStart,
  kMenuExit,
  kMnuEdit = 1100,
  kMnuEditChange,
  kMnuEditRemove,
  kMnuEditRefresh,
  kMnuView = 1200,
  kMnuViewToolbar,
  kMnuViewTooltips,
  kMnuViewPreferences,
  kMnuHelp = 1300,
  kMenuContents,
  kMenuAbout,
  kMnuPopup = 1400,
  kMnuPopupChange,
  kMnuPopupRemove,
  kMnuPopupRunNow,
};

// The toolbar's buttons by their 1-based index, and the command each sends.
inline constexpr int kToolbarButtonCount = 11;
enum ToolbarIndex : int {
  kTbNew = 2,
  kTbAdd = 3,
  kTbSchedule = 5,
  kTbChange = 7,
  kTbRemove = 8,
  kTbRefresh = 9,
  kTbStatus = 11,
};
inline constexpr int kToolbarCommandBase = 1500;
constexpr int ToolbarCommand(int index) { return kToolbarCommandBase + index; }
// What F1 on the window runs: the help file at its contents.
inline constexpr int kHelpKeyCommand = 1600;
// The image list of the toolbar: seven 16 x 16 images, light grey as the mask.
inline constexpr int kToolbarImageCount = 7;
inline constexpr uint32_t kToolbarMaskColour = ui::RGB(192, 192, 192);

// The list's columns: header and the share of the list's width.
inline constexpr int kEventColumnCount = 4;

// Sort orders of the list.
inline constexpr int16_t kSortAscending = 0;
inline constexpr int16_t kSortDescending = 1;

// How the window ended, for the program's exit code.
enum class EditorEnd {
  Unloaded,       // ran and was closed
  OtherInstance,  // another instance runs; it was asked to come forward
  StoreUnusable,  // the store could not be opened; said in a box
};

class FormMain : public EditorWindow {
 public:
  FormMain();
  ~FormMain() override;
  FormMain(const FormMain&) = delete;
  FormMain& operator=(const FormMain&) = delete;

  // Runs the window through the current host's main loop until it is unloaded.
  EditorEnd Run();

  // ---- the window's state, while it runs ----
  ui::Dialog* window() const { return window_; }
  EventEditing* editing() const { return editing_.get(); }
  int16_t sort_column() const { return sort_column_; }
  int16_t sort_order() const { return sort_order_; }
  bool tooltips() const { return tooltips_; }
  int edition() const { return edition_; }
  const std::string& help_file() const { return help_file_; }
  const ui::Menu& popup() const { return popup_; }
  // The list's column widths, in pixels of the model.
  const std::vector<int>& column_widths() const { return column_widths_; }
  // The preferences dialog once View > Preferences opened it.
  DefaultReports* preferences() const { return preferences_.get(); }
  // The start-up height of the window and top of the tab control (pixels of the model).
  int startup_height() const { return startup_height_; }
  int startup_tab_top() const { return startup_tab_top_; }

  // ---- EditorWindow ----
  ui::Dialog& Form() override { return *window_; }
  EventTable& Table() override { return *table_; }
  ChangeStamp& Stamp() override { return *stamp_; }
  const std::string& OwnerKey() const override { return owner_key_; }
  EditorTab CurrentTab() const override;
  void RefreshList() override;
  std::optional<int16_t> SelectedKey() const override;
  int SelectedIndex() const override;
  int ListCount() const override;
  void SelectListItem(int index) override;
  void FocusListIfShowing() override;
  void EnableAdd(bool on) override;
  void DisableListCommands() override;

 private:
  struct Handler;
  void Load(ui::Dialog& d);
  void FirstActivation(ui::Dialog& d);
  void BuildToolbar(ui::Dialog& d);
  void BuildMenus(ui::Dialog& d);
  void AddColumns(ui::Dialog& d);
  void LocateHelpFile();
  void AddListEvent(const SchRecord& record);
  void ApplySort();
  void ColumnClick(int column);
  void MouseUp(int item, int x, int y);
  void TabClick(int tab);
  void SelectTab(EditorTab tab);
  void EnableListCommands(bool on);
  void ToggleToolbar();
  void ToggleTooltips();
  void ShowToolbar(bool on);
  bool Command(int id);
  void ToolbarButtonClick(int index);
  void ShowPreferences();
  // Form_QueryUnload: false keeps the window open.
  bool QueryUnload();
  void Unload();

  std::unique_ptr<Handler> handler_;
  ui::Dialog* window_ = nullptr;
  std::unique_ptr<EventTable> table_;
  std::unique_ptr<ChangeStamp> stamp_;
  std::unique_ptr<EventEditing> editing_;
  std::string owner_key_;
  int16_t sort_order_ = kSortAscending;
  int16_t sort_column_ = 0;
  int startup_height_ = 0;
  int startup_tab_top_ = 0;
  bool tooltips_ = false;
  int edition_ = 1;
  std::string help_file_;
  bool activated_ = false;
  bool unloaded_ = false;
  ui::Menu popup_;
  std::vector<int> column_widths_;
  std::unique_ptr<DefaultReports> preferences_;
  EditorEnd end_ = EditorEnd::Unloaded;
};

}  // namespace ktw::scheduler
