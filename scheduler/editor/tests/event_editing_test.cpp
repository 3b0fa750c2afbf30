// The Event tab through the scripted host, against a store in the test's root: adding each
// kind of event with every validation message, the reset, the unsaved-event question, the
// schedule dialog and the tooltips.
#include <gtest/gtest.h>

#include "editor_fixture.h"
#include "platform/paths.h"
#include "scheduler/store/schedule_dialog.h"

namespace ktw::scheduler {
namespace {

using namespace editor_ids;
using testing::EditorTest;

// Registers the empty form on which FakeMainWindow builds its pages, then tests the Event tab by
// typing and clicking on that form and calling the editing's commands. Most tests follow one path:
// fill in the controls, queue the answers to any message box, add, and read the stored row through
// the key last added. Each test begins with the form just reset, so controls it does not touch
// hold the reset's values. Loops over several cases reset the form themselves.
const ui::TemplateRegistrar kTestForm{
    ui::DialogTemplate{testing::kTestFormTemplate, "Scheduler", {0, 0, 441, 393}, {}}};

constexpr char kTitle[] = "KVSched";

TEST(OutputTooltips, EachFileAndDeviceDestinationHasOneAndTheLaterOnesNone) {
  EXPECT_EQ(OutputToString(1), "The report will be displayed in a window.");
  EXPECT_EQ(OutputToString(4), "The report will be exported to the xBase file that you specify.");
  for (int i = 0; i < 8; ++i) EXPECT_NE(OutputToString(i), "") << i;
  // Positions 8 and 9 are real entries of the list without a tip; -1 and 10 lie outside it and
  // give the same empty text instead of failing.
  for (int i : {-1, 8, 9, 10}) EXPECT_EQ(OutputToString(i), "") << i;
}

TEST_F(EditorTest, TheResetLeavesAnEmptyReportEventForTheWindowRunOnceFromNow) {
  EXPECT_EQ(ui::Items(form(), kCmbOutput).size(), 10u);
  EXPECT_EQ(control(kCmbOutput).text(), "Window");
  EXPECT_FALSE(control(kTextOutputFile).enabled());
  // Disabled because the window takes no output file, but still checked: the choice is kept for
  // when a file destination is picked.
  EXPECT_FALSE(control(kCkbDateAndTime).enabled());
  EXPECT_EQ(control(kCkbDateAndTime).check(), ui::BST_CHECKED);
  EXPECT_EQ(control(kRadioSync).check(), ui::BST_CHECKED);
  EXPECT_EQ(control(kRadioAsync).check(), ui::BST_UNCHECKED);
  EXPECT_EQ(control(kRadioReportEvent).check(), ui::BST_CHECKED);
  EXPECT_TRUE(control(kFrameReport).visible());
  EXPECT_FALSE(control(kFrameSystem).visible());
  EXPECT_FALSE(main_->add_enabled);
  // At least one, not exactly one, so the test does not depend on how often a reset disables the
  // commands.
  EXPECT_GE(main_->list_commands_disabled, 1);
  EXPECT_FALSE(editing().schedule_chosen());
  EXPECT_FALSE(editing().output_file_flag());
  // Today in the store's own date form, never a two-digit year.
  EXPECT_EQ(control(kLblSD).text(), "03/05/2026");
  EXPECT_EQ(control(kLblST).text(), "09:30");
  EXPECT_EQ(control(kLblFreq).text(), "Once");
  // For an event that runs once, the days label repeats the start date instead of naming weekdays.
  EXPECT_EQ(control(kLblDays).text(), "03/05/2026");
  EXPECT_EQ(control(kLblExDays).text(), "Use All Days");
  EXPECT_EQ(control(kLblDes).text(), "Run once beginning today.");
}

TEST_F(EditorTest, TheNameBoxDrivesAddAndTheScheduleTabName) {
  form().Type(kTextEventName, report_);
  EXPECT_TRUE(main_->add_enabled);
  // Typing alone has to bring the name to the editing and to the Schedule tab's label; no add or
  // tab switch comes in between.
  EXPECT_EQ(editing().event_file_name(), report_);
  EXPECT_EQ(control(kLblEN).text(), report_);
  form().Type(kTextEventName, "");
  EXPECT_FALSE(main_->add_enabled);
}

TEST_F(EditorTest, TheDescriptionTakesAtMost255Characters) {
  form().Type(kTextDescription, std::string(300, 'd'));
  EXPECT_EQ(control(kTextDescription).text(), std::string(255, 'd'));
}

TEST_F(EditorTest, TheDestinationDecidesWhetherAnOutputFileIsTaken) {
  // By list position. Positions 1, 2 and 6 take no file, and the three controls must follow the
  // flag in both directions as the selection moves through the list.
  const bool takes[] = {true, false, false, true, true, true, false, true, true, true};
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    form().Select(kCmbOutput, i);
    EXPECT_EQ(editing().output_file_flag(), takes[i]);
    EXPECT_EQ(control(kTextOutputFile).enabled(), takes[i]);
    EXPECT_EQ(control(kCmdOutputBrowse).enabled(), takes[i]);
    EXPECT_EQ(control(kCkbDateAndTime).enabled(), takes[i]);
  }
}

TEST_F(EditorTest, TheEventTypeSwapsTheReportAndProgramFrames) {
  form().Click(kRadioSystemEvent);
  EXPECT_EQ(control(kRadioSystemEvent).check(), ui::BST_CHECKED);
  EXPECT_EQ(control(kRadioReportEvent).check(), ui::BST_UNCHECKED);
  EXPECT_FALSE(control(kFrameReport).visible());
  EXPECT_TRUE(control(kFrameSystem).visible());
  form().Click(kRadioReportEvent);
  EXPECT_TRUE(control(kFrameReport).visible());
  EXPECT_FALSE(control(kFrameSystem).visible());
}

// One add of the Event tab: what was typed, the answers given, and what the store holds after.
struct AddCase {
  const char* what;
  bool systemEvent;
  bool fileExists;
  int missingAnswer;    // to "Cannot find ...", when asked
  int destination;      // list position
  std::string output;   // "{dir}" stands for the report directory, "{root}" for the test root
  const char* message;  // the refusal shown, "" when none
  bool added;
  std::string storedOutput;
};

std::string Expand(std::string text, const std::string& dir, const std::string& root) {
  // Replaces each key until none is left, so "{dir}out.txt" becomes the report directory followed
  // by out.txt. A value that contained its own key would keep this loop going for ever.
  for (auto [key, value] : {std::pair<std::string, std::string>{"{dir}", dir}, {"{root}", root}})
    for (size_t at; (at = text.find(key)) != std::string::npos;)
      text.replace(at, key.size(), value);
  return text;
}

TEST_F(EditorTest, AddingChecksTheEventFileAndTheOutputFile) {
  // Named strings because the cases keep pointers into them; they have to live as long as the
  // table does.
  const std::string nameMsg = "Please enter in a valid name for the output file.";
  const std::string pathMsg = "Please enter in a valid path for the output file.";
  // The name is checked before the directory: "{root}/" ends in a separator and so has no file
  // name, while "{root}/nowhere/out.dbf" has a name in a directory that does not exist and gets
  // the path message. Position 0 skips both checks, so the same missing directory is stored there
  // as typed.
  const AddCase cases[] = {
      {"a report that exists, to the window", false, true, 0, 1, "", "", true, ""},
      {"a missing report, not wanted", false, false, ui::IDNO, 1, "", "", false, ""},
      {"a missing report, wanted", false, false, ui::IDYES, 1, "", "", true, ""},
      {"a missing program, wanted", true, false, ui::IDYES, 1, "", "", true, ""},
      {"a text file without a name", false, true, 0, 3, "", nameMsg.c_str(), false, ""},
      {"a text file that is a directory", false, true, 0, 3, "{root}/", nameMsg.c_str(), false, ""},
      {"a text file in a missing directory", false, true, 0, 4, "{root}/nowhere/out.dbf",
       pathMsg.c_str(), false, ""},
      {"a file name alone goes beside the event", false, true, 0, 3, "out.txt", "", true,
       "{dir}out.txt"},
      {"a full output name stays", false, true, 0, 7, "{root}/out.rtf", "", true, "{root}/out.rtf"},
      {"the saved destination is never checked", false, true, 0, 0, "{root}/nowhere/x", "", true,
       "{root}/nowhere/x"},
      {"the HTML file is checked too", false, true, 0, 9, "", nameMsg.c_str(), false, ""},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the last case typed and chose. A refused add leaves its text in place, which
    // would otherwise carry over.
    editing().FormInitialize();
    const std::string name = c.fileExists ? report_ : reportDir() + "missing.ktw";
    form().Type(kTextEventName, name);
    if (c.systemEvent) form().Click(kRadioSystemEvent);
    // The destination comes before the file name, because it decides whether the output box is
    // enabled.
    form().Select(kCmbOutput, c.destination);
    const std::string output = Expand(c.output, reportDir(), root_.string());
    form().Type(kTextOutputFile, output);
    // The question about a missing file is queued only for a missing file, and each case raises at
    // most one box, so the empty queue checked after the add shows that the expected box was the
    // one shown.
    if (!c.fileExists) {
      const std::string expected =
          std::string(c.systemEvent ? "Cannot find file:  " : "Cannot find report:  ") + name +
          "  in current directory. Do you want to add the event anyways? ";
      host_.host.ExpectMessageBox(kTitle)
          .Answer(c.missingAnswer)
          .CheckBox([expected](const ui::MessageBoxCall& b) {
            EXPECT_EQ(b.text, expected);
            EXPECT_EQ(b.type, ui::MB_YESNO | ui::MB_ICONEXCLAMATION);
          });
    }
    if (*c.message)
      host_.host.ExpectMessageBox(kTitle).Answer(ui::IDOK).CheckBox(
          [&](const ui::MessageBoxCall& b) {
            EXPECT_EQ(b.text, c.message);
            EXPECT_EQ(b.type, ui::MB_OK | ui::MB_ICONEXCLAMATION);
          });
    const int rowsBefore = RowCount();
    const int64_t stampBefore = Stamp();
    EXPECT_EQ(editing().AddEvent(), c.added);
    EXPECT_EQ(host_.host.pending(), 0u);
    EXPECT_EQ(RowCount(), rowsBefore + (c.added ? 1 : 0));
    // A refused add must leave the stamp alone as well as the rows; otherwise other programs would
    // reload for nothing.
    EXPECT_EQ(Stamp() != stampBefore, c.added);
    if (!c.added) {
      // The field to correct has the focus, and what was typed stays.
      ASSERT_NE(form().focus(), nullptr);
      // Focus goes to the box the user has to correct: the output file after a refusal, the event
      // name after answering No to the missing file.
      EXPECT_EQ(form().focus()->id(), *c.message ? kTextOutputFile : kTextEventName);
      EXPECT_EQ(control(kTextOutputFile).text(), output);
      continue;
    }
    const int16_t key = main_->Table().LastAddedKey();
    const auto row = Row(key);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->EventPath, reportDir());
    EXPECT_EQ(row->EventType, c.systemEvent ? "1" : "0");
    // The list position is stored as it is except for the later entries: position 9 is written as
    // 13, and another test shows position 8 written as 12.
    EXPECT_EQ(row->OutputDest, c.destination == 9 ? "13" : std::to_string(c.destination));
    EXPECT_EQ(row->OutputFile, Expand(c.storedOutput, reportDir(), root_.string()));
  }
}

