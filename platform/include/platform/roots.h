// Where the stand-ins for the Windows directory, the system directory and the registry live,
// and where the product's own program files are.
#pragma once
#include <filesystem>

namespace ktw::platform {

// $KTW_ROOT, else $XDG_CONFIG_HOME/ktw, else $HOME/.config/ktw. Read on every call, so a test
// may point it elsewhere with setenv.
std::filesystem::path Root();
std::filesystem::path WindowsDir();    // Root()/windows: WIN.INI, KTW.INI, kvw.ini ...
std::filesystem::path SystemDir();     // Root()/system
std::filesystem::path RegistryFile();  // Root()/registry.reg

// Creates Root(), WindowsDir() and SystemDir() (mode 0700) when missing. False on failure.
bool EnsureRoots();

// Directory of the running executable (/proc/self/exe).
std::filesystem::path ProgramDir();
// Directory of the shared object (or executable) that contains the given address (dladdr).
std::filesystem::path ModuleDirOf(const void* address);

}  // namespace ktw::platform
