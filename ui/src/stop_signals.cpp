// The stop signals as a flag the main loop reads.
#include "ui/stop_signals.h"

#include <atomic>

namespace ktw::ui {
namespace {

// Lock-free, so the handler may touch it.
std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnStopSignal(int) { g_stop.store(true, std::memory_order_relaxed); }

}  // namespace

ScopedStopSignals::ScopedStopSignals() {
  g_stop.store(false);
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  // A sleep the signal interrupts is resumed; the loop looks at the flag between waits.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, &previousTerm_);
  sigaction(SIGINT, &sa, &previousInt_);
}

ScopedStopSignals::~ScopedStopSignals() {
  sigaction(SIGTERM, &previousTerm_, nullptr);
  sigaction(SIGINT, &previousInt_, nullptr);
}

bool StopRequested() { return g_stop.load(std::memory_order_relaxed); }

bool TakeStopRequest() { return g_stop.exchange(false); }

}  // namespace ktw::ui
