/*
 * Runs dialogs from one small template through a scripted host and checks what they return, what
 * their handlers were sent and what state the runner leaves behind. A modal test queues its
 * expectations on the host first, because the run call plays them and returns once the dialog is
 * over; the result and the handler's records are compared after that. RunDialog is the plain
 * runner, while RunModalDialog adds the F1 help hook, the current document and a message box on
 * failure. Further tests work on list windows, the headless host, unit conversion and text
 * measuring without such a script.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "ui/headless_host.h"
#include "ui/modal.h"
#include "ui/testing/scripted_gtest.h"
#include "ui/window.h"

using namespace ktw::ui;

class CKvDoc {};  // the model only passes its address

namespace {

// The tests depend on this layout. The static 100 comes first so that the initial focus has to
// pass over it to 101, OK starts as the one default button, and 104 is a plain button whose id is
// easy to tell from OK and Cancel in a result.
const TemplateRegistrar kTestDialog{
    DialogTemplate{"TESTDLG",
                   "Test",
                   {0, 0, 200, 100},
                   {
                       {100, WindowClass::Static, "&Label:", {5, 5, 50, 8}},
                       {101, WindowClass::ListBox, "", {5, 15, 100, 60}},
                       {102, WindowClass::ComboBox, "", {110, 15, 80, 60}},
                       {103, WindowClass::Edit, "", {110, 30, 80, 12}},
                       {IDOK, WindowClass::DefaultButton, "OK", {140, 80, 40, 14}},
                       {IDCANCEL, WindowClass::PushButton, "Cancel", {90, 80, 40, 14}},
                       {104, WindowClass::PushButton, "&Other", {40, 80, 40, 14}},
                   }}};

// A handler whose parts are set per test; by default every command ends the dialog with it.
struct Probe : DialogHandler {
  std::function<bool(Dialog&)> init;
  // Once set, this replaces the default reply completely, so the callback has to call EndDialog
  // itself for the ids that should close the dialog.
  std::function<bool(Dialog&, int, int)> command;
  std::vector<std::pair<int, int>> commands;
  // Ends at 1 for a dialog that was created, even if it was never shown or was left by an
  // exception, and stays 0 if creation failed.
  int destroyed = 0;
  // False leaves the initial focus to the runner; true says that the handler has placed it.
  bool OnInit(Dialog& d) override { return init ? init(d) : false; }
  bool OnCommand(Dialog& d, int id, int code) override {
    // Recorded before the callback runs, so a command that is ignored or that throws is still in
    // the list.
    commands.emplace_back(id, code);
    if (command) return command(d, id, code);
    // Other codes, such as a list's LBN_SELCHANGE, are recorded without closing the dialog;
    // otherwise the first selection in a script would end it.
    if (code == BN_CLICKED) d.EndDialog(id);
    return true;
  }
  void OnDestroy(Dialog&) override { ++destroyed; }
};

// Probe ends the dialog with the id of the command it gets, so the result alone shows which button
// a key or the close box reached.
TEST(ModalRunner, KeysAndCloseBoxEndTheDialogAsWin32Does) {
  struct Case {
    const char* what;
    std::function<void(ScriptedHost::Expectation&)> script;
    intptr_t result;
  } cases[] = {
      {"Enter runs the default button", [](auto& e) { e.Key(VK_RETURN); }, IDOK},
      {"Esc sends Cancel", [](auto& e) { e.Key(VK_ESCAPE); }, IDCANCEL},
      {"close box sends Cancel", [](auto& e) { e.Close(); }, IDCANCEL},
      {"a changed default button takes Enter",
       [](auto& e) {
         // Moving the default must also change both buttons' classes, so that there is still a
         // single default button. This is checked before Enter relies on it.
         e.Do([](Dialog& d) { d.SetDefaultId(104); }).Check([](const Dialog& d) {
           EXPECT_EQ(d.Child(104)->cls(), WindowClass::DefaultButton);
           EXPECT_EQ(d.Child(IDOK)->cls(), WindowClass::PushButton);
         });
         e.Key(VK_RETURN);
       },
       104},
      {"Enter on a focused push button runs that button",
       [](auto& e) { e.Do([](Dialog& d) { d.SetFocus(IDCANCEL); }).Key(VK_RETURN); }, IDCANCEL},
      {"Enter with the default button disabled does nothing",
       [](auto& e) {
         // Enter has to leave the dialog open for Esc to end it. Had it pressed the disabled OK
         // button, the result would be IDOK instead of IDCANCEL.
         e.Do([](Dialog& d) { d.Child(IDOK)->Enable(false); }).Key(VK_RETURN).Key(VK_ESCAPE);
       },
       IDCANCEL},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestHost t;
    c.script(t.host.ExpectDialog("TESTDLG"));
    Probe p;
    EXPECT_EQ(RunDialog(&p, "TESTDLG", nullptr, 0), c.result);
    EXPECT_EQ(p.destroyed, 1);
  }
}

TEST(ModalRunner, CloseHandlerMayRefuseTheCloseBox) {
  struct KeepOpen : Probe {
    // True means the close was dealt with here, so no Cancel command follows. Probe would have
    // ended the dialog on one, and the later click on 104 could not give the result.
    bool OnClose(Dialog&) override { return true; }
  } p;
  TestHost t;
  t.host.ExpectDialog("TESTDLG")
      .Close()
      .Check([](const Dialog& d) { EXPECT_FALSE(d.ended()); })
      .Click(104);
  EXPECT_EQ(RunDialog(&p, "TESTDLG", nullptr, 0), 104);
}

TEST(ModalRunner, DialogEndedDuringInitIsNeverShown) {
  TestHost t;  // no expectation: showing it would fail the test
  Probe p;
  p.init = [](Dialog& d) {
    // The result is already fixed at this point, so the runner skips the host and returns 42, but
    // it still destroys the dialog it created.
    d.EndDialog(42);
    return false;
  };
  EXPECT_EQ(RunDialog(&p, "TESTDLG", nullptr, 0), 42);
  EXPECT_TRUE(t.host.shown().empty());
  EXPECT_EQ(p.destroyed, 1);
}

TEST(ModalRunner, InitFocusIsTheHandlersOrTheFirstControlThatTakesIt) {
  TestHost t;
  t.host.ExpectDialog("TESTDLG")
      .Check([](const Dialog& d) {
        ASSERT_NE(d.focus(), nullptr);
        EXPECT_EQ(d.focus()->id(), 101);  // the static cannot take it
      })
      .Key(VK_ESCAPE);
  t.host.ExpectDialog("TESTDLG")
      .Check([](const Dialog& d) { EXPECT_EQ(d.focus()->id(), 103); })
      .Key(VK_ESCAPE);
  // Expectations are used up in the order they were queued: this run gets the one checking 101,
  // the next run the one checking 103.
  Probe a;
  RunDialog(&a, "TESTDLG", nullptr, 0);
  Probe b;
  b.init = [](Dialog& d) { return d.SetFocus(103); };
  RunDialog(&b, "TESTDLG", nullptr, 0);
}

TEST(ModalRunner, UnknownTemplateOrRefusedDialogCannotBeCreated) {
  TestHost t;
  Probe p;
  // A missing template gives -1 with no message box. The box expected below belongs to
  // RunModalDialog, which reports a failed creation to the user.
  EXPECT_EQ(RunDialog(&p, "NOSUCH", nullptr, 0), -1);
  t.host.ExpectDialog("TESTDLG").Refuse();
  t.host.ExpectMessageBox("VELUMINA").CheckBox([](const MessageBoxCall& c) {
    EXPECT_EQ(c.text, "Cannot display dialog box. Check available memory.");
    EXPECT_EQ(c.type, MB_TASKMODAL);
    EXPECT_EQ(c.owner, nullptr);
  });
  CKvDoc doc;
  EXPECT_EQ(RunModalDialog(&doc, nullptr, &p, "TESTDLG", 0), -1);
  // No expectation is left by now, so a missing handler must return 0 without showing a dialog or
  // a box.
  EXPECT_EQ(RunModalDialog(&doc, nullptr, nullptr, "TESTDLG", 0), 0);  // no handler
  // The failed run must also give back its hook count, or later dialogs would start one level too
  // high.
  EXPECT_EQ(HelpHookNesting(), 0);
  EXPECT_EQ(p.destroyed, 0);
}

TEST(ModalRunner, ScriptedHostFailsOnWindowsNobodyExpected) {
  std::vector<std::string> failures;
  {
    // Failures are collected here instead of failing the test. The enclosing block matters, since
    // the host reports expectations that were never used when it is destroyed.
    ScriptedHost host([&](const std::string& f) { failures.push_back(f); });
    ScopedHost scope(host);
    Probe p;
    EXPECT_EQ(RunDialog(&p, "TESTDLG", nullptr, 0), IDCANCEL);  // cancelled, never answered
    // The click on the disabled button is one failure; the host then cancels the dialog so that
    // the run can return.
    host.ExpectDialog("TESTDLG").Do([](Dialog& d) { d.Child(104)->Enable(false); }).Click(104);
    EXPECT_EQ(RunDialog(&p, "TESTDLG", nullptr, 0), IDCANCEL);
    host.ExpectDialog("TESTDLG");  // a script that leaves it open
    EXPECT_EQ(RunDialog(&p, "TESTDLG", nullptr, 0), IDCANCEL);
    host.ExpectMessageBox("Other");
    host.ExpectDialog("NEVER");
  }
  // One failure from each of the three runs, plus one for each of the two expectations left over.
  // The assert also guards the indexing below.
  ASSERT_EQ(failures.size(), 5u);
  EXPECT_NE(failures[0].find("unexpected dialog \"TESTDLG\""), std::string::npos) << failures[0];
  EXPECT_NE(failures[1].find("cannot click 104"), std::string::npos) << failures[1];
  EXPECT_NE(failures[2].find("still open"), std::string::npos) << failures[2];
  EXPECT_NE(failures[3].find("never shown"), std::string::npos);
  EXPECT_NE(failures[4].find("never shown"), std::string::npos);
}

// Selecting "b" at 1 and inserting at 0 gives new, a, b, c, so the selection moves to 2. Inserting
// at 2 or at -1, the end, puts the new item behind it and it stays at 1. With no selection, -1
// stays -1.
TEST(ListModel, InsertShiftsTheSelectionWhenAtOrBeforeIt) {
  struct Case {
    int sel, at, expected;
  } cases[] = {{1, 0, 2}, {1, 1, 2}, {1, 2, 1}, {1, -1, 1}, {-1, 0, -1}, {0, 0, 1}};
  for (auto c : cases) {
    Window list(1, WindowClass::ListBox);
    for (const char* s : {"a", "b", "c"}) list.AddString(s);
    list.SetCurSel(c.sel);
    list.InsertString(c.at, "new");
    EXPECT_EQ(list.cursel(), c.expected) << "sel " << c.sel << " insert at " << c.at;
    if (c.expected >= 0) {
      // The index alone could be right by accident, so the selected text is compared with the
      // letter that was selected before the insert.
      EXPECT_EQ(*list.ItemText(list.cursel()), std::string(1, "abc"[c.sel]));
    }
  }
}

TEST(ListModel, DeleteKeepsTheSelectionOnItsItem) {
  Window list(1, WindowClass::ListBox);
  for (const char* s : {"a", "b", "c"}) list.AddString(s);
  list.SetCurSel(2);
  list.DeleteString(0);
  EXPECT_EQ(list.cursel(), 1);
  // After the first delete the selected "c" is at 1. Deleting that item itself clears the
  // selection instead of passing it to a neighbour.
  list.DeleteString(1);
  EXPECT_EQ(list.cursel(), -1);
  EXPECT_EQ(list.DeleteString(5), LB_ERR);
}

TEST(ListModel, FindExactIsCaseInsensitiveAndWholeAndWraps) {
  Window list(1, WindowClass::ListBox);
  for (const char* s : {"Sales", "sales 2", "SALES", "Other"}) list.AddString(s);
  // The start is the item before the first one looked at, so -1 begins at the top and item 0 is
  // itself tested.
  EXPECT_EQ(list.FindStringExact(-1, "sales"), 0);
  EXPECT_EQ(list.FindStringExact(0, "sales"), 2);  // searching after item 0
  // Looks at 3, then goes on from 0, where "Sales" matches before the search gets back to its own
  // start.
  EXPECT_EQ(list.FindStringExact(2, "sales"), 0);  // wraps round
  EXPECT_EQ(list.FindStringExact(-1, "sale"), LB_ERR);
  EXPECT_EQ(list.FindString(-1, "SALES "), 1);  // prefix
  // The largest start wraps like any other instead of overflowing.
  EXPECT_EQ(list.FindStringExact(INT_MAX, "other"), 3);
  EXPECT_EQ(list.FindString(INT_MAX, "sales 2"), 1);
  Window empty(2, WindowClass::ListBox);
  EXPECT_EQ(empty.FindStringExact(-1, "x"), LB_ERR);
}

TEST(ListModel, ComboSelectByStringShowsTheItemAndSortedAddKeepsOrder) {
  Window combo(1, WindowClass::ComboBox, "", {}, CBS_SORT);
  for (const char* s : {"beta", "Alpha", "gamma", "alpha2"}) combo.AddString(s);
  // Sorting ignores case as well: Alpha, alpha2, beta, gamma. That is why the prefix "GAM" is
  // found at 3.
  EXPECT_EQ(*combo.ItemText(0), "Alpha");
  EXPECT_EQ(*combo.ItemText(1), "alpha2");
  EXPECT_EQ(combo.SelectString(-1, "GAM"), 3);
  EXPECT_EQ(combo.text(), "gamma");
  // A failed search leaves the selection alone, whereas SetCurSel with an index out of range also
  // returns LB_ERR but clears it.
  EXPECT_EQ(combo.SelectString(-1, "zzz"), LB_ERR);
  EXPECT_EQ(combo.cursel(), 3);
  EXPECT_EQ(combo.SetCurSel(9), LB_ERR);
  EXPECT_EQ(combo.cursel(), -1);
}

TEST(ModalRunner, NestedDialogsShareOneHelpHookAndStackTheDocument) {
  CKvDoc docs[5];
  struct Level : DialogHandler {
    CKvDoc* docs;
    // Serves as the index into docs and as the dialog's result, so the outermost run returns 0.
    int depth;
    // Both vectors belong to the test and are shared by all levels, so their order is the order in
    // which things happened.
    std::vector<int>* seenNesting;
    std::vector<CKvDoc*>* seenDoc;
    bool OnCommand(Dialog& d, int id, int) override {
      // Stops at depth 4, the last index of docs.
      if (id == 104 && depth < 4) {
        Level inner{};
        inner.docs = docs;
        inner.depth = depth + 1;
        inner.seenNesting = seenNesting;
        inner.seenDoc = seenDoc;
        // Returns after the inner dialog has ended, so the next line records whether this level's
        // document was put back.
        RunModalDialog(&docs[depth + 1], &d, &inner, "TESTDLG", 0);
        seenDoc->push_back(CurrentDocument());
      } else {
        seenNesting->push_back(HelpHookNesting());
        seenDoc->push_back(CurrentDocument());
        d.EndDialog(depth);
      }
      return true;
    }
  };
  TestHost t;
  // Queued from the outside in. Click(104) opens the next dialog and does not return until that
  // one is over; only then is this level's OK clicked.
  for (int i = 0; i < 4; ++i) t.host.ExpectDialog("TESTDLG").Click(104).Click(IDOK);
  t.host.ExpectDialog("TESTDLG")
      .Check([](const Dialog& d) {
        EXPECT_EQ(ModalDepth(), 5);
        EXPECT_EQ(ActiveDialog(), &d);
        ASSERT_NE(d.owner(), nullptr);
      })
      .Key(VK_RETURN);
  std::vector<int> nesting;
  std::vector<CKvDoc*> seen;
  Level outer{};
  outer.docs = docs;
  outer.depth = 0;
  outer.seenNesting = &nesting;
  outer.seenDoc = &seen;
  EXPECT_EQ(RunModalDialog(&docs[0], nullptr, &outer, "TESTDLG", 0), 0);
  // Each level counts while it is still running, so the innermost sees 5 and the outermost 1.
  EXPECT_EQ(nesting, (std::vector<int>{5, 4, 3, 2, 1}));
  // Innermost first: each level sees its own document, and its own again after the inner ends.
  std::vector<CKvDoc*> expect{&docs[4], &docs[3], &docs[3], &docs[2], &docs[2],
                              &docs[1], &docs[1], &docs[0], &docs[0]};
  // Nine entries: five from the OK clicks and four from the line after an inner run. Depth 4 adds
  // docs[4] once, then depth 3 adds docs[3] on return and again on its own OK.
  EXPECT_EQ(seen, expect);
  EXPECT_EQ(HelpHookNesting(), 0);
  EXPECT_FALSE(HelpHookInstalled());
  EXPECT_EQ(CurrentDocument(), nullptr);
  EXPECT_EQ(ModalDepth(), 0);
}

// The exports catch every exception (memory above all), so a dialog left by one must leave no
// trace: no running dialog that is gone, no hook, no document of a finished run.
TEST(ModalRunner, AnExceptionLeavingNestedDialogsRestoresTheRunnerState) {
  CKvDoc outerDoc, innerDoc;
  TestHost t;
  Probe inner;
  inner.command = [](Dialog&, int id, int) -> bool {
    // Leaves through both runs, the inner and the outer, so each of them has to undo its own share
    // of the state while unwinding.
    if (id == 104) throw std::bad_alloc();
    return true;
  };
  Probe outer;
  outer.command = [&](Dialog& d, int id, int) {
    if (id == 104) RunModalDialog(&innerDoc, &d, &inner, "TESTDLG", 0);
    return true;
  };
  t.host.ExpectDialog("TESTDLG").Click(104);
  t.host.ExpectDialog("TESTDLG").Click(104);
  EXPECT_THROW(RunModalDialog(&outerDoc, nullptr, &outer, "TESTDLG", 0), std::bad_alloc);
  EXPECT_EQ(ModalDepth(), 0);
  EXPECT_EQ(ActiveDialog(), nullptr);
  EXPECT_EQ(HelpHookNesting(), 0);
  EXPECT_FALSE(HelpHookInstalled());
  EXPECT_EQ(CurrentDocument(), nullptr);
  EXPECT_EQ(inner.destroyed, 1);
  EXPECT_EQ(outer.destroyed, 1);

  // The next dialog runs as if nothing had happened: one hook, F1 still its command 300.
  Probe next;
  // A count left raised by the exception would show here as 2 or more.
  next.command = [](Dialog& d, int id, int) {
    EXPECT_EQ(HelpHookNesting(), 1);
    EXPECT_EQ(ModalDepth(), 1);
    d.EndDialog(id);
    return true;
  };
  t.host.ExpectDialog("TESTDLG").Key(VK_F1);
  EXPECT_EQ(RunModalDialog(&outerDoc, nullptr, &next, "TESTDLG", 0), kHelpCommand);
}

TEST(HelpHook, F1WithoutCtrlBecomesCommand300ToTheDialog) {
  CKvDoc doc;
  TestHost t;
  Probe p;
  p.command = [](Dialog& d, int id, int code) {
    if (id == kHelpCommand) {
      // A real click on a control would carry its notification code; the help command comes with
      // 0.
      EXPECT_EQ(code, 0);
      d.EndDialog(kHelpCommand);
    }
    // Needed by the second run, where Esc is what ends the dialog.
    if (id == IDCANCEL) d.EndDialog(IDCANCEL);
    return true;
  };
  t.host.ExpectDialog("TESTDLG")
      .Key(VK_F1, /*ctrl=*/true)
      .Check([](const Dialog& d) { EXPECT_FALSE(d.ended()); })
      .Key(VK_F1);
  EXPECT_EQ(RunModalDialog(&doc, nullptr, &p, "TESTDLG", 0), kHelpCommand);
  // Outside the runtime runner there is no hook: F1 is an ordinary key.
  t.host.ExpectDialog("TESTDLG").Key(VK_F1).Key(VK_ESCAPE);
  // Had F1 been turned into the command here too, the handler would have ended the dialog with
  // kHelpCommand before Esc was played.
  EXPECT_EQ(RunDialog(&p, "TESTDLG", nullptr, 0), IDCANCEL);
}

