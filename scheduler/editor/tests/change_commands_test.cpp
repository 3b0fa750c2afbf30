// Change (through formChange), remove and run now on the list's selected event, against a
// store in the test's root; formChange's results and its exit status on every way out; and the
// two file dialogs.
#include <gtest/gtest.h>

#include "editor_fixture.h"
#include "runtime/dialogs/directory.h"
#include "runtime/dialogs/file_dialog.h"
#include "scheduler/store/schedule_dialog.h"

namespace ktw::scheduler {
namespace {

using namespace change_ids;
using testing::EditorTest;

// Drives the change dialog by script: a test stores a row, queues what the next dialog or message
// box will be told, then runs the command, which uses up the queue as it shows them. The script
// therefore has to be complete before Change, CmdRemove or RunNow is called. Results are read back
// afterwards from the row, the change stamp and the fake window's list. The clock stands at
// 03/05/2026 09:30:15, and the starts in the tables are past or future against that. The two
// browse tests at the end work on the main form and need no stored row.
constexpr char kTitle[] = "KVSched";

// Starts each test with one stored event, due 03/10/2026 14:30 and so in the future, and with one
// refresh already counted. Tests that expect `refreshes` to be 2 are counting this one plus the
// command's own.
class ChangeTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // The row has to be in the store before the refresh, because the list takes its keys from the
    // store and Change can select only a key that is in the list.
    key_ = StoreEvent(OnceEvent(reportDir(), "sales.ktw"), main_->OwnerKey());
    main_->RefreshList();
  }
  // Selects the event in the list and runs Change.
  void Change(int16_t key) {
    // A key that is not in the list leaves the selection where it was, so a test that stores
    // another row has to refresh the list before calling this.
    for (size_t i = 0; i < main_->keys.size(); ++i)
      if (main_->keys[i] == key) main_->selected = static_cast<int>(i);
    editing().CmdChange();
  }
  // Queues one showing of the dialog and hands back its script for the test to extend. Nothing in
  // the script runs until Change opens the dialog, so one call is needed for each showing.
  ui::ScriptedHost::Expectation& ExpectChange() {
    return host_.host.ExpectDialog(kChangeDialogTemplate);
  }
  FormChange& change() { return editing().change_dialog(); }

  int16_t key_ = 0;
};

// The record differs from OnceEvent in each flag it sets, so a control left at the values of the
// fixture's usual event would be noticed.
TEST_F(ChangeTest, TheDialogShowsTheSelectedEvent) {
  MakeFile("web.ktw");
  SchRecord r = OnceEvent(reportDir(), "web.ktw");
  // The stored code is not the list position: 13 belongs to the entry at position 9, "HTML File".
  // The check after OK shows that the code survives the way into the list and back.
  r.OutputDest = "13";
  r.EventType = "1";
  r.CmdLine = "-q";
  r.RunAsync = false;
  r.Status = "F";
  r.Errors = "T";
  r.DateAndTime = "F";
  const int16_t key = StoreEvent(r, main_->OwnerKey());
  main_->RefreshList();
  ExpectChange()
      .Check([&](const ui::Dialog& d) {
        EXPECT_EQ(d.text(), "Change Event - web.ktw");
        EXPECT_EQ(d.Child(kTextEventName)->text(), reportDir() + "web.ktw");
        // The box opens empty although the row has a description. An empty box on OK means "keep
        // the stored one", which the last check of this test relies on.
        EXPECT_EQ(d.Child(kTextDescription)->text(), "");
        EXPECT_EQ(d.Child(kCmbOutput)->text(), "HTML File");
        EXPECT_EQ(d.Child(kTextOutputFile)->text(), reportDir() + "out.txt");
        EXPECT_EQ(d.Child(kTextCmdLine)->text(), "-q");
        // For a program event the command line is shown and the destination list hidden, yet the
        // hidden list still holds its value and is saved from it.
        EXPECT_TRUE(d.Child(kTextCmdLine)->visible());
        EXPECT_FALSE(d.Child(kCmbOutput)->visible());
        EXPECT_EQ(d.Child(kRadioSystemEvent)->check(), ui::BST_CHECKED);
        EXPECT_EQ(d.Child(kRadioSync)->check(), ui::BST_CHECKED);
        EXPECT_EQ(d.Child(kCkbStatus)->check(), ui::BST_UNCHECKED);
        EXPECT_EQ(d.Child(kCkbErrors)->check(), ui::BST_CHECKED);
        EXPECT_EQ(d.Child(kCkbDateAndTime)->check(), ui::BST_UNCHECKED);
        EXPECT_EQ(d.Child(kCkbCreateNew)->check(), ui::BST_UNCHECKED);
      })
      .Click(kOK);
  Change(key);
  // Saved unchanged: the destination code goes back as it came.
  EXPECT_EQ(Row(key)->OutputDest, "13");
  EXPECT_EQ(Row(key)->Description, "stored description");
}

