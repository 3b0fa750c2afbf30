// frmDorvan: the load and unload of the background scheduler's main window.
#include "scheduler/service/scheduler_window.h"

#include "scheduler/common/common.h"
#include "scheduler/service/status_runner.h"
#include "scheduler/store/event_table.h"
#include "scheduler/store/log_table.h"
#include "ui/host.h"
#include "ui/modal.h"
#include "ui/modeless.h"

namespace ktw::scheduler {

namespace {

const ui::TemplateRegistrar kSchedulerWindow{ui::DialogTemplate{
    std::string(kSchedulerWindowTemplate), std::string(kSchedulerWindowCaption), {0, 0, 320, 200}, {}}};

// The resident launcher and the starters take a window handle they do not use.
constexpr intptr_t kNoWindowHandle = 0;

}  // namespace

std::string CommandLineOf(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

CommandWords ReadCommandWords(std::string_view commandLine) {
  CommandWords words;
  words.stop = commandLine == kStopNowWord;
  words.commandWord = words.stop || commandLine == kUpdateNowWord;
  return words;
}

struct FrmDorvan::Handler : ui::DialogHandler {
  FrmDorvan* form;
  explicit Handler(FrmDorvan* f) : form(f) {}
  bool OnInit(ui::Dialog& d) override {
    form->Load(d);
    return true;
  }
  void OnTimer(ui::Dialog& d, int id) override {
    if (id != kLoopTimer || !form->loop_) return;
    form->loop_->Tick();
    // Nothing to bring forward without a screen; the requests are taken so none pile up.
    TakeRaiseRequests(kBackgroundSchedulerName);
    if (form->loop_->unload_requested()) form->Unload(d);
  }
  bool OnClose(ui::Dialog& d) override {
    form->Unload(d);
    return true;
  }
  bool OnCommand(ui::Dialog& d, int id, int) override {
    if (id != ui::IDCANCEL) return false;
    form->Unload(d);
    return true;
  }
};

FrmDorvan::FrmDorvan(Options options)
    : options_(std::move(options)), handler_(std::make_unique<Handler>(this)) {
  if (!options_.runners) options_.runners = StatusRunnerFactory();
}

FrmDorvan::~FrmDorvan() = default;

SchedulerEnd FrmDorvan::Run() {
  ui::RunMainWindow(handler_.get(), kSchedulerWindowTemplate, 0);
  return end_;
}

void FrmDorvan::Load(ui::Dialog& d) {
  const ui::SystemMetrics& m = ui::CurrentHost().metrics();
  const ui::Rect r = d.rect();
  d.Move({(m.cxScreen - r.cx) / 2, (m.cyScreen - r.cy) / 2, r.cx, r.cy});

  unloading_at_check_ = true;
  if (CheckSoftware(d, kBackgroundSchedulerName)) {
    end_ = SchedulerEnd::OtherInstance;
    Unload(d);
    return;
  }
  unloading_at_check_ = false;

  words_ = ReadCommandWords(options_.commandLine);

  {
    EventTable table;
    if (!table.OpenTable()) {
      // Without a store there is nothing to run and nowhere to write the exit steps to.
      store_unusable_ = true;
      end_ = SchedulerEnd::StoreUnusable;
      ui::CurrentHost().MessageBox(&d, std::string(kStoreUnusableText) + table.LastError(),
                                   ProgramTitle(), ui::MB_ICONHAND);
      Unload(d);
      return;
    }
    // Its answer is not used: the check is what a start without a command word does.
    if (!words_.commandWord) (void)table.CheckTable();
  }

  loop_ = std::make_unique<SchedulerLoop>(LoopOptions::FromSettings(words_.commandWord, words_.stop),
                                          options_.runners, sink_);
  loop_->set_message_pump([] { ui::PumpMessages(); });
  FillCompletedFromLog();
  loop_->Start();
  d.SetTimer(kLoopTimer, kLoopIntervalMs);
}

void FrmDorvan::FillCompletedFromLog() {
  CompletedList& completed = loop_->completed();
  completed.lines.clear();
  completed.selected = -1;
  LogTable log;
  for (; log.AtEnd() == 0; log.MoveNext())
    completed.AddLaunch(log.Text(LogField::EndingDate), log.Text(LogField::EndingTime),
                        log.Text(LogField::Report));
}

void FrmDorvan::Unload(ui::Dialog& d) {
  if (unloaded_) return;
  unloaded_ = true;
  d.KillTimer(kLoopTimer);
  if (!unloading_at_check_ && !store_unusable_) {
    loop_->ExitSteps();
    if (!words_.commandWord) StartKVServer(kNoWindowHandle);
  }
  loop_.reset();
  d.EndDialog(0);
}

}  // namespace ktw::scheduler
