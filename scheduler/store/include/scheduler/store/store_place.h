// Where a settings root keeps its scheduler store: one store per user and per KTW_ROOT, so
// each test's root has its own and nothing escapes to $XDG_DATA_HOME.
#pragma once
#include <filesystem>

namespace ktw::scheduler {

// platform::Root()/scheduler, created with mode 0700.
std::filesystem::path StoreDir();
// StoreDir()/scheduler.db, mode 0600 (its -wal and -shm files take the same mode).
std::filesystem::path StoreFile();
// StoreDir()/secret.key: the 32-byte key that seals stored passwords, mode 0600.
std::filesystem::path KeyFile();

// How long a writer waits for the other program's transaction before it gives up.
inline constexpr int kStoreBusyTimeoutMs = 10000;

}  // namespace ktw::scheduler
