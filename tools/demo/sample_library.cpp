// ktw-sample-library FILE: writes the demo's report library to FILE, for checks that run a
// report from outside the build tree (the installed library's test).
#include <iostream>

#include "demo_library.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: ktw-sample-library FILE\n";
    return 2;
  }
  if (int32_t e = ktw::demo::WriteDemoLibrary(argv[1])) {
    std::cerr << "ktw-sample-library: cannot write " << argv[1] << " (error " << e << ")\n";
    return 1;
  }
  return 0;
}