TEST_F(EditorTest, AnAddedEventTakesTheTabsValuesTheOwnerAndARunOnceFromTheCurrentMinute) {
  form().Type(kTextEventName, report_);
  form().Select(kCmbOutput, 8);
  form().Type(kTextOutputFile, "view.kvv");
  form().Click(kCkbStatus);
  form().Click(kRadioAsync);
  // The Schedule tab showed 09:30; the add takes the minute it is made in.
  clock_.Advance(std::chrono::minutes(61));
  const int64_t stampBefore = Stamp();
  ASSERT_TRUE(editing().AddEvent());
  EXPECT_GT(Stamp(), stampBefore);
  const int16_t key = main_->Table().LastAddedKey();
  const auto row = Row(key);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->EventName, "sales.ktw");
  // Nothing was typed as a description, so the schedule's own sentence takes its place.
  EXPECT_EQ(row->Description, "Run once beginning today.");
  EXPECT_EQ(row->SD, "03/05/2026");
  EXPECT_EQ(row->ST, "10:31");
  EXPECT_EQ(row->Freq, "O");
  EXPECT_EQ(row->ExDays, "01000001");
  EXPECT_EQ(row->OutputDest, "12");
  EXPECT_EQ(row->OutputFile, reportDir() + "view.kvv");
  // The box is checked after a reset, so the single click above turns it off; the errors and date
  // and time boxes were not touched and stay on.
  EXPECT_EQ(row->Status, "F");
  EXPECT_EQ(row->Errors, "T");
  EXPECT_EQ(row->DateAndTime, "T");
  EXPECT_EQ(row->EventType, "0");
  EXPECT_TRUE(row->RunAsync);
  EXPECT_EQ(RowText(key, EventField::OwnerKey), main_->OwnerKey());
  // A new row has neither run nor been asked to run, so both columns start empty.
  EXPECT_EQ(RowText(key, EventField::LaunchDT), "");
  EXPECT_EQ(RowText(key, EventField::RunNowAt), "");
}

