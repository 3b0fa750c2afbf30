/*
 * Checks the message dialogs from template choice to returned button number, against a scripted
 * host that stands in for the screen. A test queues the dialogs or message boxes it expects, with
 * their checks and input, and then makes the call; the script runs inside that call, so
 * expectations must be queued first. Further tests cover layout and centring on a 1024 by 768
 * screen, the formatting of one argument into a stop message, and the wait cursor. Most tests make
 * their own TestHost, and the table-driven dialog tests make one per case, so counts and cursor
 * state do not carry over.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/dialogs/message.h"
#include "ui/host.h"
#include "ui/modal.h"
#include "ui/testing/scripted_gtest.h"

using namespace ktw::ui;
using namespace ktw::dialogs;

// The dialog functions take a pointer to this class; an empty definition is enough because the
// tests only pass its address on.
class CKvDoc {};

namespace {

// Keeps the order of the dialog's children, so comparing the result checks the order of the
// buttons as well as which ones exist. Text, icon and frame are filtered out by window class.
std::vector<int> Buttons(const Dialog& d) {
  std::vector<int> ids;
  for (auto& c : d.children())
    if (c->cls() == WindowClass::PushButton || c->cls() == WindowClass::DefaultButton)
      ids.push_back(c->id());
  return ids;
}

// Return presses the default button, so the returned number confirms the default a second time.
// The defaults are not simply the first button: types 2 and 6 default to the refusing one, so
// Return on type 6 gives IDCANCEL.
TEST(MessageDialog, EachTypeHasItsTemplateIconButtonsAndDefault) {
  struct Case {
    int type;
    const char* tmpl;
    int icon;
    std::vector<int> buttons;
    int def;
  } cases[] = {
      {0, "DEx_Mess", IDI_EXCLAMATION, {IDOK}, IDOK},
      {1, "DYNY_Mess", IDI_QUESTION, {IDYES, IDNO}, IDYES},
      {2, "DYNN_Mess", IDI_QUESTION, {IDYES, IDNO}, IDNO},
      {3, "DYNC_Mess", IDI_QUESTION, {IDYES, IDNO, IDCANCEL}, IDYES},
      {4, "DInfo_Mess", IDI_ASTERISK, {IDOK}, IDOK},
      {5, "DEx_Mess", IDI_HAND, {IDOK}, IDOK},
      {6, "DOk_Can", IDI_EXCLAMATION, {IDOK, IDCANCEL}, IDCANCEL},
      {7, "DIgnore", IDI_HAND, {IDOK, IDCANCEL}, IDOK},
      {8, "DYNCH_Mess", IDI_QUESTION, {IDYES, IDNO, IDCANCEL, kHelpCommand}, IDYES},
      {99, "DEx_Mess", IDI_EXCLAMATION, {IDOK}, IDOK},  // unknown types show as type 0
  };
  CKvDoc doc;
  for (auto& c : cases) {
    SCOPED_TRACE(c.type);
    TestHost t;
    t.host.ExpectDialog(c.tmpl)
        .Check([&](const Dialog& d) {
          EXPECT_EQ(d.text(), "Caption");
          EXPECT_EQ(d.Child(kMessageText)->text(), "The message");
          EXPECT_EQ(d.Child(kMessageIcon)->image, c.icon);
          EXPECT_EQ(Buttons(d), c.buttons);
          // ASSERT because focus() is dereferenced in the next step.
          ASSERT_NE(d.focus(), nullptr);
          EXPECT_EQ(d.focus()->id(), c.def);
          EXPECT_EQ(d.default_id(), c.def);
        })
        .Key(VK_RETURN);
    EXPECT_EQ(ShowMessageDialog(&doc, nullptr, "The message", "Caption", c.type), c.def);
  }
}

// Uses type 8, which has a Help button. Help ends the dialog like the others and returns
// kHelpCommand, so a caller has to show its help and ask again by itself.
TEST(MessageDialog, AnyButtonEscapeAndF1CloseItWithTheirNumber) {
  CKvDoc doc;
  struct Case {
    const char* what;
    std::function<void(ScriptedHost::Expectation&)> act;
    int result;
  } cases[] = {
      {"No", [](auto& e) { e.Click(IDNO); }, IDNO},
      {"Esc", [](auto& e) { e.Key(VK_ESCAPE); }, IDCANCEL},
      {"close box", [](auto& e) { e.Close(); }, IDCANCEL},
      {"F1", [](auto& e) { e.Key(VK_F1); }, kHelpCommand},
      {"Help button", [](auto& e) { e.Click(kHelpCommand); }, kHelpCommand},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestHost t;
    // Adds the input of the case to the queued expectation; nothing is pressed until the dialog
    // runs in the call that follows.
    c.act(t.host.ExpectDialog("DYNCH_Mess"));
    EXPECT_EQ(ShowMessageDialog(&doc, nullptr, "Save as text?", "", 8), c.result);
  }
  // Ctrl+F1 is passed on: the dialog stays open.
  TestHost t;
  t.host.ExpectDialog("DYNCH_Mess")
      .Key(VK_F1, true)
      .Check([](const Dialog& d) { EXPECT_FALSE(d.ended()); })
      .Click(IDYES);
  EXPECT_EQ(ShowMessageDialog(&doc, nullptr, "x", "", 8), IDYES);
}

// The 2 of a failed dialog is the same value as IDCANCEL, so a caller that asks a question sees it
// as cancelled and cannot tell the two apart.
TEST(MessageDialog, ADialogThatCannotBeCreatedShowsThePlainMessageAndGives2) {
  CKvDoc doc;
  TestHost t;
  t.host.ExpectDialog("DYNCH_Mess").Refuse();
  t.host.ExpectMessageBox("VELUMINA").CheckBox([](const MessageBoxCall& c) {
    EXPECT_EQ(c.text, "Cannot display dialog box. Check available memory.");
  });
  EXPECT_EQ(ShowMessageDialog(&doc, nullptr, "Question", "", 8), IDCANCEL);
}

// The first case, traced: text 150 by 40 gives a frame of 150+60 by 40+30 and a dialog of 210+17
// by 70+55, which is 227 by 125. Centred, x is 398, rounded to 400, and y is 321. The button row
// lies 57 above the dialog's full height, 125-57=68, and the single button is centred at
// (210+10-66)/2=77.
TEST(MessageLayout, ArithmeticOverGivenTextMetrics) {
  struct Case {
    int type;
    Rect measured;  // what the host's text measure answers
    Rect text, frame, dialog;
    std::vector<int> buttonX;
    int buttonY;
  } cases[] = {
      // One button; the text is wider than the buttons.
      {0, {0, 0, 150, 40}, {50, 20, 150, 40}, {5, 10, 210, 70}, {400, 321, 227, 125}, {77}, 68},
      // Three buttons wider than a short text; the text is at least the icon's height.
      {3,
       {0, 0, 20, 10},
       {50, 20, 203, 32},
       {5, 10, 263, 62},
       {376, 325, 280, 117},
       {28, 104, 180},
       60},
      // Three buttons and Help: a row of four starts at the middle.
      {8,
       {0, 0, 600, 100},
       {50, 20, 600, 100},
       {5, 10, 660, 130},
       {176, 291, 677, 185},
       {335, 411, 487, 563},
       128},
      // A very wide text is held to the screen.
      {0, {0, 0, 2000, 13}, {50, 20, 955, 32}, {5, 10, 1015, 62}, {0, 325, 1032, 117}, {480}, 60},
  };
  CKvDoc doc;
  for (auto& c : cases) {
    SCOPED_TRACE(c.type);
    TestHost t;
    Rect bounds{};
    // Replaces the host's text measurement, so the layout does not depend on installed fonts. The
    // answer keeps the asked position and changes only the size; the asked rectangle is saved for
    // the checks after the dialog has closed.
    t.host.set_measure([&](std::string_view text, const Rect& b, uint32_t flags) {
      EXPECT_EQ(text, "Text to show");
      EXPECT_EQ(flags, 0x650u);
      bounds = b;
      return Rect{b.x, b.y, c.measured.cx, c.measured.cy};
    });
    t.host.ExpectDialog(MessageTypeInfo(c.type).templateName)
        .Check([&](const Dialog& d) {
          EXPECT_EQ(d.Child(kMessageText)->rect(), c.text);
          EXPECT_EQ(d.Child(kMessageFrame)->rect(), c.frame);
          EXPECT_EQ(d.rect(), c.dialog);
          std::vector<int> xs;
          // Ids the template does not have are skipped. The order of this list is also the
          // expected order from left to right.
          for (int id : {IDOK, IDYES, IDNO, IDCANCEL, kHelpCommand})
            if (const Window* b = d.Child(id)) {
              xs.push_back(b->rect().x);
              EXPECT_EQ(b->rect().y, c.buttonY);
              EXPECT_EQ(b->rect().cx, 66);
            }
          EXPECT_EQ(xs, c.buttonX);
        })
        .Key(VK_RETURN);
    ShowMessageDialog(&doc, nullptr, "Text to show", "", c.type);
    // The measure is asked from beside the icon to the middle of the screen.
    EXPECT_EQ(bounds.x, 50);
    EXPECT_EQ(bounds.y, 20);
    EXPECT_EQ(bounds.right(), 512);
  }
}

// x goes to the nearest multiple of 8, y is left as computed. For width 101, (1024-101)/2 is 461
// and becomes 464. A window larger than the screen gets negative coordinates: width 1100 gives
// -38, rounded to -40, and height 900 gives -66.
TEST(CentreWindow, CentresOnTheScreenWithXOnAMultipleOf8) {
  struct Case {
    int cx, cy, x, y;
  } cases[] = {{101, 50, 464, 359}, {100, 768, 464, 0}, {1100, 900, -40, -66}, {1024, 10, 0, 379}};
  TestHost t;
  for (auto c : cases) {
    Window w(0, WindowClass::Dialog, "", {7, 7, c.cx, c.cy});
    CentreWindow(w);
    EXPECT_EQ(w.rect(), (Rect{c.x, c.y, c.cx, c.cy})) << c.cx;
  }
}

TEST(StopMessages, StopIconLibraryCaptionBeepArrowCursorAndCutText) {
  CKvDoc doc;
  TestHost t;
  // Set beforehand, so that the arrow checked at the end proves the stop message changed the
  // cursor.
  WaitCursor(true);
  std::string longText(600, 'x');
  t.host.ExpectDialog("DEx_Mess")
      .Check([](const Dialog& d) {
        EXPECT_EQ(d.text(), "");
        EXPECT_EQ(d.Child(kMessageIcon)->image, IDI_HAND);
        EXPECT_EQ(d.Child(kMessageText)->text(), std::string(523, 'x'));
      })
      .Click(IDOK);
  EXPECT_EQ(ShowStopMessage(&doc, nullptr, longText), IDOK);
  EXPECT_EQ(t.host.beeps(), 1);
  EXPECT_EQ(t.host.cursor(), Cursor::Arrow);
}

// One value serves the whole format. The first conversion uses it and later ones produce nothing,
// not even padding: "%5d|%-4s|" with 42 gives "   42||". "%%" needs no value. A number under %s is
// written as digits, while text under %d gives 0.
TEST(StopMessages, ArgumentIsFormattedByWsprintfRules) {
  struct Case {
    const char* format;
    std::variant<int32_t, std::string_view> value;
    const char* text;
  } cases[] = {
      {"Cannot open '%s'", std::string_view("C:\\A.RP6"), "Cannot open 'C:\\A.RP6'"},
      {"Error %d", int32_t{-12}, "Error -12"},
      {"%5d|%-4s|", int32_t{42}, "   42||"},  // the second conversion has no value left
      {"%04X at %u%%", int32_t{255}, "00FF at %"},
      {"%.3s", std::string_view("abcdef"), "abc"},
      {"%ld items", int32_t{3}, "3 items"},
      {"%d", std::string_view("text"), "0"},
      {"%s", int32_t{7}, "7"},
      {"trailing %", int32_t{1}, "trailing %"},
      {"%c!", int32_t{'A'}, "A!"},
  };
  for (auto& c : cases) EXPECT_EQ(FormatOneValue(c.format, c.value), c.text) << c.format;
  std::string huge(3000, 'y');
  EXPECT_EQ(FormatOneValue("%s", std::string_view(huge)), huge);
  // The limit of 1023 is on the width of a conversion and not on the result, as the 3000
  // characters above come through whole.
  EXPECT_EQ(FormatOneValue("%9999999999d", int32_t{1}).size(), 1023u);  // width held

  CKvDoc doc;
  TestHost t;
  t.host.ExpectDialog("DEx_Mess")
      .Check([](const Dialog& d) {
        EXPECT_EQ(d.Child(kMessageText)->text(), "Invalid report library 'X'");
      })
      .Click(IDOK);
  EXPECT_EQ(ShowStopMessageArg(&doc, nullptr, "Invalid report library '%s'", std::string_view("X")),
            IDOK);
}

// The result is 0 with or without an active window, even when the user pressed OK, so it does not
// tell whether the message was seen.
TEST(StopMessages, ActiveVariantNeedsAnActiveWindowAndGives0) {
  CKvDoc doc;
  TestHost t;
  EXPECT_EQ(ShowStopMessageActive(&doc, "nobody sees this"), 0);
  EXPECT_TRUE(t.host.shown().empty());

  // Shows the message from inside a running dialog, which gives the call an active window to use
  // as owner.
  struct Outer : DialogHandler {
    CKvDoc* doc;
    bool OnCommand(Dialog& d, int id, int) override {
      if (id == IDOK) {
        EXPECT_EQ(ShowStopMessageActive(doc, "Insufficient memory"), 0);
        d.EndDialog(IDOK);
      }
      return true;
    }
  } outer;
  outer.doc = &doc;
  Dialog* outerDialog = nullptr;
  // Saves the address of the outer dialog while it is open, so the message's owner can be compared
  // with it. Its OK click opens the second dialog before the first one ends.
  t.host.ExpectDialog("DOk_Can").Do([&](Dialog& d) { outerDialog = &d; }).Click(IDOK);
  t.host.ExpectDialog("DEx_Mess")
      .Check([&](const Dialog& d) {
        EXPECT_EQ(d.owner(), outerDialog);
        EXPECT_EQ(d.Child(kMessageText)->text(), "Insufficient memory");
      })
      .Key(VK_RETURN);
  EXPECT_EQ(RunModalDialog(&doc, nullptr, &outer, "DOk_Can", 0), IDOK);
}

TEST(PlainMessage, VeluminaCaptionTaskModalOkOnly) {
  CKvDoc doc;
  TestHost t;
  t.host.ExpectMessageBox("VELUMINA").CheckBox([](const MessageBoxCall& c) {
    EXPECT_EQ(c.text, "Something");
    // No button bits are set in this value, and MessageBoxButtons reads that as a single OK.
    EXPECT_EQ(c.type, 0x2000u);
    EXPECT_EQ(MessageBoxButtons(c.type), std::vector<int>{IDOK});
  });
  ShowPlainMessage(&doc, "Something");
  EXPECT_EQ(GetDialogFont(), 12);
  EXPECT_EQ(WaitCursor(true), 1);
  EXPECT_EQ(t.host.cursor(), Cursor::Wait);
}

TEST(WaitCursorScope, TheArrowComesBackHoweverTheScopeEnds) {
  for (bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "left by an exception" : "scope ends");
    TestHost t;
    try {
      ScopedWaitCursor wait;
      EXPECT_EQ(t.host.cursor(), Cursor::Wait);
      if (throws) throw std::runtime_error("left");
    } catch (const std::runtime_error&) {
    }
    // Checked outside the try block, after the scope object is gone in both rounds. Without the
    // catch, the exception would end the test before this line.
    EXPECT_EQ(t.host.cursor(), Cursor::Arrow);
  }
}

}  // namespace
