// The open and save-as dialogs over a temporary folder tree, through the scripted host: the
// options that refuse a name (file and path must exist, confirm overwrite), the default
// extension, multiple selection, moving between directories, and Help.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "runtime/dialogs/directory.h"
#include "runtime/dialogs/file_dialog.h"
#include "runtime/dialogs/filters.h"
#include "ui/testing/scripted_gtest.h"

namespace {

using namespace ktw::dialogs;
using namespace ktw::ui;
namespace fs = std::filesystem;

struct FileDialogTest : ::testing::Test {
  TestHost t;
  fs::path root;
  void SetUp() override {
    char tmpl[] = "/tmp/ktw-file-dialog-XXXXXX";  // tests run side by side
    // A fatal failure here keeps the test body from running without a tree.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    // The folder has to come first, since opening a stream for sub/inner.txt does not create
    // directories.
    fs::create_directories(root / "sub");
    for (const char* f : {"a.txt", "b.txt", "c.dat", "sub/inner.txt"}) std::ofstream(root / f) << "x";
  }
  void TearDown() override { fs::remove_all(root); }
  std::string Sys(const fs::path& p) const { return ktw::platform::PathMapper::ToSystem(p); }
  // The common starting point: tests switch on the options they need in their own copy. The filter
  // passes through LoadFilterString because the request takes the NUL-separated form.
  OpenFileRequest Request() const {
    OpenFileRequest r;
    r.initialDirectory = Sys(root);
    r.filter = LoadFilterString("Text (*.txt)|*.txt|All Files (*.*)|*.*|");
    r.title = "Pick";
    return r;
  }
};

TEST_F(FileDialogTest, ListsFollowTheTypeAndTheDirectory) {
  // The type chosen in the combo stays in force across the change of directory, and row 1 of the
  // directory list is "sub" because ".." takes row 0.
  t.host.ExpectDialog(kFileDialogTemplate)
      .Check([](const Dialog& d) {
        EXPECT_EQ(Items(d, kFileList), (std::vector<std::string>{"a.txt", "b.txt"}));
        EXPECT_EQ(Items(d, kDirectoryList), (std::vector<std::string>{"..", "sub"}));
        EXPECT_EQ(d.Child(kFileNameEdit)->text(), "*.txt");
        EXPECT_FALSE(d.Child(kFileDialogHelp)->visible());
      })
      .Select(kTypeCombo, 1)
      .Check([](const Dialog& d) {
        EXPECT_EQ(Items(d, kFileList), (std::vector<std::string>{"a.txt", "b.txt", "c.dat"}));
      })
      .DoubleClick(kDirectoryList, 1)
      .Check([](const Dialog& d) { EXPECT_EQ(Items(d, kFileList), (std::vector<std::string>{"inner.txt"})); })
      .Select(kFileList, 0)
      .Click(IDOK);
  FileChoice c;
  ASSERT_TRUE(GetOpenFileName(Request(), nullptr, c));
  EXPECT_EQ(c.names, (std::vector<std::string>{"inner.txt"}));
  // The combo counts from 0 and the result from 1, so combo row 1 comes back as 2.
  EXPECT_EQ(c.filterIndex, 2);
  // The directory already ends in a separator, as the name is appended to it directly.
  EXPECT_EQ(c.paths[0], c.directory + "inner.txt");
}

TEST_F(FileDialogTest, OptionsRefuseNamesWithAMessageAndKeepTheDialogOpen) {
  // The first two rows each switch on one option and break it. The third shows that a required
  // path does not require the file: new.txt is missing, but its folder exists.
  struct Case {
    const char* what;
    bool fileMustExist, pathMustExist;
    std::string typed;
    std::string refusal;  // "" : accepted
  };
  const Case cases[] = {
      {"missing file", true, false, "nothere.txt", "nothere.txt\nFile not found."},
      {"missing path", false, true, "nowhere/x.txt", "nowhere/x.txt\nPath does not exist."},
      {"new file allowed", false, true, "new.txt", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenFileRequest r = Request();
    r.fileMustExist = c.fileMustExist;
    r.pathMustExist = c.pathMustExist;
    // The script is kept by reference so that a refused row can be extended. Such a dialog stays
    // open and needs a Cancel to end, while an accepted one ends with its OK.
    auto& e = t.host.ExpectDialog(kFileDialogTemplate).Type(kFileNameEdit, c.typed).Click(IDOK);
    if (!c.refusal.empty()) {
      e.Check([](const Dialog& d) { EXPECT_FALSE(d.ended()); }).Click(IDCANCEL);
      t.host.ExpectMessageBox("Pick").Answer(IDOK).CheckBox([&](const MessageBoxCall& m) {
        // Searching backwards from position 0 tests for a prefix, so whatever follows the refusal
        // in the message is left open.
        EXPECT_EQ(m.text.rfind(c.refusal, 0), 0u) << m.text;
      });
    }
    FileChoice choice;
    EXPECT_EQ(GetOpenFileName(r, nullptr, choice), c.refusal.empty());
  }
}

TEST_F(FileDialogTest, SaveAsAsksBeforeReplacingAndAddsTheDefaultExtension) {
  OpenFileRequest r = Request();
  r.confirmOverwrite = true;
  r.defaultExtension = "txt";
  // "a.txt" exists, so OK asks and the answer No returns to the dialog. "fresh" has no extension
  // and becomes "fresh.txt", which does not exist, so only one question is expected.
  t.host.ExpectDialog(kFileDialogTemplate)
      .Type(kFileNameEdit, "a.txt")
      .Click(IDOK)
      .Check([](const Dialog& d) { EXPECT_FALSE(d.ended()) << "No keeps the dialog open"; })
      .Type(kFileNameEdit, "fresh")
      .Click(IDOK);
  t.host.ExpectMessageBox("Pick").Answer(IDNO).CheckBox([](const MessageBoxCall& m) {
    EXPECT_NE(m.text.find("a.txt already exists."), std::string::npos) << m.text;
  });
  FileChoice c;
  ASSERT_TRUE(GetSaveFileName(r, nullptr, c));
  EXPECT_EQ(c.names, (std::vector<std::string>{"fresh.txt"}));

  t.host.ExpectDialog(kFileDialogTemplate).Type(kFileNameEdit, "b.txt").Click(IDOK);
  t.host.ExpectMessageBox("Pick").Answer(IDYES);
  ASSERT_TRUE(GetSaveFileName(r, nullptr, c));
  // The same result object is used again: its names are replaced, not added to.
  EXPECT_EQ(c.names, (std::vector<std::string>{"b.txt"}));
}

TEST_F(FileDialogTest, MultipleSelectionTakesQuotedAndPlainNames) {
  // Blanks separate names except inside quotes, and the two blanks after "a.txt" do not produce an
  // empty name.
  EXPECT_EQ(SplitFileNames("a.txt  \"with blank.txt\" b"),
            (std::vector<std::string>{"a.txt", "with blank.txt", "b"}));
  OpenFileRequest r = Request();
  r.multipleSelection = true;
  r.fileMustExist = true;
  // Both names exist in the tree, which matters because the file-must-exist option is on as well.
  t.host.ExpectDialog(kFileDialogTemplate).Type(kFileNameEdit, "\"a.txt\" b.txt").Click(IDOK);
  FileChoice c;
  ASSERT_TRUE(GetOpenFileName(r, nullptr, c));
  EXPECT_EQ(c.names, (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(FileDialogTest, HelpButtonAndF1RunTheHelp) {
  OpenFileRequest r = Request();
  r.help = true;
  // The callback holds this counter by reference, so it has to outlive the dialog call.
  int helped = 0;
  r.onHelp = [&] { ++helped; };
  t.host.ExpectDialog(kFileDialogTemplate)
      .Check([](const Dialog& d) { EXPECT_TRUE(d.Child(kFileDialogHelp)->visible()); })
      .Click(kFileDialogHelp)
      .Do([](Dialog& d) { d.SendCommand(kHelpCommand); })
      .Click(IDCANCEL);
  FileChoice c;
  EXPECT_FALSE(GetOpenFileName(r, nullptr, c));
  // One call comes from the button and one from the help command sent directly. Neither ends the
  // dialog, which is why the script still needs its Cancel.
  EXPECT_EQ(helped, 2);
}

}  // namespace
