// HeadlessHost: every window answered by its stated default and logged.
#include "ui/headless_host.h"

#include <cstdio>

#include "ui/modal.h"
#include "ui/stop_signals.h"

namespace ktw::ui {

HeadlessHost::HeadlessHost(LogSink sink) : sink_(std::move(sink)) {}

void HeadlessHost::Log(const std::string& line) {
  if (sink_)
    sink_(line);
  else
    std::fprintf(stderr, "%s\n", line.c_str());
}

namespace {

std::string Describe(const Dialog& dlg) {
  std::string line = "dialog " + dlg.template_name() + " \"" + dlg.text() + "\"";
  for (auto& c : dlg.children())
    if (c->cls() == WindowClass::Static && !c->text().empty() && c->visible())
      line += " \"" + c->text() + "\"";
  return line;
}

// The stated default, then the close box, then Cancel: each only while the dialog is open,
// each with the messages it posts delivered.
void Answer(Dialog& dlg) {
  if (!dlg.ended()) dlg.Key(VK_RETURN);
  DeliverPosted();
  if (!dlg.ended()) dlg.CloseBox();
  DeliverPosted();
  if (!dlg.ended()) dlg.EndDialog(IDCANCEL);
}

// How long the main loop waits at most before it looks for a stop signal again.
constexpr uint64_t kStopPollMs = 200;

// The window's own exit path: the close box, as a person would press it; a window that does
// not end by it is ended with Cancel.
void CloseMain(Dialog& main) {
  if (!main.ended()) main.CloseBox();
  DeliverPosted();
  if (!main.ended()) main.EndDialog(IDCANCEL);
}

}  // namespace

void HeadlessHost::RunModal(Dialog& dlg) {
  const std::string line = Describe(dlg);
  DeliverPosted();
  // A dialog that runs on its timers (progress, a wait) is left to them: pressing its default
  // button would cancel the work it shows.
  if (!dlg.ended() && !dlg.timers().empty()) WaitForTimers(dlg, std::nullopt);
  Answer(dlg);
  Log(line + " -> " + std::to_string(dlg.result()));
}

void HeadlessHost::RunMainLoop(Dialog& main) {
  const std::string line = "main window " + Describe(main).substr(std::string("dialog ").size());
  for (;;) {
    if (TakeStopRequest()) {
      Log(line + " asked to stop");
      CloseMain(main);
      break;
    }
    // Waits are cut into slices so that a stop signal is seen soon after it came.
    const std::optional<uint64_t> slice =
        main.timers().empty() ? std::nullopt : std::optional<uint64_t>(kStopPollMs);
    const WaitEnd end = WaitForTimers(main, slice);
    if (end == WaitEnd::Ended) break;
    if (end == WaitEnd::NothingToWaitFor) {
      // No timer left and nothing posted: nothing can ever end it, so it is closed.
      Log(line + " has nothing left to wait for");
      CloseMain(main);
      break;
    }
  }
  Log(line + " -> " + std::to_string(main.result()));
}

int HeadlessHost::MessageBox(Window*, std::string_view text, std::string_view caption,
                             uint32_t type) {
  int answer = MessageBoxDefault(type);
  Log("message box \"" + std::string(caption) + "\" \"" + std::string(text) + "\" -> " +
      std::to_string(answer));
  return answer;
}

void HeadlessHost::OnModelessShown(Dialog& dlg, bool shown) {
  Log("modeless " + Describe(dlg) + (shown ? " shown" : " hidden"));
}

int HeadlessHost::TrackPopupMenu(Window&, const Menu& popup, Point at) {
  Log("popup menu of " + std::to_string(popup.items().size()) + " items at " +
      std::to_string(at.x) + "," + std::to_string(at.y) + " -> 0");
  return 0;
}

}  // namespace ktw::ui
