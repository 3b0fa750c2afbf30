// The one place where the runtime's layers are joined (see wiring.cpp).
#pragma once

namespace ktw::rt {

// Installs the links between the layers; done at load. Safe to call again.
void InstallRuntimeWiring();

// The library's unload, in this order: every report and table handle is ended (with the
// connections of their documents), the database library closes what it still holds and its
// environment, and the library state goes. InstallRuntimeWiring and App().InitInstance() start
// the library again.
void UnloadRuntimeLibrary();

}  // namespace ktw::rt