TEST_F(EditorTest, AProgramEventTakesItsCommandLine) {
  const std::string tool = MakeFile("tool.sh");
  form().Type(kTextEventName, tool);
  // Typing a name does not choose the event type as browsing does, so the test clicks it.
  form().Click(kRadioSystemEvent);
  form().Type(kTextCmdLine, "-x \"a b\"");
  form().Type(kTextDescription, "backup");
  ASSERT_TRUE(editing().AddEvent());
  const auto row = Row(main_->Table().LastAddedKey());
  ASSERT_TRUE(row);
  EXPECT_EQ(row->EventName, "tool.sh");
  EXPECT_EQ(row->EventType, "1");
  // The quotes are stored exactly as typed, neither stripped nor doubled.
  EXPECT_EQ(row->CmdLine, "-x \"a b\"");
  EXPECT_EQ(row->Description, "backup");
  EXPECT_EQ(row->OutputDest, "1");
  EXPECT_FALSE(row->RunAsync);
}

TEST_F(EditorTest, AnEventNamedWithoutADirectoryIsStoredWithTheCurrentOne) {
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(reports_);
  form().Type(kTextEventName, "sales.ktw");
  form().Select(kCmbOutput, 3);
  form().Type(kTextOutputFile, "out.txt");
  // Kept in a variable so the directory can be restored before ASSERT_TRUE, which leaves the test
  // at once when it fails.
  const bool added = editing().AddEvent();
  std::filesystem::current_path(previous);
  ASSERT_TRUE(added);
  const auto row = Row(main_->Table().LastAddedKey());
  ASSERT_TRUE(row);
  // The current directory is joined to the name with a backslash in the stored text even on a host
  // that uses slashes. HostPath turns that text back into a path the host can open, which the next
  // check confirms.
  EXPECT_EQ(row->EventPath + row->EventName, reports_.string() + "\\sales.ktw");
  EXPECT_EQ(platform::HostPath(row->EventPath + row->EventName), reports_ / "sales.ktw");
  EXPECT_EQ(platform::HostPath(row->OutputFile), reports_ / "out.txt");
}

