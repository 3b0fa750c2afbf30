#include "runtime/core/library_state.h"

namespace ktw::rt {

namespace {
// A plain pointer, so that no static destructor reaches the state.
LibraryState* g_state = nullptr;
}  // namespace

LibraryState::LibraryState() : strings(MakeRuntimeStringTable()) {}

LibraryState& State() {
  if (!g_state) g_state = new LibraryState;
  return *g_state;
}

void DestroyLibraryState() {
  if (!g_state) return;
  // Ending a handle still reaches the tables, the link and the strings through State(): every
  // handle is ended while all of it is in place.
  EndAllHandles();
  delete g_state;
  g_state = nullptr;
}

}  // namespace ktw::rt
