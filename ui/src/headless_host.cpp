// HeadlessHost: every window answered by its stated default and logged.
#include "ui/headless_host.h"

#include <cstdio>

namespace ktw::ui {

HeadlessHost::HeadlessHost(LogSink sink) : sink_(std::move(sink)) {}

void HeadlessHost::Log(const std::string& line) {
  if (sink_)
    sink_(line);
  else
    std::fprintf(stderr, "%s\n", line.c_str());
}

void HeadlessHost::RunModal(Dialog& dlg) {
  std::string line = "dialog " + dlg.template_name() + " \"" + dlg.text() + "\"";
  for (auto& c : dlg.children())
    if (c->cls() == WindowClass::Static && !c->text().empty() && c->visible())
      line += " \"" + c->text() + "\"";
  dlg.Key(VK_RETURN);
  if (!dlg.ended()) dlg.CloseBox();
  if (!dlg.ended()) dlg.EndDialog(IDCANCEL);
  Log(line + " -> " + std::to_string(dlg.result()));
}

int HeadlessHost::MessageBox(Window*, std::string_view text, std::string_view caption,
                             uint32_t type) {
  int answer = MessageBoxDefault(type);
  Log("message box \"" + std::string(caption) + "\" \"" + std::string(text) + "\" -> " +
      std::to_string(answer));
  return answer;
}

}  // namespace ktw::ui