// A current directory a system text cannot spell ("日" is not in Windows-1252) gives a stored
// path that names no file: the background scheduler could never run it, so the add asks, as
// for any event file it cannot find.
TEST_F(EditorTest, AnEventInADirectoryNoSystemTextCanNameIsAskedAbout) {
  const std::filesystem::path here = root_ / "\xE6\x97\xA5";
  std::filesystem::create_directories(here);
  // With the file really there, only the stored form of its path can be the reason for the
  // question.
  std::ofstream(here / "sales.ktw") << "x";
  const testing::ScopedCurrentDirectory in(here);
  form().Type(kTextEventName, "sales.ktw");
  host_.host.ExpectMessageBox(kTitle).Answer(ui::IDNO).CheckBox([](const ui::MessageBoxCall& b) {
    // A prefix test: rfind with position 0 can match nowhere but at the start. The message names
    // the file as typed, without the directory that could not be spelled.
    EXPECT_EQ(b.text.rfind("Cannot find report:  sales.ktw  in current directory.", 0), 0u)
        << b.text;
  });
  EXPECT_FALSE(editing().AddEvent());
  EXPECT_EQ(RowCount(), 0);
}

// The same for an output file in a relative directory there: its stored path would name no
// directory, so it is refused as a directory that does not exist.
TEST_F(EditorTest, AnOutputDirectoryNoSystemTextCanNameIsRefused) {
  const std::filesystem::path here = root_ / "\xE6\x97\xA5";
  // The directory exists on disk, so a plain existence check on the typed path would pass; it is
  // the stored path that has to be examined.
  std::filesystem::create_directories(here / "out");
  const testing::ScopedCurrentDirectory in(here);
  // The full path of a real report, so no question about the event file comes before the refusal
  // under test.
  form().Type(kTextEventName, report_);
  form().Select(kCmbOutput, 3);
  form().Type(kTextOutputFile, "out/sales.txt");
  host_.host.ExpectMessageBox(kTitle).Answer(ui::IDOK).CheckBox([](const ui::MessageBoxCall& b) {
    EXPECT_EQ(b.text, "Please enter in a valid path for the output file.");
  });
  EXPECT_FALSE(editing().AddEvent());
  EXPECT_EQ(RowCount(), 0);
}

