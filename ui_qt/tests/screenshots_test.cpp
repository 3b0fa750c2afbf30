// The programs on a real X display: a virtual one (Xvfb) started on a free display number, each
// program run on it with the screenshot option, and the pictures kept under
// build/screenshots/ as the run's artifacts. Skipped, with a message, where Xvfb is missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/process.h"
#include "qt_fixture.h"
#include "testing/product_programs.h"
#include "testing/reportbuilder.h"

namespace ktw::ui {
namespace {

namespace fs = std::filesystem;

constexpr char kXvfb[] = "/usr/bin/Xvfb";
// How long a program may take to come up and be drawn, at most.
constexpr auto kStartLimit = std::chrono::seconds(60);
constexpr auto kPoll = std::chrono::milliseconds(50);

// Waits until ready() or the process ended or the limit passed; true when ready.
template <class Ready>
bool WaitFor(platform::Process& p, Ready ready) {
  const auto until = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < until) {
    if (ready()) return true;
    if (!p.Running()) return ready();
    std::this_thread::sleep_for(kPoll);
  }
  return false;
}

// A process that is asked to end (SIGTERM) when the scope ends, and waited for.
class Running {
 public:
  explicit Running(std::optional<platform::Process> p) : p_(std::move(p)) {}
  ~Running() {
    if (!p_) return;
    if (p_->Running()) ::kill(p_->pid(), SIGTERM);
    if (!p_->Wait(10000, nullptr)) p_->Kill(), p_->Wait(-1, nullptr);
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
  explicit operator bool() const { return p_.has_value(); }
  platform::Process& process() { return *p_; }

 private:
  std::optional<platform::Process> p_;
};

class Screenshots : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kXvfb, X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed: no screenshots";
    const char* root = std::getenv("KTW_ROOT");
    scratch_ = fs::path(root ? root : fs::temp_directory_path().string()) /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
    artifacts_ = fs::path(KTW_BINARY_DIR) / "screenshots";
    fs::create_directories(artifacts_);
    // -displayfd: Xvfb picks a free display number and writes it once it accepts clients.
    const fs::path number = scratch_ / "display";
    xvfb_ = std::make_unique<Running>(Spawn(
        {"/bin/sh", "-c", "exec \"$0\" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>\"$1\"",
         kXvfb, number.string()},
        {}));
    ASSERT_TRUE(*xvfb_);
    ASSERT_TRUE(WaitFor(xvfb_->process(), [&] {
      const std::string s = ktw::testing::Slurp(number);
      return !s.empty() && s.back() == '\n';
    })) << "Xvfb did not start";
    std::string n = ktw::testing::Slurp(number);
    display_ = ":" + n.substr(0, n.size() - 1);
  }
  void TearDown() override { xvfb_.reset(); }

  std::optional<platform::Process> Spawn(const std::vector<std::string>& argv,
                                         std::map<std::string, std::string> env) {
    platform::SpawnOptions options;
    options.nullStdio = true;
    options.setEnv = std::move(env);
    std::error_code ec;
    auto p = platform::Process::Spawn(argv, options, ec);
    if (!p) ADD_FAILURE() << argv[0] << ": " << ec.message();
    return p;
  }
  // The program on the display until it has pictured the window of templateName; the picture
  // is kept as artifact (a PNG under build/screenshots/).
  void Picture(const std::vector<std::string>& argv, const std::string& templateName,
               const std::string& artifact) {
    const fs::path shots = scratch_ / ("shots-" + artifact);
    // The program's standard error is kept, to say why when it showed nothing.
    const fs::path said = scratch_ / (artifact + ".stderr");
    std::vector<std::string> logged{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$PROGRAM_LOG\""};
    logged.insert(logged.end(), argv.begin(), argv.end());
    Running program(Spawn(logged, {{"DISPLAY", display_},
                                   {"QT_QPA_PLATFORM", "xcb"},
                                   // The display alone chooses, as on a person's desktop.
                                   {"KTW_HOST", ""},
                                   {"KTW_ROOT", (scratch_ / "root").string()},
                                   {"KTW_SCREENSHOT_DIR", shots.string()},
                                   {"PROGRAM_LOG", said.string()}}));
    ASSERT_TRUE(program);
    const fs::path shot = shots / (templateName + ".png");
    ASSERT_TRUE(WaitFor(program.process(), [&] { return fs::exists(shot); }))
        << argv[0] << " showed no " << templateName << ":\n"
        << ktw::testing::Slurp(said);
    const fs::path kept = artifacts_ / (artifact + ".png");
    fs::copy_file(shot, kept, fs::copy_options::overwrite_existing);
    const QImage image(QString::fromStdString(kept.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1024, 768));
    // Windows open in the middle of the screen, which is black where nothing is drawn.
    EXPECT_NE(image.pixelColor(512, 384), QColor(Qt::black)) << artifact << ": nothing drawn";
    image_ = image;
  }
  void Register() {
    ASSERT_EQ(ktw::testing::RegisterControl(KTW_PRODUCT_DIR,
                                            {{"KTW_ROOT", (scratch_ / "root").string()}}),
              0);
  }

