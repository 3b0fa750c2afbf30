// The one place where the runtime's layers are joined (see wiring.cpp).
#pragma once

namespace ktw::rt {

// Installs the links between the layers; done once, at load. Safe to call again.
void InstallRuntimeWiring();

}  // namespace ktw::rt