TEST(HelpHook, PostedHelpIsHandledAfterTheKeyAndAnIgnoringDialogStaysOpen) {
  CKvDoc doc;
  TestHost t;
  Probe p;
  p.command = [](Dialog& d, int id, int) {
    if (id == IDOK) d.EndDialog(IDOK);
    return true;  // 300 taken and ignored
  };
  t.host.ExpectDialog("TESTDLG")
      .Key(VK_F1)
      .Check([](const Dialog& d) { EXPECT_FALSE(d.ended()); })
      .Click(IDOK);
  EXPECT_EQ(RunModalDialog(&doc, nullptr, &p, "TESTDLG", 0), IDOK);
  ASSERT_GE(p.commands.size(), 1u);
  // The help command is first in the list, so it arrived before the click on OK.
  EXPECT_EQ(p.commands[0], std::make_pair(kHelpCommand, 0));
}

TEST(Controls, InputSendsTheNotificationsHandlersRelyOn) {
  TestHost t;
  Probe p;
  p.command = [](Dialog& d, int id, int code) {
    if (id == IDOK) d.EndDialog(IDOK);
    (void)code;
    return true;
  };
  p.init = [](Dialog& d) {
    // Filling the lists must send nothing: the expected commands below begin with the first
    // selection.
    for (const char* s : {"one", "two", "three"}) d.Child(101)->AddString(s);
    for (const char* s : {"red", "Green"}) d.Child(102)->AddString(s);
    return false;
  };
  t.host.ExpectDialog("TESTDLG")
      .Select(101, 1)
      .DoubleClick(101, 2)
      .SelectText(102, "green")
      .Type(103, "typed")
      .Check([](const Dialog& d) {
        EXPECT_EQ(d.Child(101)->cursel(), 2);
        // The text is matched without case, but the combo box shows the item's own spelling.
        EXPECT_EQ(d.Child(102)->text(), "Green");
        EXPECT_EQ(d.Child(103)->text(), "typed");
      })
      .Click(IDOK);
  EXPECT_EQ(RunDialog(&p, "TESTDLG", nullptr, 0), IDOK);
  // The double click on item 2 first moves the selection from 1, hence the second LBN_SELCHANGE
  // ahead of LBN_DBLCLK.
  std::vector<std::pair<int, int>> expect{{101, LBN_SELCHANGE}, {101, LBN_SELCHANGE},
                                          {101, LBN_DBLCLK},    {102, CBN_SELCHANGE},
                                          {103, EN_CHANGE},     {IDOK, BN_CLICKED}};
  EXPECT_EQ(p.commands, expect);
}

