// ktw-ctlprops FILE: the report control's property sheet over a saved control. It creates the
// control through the registry, loads FILE as the control's persisted stream (a new control
// when FILE does not exist), shows the sheet, and on OK writes the stream back to FILE. The
// sheet is drawn on the desktop when there is one (--host=desktop or --host=headless choose);
// headless, it is answered with its default button.
#include <cstdio>
#include <string>

#include "platform/module.h"
#include "tools/ctlprops/edit_control_file.h"
#include "ui_qt/host_choice.h"

int main(int argc, char** argv) {
  // The control's pages show on this process's host, so it is chosen before the control is made.
  ktw::ui::ProgramHost host(argc, argv);
  if (!host.error().empty()) {
    std::fprintf(stderr, "ktw-ctlprops: %s\n", host.error().c_str());
    return 2;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: ktw-ctlprops [--host=desktop|headless] FILE\n");
    return 2;
  }
  std::string error;
  if (ktw::tools::EditControlFile(argv[1], ktw::platform::ProductDirs(), &error) ==
      ktw::tools::EditOutcome::Failed) {
    std::fprintf(stderr, "ktw-ctlprops: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
