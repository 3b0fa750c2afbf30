// A stand-in for the editor's main window: a form holding the two pages, the list of the
// owner's events as keys (refreshed from the store as the real list is), and the menu states
// the editing sets; with a store in the test's root, a manual clock and the scripted host.
#pragma once
#include <gtest/gtest.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "scheduler/common/common.h"
#include "scheduler/common/sch_tab.h"
#include "scheduler/common/testing/event_rows.h"
#include "scheduler/editor/event_editing.h"
#include "scheduler/store/change_stamp.h"
#include "scheduler/store/event_table.h"
#include "scheduler/store/scheduler_settings.h"
#include "scheduler/store/testing/store_test.h"
#include "testing/time_zone.h"
#include "ui/testing/scripted_gtest.h"

namespace ktw::scheduler::testing {

// Builds a working editor without its real window. EditorTest prepares the store, the time zone
// and a stopped clock, then creates FakeMainWindow, which puts the two pages on a form and
// connects them to an EventEditing. Commands from the form go to the editing, and the editing
// calls back through the EditorWindow methods, whose effects are kept in public fields and
// counters for tests to read. The static helpers open the store on their own, so what they report
// does not depend on the window's state.
inline constexpr char kTestFormTemplate[] = "EDITOR_TEST_FORM";

// The process's current directory for a scope; the one before comes back however it ends.
class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const std::filesystem::path& dir)
      : previous_(std::filesystem::current_path()) {
    // The old directory is already saved in `previous_` here. If this call throws, the object was
    // not constructed, its destructor does not run, and the current directory has not changed.
    std::filesystem::current_path(dir);
  }
  ~ScopedCurrentDirectory() {
    // Uses the overload that reports through an error code, since an exception leaving a
    // destructor would end the program.
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
  }
  ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
  ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

class FakeMainWindow : public EditorWindow, public ui::DialogHandler {
 public:
  FakeMainWindow()
      : form_(*ui::FindTemplate(kTestFormTemplate), this, nullptr, 0),
        owner_(SchedulerSettings().OwnerKey()),
        editing_(*this) {
    // The controls have to exist before the list is filled and the form reset, because both work
    // on them. The reset also calls back into this object, which by then has all its members.
    CreateEventEditingPages(form_);
    editing_.FillOutputList();
    editing_.FormInitialize();
  }

  // ---- EditorWindow ----
  ui::Dialog& Form() override { return form_; }
  EventTable& Table() override { return table_; }
  ChangeStamp& Stamp() override { return stamp_; }
  const std::string& OwnerKey() const override { return owner_; }
  EditorTab CurrentTab() const override { return tab; }
  void RefreshList() override {
    ++refreshes;
    // Read before the keys are cleared, because the selection is an index into them. The key is
    // then looked up again, so with keys {4, 7, 9} and 7 selected, losing 4 moves the selection
    // from index 1 to 0. If the key is gone the first item is selected, or -1 when the list is
    // empty.
    const std::optional<int16_t> remembered = SelectedKey();
    keys.clear();
    for (EventTable t; !t.AtEnd(); t.MoveNext())
      if (t.Text(EventField::OwnerKey) == owner_) keys.push_back(t.EventKey());
    selected = keys.empty() ? -1 : 0;
    for (size_t i = 0; i < keys.size(); ++i)
      if (remembered && keys[i] == *remembered) selected = static_cast<int>(i);
  }
  std::optional<int16_t> SelectedKey() const override {
    // An index beyond the list counts as no selection, so tests may set `selected` and `keys`
    // freely.
    if (selected < 0 || selected >= ListCount()) return std::nullopt;
    return keys[selected];
  }
  int SelectedIndex() const override { return selected; }
  int ListCount() const override { return static_cast<int>(keys.size()); }
  void SelectListItem(int index) override { selected = index; }
  void FocusListIfShowing() override { ++list_focused; }
  void EnableAdd(bool on) override { add_enabled = on; }
  void DisableListCommands() override { ++list_commands_disabled; }

  // ---- the form's handler: the pages' commands go to the editing ----
  bool OnCommand(ui::Dialog&, int id, int code) override { return editing_.OnCommand(id, code); }