TEST(Controls, TimersTickOnlyWhileSet) {
  struct Timed : Probe {
    int ticks = 0;
    bool OnInit(Dialog& d) override {
      d.SetTimer(7, 1000);
      return false;
    }
    void OnTimer(Dialog& d, int id) override {
      EXPECT_EQ(id, 7);
      // The timer is removed from inside its own tick, which has to work without upsetting the
      // host.
      if (++ticks == 2) d.KillTimer(7);
    }
  } p;
  std::vector<std::string> failures;
  // Uses its own failure list because the third tick is meant to fail.
  ScriptedHost host([&](const std::string& f) { failures.push_back(f); });
  ScopedHost scope(host);
  host.ExpectDialog("TESTDLG").Tick(7).Tick(7).Tick(7).Key(VK_ESCAPE);
  RunDialog(&p, "TESTDLG", nullptr, 0);
  EXPECT_EQ(p.ticks, 2);
  ASSERT_EQ(failures.size(), 1u);  // the third tick has no timer left
  EXPECT_NE(failures[0].find("cannot tick 7"), std::string::npos);
}

TEST(HeadlessHost, AnswersEachWindowWithItsStatedDefaultAndLogsIt) {
  std::vector<std::string> log;
  HeadlessHost host([&](const std::string& l) { log.push_back(l); });
  ScopedHost scope(host);
  struct Case {
    uint32_t type;
    int answer;
  } cases[] = {{MB_OK, IDOK},
               {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
               {MB_YESNO, IDYES},
               {MB_YESNO | MB_DEFBUTTON2, IDNO},
               {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
               {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
               {MB_RETRYCANCEL | MB_DEFBUTTON3, IDRETRY}};  // no third button: the first
  for (auto c : cases)
    EXPECT_EQ(CurrentHost().MessageBox(nullptr, "text", "Cap", c.type), c.answer) << c.type;
  ASSERT_EQ(log.size(), std::size(cases));
  // The second case, Cancel as the default of an OK and Cancel box; the number logged is the
  // button id, and IDCANCEL is 2.
  EXPECT_EQ(log[1], "message box \"Cap\" \"text\" -> 2");

  Probe p;
  EXPECT_EQ(RunDialog(&p, "TESTDLG", nullptr, 0), IDOK);  // Enter: the default button
  EXPECT_NE(log.back().find("dialog TESTDLG \"Test\" \"&Label:\" -> 1"), std::string::npos)
      << log.back();
  Probe stubborn;
  stubborn.command = [](Dialog&, int, int) { return true; };  // never ends itself
  // The default button's command does not close this dialog, so the host has to fall back to
  // cancelling it or the run would not return.
  EXPECT_EQ(RunDialog(&stubborn, "TESTDLG", nullptr, 0), IDCANCEL);
}

TEST(Templates, DialogUnitsBecomePixelsByTheHostsBaseUnits) {
  TestHost t;
  SystemMetrics m;
  m.baseUnitX = 8;
  m.baseUnitY = 16;
  // Set before the run, since the pixel rectangles are worked out from the host's base units when
  // the dialog is created.
  t.host.set_metrics(m);
  t.host.ExpectDialog("testdlg")
      .Check([](const Dialog& d) {  // names compare without case
        EXPECT_EQ(d.rect(), (Rect{0, 0, 400, 200}));
        // A dialog unit is a quarter of the base width and an eighth of the base height: 140 * 8 /
        // 4 = 280, 80 * 16 / 8 = 160, 14 * 16 / 8 = 28. The template rectangle keeps the units.
        EXPECT_EQ(d.Child(IDOK)->rect(), (Rect{280, 160, 80, 28}));
        EXPECT_EQ(d.Child(IDOK)->template_rect(), (Rect{140, 80, 40, 14}));
        EXPECT_EQ(d.text(), "Test");
      })
      .Key(VK_ESCAPE);
  Probe p;
  RunDialog(&p, "TESTDLG", nullptr, 0);
  EXPECT_EQ(RegisterWindowMessage("OXM_x"), RegisterWindowMessage("oxm_X"));
  EXPECT_NE(RegisterWindowMessage("OXM_x"), RegisterWindowMessage("OXM_y"));
  // Win32 gives registered messages numbers from 0xC000 up, clear of the system's and an
  // application's own.
  EXPECT_GE(RegisterWindowMessage("OXM_x"), 0xC000u);
}

TEST(TextMeasure, FixedMeasureWrapsAtWordsAndCountsLines) {
  SystemMetrics m;  // 6 x 13
  // The position is kept and the width shrinks to the text: 3 characters of 6 give 18, one line of
  // 13.
  EXPECT_EQ(MeasureFixedText(m, "abc", {10, 20, 100, 0}, DT_WORDBREAK), (Rect{10, 20, 18, 13}));
  // A width of 60 holds ten characters. "aaaa bbbb" takes nine, 54, and "cccc" goes to a second
  // line, so the height is 26.
  EXPECT_EQ(MeasureFixedText(m, "aaaa bbbb cccc", {0, 0, 60, 0}, DT_WORDBREAK),
            (Rect{0, 0, 54, 26}));
  EXPECT_EQ(MeasureFixedText(m, "one\r\ntwo!", {0, 0, 600, 0}, DT_WORDBREAK), (Rect{0, 0, 24, 26}));
  // The tab runs to column 8 and "x" is the ninth character, 9 * 6 = 54.
  EXPECT_EQ(MeasureFixedText(m, "\tx", {0, 0, 600, 0}, DT_EXPANDTABS), (Rect{0, 0, 54, 13}));
}

}  // namespace