  fs::path scratch_, artifacts_;
  std::unique_ptr<Running> xvfb_;
  std::string display_;
  QImage image_;
};

TEST_F(Screenshots, TheBackgroundSchedulerWithItsIconInTheNotificationArea) {
  // The virtual display has no notification area; the stand-in gives it one.
  const fs::path ready = scratch_ / "tray-ready";
  Running tray(Spawn({KTW_TRAY_STAND_IN, ready.string()}, {{"DISPLAY", display_}}));
  ASSERT_TRUE(tray);
  ASSERT_TRUE(WaitFor(tray.process(), [&] { return fs::exists(ready); }));
  Picture({(fs::path(KTW_PRODUCT_DIR) / "kvbgsch").string(), "--host=desktop"}, "FRMDORVAN",
          "kvbgsch");
  // The icon is drawn in the stand-in's strip at the top right: something other than the
  // strip's own colour is there.
  bool iconDrawn = false;
  const QColor strip(0x3c, 0x4a, 0x5c);
  for (int x = 1024 - 160; x < 1024 && !iconDrawn; ++x)
    for (int y = 2; y < 26 && !iconDrawn; ++y) iconDrawn = image_.pixelColor(x, y) != strip;
  EXPECT_TRUE(iconDrawn);
}

TEST_F(Screenshots, TheSchedulerEditor) {
  Picture({(fs::path(KTW_PRODUCT_DIR) / "kvsched").string(), "--host=desktop"}, "FORMMAIN",
          "kvsched");
}

TEST_F(Screenshots, TheSchedulerEditorsEventTab) {
  Picture({KTW_EDITOR_ON_TAB, "--host=desktop", "0"}, "FORMMAIN", "kvsched-event-tab");
}

TEST_F(Screenshots, TheRuntimesReportChooserCalledFromADesktopProgram) {
  Picture({KTW_SHOW_CHOOSER, "--host=desktop", (scratch_ / "lib").string()}, "DREPPICK",
          "report-chooser");
}

TEST_F(Screenshots, TheReportChooserOfAPlainCProgram) {
  // A program of a user's with no host of its own: the window model finds the display.
  const fs::path lib = scratch_ / "SAMPLES.RP6";
  ktw::testing::ReportBuilder report;
  report.Description("Sample").DataSource("Samples").MasterTable("CUST");
  ASSERT_EQ(
      ktw::testing::WriteLibraryFile(lib, 8, 128, {{"Customers", report}, {"Invoices", report}}),
      0);
  Picture({KTW_C_CALLER, "return", lib.string()}, "DREPPICK", "c-caller-report-chooser");
}

TEST_F(Screenshots, TheControlsPropertySheetThroughCtlprops) {
  Register();
  Picture({(fs::path(KTW_PRODUCT_DIR) / "ktw-ctlprops").string(), "--host=desktop",
           (scratch_ / "new.ctl").string()},
          "KTW_PropertySheet", "ctlprops-property-sheet");
}

}  // namespace
}  // namespace ktw::ui
