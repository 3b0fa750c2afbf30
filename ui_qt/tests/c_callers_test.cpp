// Programs of a user's that only call the runtime library, with no host of their own: the
// window model chooses one for them (KTW_HOST, else the desktop when a display can be opened),
// and however the program then ends, it ends cleanly. Each runs as a child process, since the
// choice is made once per process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "testing/product_programs.h"
#include "testing/reportbuilder.h"
#include "testing/scratch.h"

namespace ktw::ui {
namespace {

namespace fs = std::filesystem;

// An X display nobody serves: connecting fails at once.
constexpr char kNoSuchDisplay[] = ":65000";
constexpr char kNoDesktopLine[] = "no desktop (";
constexpr char kHeadlessAnswer[] = "dialog DREPPICK";

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

struct Ran {
  int code = -1;
  std::string out, err;
};

class CCallers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path.empty());
    dir_ = scratch_.path;
    library_ = dir_ / "SAMPLES.RP6";
    ktw::testing::ReportBuilder report;
    report.Description("Sample").DataSource("Samples").MasterTable("CUST");
    // Listed sorted: Customers, Invoices, Stock by warehouse.
    ASSERT_EQ(ktw::testing::WriteLibraryFile(
                  library_, 8, 128,
                  {{"Stock by warehouse", report}, {"Customers", report}, {"Invoices", report}}),
              0);
  }

  // Runs the program with nothing of the run's own desktop or host choice in its environment
  // but the settings given (NAME=value).
  Ran Run(const std::vector<std::string>& settings, const std::vector<std::string>& argv) {
    const fs::path out = dir_ / "out", err = dir_ / "err";
    std::vector<std::string> line{"/bin/sh", "-c", "exec \"$@\" >\"$RUN_OUT\" 2>\"$RUN_ERR\"", "sh",
                                  "/usr/bin/env"};
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KTW_HOST"})
      line.insert(line.end(), {"-u", name});
    line.insert(line.end(), settings.begin(), settings.end());
    line.insert(line.end(), argv.begin(), argv.end());
    platform::SpawnOptions options;
    options.setEnv = {{"RUN_OUT", out.string()},
                      {"RUN_ERR", err.string()},
                      {"KTW_ROOT", (dir_ / "root").string()}};
    std::error_code ec;
    auto p = platform::Process::Spawn(line, options, ec);
    Ran ran;
    if (!p) {
      ADD_FAILURE() << ec.message();
      return ran;
    }
    if (!p->Wait(ktw::testing::kProgramEndDeadlineMs, &ran.code)) {
      p->Kill();
      p->Wait(-1, nullptr);
      ADD_FAILURE() << argv[0] << " hung";
    }
    ran.out = ktw::testing::Slurp(out);
    ran.err = ktw::testing::Slurp(err);
    return ran;
  }

  ktw::testing::TempDir scratch_{"ktw-c-callers"};
  fs::path dir_, library_;
};

struct Case {
  const char* what;
  std::vector<std::string> settings;
  const char* how;     // how the C program ends
  const char* answer;  // what the person at the chooser presses
  const char* printed;
  bool headless;  // the chooser was answered by its default, and logged
  size_t noDesktopLines;
};

TEST_F(CCallers, APlainCProgramGetsTheDesktopWhenThereIsOneAndEndsCleanlyEveryWay) {
  const std::vector<std::string> offscreen{"QT_QPA_PLATFORM=offscreen"};
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.begin(), offscreen.begin(), offscreen.end());
    return more;
  };
  const Case cases[] = {
      {"asked for, OK, return from main", with({"KTW_HOST=desktop"}), "return", "OK", "Invoices\n",
       false, 0},
      {"asked for, Cancel", with({"KTW_HOST=desktop"}), "return", "Cancel", "\n", false, 0},
      {"exit() after the dialog closed", with({"KTW_HOST=desktop"}), "exit", "OK", "Invoices\n",
       false, 0},
      {"the runtime unloaded after the dialog closed", with({"KTW_HOST=desktop"}), "dlclose", "OK",
       "Invoices\n", false, 0},
      {"unloaded, loaded again: the same host", with({"KTW_HOST=desktop"}), "reopen", "Cancel",
       "\n\n", false, 0},
      {"a display named is a desktop", with({std::string("DISPLAY=") + kNoSuchDisplay}), "return",
       "OK", "Invoices\n", false, 0},
      {"headless asked for, on a desktop", with({"KTW_HOST=headless", "DISPLAY=:0"}), "return",
       "OK", "Customers\n", true, 0},
      {"no display, nothing asked", {}, "return", "OK", "Customers\n", true, 0},
      {"desktop asked for without a display",
       {"KTW_HOST=desktop"},
       "dlclose",
       "OK",
       "Customers\n",
       true,
       1},
      {"a display that cannot be opened",
       {std::string("DISPLAY=") + kNoSuchDisplay},
       "exit",
       "OK",
       "Customers\n",
       true,
       1},
      {"an unknown host", {"KTW_HOST=console"}, "return", "OK", "Customers\n", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> settings = c.settings;
    settings.push_back(std::string("KTW_TEST_CHOOSER_ANSWER=") + c.answer);
    const Ran ran = Run(settings, {KTW_C_CALLER, c.how, library_.string()});
    EXPECT_EQ(ran.code, 0) << ran.err;
    EXPECT_EQ(ran.out, c.printed) << ran.err;
    EXPECT_EQ(Count(ran.err, kHeadlessAnswer) > 0, c.headless) << ran.err;
    EXPECT_EQ(Count(ran.err, kNoDesktopLine), c.noDesktopLines) << ran.err;
  }
}

TEST_F(CCallers, AQtProgramsOwnApplicationShowsTheChooserAndGetsWhatWasClicked) {
  const struct {
    const char* answer;
    const char* thread;  // "thread": called from a thread of its own, not the Qt one
    const char* printed;
    size_t noDesktopLines;
  } cases[] = {{"OK", "", "Invoices\nanswered 1\n", 0},
               {"Cancel", "", "\nanswered 1\n", 0},
               {"OK", "thread", "Customers\nanswered 0\n", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.answer) + " " + c.thread);
    // Its exit code says whether the application object it made is still the only one.
    const Ran ran = Run({"QT_QPA_PLATFORM=offscreen", "KTW_HOST=desktop"},
                        {KTW_QT_CALLER, c.answer, library_.string(), c.thread});
    EXPECT_EQ(ran.code, 0) << ran.err;
    EXPECT_EQ(ran.out, c.printed) << ran.err;
    EXPECT_EQ(Count(ran.err, kNoDesktopLine), c.noDesktopLines) << ran.err;
  }
}

}  // namespace
}  // namespace ktw::ui
