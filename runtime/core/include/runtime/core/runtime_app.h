// CRuntimeApp: the runtime library's application object and its start-up and unload steps,
// run when libktrpt32.so is loaded and unloaded. It lives in the library state
// (library_state.h) with the handle tables and the path block.
#pragma once
#include <cfloat>
#include <string>

#include "doclib/KvLocator.h"

namespace ktw::rt {

// The shared path block: the runtime program directory (ProgDir32 with a trailing backslash)
// and the library directory (LibDir) of KTW.INI section "Defaults". The second and third paths
// of the block are not used.
struct SharedPaths {
  std::string progDir;  // at most 260 characters and the added backslash
  std::string libDir;   // at most 260 characters
};

class CRuntimeAppBase {
 public:
  // The marker of a missing number or time in report values.
  static constexpr double kMissingNumber = -DBL_MAX;
  // The product-file locator the data-source layer asks for its settings files.
  CExplicitLibraryManager m_locator;
};

class CRuntimeApp : public CRuntimeAppBase {
 public:
  // Start-up: both slot-0 holders, empty numbered slots, the path block, the new-shell flag.
  // Never fails.
  bool InitInstance();
  // Unload: ends the report handles 100 down to 0, then the table handles, frees the path block.
  int ExitInstance();

  // 1 on a shell with a work area (always on Linux).
  int newShell = 0;
  bool started = false;
};

// The library's application object (a part of State()).
CRuntimeApp& App();

// The path block, null before start-up and after unload.
SharedPaths* PathBlock();
// Reads ProgDir32 and LibDir from KTW.INI into the path block (allocating it when missing).
// Values longer than 260 characters are cut to 260.
SharedPaths& ReadSharedPaths();

}  // namespace ktw::rt
