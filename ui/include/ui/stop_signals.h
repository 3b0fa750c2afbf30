// SIGTERM and SIGINT as a request to close the main window: a program running unattended
// (a service stopped by its manager, a person pressing Ctrl+C) then leaves by the window's
// own exit path instead of dying half-way through a store write. The handler only sets a
// flag; HeadlessHost's main loop reads it between its waits and presses the close box.
#pragma once
#include <signal.h>

namespace ktw::ui {

// Installs the handlers for the scope and restores the previous dispositions at its end.
// One scope at a time per process.
class ScopedStopSignals {
 public:
  ScopedStopSignals();
  ~ScopedStopSignals();
  ScopedStopSignals(const ScopedStopSignals&) = delete;
  ScopedStopSignals& operator=(const ScopedStopSignals&) = delete;

 private:
  struct sigaction previousTerm_ {};
  struct sigaction previousInt_ {};
};

// Whether a stop signal arrived since the last TakeStopRequest.
bool StopRequested();
// Clears the request; true when there was one.
bool TakeStopRequest();

}  // namespace ktw::ui