// Position 2 takes no output file, so the file box, its browse button and the date and time box
// must go dark while the dialog is still open. The untouched start date shows that fields nobody
// edited are written back as they were.
TEST_F(ChangeTest, AnEditRewritesTheRowUnderItsKey) {
  const int64_t stamp = Stamp();
  ExpectChange()
      .Type(kTextDescription, "new words")
      .Select(kCmbOutput, 2)
      .Check([](const ui::Dialog& d) {
        EXPECT_FALSE(d.Child(kTextOutputFile)->enabled());
        EXPECT_FALSE(d.Child(kCmdOutputBrowse)->enabled());
        EXPECT_FALSE(d.Child(kCkbDateAndTime)->enabled());
      })
      .Click(kRadioSync)
      .Click(kOK);
  Change(key_);
  EXPECT_EQ(change().ExitStatus, kChangeExitSaved);
  EXPECT_EQ(RowCount(), 1);
  const auto row = Row(key_);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->Description, "new words");
  EXPECT_EQ(row->OutputDest, "2");
  EXPECT_FALSE(row->RunAsync);
  EXPECT_EQ(row->SD, "03/10/2026");
  // The stamp is a counter that other programs can compare, so a save has to move it forward as
  // well as write the row.
  EXPECT_GT(Stamp(), stamp);
  EXPECT_EQ(main_->refreshes, 2);
}

TEST_F(ChangeTest, ACopyIsANewRowAndLeavesTheOriginalAlone) {
  // A snapshot of the whole record, so that a change to any of its fields in the original would
  // fail the comparison below.
  const auto before = Row(key_);
  ExpectChange().Type(kTextDescription, "copy").Click(kCkbCreateNew).Click(kOK);
  Change(key_);
  EXPECT_EQ(RowCount(), 2);
  EXPECT_EQ(Row(key_), before);
  ASSERT_EQ(main_->ListCount(), 2);
  // Picks whichever of the two keys is not the original, so the test does not depend on the order
  // in which the store returns rows.
  const int16_t copy = main_->keys[0] == key_ ? main_->keys[1] : main_->keys[0];
  EXPECT_NE(copy, key_);
  EXPECT_EQ(Row(copy)->Description, "copy");
  EXPECT_EQ(Row(copy)->EventName, "sales.ktw");
  // The list shows rows of this owner alone; a copy stored without the owner's key would exist but
  // not appear.
  EXPECT_EQ(RowText(copy, EventField::OwnerKey), main_->OwnerKey());
}

