// The User-SQL and Defaults pages through the scripted host: the replace parsers and the
// round trip of typed values, the value check on apply, and the directory choosers over a
// temporary folder with the focus request the control leaves.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "page_fixture.h"
#include "platform/paths.h"
#include "runtime/dialogs/directory.h"

namespace {

using namespace ktw::control::pages;
using namespace ktw::control::pages::testing;
using namespace ktw::ui;
using ktw::automation::Variant;
namespace fs = std::filesystem;

// An entry counts only once ">>;" closes it, so "tail" is dropped. Values are split at commas and
// keep their positions, because each one belongs to the entry with the same index.
TEST(ReplaceParsers, EntriesAndValuesReadBackWhatThePageWrites) {
  EXPECT_EQ(ParseReportReplaceList("WHERE <<A>>;ORDER <<B>>;tail"),
            (std::vector<std::string>{"WHERE <<A>>", "ORDER <<B>>"}));
  EXPECT_EQ(ParseReportReplaceList("X>>Y;"), (std::vector<std::string>{})) << "\">>\" must meet \";\"";
  // Eleven well-formed entries go one past the cap: ten come back, and the flag reports that there
  // were more.
  std::string eleven;
  for (int i = 0; i < 11; ++i) eleven += "E" + std::to_string(i) + ">>;";
  bool more = false;
  EXPECT_EQ(ParseReportReplaceList(eleven, &more).size(), 10u);
  EXPECT_TRUE(more);

  // Only the first three values are compared; the parser's result must therefore hold at least
  // three, with unused ones empty.
  struct Case {
    std::string text;
    std::vector<std::string> first3;
  };
  const Case cases[] = {
      {"a>>,b>>", {"a>>", "b>>", ""}},
      {",b>>", {"", "b>>", ""}},
      {"a>>,,c>>", {"a>>", "", "c>>"}},
      {"a>>x,b>>", {"", "", ""}},  // breaks the rule at once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto v = ParseReplaceValues(c.text);
    EXPECT_EQ(std::vector<std::string>(v.begin(), v.begin() + 3), c.first3);
  }
  // A value is either empty or ends in its one and only ">>", with no comma before it. "a>>b>>"
  // fails because the first ">>" is not at the end.
  for (std::string_view ok : {"", "x>>", "<<NAME>>"}) EXPECT_TRUE(IsReplaceValue(ok)) << ok;
  for (std::string_view bad : {"plain", "a,b>>", "a>>b>>", ">>x"}) EXPECT_FALSE(IsReplaceValue(bad)) << bad;
}

// Three report entries but a single stored value, so the second and third entries start without
// one. The properties are set in the constructor because the page reads them from the control
// afterwards.
struct UserSqlPageTest : PageTest {
  UserSqlPageTest() {
    Put("ReportReplaceString", Variant::Bstr("W <<1>>;X <<2>>;Y <<3>>;"));
    Put("Replace", Variant::Bstr("one>>"));
  }
  ScriptedHost::Expectation& Sheet() { return t.host.ExpectDialog(kPropertySheetTemplate); }
};

// Entry index 2 is filled while index 1 is skipped. The written text must hold an empty place for
// the skipped one, "one>>,,three>>", or the value would move to the second entry on reading.
TEST_F(UserSqlPageTest, TypedValuesAreWrittenInEntryOrderAndSurviveReopening) {
  auto page = MakeUserSqlPage(site);
  Sheet()
      .Check([](const Dialog& s) {
        const Dialog& d = *PropertySheet::Of(s)->ActivePage();
        EXPECT_EQ(Items(d, user_sql::kEntryList), (std::vector<std::string>{"W <<1>>", "X <<2>>", "Y <<3>>"}));
        EXPECT_EQ(d.Child(user_sql::kWith)->text(), "one>>");
        EXPECT_GT(d.Child(user_sql::kEntryList)->GetProp(user_sql::kHorizontalExtent), 4);
      })
      .Do([](Dialog& s) {
        PageOf(s).Select(user_sql::kEntryList, 2);
        PageOf(s).Type(user_sql::kWith, "three>>");
      })
      .Click(IDOK);
  EXPECT_EQ(RunSheet(*page), IDOK);
  EXPECT_EQ(Text("Replace"), "one>>,,three>>");

  // The new page shares only the site with the first, so finding "three>>" under the third entry
  // shows that it came back through the Replace text.
  auto again = MakeUserSqlPage(site);
  Sheet()
      .Do([](Dialog& s) { PageOf(s).Select(user_sql::kEntryList, 2); })
      .Check([](const Dialog& s) {
        EXPECT_EQ(PropertySheet::Of(s)->ActivePage()->Child(user_sql::kWith)->text(), "three>>");
      })
      .Click(IDCANCEL);
  RunSheet(*again);
}

// The comma separates values, so "a,b>>" would read back as two. The test moves to entry 0 before
// pressing OK; the page must then still hold the bad value of entry 1, select that entry again and
// leave the sheet open. Cancelling keeps the old Replace text.
TEST_F(UserSqlPageTest, AValueTheTextCannotCarryKeepsThePageOpen) {
  auto page = MakeUserSqlPage(site);
  Sheet()
      .Do([](Dialog& s) {
        PageOf(s).Select(user_sql::kEntryList, 1);
        PageOf(s).Type(user_sql::kWith, "a,b>>");
      })
      .Do([](Dialog& s) { PageOf(s).Select(user_sql::kEntryList, 0); })
      .Click(IDOK)
      .Check([](const Dialog& s) {
        EXPECT_FALSE(s.ended());
        EXPECT_EQ(PropertySheet::Of(s)->ActivePage()->Child(user_sql::kEntryList)->cursel(), 1);
      })
      .Click(IDCANCEL);
  // The message box appears while the sheet is running, so its answer has to be queued before
  // RunSheet.
  t.host.ExpectMessageBox(kMessageTitle).Answer(IDOK).CheckBox([](const MessageBoxCall& m) {
    EXPECT_EQ(m.text, user_sql::kBadValue);
  });
  RunSheet(*page);
  EXPECT_EQ(Text("Replace"), "one>>");
}

struct DefaultsPageTest : PageTest {
  fs::path root;
  DefaultsPageTest() {
    // mkdtemp overwrites the X characters in place, so the template must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/ktw-defaults-page-XXXXXX";  // tests run side by side
    root = mkdtemp(tmpl);
    fs::create_directories(root / "data" / "Two");
  }
  ~DefaultsPageTest() override { fs::remove_all(root); }
  std::string Sys(const fs::path& p) { return ktw::platform::PathMapper::ToSystem(p); }
};

// Two dialogs are queued, the sheet and then the directory chooser. The chooser opens from the
// sheet's button click, and its OK has to put the folder into the page before the sheet's own OK
// writes the property.
TEST_F(DefaultsPageTest, TheDataDirectoryIsChosenWithItsFiltersAndWritten) {
  Put("DataDirectory", Variant::Bstr(Sys(root / "data")));
  auto page = MakeDefaultsPage(site);
  t.host.ExpectDialog(kPropertySheetTemplate)
      .Do([](Dialog& s) { PageOf(s).Click(defaults::kChooseDataDirectory); })
      .Click(IDOK);
  t.host.ExpectDialog("KTW_ClassicDirectory")
      .Check([](const Dialog& d) {
        EXPECT_EQ(d.text(), "Default Data Directory");
        EXPECT_EQ(d.Child(ktw::dialogs::kFileNameEdit)->text(), "*.TXT");
        EXPECT_EQ(Items(d, ktw::dialogs::kTypeCombo),
                  (std::vector<std::string>{"Text Memo Files (*.Txt)", "All Files (*.*)"}));
      })
      .Do([](Dialog& d) {
        Window* list = d.Child(ktw::dialogs::kDirectoryList);
        // The search starts at the top (-1) and asks for "two", while the folder was created as
        // "Two".
        d.DoubleClick(ktw::dialogs::kDirectoryList, list->FindStringExact(-1, "two"));
      })
      .Click(IDOK);
  EXPECT_EQ(RunSheet(*page), IDOK);
  std::string chosen = Text("DataDirectory");
  // A fatal check, because back() and pop_back() on an empty string are undefined.
  ASSERT_FALSE(chosen.empty());
  EXPECT_EQ(chosen.back(), '\\');
  chosen.pop_back();
  // fs::equivalent asks whether both paths name the same directory, so a difference in spelling
  // does not matter.
  EXPECT_TRUE(fs::equivalent(ktw::platform::HostPath(chosen), root / "data" / "Two")) << chosen;
}

TEST_F(DefaultsPageTest, TheBrowsersPropertyGetsTheCaret) {
  struct Case {
    const char* property;
    int edit;
  };
  for (const Case& c : {Case{"ImageDirectory", defaults::kImageDirectory},
                        Case{"DataDirectory", defaults::kDataDirectory},
                        Case{"ReportDirectory", defaults::kReportDirectory}}) {
    SCOPED_TRACE(c.property);
    ktw::automation::DISPID id = 0;
    ASSERT_EQ(ctl->GetIDOfName(c.property, &id), ktw::automation::S_OK);
    // Mapping the property to its page has to come before MakeDefaultsPage, because it leaves the
    // focus request that the new page picks up. Each round repeats both steps on the same control,
    // so an earlier request must not win over a later one.
    ASSERT_TRUE(ctl->OnMapPropertyToPage(id).has_value());
    auto page = MakeDefaultsPage(site);
    t.host.ExpectDialog(kPropertySheetTemplate)
        .Check([&](const Dialog& s) {
          EXPECT_EQ(PropertySheet::Of(s)->ActivePage()->focus()->id(), c.edit);
        })
        .Click(IDCANCEL);
    RunSheet(*page);
  }
}

}  // namespace