  EventEditing& editing() { return editing_; }
  ui::Window& Control(int id) { return *form_.Child(id); }

  EditorTab tab = EditorTab::Event;
  std::vector<int16_t> keys;
  int selected = -1;
  int refreshes = 0, list_focused = 0, list_commands_disabled = 0;
  bool add_enabled = true;

 private:
  ui::Dialog form_;
  EventTable table_;
  ChangeStamp stamp_;
  std::string owner_;
  // Declared last, so it is built after the form, table, stamp and owner it reaches through this
  // window, and destroyed before them.
  EventEditing editing_;
};

class EditorTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Zone and clock are set before the window is made, because its constructor resets the form
    // and that already shows today's date and the current minute.
    zone_.emplace("UTC");
    platform::SetClock(&clock_);
    SetProgramTitle(kEditorTitle);
    reports_ = root_ / "reports";
    std::filesystem::create_directories(reports_);
    report_ = MakeFile("sales.ktw");
    main_ = std::make_unique<FakeMainWindow>();
  }
  void TearDown() override {
    // The window goes first, while the clock, the zone and the store it was built on are still in
    // place.
    main_.reset();
    platform::SetClock(nullptr);
    zone_.reset();
    StoreTest::TearDown();
  }

  // A time of day in UTC, whatever zone a test puts in force.
  static std::chrono::system_clock::time_point At(int y, int mo, int d, int h, int mi, int s) {
    return ktw::testing::CalendarTime(ktw::testing::TimeReading::Utc, y, mo, d, h, mi, s);
  }

  std::string MakeFile(const std::string& name) {
    const std::filesystem::path p = reports_ / name;
    std::ofstream(p) << "x";
    return p.string();
  }

  // An event of this owner written straight to the store; its key.
  static int16_t StoreEvent(const SchRecord& r, const std::string& owner) {
    return AddEventRow(r, owner);
  }
  // `path` has to end in a separator, as reportDir() does, because the output file name is joined
  // straight on to it.
  static SchRecord OnceEvent(const std::string& path, const std::string& name) {
    SchRecord r;
    r.EventPath = path;
    r.EventName = name;
    r.Description = "stored description";
    r.SD = "03/10/2026";
    r.ST = "14:30";
    r.Freq = "O";
    r.UFY = "0";
    r.Days = "00000000";
    r.ExDays = "01000001";
    r.Ord = std::string(32, '0');
    r.Des = "Run once beginning today.";
    r.OutputDest = "3";
    r.Status = "T";
    r.Errors = "F";
    r.OutputFile = path + "out.txt";
    r.DateAndTime = "T";
    r.EventType = "0";
    r.RunAsync = true;
    return r;
  }
  // Reads through a table of its own, so it sees what is stored and does not move the window's
  // table. A key without a row gives nullopt.
  static std::optional<SchRecord> Row(int16_t key) {
    EventTable t;
    if (!t.Find("EventKey=" + std::to_string(key))) return std::nullopt;
    SchRecord r;
    SchRecordToStorage(t, r);
    return r;
  }
  static std::string RowText(int16_t key, EventField field) {
    return testing::RowText(key, field, "(none)");
  }
  static int RowCount() {
    int n = 0;
    for (EventTable t; !t.AtEnd(); t.MoveNext()) ++n;
    return n;
  }
  static int64_t Stamp() { return ChangeStamp().LastChange().counter; }

  // The main window's editing and its form.
  EventEditing& editing() { return main_->editing(); }
  ui::Dialog& form() { return main_->Form(); }
  ui::Window& control(int id) { return main_->Control(id); }
  std::string reportDir() const { return reports_.string() + "/"; }

  // Stands still until a test advances it. The odd fifteen seconds let tests tell a value cut to
  // the minute from one that keeps seconds.
  platform::ManualClock clock_{At(2026, 3, 5, 9, 30, 15)};
  ui::TestHost host_;
  std::filesystem::path reports_;
  std::string report_;
  std::unique_ptr<FakeMainWindow> main_;

 private:
  std::optional<ktw::testing::ScopedZone> zone_;
};

}  // namespace ktw::scheduler::testing