// Every way out of the dialog, and what the store holds after it.
TEST_F(ChangeTest, EveryWayOutSetsTheExitStatus) {
  struct Case {
    const char* what;
    // The script gets the host as well as the dialog's expectation, because the refused OK needs a
    // message box queued besides the dialog.
    std::function<void(ui::ScriptedHost&, ui::ScriptedHost::Expectation&)> script;
    int16_t status;
    bool saved;
  };
  const Case cases[] = {
      {"OK", [](auto&, auto& e) { e.Click(kOK); }, kChangeExitSaved, true},
      {"Cancel", [](auto&, auto& e) { e.Click(kCancel); }, kChangeExitCancelled, false},
      {"the window frame", [](auto&, auto& e) { e.Close(); }, kChangeExitCancelled, false},
      {"Esc", [](auto&, auto& e) { e.Key(ui::VK_ESCAPE); }, kChangeExitCancelled, false},
      {"OK refused, then the frame",
       [](auto& h, auto& e) {
         e.Type(kTextEventName, "/nowhere/x.ktw").Click(kOK).Check([](const ui::Dialog& d) {
           EXPECT_FALSE(d.ended());
         });
         e.Close();
         h.ExpectMessageBox(kTitle).Answer(ui::IDNO);
       },
       kChangeExitCancelled, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous showing ended with OK, so a leftover status would save.
    ExpectChange().Click(kOK);
    Change(key_);
    ASSERT_EQ(change().ExitStatus, kChangeExitSaved);
    // Taken after the first OK, since that save moves the stamp too. Read any earlier, it would
    // make a cancelled showing look like a saved one.
    const int64_t stamp = Stamp();

    ui::ScriptedHost::Expectation& e = ExpectChange().Type(kTextDescription, "edited");
    c.script(host_.host, e);
    Change(key_);
    // Nothing left in the queue means that each scripted dialog and box was really shown.
    EXPECT_EQ(host_.host.pending(), 0u);
    EXPECT_EQ(change().ExitStatus, c.status);
    EXPECT_EQ(Row(key_)->Description == "edited", c.saved);
    EXPECT_EQ(Stamp() != stamp, c.saved);
    // Puts the description back for the next case. After the OK case the row reads "edited", and
    // without this the Cancel case would find that text and appear to have saved.
    Sql("UPDATE events SET Description = 'stored description'");
  }
}

// formChange's checks of one OK, called on the live dialog: the result, and the schedule after.
TEST_F(ChangeTest, TheChecksOfOKGiveTheirResults) {
  struct Case {
    const char* what;
    const char* freq;
    const char* sd;
    const char* st;
    std::string eventName;  // "" keeps the stored one
    int destination;        // -1 keeps it
    int answer;             // to the one box asked, -1 when none is
    // What AddEvent returns. Accepted and kept-past both let OK go on to save; the two columns
    // after it are the start held by the dialog's schedule at that point, not the stored one.
    int result;
    const char* sdAfter;
    const char* stAfter;
  };
  const std::string missing = "/nowhere/gone.ktw";
  // The past is judged by the minute. At 09:30:15 a start of 09:29 today is asked about, while
  // 09:30 is accepted although fifteen seconds of it have gone. Answering Yes moves the start to
  // 03/05/2026 09:30; No and Cancel leave it alone and differ only in the result. The missing-file
  // cases have a future start, so just one question comes up.
  const Case cases[] = {
      {"future once", "O", "03/10/2026", "14:30", "", -1, -1, kChangeAccepted, "03/10/2026",
       "14:30"},
      {"past once, run now", "O", "03/01/2026", "08:00", "", -1, ui::IDYES, kChangeAccepted,
       "03/05/2026", "09:30"},
      {"past once, kept", "O", "03/01/2026", "08:00", "", -1, ui::IDNO, kChangeKeptPast,
       "03/01/2026", "08:00"},
      {"past once, cancelled", "O", "03/01/2026", "08:00", "", -1, ui::IDCANCEL, kChangeRejected,
       "03/01/2026", "08:00"},
      {"today a minute ago", "O", "03/05/2026", "09:29", "", -1, ui::IDNO, kChangeKeptPast,
       "03/05/2026", "09:29"},
      {"today at the present minute", "O", "03/05/2026", "09:30", "", -1, -1, kChangeAccepted,
       "03/05/2026", "09:30"},
      {"a recurring event is never asked", "W", "01/01/2026", "08:00", "", -1, -1, kChangeAccepted,
       "01/01/2026", "08:00"},
      {"a missing file, not wanted", "O", "03/10/2026", "14:30", missing, -1, ui::IDNO,
       kChangeDeclined, "03/10/2026", "14:30"},
      {"a missing file, wanted", "O", "03/10/2026", "14:30", missing, -1, ui::IDYES,
       kChangeAccepted, "03/10/2026", "14:30"},
      {"an output file without a name", "O", "03/10/2026", "14:30", "", 3, ui::IDOK,
       kChangeRejected, "03/10/2026", "14:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case writes its own start, and the dialog is closed with Cancel, so no case inherits a
    // schedule from the one before.
    Sql("UPDATE events SET Freq = '" + std::string(c.freq) + "', SD = '" + c.sd + "', ST = '" +
        c.st + "'");
    auto& e = ExpectChange();
    if (!c.eventName.empty()) e.Type(kTextEventName, c.eventName);
    // Position 3 writes to a file, so emptying the name makes the output check refuse. The stored
    // event already has a name there, which has to be cleared for this.
    if (c.destination >= 0) e.Select(kCmbOutput, c.destination).Type(kTextOutputFile, "");
    // Calls the check directly instead of clicking OK, because a click would show only whether the
    // dialog closed and not which result was given. Cancel then ends the showing without saving.
    e.Do([&](ui::Dialog& d) {
       EXPECT_EQ(change().AddEvent(d), c.result);
       EXPECT_EQ(change().schedule.SD, c.sdAfter);
       EXPECT_EQ(change().schedule.ST, c.stAfter);
     }).Click(kCancel);
    if (c.answer >= 0) host_.host.ExpectMessageBox(kTitle).Answer(c.answer);
    Change(key_);
    EXPECT_EQ(host_.host.pending(), 0u);
  }
}

// As on the Event tab: a name taken in a current directory that a system text cannot spell
// ("日" is not in Windows-1252) would be stored as a path to no file, so OK asks first.
TEST_F(ChangeTest, AFileInADirectoryNoSystemTextCanNameIsAskedAbout) {
  const std::filesystem::path here = root_ / "\xE6\x97\xA5";
  std::filesystem::create_directories(here);
  // The file does exist, so the question can come only from the path as it would be stored, not
  // from a failed look at the disk.
  std::ofstream(here / "sales.ktw") << "x";
  // Declared inside the test, so the old directory is back before the fixture's TearDown runs.
  const testing::ScopedCurrentDirectory in(here);
  ExpectChange()
      .Type(kTextEventName, "sales.ktw")
      .Do([&](ui::Dialog& d) { EXPECT_EQ(change().AddEvent(d), kChangeDeclined); })
      .Click(kCancel);
  host_.host.ExpectMessageBox(kTitle).Answer(ui::IDNO);
  Change(key_);
  EXPECT_EQ(host_.host.pending(), 0u);
}

TEST_F(ChangeTest, ThePastStartQuestionAndWhatOKSavesAfterIt) {
  struct Case {
    int answer;
    bool closed;
    const char* sd;
    const char* st;
  } cases[] = {{ui::IDYES, true, "03/05/2026", "09:30"},
               {ui::IDNO, true, "03/01/2026", "08:00"},
               {ui::IDCANCEL, false, "03/01/2026", "08:00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Sql("UPDATE events SET SD = '03/01/2026', ST = '08:00'");
    auto& e = ExpectChange().Click(kOK);
    // After the answer Cancel the dialog is still open and the script has to close it itself. That
    // second step is why the exit status is cancelled in this case and saved in the other two.
    if (!c.closed) e.Check([](const ui::Dialog& d) { EXPECT_FALSE(d.ended()); }).Click(kCancel);
    host_.host.ExpectMessageBox(kTitle).Answer(c.answer).CheckBox([](const ui::MessageBoxCall& b) {
      EXPECT_EQ(b.text,
                "You have entered a time which is in the past.\r\n\r\nWould you like to schedule "
                "the event to run now?");
      EXPECT_EQ(b.type, ui::MB_YESNOCANCEL | ui::MB_ICONEXCLAMATION);
    });
    Change(key_);
    EXPECT_EQ(change().ExitStatus, c.closed ? kChangeExitSaved : kChangeExitCancelled);
    // Yes saves the present minute, 03/05/2026 09:30, over the old start; No saves 03/01/2026
    // 08:00 as it stood, in the past.
    EXPECT_EQ(Row(key_)->SD, c.sd);
    EXPECT_EQ(Row(key_)->ST, c.st);
  }
}

TEST_F(ChangeTest, AnEmptyDescriptionKeepsTheStoredOneOrTakesAnAcceptedSchedulesSentence) {
  ExpectChange().Click(kOK);
  Change(key_);
  EXPECT_EQ(Row(key_)->Description, "stored description");

  // The schedule just taken is not refilled from the record when the dialog comes back.
  ExpectChange()
      .Click(kCmdSchedule)
      .Check([&](const ui::Dialog& d) {
        EXPECT_EQ(change().schedule.Freq, "D");
        EXPECT_EQ(d.Child(kTextDescription)->text(), change().schedule.Des);
      })
      .Click(kOK);
  // The schedule dialog opens from within the change dialog, so it is queued after it and is used
  // up when the script above clicks the schedule button.
  host_.host.ExpectDialog(kScheduleTemplate).Click(schedule_ids::kDaily).Click(ui::IDOK);
  Change(key_);
  const auto row = Row(key_);
  EXPECT_EQ(row->Freq, "D");
  EXPECT_EQ(row->Description, row->Des);
  // The stored sentence was the one for a single run. A different text proves that the description
  // follows the new daily schedule.
  EXPECT_NE(row->Des, "Run once beginning today.");
}

TEST_F(ChangeTest, EachShowingIsFilledFromTheStoreAgain) {
  // Leaves three controls changed and cancels. The second showing must show none of it, so the
  // fields have to be filled again each time the dialog opens.
  ExpectChange()
      .Type(kTextDescription, "typed")
      .Type(kTextOutputFile, "x")
      .Click(kCkbCreateNew)
      .Click(kCancel);
  Change(key_);
  ExpectChange()
      .Check([&](const ui::Dialog& d) {
        EXPECT_EQ(d.Child(kTextDescription)->text(), "");
        EXPECT_EQ(d.Child(kTextOutputFile)->text(), reportDir() + "out.txt");
        EXPECT_EQ(d.Child(kCkbCreateNew)->check(), ui::BST_UNCHECKED);
      })
      .Click(kCancel);
  Change(key_);
}

TEST_F(ChangeTest, TheDestinationIsChosenFromTheListOnly) {
  ExpectChange()
      .Check([](const ui::Dialog& d) {
        // Compared with the whole constant, not just with zero: the editable drop-down style
        // shares a bit with this one, so a non-zero test would let it through.
        EXPECT_EQ(d.Child(kCmbOutput)->style() & ui::CBS_DROPDOWNLIST, ui::CBS_DROPDOWNLIST);
        EXPECT_EQ(d.Child(kCmbOutput)->count(), 10);
      })
      .Type(kCmbOutput, "Fax")
      .Click(kOK);
  Change(key_);
  EXPECT_EQ(Row(key_)->OutputDest, "3");
}

TEST_F(ChangeTest, AGoneRowIsAnInvalidRecordAndTheListIsReloaded) {
  Sql("DELETE FROM events");
  for (auto command : {&EventEditing::CmdChange, &EventEditing::RunNow}) {
    // The first command's reload empties the list, so the stale key and its selection are put back
    // for the second.
    main_->keys = {key_};
    main_->selected = 0;
    host_.host.ExpectMessageBox(kTitle).CheckBox([](const ui::MessageBoxCall& b) {
      EXPECT_EQ(b.text, "Invalid Record");
      EXPECT_EQ(b.type, ui::MB_OK | ui::MB_ICONEXCLAMATION);
    });
    const int refreshes = main_->refreshes;
    (editing().*command)();
    EXPECT_EQ(main_->refreshes, refreshes + 1);
    EXPECT_EQ(main_->ListCount(), 0);
  }
  // With the list empty the commands do nothing at all.
  editing().CmdChange();
  editing().CmdRemove();
  editing().RunNow();
  // Two boxes, one from each pass of the loop; the three calls on the empty list added none.
  EXPECT_EQ(host_.host.boxes().size(), 2u);
}

TEST_F(ChangeTest, RemoveSelectsTheItemThatMovedIntoPlaceOrTheNewLast) {
  const int16_t second = StoreEvent(OnceEvent(reportDir(), "b.ktw"), main_->OwnerKey());
  const int16_t third = StoreEvent(OnceEvent(reportDir(), "c.ktw"), main_->OwnerKey());
  main_->RefreshList();
  // The steps below remove by position, so they are meaningful only if the keys stand in the order
  // they were stored.
  ASSERT_EQ(main_->keys, (std::vector<int16_t>{key_, second, third}));

  // Removing index 2 of three leaves nothing to move up, so the new last, index 1, is expected.
  // The fake list falls back to index 0 when its remembered key is gone, so 1 shows that CmdRemove
  // chose the item itself.
  main_->selected = 2;
  int64_t stamp = Stamp();
  editing().CmdRemove();
  EXPECT_EQ(main_->keys, (std::vector<int16_t>{key_, second}));
  EXPECT_EQ(main_->selected, 1);
  EXPECT_GT(Stamp(), stamp);

  main_->selected = 0;
  editing().CmdRemove();
  EXPECT_EQ(main_->keys, (std::vector<int16_t>{second}));
  EXPECT_EQ(main_->selected, 0);

  // Removed meanwhile by another program: reloaded silently, marked all the same.
  Sql("DELETE FROM events");
  stamp = Stamp();
  editing().CmdRemove();
  EXPECT_EQ(main_->ListCount(), 0);
  EXPECT_GT(Stamp(), stamp);
  EXPECT_TRUE(host_.host.boxes().empty());
}

TEST_F(ChangeTest, RunNowStoresTheRequestAndLeavesTheStartAlone) {
  // A weekly event that has already run, so a run request that altered the recurrence or the last
  // launch would be seen.
  Sql("UPDATE events SET Freq = 'W', Days = '00100000', LaunchDT = '03/02/2026'");
  const auto before = Row(key_);
  const int64_t stamp = Stamp();
  main_->selected = 0;
  editing().RunNow();
  // The request is the clock's time of day with its seconds, 09:30:15, kept apart from the start
  // time, which stays 14:30.
  EXPECT_EQ(RowText(key_, EventField::RunNowAt), "09:30:15");
  EXPECT_EQ(Row(key_), before);
  EXPECT_EQ(RowText(key_, EventField::SD), "03/10/2026");
  EXPECT_EQ(RowText(key_, EventField::ST), "14:30");
  EXPECT_EQ(RowText(key_, EventField::LaunchDT), "03/02/2026");
  EXPECT_GT(Stamp(), stamp);
  EXPECT_EQ(main_->refreshes, 2);
  EXPECT_EQ(main_->list_focused, 1);
}

// ---- the file dialogs ----

TEST_F(EditorTest, TheEventBrowseTakesTheFileAndItsType) {
  const std::string tool = MakeFile("tool.exe");
  struct Case {
    // The program comes first on purpose. A report is the state after a reset, so the second case
    // proves something only because the first has moved the choice away from it.
    std::string file;
    int radioChecked;
  } cases[] = {{tool, editor_ids::kRadioSystemEvent}, {report_, editor_ids::kRadioReportEvent}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    host_.host.ExpectDialog(dialogs::kFileDialogTemplate)
        .Check([](const ui::Dialog& d) { EXPECT_EQ(d.text(), "Select Event"); })
        .Type(dialogs::kFileNameEdit, c.file)
        .Click(ui::IDOK);
    form().Click(editor_ids::kCmdBrowse);
    EXPECT_EQ(control(editor_ids::kTextEventName).text(), c.file);
    EXPECT_EQ(editing().event_file_name(), c.file);
    EXPECT_EQ(control(c.radioChecked).check(), ui::BST_CHECKED);
  }
  // The next browse opens on the current name; cancelling changes nothing.
  host_.host.ExpectDialog(dialogs::kFileDialogTemplate)
      .Check([&](const ui::Dialog& d) {
        EXPECT_EQ(d.Child(dialogs::kFileNameEdit)->text(), "sales.ktw");
        EXPECT_EQ(d.Child(dialogs::kTypeCombo)->cursel(), 0);
      })
      .Click(ui::IDCANCEL);
  form().Click(editor_ids::kCmdBrowse);
  EXPECT_EQ(control(editor_ids::kTextEventName).text(), report_);
  EXPECT_TRUE(host_.host.boxes().empty());
}

TEST_F(EditorTest, TheOutputBrowseStartsOnTheDestinationsFilter) {
  // Indexed by list position, with filters counted from 1. Positions 1, 2 and 6 hold 0 because
  // they take no file and their browse button is disabled; the loop leaves them out. The combo
  // counts from 0, so position 3 expects filter 1 and a selection of 0.
  const int filters[] = {5, 0, 0, 1, 2, 3, 0, 4, 5, 5};
  for (int position : {0, 3, 4, 5, 7, 8, 9}) {
    SCOPED_TRACE(position);
    form().Select(editor_ids::kCmbOutput, position);
    // A new name for each position, so text left over from the last browse cannot satisfy the
    // check.
    const std::string out = root_.string() + "/new" + std::to_string(position) + ".txt";
    host_.host.ExpectDialog(dialogs::kFileDialogTemplate)
        .Check([&](const ui::Dialog& d) {
          EXPECT_EQ(d.Child(dialogs::kTypeCombo)->cursel() + 1, filters[position]);
        })
        .Type(dialogs::kFileNameEdit, out)
        .Click(ui::IDOK);
    form().Click(editor_ids::kCmdOutputBrowse);
    EXPECT_EQ(control(editor_ids::kTextOutputFile).text(), out);
  }
}

}  // namespace
}  // namespace ktw::scheduler