TEST_F(EditorTest, AddFromTheMenuReloadsTheListAndResetsTheTab) {
  form().Type(kTextEventName, report_);
  form().Type(kTextDescription, "mine");
  editing().CmdAdd();
  EXPECT_EQ(main_->refreshes, 1);
  EXPECT_EQ(main_->ListCount(), 1);
  EXPECT_EQ(control(kTextEventName).text(), "");
  EXPECT_EQ(control(kTextDescription).text(), "");
  // 0 means there is nothing unsaved to ask about, which follows from the reset having emptied the
  // name box.
  EXPECT_EQ(editing().ExitCheck(), 0);
}

TEST_F(EditorTest, AStoreThatRefusesTheRowIsReportedAndNothingIsAdded) {
  form().Type(kTextEventName, report_);
  // Makes SQLite abort each insert, so the failure comes from the store after all checks of the
  // form have passed.
  Sql("CREATE TRIGGER refuse BEFORE INSERT ON events BEGIN SELECT RAISE(ABORT, 'full'); END");
  host_.host.ExpectMessageBox(kTitle).CheckBox([](const ui::MessageBoxCall& b) {
    EXPECT_NE(b.text.find("Schedule->AddEvent"), std::string::npos) << b.text;
    EXPECT_EQ(b.type, 16u);
  });
  EXPECT_FALSE(editing().AddEvent());
  EXPECT_EQ(RowCount(), 0);
}

