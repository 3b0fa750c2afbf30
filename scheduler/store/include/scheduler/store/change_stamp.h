// ChangeStamp: how the editor tells the background scheduler that events changed. Every
// MarkChanged moves a counter in the store, so LastChange differs afterwards even when two
// changes fall in the same second, and in whichever process reads it.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace ktw::scheduler {

class Database;

struct LastChangeStamp {
  int64_t counter = 0;
  std::chrono::system_clock::time_point at;  // when it was marked (platform clock)
  bool operator==(const LastChangeStamp&) const = default;
};

class ChangeStamp {
 public:
  ChangeStamp();
  ~ChangeStamp();
  ChangeStamp(const ChangeStamp&) = delete;
  ChangeStamp& operator=(const ChangeStamp&) = delete;

  bool usable() const { return db_ != nullptr; }
  const std::string& LastError() const { return error_; }
  // The window handle is the caller's; the stamp does not need it.
  bool MarkChanged(intptr_t window = 0);
  LastChangeStamp LastChange() const;

 private:
  std::unique_ptr<Database> db_;
  mutable std::string error_;
};

}  // namespace ktw::scheduler
