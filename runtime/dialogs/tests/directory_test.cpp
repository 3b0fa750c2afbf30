/*
 * Tests choosing a directory through two dialogs, a classic one with a name field and a directory
 * list, and a folder browser, together with the text rules beneath them. The rule tests call
 * functions on strings, list boxes and a fake file probe. The dialog tests use a real temporary
 * tree and queue their script of clicks, typing and checks before the modal call that plays it,
 * because the test cannot act while that call runs. Afterwards they compare the return value with
 * what the fake context recorded. Accepted classic paths join components with backslashes and end
 * in one, while browser paths are plain host paths.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <set>

#include "fake_context.h"
#include "runtime/dialogs/directory.h"
#include "runtime/dialogs/filters.h"
#include "ui/modal.h"
#include "ui/testing/scripted_gtest.h"

using namespace ktw::ui;
using namespace ktw::dialogs;
using namespace ktw::dialogs::testing;
namespace fs = std::filesystem;

namespace {

// KTW stands in both pairs, so looking it up also shows that the first matching pair wins.
const char kReportFilter[] =
    "Report Files (*.KTW;*.RP6;*.RP3)|*.KTW;*.RP6;*.RP3|Template Files (*.KTW;*.RT6)|*.KTW;*.RT6|";
const char kDbfFilter[] = "dBase (*.DBF)|*.DBF|All Files (*.*)|*.*|";

TEST(Filters, LoadFilterStringAndEntries) {
  std::string list = LoadFilterString("A (*.X)|*.X|B|*.Y|");
  // The length is given because the text contains NULs, and a plain literal would stop at the
  // first one. It counts 7+1, 3+1, 1+1 and 3+1 characters, 18 in all, including the final NUL.
  EXPECT_EQ(list, std::string("A (*.X)\0*.X\0B\0*.Y\0", 18));
  EXPECT_EQ(FilterEntries(list), (std::vector<std::string>{"A (*.X)", "*.X", "B", "*.Y"}));
  // The separator is whatever the text ends with.
  EXPECT_EQ(FilterEntries(LoadFilterString("A#*.A#")), (std::vector<std::string>{"A", "*.A"}));
  EXPECT_TRUE(FilterEntries(LoadFilterString("")).empty());
}

TEST(Filters, FilterIndexForExtension) {
  // Indexes count description and pattern pairs from 1, and 1 is also the answer when nothing
  // matches. The rows that expect 2 therefore carry the proof: "rt6" shows that case is ignored,
  // and "RT6X" is cut to "RT6" before it is found in the second pair.
  struct Case {
    const char* ext;
    const char* filter;
    int index;
  } cases[] = {
      {"RP3", kReportFilter, 1},
      {"KTW", kReportFilter, 1},
      {"rt6", kReportFilter, 2},
      {"ZZZ", kReportFilter, 1},
      {"", kReportFilter, 1},
      {"RP", kReportFilter, 1},
      {"dbf", kDbfFilter, 1},
      {"KTWX", kReportFilter, 1},  // only three characters count
      {"RT6X", kReportFilter, 2},
      {"X", "No list|*.X|Has (*.X)|*.X|", 2},  // a description without "(" names nothing
      {"Y", "Open (*.Y|*.Y|", 1},              // unclosed list: up to the end of the text
  };
  for (auto& c : cases)
    EXPECT_EQ(FilterIndexForExtension(c.ext, c.filter), c.index) << c.ext << " in " << c.filter;
}

TEST(ClassicRules, StartingTexts) {
  // One trailing separator goes, of either kind, unless the text is a root: "C:" without its
  // backslash would no longer mean the root of the drive.
  EXPECT_EQ(TrimInitialDirectory("C:\\DATA\\"), "C:\\DATA");
  EXPECT_EQ(TrimInitialDirectory("C:\\"), "C:\\");
  EXPECT_EQ(TrimInitialDirectory("\\"), "\\");
  EXPECT_EQ(TrimInitialDirectory("/srv/data/"), "/srv/data");
  EXPECT_EQ(TrimInitialDirectory(""), "");
  // An extension in the file name wins over the default, which serves only when the name gives
  // none.
  EXPECT_EQ(ClassicExtension("CUST.DBF", "KTW"), "DBF");
  EXPECT_EQ(ClassicExtension("", "KTW"), "KTW");
  EXPECT_EQ(ClassicFileBuffer("A.KTW", 2, "KTW"), "A.KTW");
  // An empty name becomes a pattern only for filter index 1 and a usable extension. Index 2, an
  // extension with a dot inside and an empty extension all leave the buffer empty.
  EXPECT_EQ(ClassicFileBuffer("", 1, "DBF"), "*.DBF");
  EXPECT_EQ(ClassicFileBuffer("", 2, "DBF"), "");
  EXPECT_EQ(ClassicFileBuffer("", 1, "D.X"), "");
  EXPECT_EQ(ClassicFileBuffer("", 1, ""), "");
  std::string list = LoadFilterString(kDbfFilter);
  // The sources are tried in order: the file name, then the extension, then the text after "(" in
  // the first description of the list.
  EXPECT_EQ(ClassicInitialPattern("X.DBF", "DBF", list), "X.DBF");
  EXPECT_EQ(ClassicInitialPattern("", "DBF", list), "*.DBF");
  EXPECT_EQ(ClassicInitialPattern("", "", list), "*.DBF");  // five characters, cut at ")"
  EXPECT_EQ(ClassicInitialPattern("", "", LoadFilterString("T (*.A)|*.A|")), "*.A");
  EXPECT_EQ(ClassicInitialPattern("", "", ""), "");
}

TEST(ClassicRules, MatchesFilterPatternAndReadListBoxPath) {
  std::string list = LoadFilterString(kDbfFilter);
  EXPECT_TRUE(MatchesFilterPattern("*.dbf", "*.XYZ", list));
  EXPECT_TRUE(MatchesFilterPattern("*.*", "", list));
  // "*.xyz" is not in the list, so it matches through the second argument, the pattern in force,
  // again without regard to case.
  EXPECT_TRUE(MatchesFilterPattern("*.xyz", "*.XYZ", list));
  EXPECT_FALSE(MatchesFilterPattern("dBase (*.DBF)", "", list));  // descriptions are no patterns
  EXPECT_FALSE(MatchesFilterPattern("DATA", "*.DBF", list));

  // The rows form one chain from the root downwards, and the path is the rows from the first to
  // the selected one. Row 2 gives "C:\", "DATA" and "SUB", joined as "C:\DATA\SUB" with no second
  // backslash after the root. Without a selection (-1) the first row alone is the path.
  Window lb(kDirectoryList, WindowClass::ListBox);
  for (const char* s : {"C:\\", "DATA", "SUB", "OTHER"}) lb.AddString(s);
  struct Case {
    int sel;
    const char* path;
  } cases[] = {{2, "C:\\DATA\\SUB"},
               {1, "C:\\DATA"},
               {0, "C:\\"},
               {-1, "C:\\"},
               {3, "C:\\DATA\\SUB\\OTHER"}};
  for (auto c : cases) {
    lb.SetCurSel(c.sel);
    EXPECT_EQ(ReadListBoxPath(lb), c.path) << c.sel;
  }
  Window empty(1, WindowClass::ListBox);
  EXPECT_EQ(ReadListBoxPath(empty), "");
}

TEST(ClassicRules, RootTexts) {
  // A drive counts as a root with or without its backslash, and so does a server with or without a
  // share.
  for (const char* yes : {"C:", "C:\\", "\\\\srv\\share", "\\\\srv\\share\\", "\\\\srv", "/"})
    EXPECT_TRUE(IsRootText(yes)) << yes;
  // One component below the share, or a second backslash after the drive, is enough to stop being
  // a root.
  for (const char* no : {"", "C", "C:\\DATA", "\\\\srv\\share\\x", "DATA", "C:\\\\"})
    EXPECT_FALSE(IsRootText(no)) << no;
}

// A file system of a few names for the OK decisions.
struct FakeFiles : FileProbe {
  // Lookups compare whole strings and resolve nothing, so "C:\DATA\." and "C:\DATA\.." need
  // entries of their own for "." and ".." to be found as directories.
  std::set<std::string> dirs{"C:\\DATA", "C:\\DATA\\SUB", "C:\\", "C:\\DATA\\.", "C:\\DATA\\.."};
  std::set<std::string> files{"C:\\DATA\\CUST.DBF"};
  // Directories exist too, so a name that is no directory can still be found here as a file.
  bool Exists(std::string_view p) const override {
    return IsDirectory(p) || files.count(std::string(p));
  }
  bool IsDirectory(std::string_view p) const override { return dirs.count(std::string(p)) > 0; }
  std::vector<std::string> Subdirectories(std::string_view) const override { return {}; }
};

TEST(ClassicRules, OkDecisions) {
  FakeFiles files;
  // Each row is one press of OK. It is accepted when the field holds a pattern of the list and
  // both paths agree, ignoring case and the kind of separator. The result is the list's own
  // spelling plus a backslash, so "c:\data" gives "c:\data\" even where the dialog last read
  // "C:\DATA".
  struct Case {
    const char* what;
    const char* field;
    const char* currentPath;  // what the dialog last read from the list
    const char* listPath;
    bool accept;
    const char* chosen;
    bool warn, open;
    const char* fieldText;  // nullptr: left alone
  } cases[] = {
      {"pattern and list unchanged", "*.DBF", "C:\\DATA", "C:\\DATA", true, "C:\\DATA\\", false,
       false, nullptr},
      {"another pattern of the list", "*.*", "C:\\DATA", "c:\\data", true, "c:\\data\\", false,
       false, nullptr},
      {"either separator in the paths", "*.DBF", "C:/DATA", "C:\\DATA", true, "C:\\DATA\\", false,
       false, nullptr},
      {"root keeps its one backslash", "*.DBF", "C:\\", "C:\\", true, "C:\\", false, false,
       nullptr},
      {"the list moved since", "*.DBF", "C:\\DATA", "C:\\DATA\\SUB", false, "", false, false,
       nullptr},
      {"dot never warns", ".", "C:\\DATA", "C:\\DATA", false, "", false, true, nullptr},
      {"dot-dot never accepts or warns", "..", "C:\\DATA", "C:\\DATA", false, "", false, true,
       nullptr},
      {"a name that does not exist", "NOPE", "C:\\DATA", "C:\\DATA", false, "", true, false,
       nullptr},
      {"an existing directory opens", "SUB", "C:\\DATA", "C:\\DATA", false, "", false, true,
       nullptr},
      {"an existing file", "CUST.DBF", "C:\\DATA", "C:\\DATA", false, "", false, true, nullptr},
      {"a path keeps its last part", "X\\CUST.DBF", "C:\\DATA", "C:\\DATA", false, "", false, true,
       "CUST.DBF"},
      {"an absolute directory is kept", "C:\\DATA\\SUB", "C:\\DATA", "C:\\DATA", false, "", false,
       true, nullptr},
      {"wildcards never warn", "*.TXT", "C:\\DATA", "C:\\DATA", false, "", false, false, nullptr},
      {"empty field", "", "C:\\DATA", "C:\\DATA", false, "", false, false, nullptr},
      {"a root never warns", "D:\\", "C:\\DATA", "C:\\DATA", false, "", false, false, nullptr},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The decision updates the state it is given, so each row starts from a new one.
    ClassicState st{"*.DBF", "*.DBF", c.currentPath, LoadFilterString(kDbfFilter)};
    ClassicOk ok = DecideClassicOk(st, c.field, c.listPath, files);
    EXPECT_EQ(ok.accept, c.accept);
    EXPECT_EQ(ok.chosen, c.chosen);
    EXPECT_EQ(ok.warn, c.warn);
    EXPECT_EQ(ok.openInList, c.open);
    EXPECT_EQ(ok.fieldText.has_value(), c.fieldText != nullptr);
    // A failed EXPECT does not stop the test, so the optional is tested again before it is read.
    if (c.fieldText && ok.fieldText) {
      EXPECT_EQ(*ok.fieldText, c.fieldText);
    }
    // A press that is not accepted still records the list's path and the field's text, or the
    // shortened text if there is one. After "the list moved since", the stored path is
    // "C:\DATA\SUB", and the paths would agree at the next press.
    if (!c.accept) {
      EXPECT_EQ(st.currentPath, c.listPath);
      EXPECT_EQ(st.currentPattern, c.fieldText ? c.fieldText : c.field);
    }
  }
  EXPECT_EQ(
      FileDoesNotExistText("NOPE"),
      "NOPE\r\nFile does not exist.\r\n\r\nPlease verify that the correct file name is given.");
}

// A small real tree for the dialogs: root/DATA/{SUB,Two}, root/CUST.DBF.
struct TreeFixture : ::testing::Test {
  TestHost t;
  FakeContext ctx;
  fs::path root;
  void SetUp() override {
    // This must be a writable array, because mkdtemp replaces the X's in place to make a name of
    // its own for each test.
    char tmpl[] = "/tmp/ktw-dirchooser-XXXXXX";
    root = mkdtemp(tmpl);
    // The mixed case of "SUB" and "Two" matters: tests look them up as "sub" and "two" to show
    // that case is ignored.
    fs::create_directories(root / "DATA" / "SUB");
    fs::create_directories(root / "DATA" / "Two");
    std::ofstream(root / "DATA" / "CUST.DBF") << "x";
  }
  void TearDown() override { fs::remove_all(root); }
  // The empty case is handled apart because joining a path with "" appends a separator, and the
  // texts compared with Dir() have none.
  std::string Dir(const char* rel = "") const {
    return rel[0] ? (root / rel).string() : root.string();
  }
  // The classic list path of a host directory: "/" then its components joined by "\".
  static std::string ListPath(const fs::path& p) {
    // For /tmp/x/DATA this gives "/tmp\x\DATA": the first component follows the slash directly,
    // and the later ones get a backslash in front.
    std::string out = "/";
    bool first = true;
    for (auto& part : p.relative_path()) {
      out += (first ? "" : "\\") + part.string();
      first = false;
    }
    return out;
  }
  // The added slash makes every classic run start from a directory with a trailing separator,
  // which must not show up in the list path. The result is 1 when a directory was chosen,
  // otherwise 0.
  int Classic(const std::string& initialDir, const char* initialFile = "") {
    return ChooseDirectoryClassic(ctx, nullptr, initialFile, initialDir + "/", kDbfFilter, "DBF",
                                  "Select Directory");
  }
};

TEST_F(TreeFixture, ClassicOkWithNothingTypedReturnsTheListsDirectory) {
  // The field still holds the starting pattern and the list has not moved, so a single OK is
  // accepted.
  t.host.ExpectDialog("KTW_ClassicDirectory")
      .Check([&](const Dialog& d) {
        EXPECT_EQ(d.text(), "Select Directory");
        EXPECT_EQ(d.Child(kTypeLabel)->text(), "List Files of &Type:");
        EXPECT_EQ(d.Child(kFileNameEdit)->text(), "*.DBF");
        EXPECT_EQ(ReadListBoxPath(*d.Child(kDirectoryList)), ListPath(root / "DATA"));
      })
      .Click(IDOK);
  EXPECT_EQ(Classic(Dir("DATA")), 1);
  EXPECT_EQ(ctx.chosenDirectory, ListPath(root / "DATA") + "\\");
}

TEST_F(TreeFixture, ClassicMovingInTheListThenOkReturnsTheNewDirectory) {
  t.host.ExpectDialog("KTW_ClassicDirectory")
      .Do([](Dialog& d) {
        // Opening a row must also renew the path that OK compares with. Otherwise this one OK
        // would be refused because the list had moved, and the script would end with the dialog
        // still open.
        Window* list = d.Child(kDirectoryList);
        d.DoubleClick(kDirectoryList, list->FindStringExact(-1, "two"));
      })
      .Click(IDOK);
  EXPECT_EQ(Classic(Dir("DATA")), 1);
  EXPECT_EQ(ctx.chosenDirectory, ListPath(root / "DATA" / "Two") + "\\");
}

TEST_F(TreeFixture, ClassicTypingADirectoryMovesIntoItAndASecondOkAcceptsIt) {
  t.host.ExpectDialog("KTW_ClassicDirectory")
      .Type(kFileNameEdit, "sub")  // found without regard to case
      .Click(IDOK)
      .Check([&](const Dialog& d) {
        // The first OK only moves the list and puts the pattern back into the field. That restored
        // pattern is what lets the second OK accept.
        EXPECT_FALSE(d.ended());
        EXPECT_EQ(ReadListBoxPath(*d.Child(kDirectoryList)), ListPath(root / "DATA" / "SUB"));
        EXPECT_EQ(d.Child(kFileNameEdit)->text(), "*.DBF");
      })
      .Click(IDOK);
  EXPECT_EQ(Classic(Dir("DATA")), 1);
  EXPECT_EQ(ctx.chosenDirectory, ListPath(root / "DATA" / "SUB") + "\\");
}

TEST_F(TreeFixture, ClassicWarnsOfAMissingNameAndStaysOpen) {
  t.host.ExpectDialog("KTW_ClassicDirectory")
      .Type(kFileNameEdit, "NOSUCH")
      .Click(IDOK)
      .Check([](const Dialog& d) { EXPECT_FALSE(d.ended()); })
      .Type(kFileNameEdit, "..")  // never warns: goes up
      .Click(IDOK)
      .Click(kFileHelpButton)
      .Key(VK_F1)
      .Click(IDCANCEL);
  t.host.ExpectMessageBox("Select Directory").CheckBox([](const MessageBoxCall& c) {
    EXPECT_EQ(c.text, FileDoesNotExistText("NOSUCH"));
    EXPECT_EQ(c.type, 0x30u);
    EXPECT_NE(c.owner, nullptr);
  });
  EXPECT_EQ(Classic(Dir("DATA")), 0);
  EXPECT_EQ(t.host.beeps(), 2);             // Help and F1
  // Even a cancelled classic dialog writes to the context. The browser leaves the starting
  // "(unset)" in place when it is cancelled.
  EXPECT_EQ(ctx.chosenDirectory, "*.DBF");  // the file buffer, whatever the outcome
}

TEST_F(TreeFixture, BrowserStartsAtTheInitialDirectoryAndReturnsTheChosenFolder) {
  t.host.ExpectDialog("KTW_BrowseFolder")
      .Check([&](const Dialog& d) {
        EXPECT_EQ(d.Child(kBrowseTitle)->text(), "Choose the data directory");
        EXPECT_EQ(d.Child(kBrowseStatus)->text(), Dir("DATA"));
        Window* list = d.Child(kBrowseList);
        // ASSERT leaves the lambda on a wrong count, before the item texts below are dereferenced.
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(*list->ItemText(0), "..");
        EXPECT_EQ(*list->ItemText(1), "SUB");
        EXPECT_EQ(*list->ItemText(2), "Two");
      })
      .SelectText(kBrowseList, "..")
      .DoubleClick(kBrowseList, 0)
      .Check([&](const Dialog& d) { EXPECT_EQ(d.Child(kBrowseStatus)->text(), Dir()); })
      .DoubleClick(kBrowseList, 1)  // into DATA
      .SelectText(kBrowseList, "two")
      .Check([&](const Dialog& d) { EXPECT_EQ(d.Child(kBrowseStatus)->text(), Dir("DATA/Two")); })
      .Key(VK_RETURN);
  EXPECT_TRUE(ChooseDirectory(ctx, nullptr, "", Dir("DATA"), kDbfFilter, "DBF",
                              "Choose the data directory", true));
  // Selecting "Two" without opening it was enough: the status text follows the selection, and
  // Return takes that folder.
  EXPECT_EQ(ctx.chosenDirectory, Dir("DATA/Two"));
}

TEST_F(TreeFixture, BrowserCancelAndAFolderWithoutAPathGiveNothing) {
  // "(unset)" is the fake's starting value, so finding it afterwards shows that no directory was
  // handed over.
  t.host.ExpectDialog("KTW_BrowseFolder").Key(VK_ESCAPE);
  EXPECT_FALSE(ChooseDirectory(ctx, nullptr, "", Dir("DATA"), "", "", "t", true));
  EXPECT_EQ(ctx.chosenDirectory, "(unset)");
  // The folder is removed after it is selected and before OK, so the choice no longer leads to a
  // directory and counts as none.
  t.host.ExpectDialog("KTW_BrowseFolder")
      .SelectText(kBrowseList, "SUB")
      .Do([&](Dialog&) { fs::remove(root / "DATA" / "SUB"); })
      .Click(IDOK);
  EXPECT_FALSE(ChooseDirectory(ctx, nullptr, "", Dir("DATA"), "", "", "t", true));
  EXPECT_EQ(ctx.chosenDirectory, "(unset)");
  // Without the new shell the classic dialog serves.
  t.host.ExpectDialog("KTW_ClassicDirectory").Click(IDOK);
  EXPECT_TRUE(ChooseDirectory(ctx, nullptr, "", Dir("DATA"), kDbfFilter, "DBF", "t", false));
}

TEST_F(TreeFixture, AnExceptionInEitherChooserLeavesNoHookOrDocumentBehind) {
  // The exception starts inside the running dialog and has to unwind through the chooser. What is
  // checked afterwards lives outside the context, so anything left over would reach the next round
  // and later tests.
  for (bool newShell : {true, false}) {
    SCOPED_TRACE(newShell);
    t.host.ExpectDialog(newShell ? "KTW_BrowseFolder" : "KTW_ClassicDirectory").Do([](Dialog&) {
      throw std::bad_alloc();
    });
    EXPECT_THROW(static_cast<void>(ChooseDirectory(ctx, nullptr, "", Dir("DATA"), kDbfFilter, "DBF",
                                                   "t", newShell)),
                 std::bad_alloc);
    EXPECT_EQ(HelpHookNesting(), 0);
    EXPECT_FALSE(HelpHookInstalled());
    EXPECT_EQ(CurrentDocument(), nullptr);
    EXPECT_EQ(ModalDepth(), 0);
  }
}

// The chosen-directory text holds 259 characters: a longer path cannot be handed back, and a
// shortened one would name another directory. Nothing is chosen then, as for a folder without
// a file-system path.
TEST_F(TreeFixture, APathLongerThanTheChosenDirectoryTextIsNotChosen) {
  // The three names and the separators between them make 100+1+100+1+60 = 262 characters, so the
  // limit of 259 is passed whatever the temporary root is called.
  fs::path deep =
      root / "DATA" / std::string(100, 'a') / std::string(100, 'b') / std::string(60, 'c');
  fs::create_directories(deep);
  ASSERT_GT(deep.string().size(), 259u);

  t.host.ExpectDialog("KTW_BrowseFolder").Key(VK_RETURN);  // OK on the folder it opened at
  EXPECT_FALSE(ChooseDirectory(ctx, nullptr, "", deep.string(), "", "", "t", true));
  EXPECT_EQ(ctx.chosenDirectory, "(unset)");

  t.host.ExpectDialog("KTW_ClassicDirectory")
      .Check([&](const Dialog& d) {
        EXPECT_EQ(ReadListBoxPath(*d.Child(kDirectoryList)), ListPath(deep));
      })
      .Click(IDOK);
  EXPECT_EQ(Classic(deep.string()), 0);
  // The two dialogs report this differently: the classic one hands over an empty text, while the
  // browser hands over nothing.
  EXPECT_EQ(ctx.chosenDirectory, "");

  // One that fits is still chosen whole.
  fs::path fits = root / "DATA" / std::string(100, 'a');
  // This folder already exists as a parent of the deep one.
  t.host.ExpectDialog("KTW_BrowseFolder").Key(VK_RETURN);
  EXPECT_TRUE(ChooseDirectory(ctx, nullptr, "", fits.string(), "", "", "t", true));
  EXPECT_EQ(ctx.chosenDirectory, fits.string());
}

// The initial directory may come with a trailing separator (a data directory often does):
// ".." must still lead to its parent.
TEST_F(TreeFixture, BrowserStartedAtADirectoryWithATrailingSeparatorGoesUpWithDotDot) {
  // In std::filesystem the parent of "x/DATA/" is "x/DATA", so going up without first dropping the
  // separator would stay in the same folder.
  t.host.ExpectDialog("KTW_BrowseFolder")
      .DoubleClick(kBrowseList, 0)  // ".."
      .Check([&](const Dialog& d) { EXPECT_EQ(d.Child(kBrowseStatus)->text(), Dir()); })
      .Key(VK_RETURN);
  EXPECT_TRUE(ChooseDirectory(ctx, nullptr, "", Dir("DATA") + "/", "", "", "t", true));
  EXPECT_EQ(ctx.chosenDirectory, Dir());
}

}  // namespace
