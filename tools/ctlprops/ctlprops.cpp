// ktw-ctlprops FILE: the report control's property sheet over a saved control. It creates the
// control through the registry, loads FILE as the control's persisted stream (a new control
// when FILE does not exist), shows the sheet, and on OK writes the stream back to FILE.
#include <cstdio>
#include <string>

#include "platform/module.h"
#include "tools/ctlprops/edit_control_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ktw-ctlprops FILE\n");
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