// File > New with an event typed: the question's answer and what follows.
TEST_F(EditorTest, NewAsksAboutAnUnsavedEvent) {
  struct Case {
    int answer;
    bool added, cleared;
  } cases[] = {{ui::IDCANCEL, false, false}, {ui::IDNO, false, true}, {ui::IDYES, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // The Cancel case leaves its name in the box, so each case starts again from an empty form.
    editing().FormInitialize();
    form().Type(kTextEventName, report_);
    host_.host.ExpectMessageBox(kTitle).Answer(c.answer).CheckBox([](const ui::MessageBoxCall& b) {
      EXPECT_EQ(b.text, "The Event has not been added.\r\n\r\nDo you want to add the event?");
      EXPECT_EQ(b.type, ui::MB_YESNOCANCEL | ui::MB_ICONEXCLAMATION);
    });
    const int rows = RowCount();
    editing().MnuFileNew();
    EXPECT_EQ(RowCount(), rows + (c.added ? 1 : 0));
    // Cancel keeps the typed name and stops there; No clears it without adding; Yes adds the row
    // and then clears it.
    EXPECT_EQ(control(kTextEventName).text(), c.cleared ? "" : report_);
    EXPECT_EQ(main_->refreshes, 0);  // New never reloads the list
  }
  // Nothing typed: nothing asked.
  editing().MnuFileNew();
  // The three boxes of the loop and no more. The last case was answered Yes, so the name box is
  // empty when New is chosen again.
  EXPECT_EQ(host_.host.boxes().size(), 3u);
}

TEST_F(EditorTest, AnAcceptedScheduleHoldsUntilTheNextReset) {
  form().Type(kTextEventName, report_);
  host_.host.ExpectDialog(kScheduleTemplate)
      .Check([](const ui::Dialog& d) {
        // The dialog opens on the default start, the current minute, before the script replaces it
        // with 07:15.
        EXPECT_EQ(d.Child(schedule_ids::kStartTime)->text(), "09:30");
      })
      .Click(schedule_ids::kWeekly)
      .Type(schedule_ids::kStartTime, "07:15")
      .Click(ui::IDOK);
  editing().CmdSch();
  EXPECT_TRUE(editing().schedule_chosen());
  EXPECT_EQ(control(kLblFreq).text(), "Weekly");
  EXPECT_EQ(control(kLblST).text(), "07:15");
  const std::string des = editing().schedule_info().Des;
  // Accepting the schedule also fills the description box with its sentence, and the add below
  // stores that text.
  EXPECT_EQ(control(kTextDescription).text(), des);

  // A tab switch no longer shows the default, and the add keeps the chosen start.
  editing().ShowDefaultSchedule();
  EXPECT_EQ(control(kLblFreq).text(), "Weekly");
  // Moves the clock to 11:30:15. An add with the default schedule would take 11:30, so a stored
  // 07:15 shows that the chosen start was kept.
  clock_.Advance(std::chrono::hours(2));
  ASSERT_TRUE(editing().AddEvent());
  const auto row = Row(main_->Table().LastAddedKey());
  ASSERT_TRUE(row);
  EXPECT_EQ(row->Freq, "W");
  EXPECT_EQ(row->ST, "07:15");
  EXPECT_EQ(row->Description, des);

  // The reset drops the chosen schedule; after it the tab shows the default again.
  editing().FormInitialize();
  EXPECT_FALSE(editing().schedule_chosen());
  EXPECT_EQ(control(kLblFreq).text(), "Once");
}

TEST_F(EditorTest, ACancelledScheduleChangesNothing) {
  host_.host.ExpectDialog(kScheduleTemplate).Click(schedule_ids::kDaily).Click(ui::IDCANCEL);
  editing().CmdSch();
  EXPECT_FALSE(editing().schedule_chosen());
  EXPECT_EQ(control(kLblFreq).text(), "Once");
  EXPECT_EQ(control(kTextDescription).text(), "");
  // The tab switch shows today's default at the present minute.
  clock_.Advance(std::chrono::minutes(5));
  // With no schedule chosen, the default is worked out anew at each call, so five minutes later
  // the label moves from 09:30 to 09:35.
  editing().ShowDefaultSchedule();
  EXPECT_EQ(control(kLblST).text(), "09:35");
}

TEST_F(EditorTest, TooltipsFollowTheSwitchTheEventTypeAndTheDestination) {
  editing().ToolTipSetCaption(true);
  EXPECT_EQ(control(kTextEventName).tooltip(), "The name of the report that you want to run.");
  EXPECT_EQ(control(kCmbOutput).tooltip(), "The report will be displayed in a window.");
  EXPECT_EQ(control(kRadioReportEvent).tooltip(),
            "Report events can be either a K&V Report or an Velumina Report. System events are "
            "all other programs.");
  // The tip has to change with the event type at once, without switching tooltips off and on
  // again.
  form().Click(kRadioSystemEvent);
  EXPECT_EQ(control(kTextEventName).tooltip(),
            "The name of an executable to run or the name of a file that has a program "
            "association.");
  form().Select(kCmbOutput, 9);
  // Position 9 has no tip. The box must be emptied here, or it would go on showing the text of the
  // destination before it.
  EXPECT_EQ(control(kCmbOutput).tooltip(), "");
  form().Select(kCmbOutput, 2);
  EXPECT_EQ(control(kCmbOutput).tooltip(), "The report will be printed on the default printer.");

  editing().ToolTipSetCaption(false);
  for (int id : {kTextEventName, kCmbOutput, kRadioAsync, kRunFrame, kTextCmdLine, kCmdBrowse,
                 kTextOutputFile, kCkbStatus, kCkbErrors, kCkbDateAndTime, kTextDescription})
    EXPECT_EQ(control(id).tooltip(), "") << id;
  // Position 1 does have a tip, so an empty one here shows that choosing a destination respects
  // the switch and does not bring the text back.
  form().Select(kCmbOutput, 1);
  EXPECT_EQ(control(kCmbOutput).tooltip(), "");
}

}  // namespace
}  // namespace ktw::scheduler
