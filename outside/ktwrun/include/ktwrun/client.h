// The runtime program's side of the conversation with the runtime library: it opens the view
// and both events by name, and sends one message at a time.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "outside/conversation/conversation.h"
#include "platform/ipc.h"

namespace ktw::ktwrun {

class Client {
 public:
  // Opens "K&VMapFile", "K&VStart" and "K&VEvent" + suffix. nullopt (with *error) on failure.
  static std::optional<Client> Open(const std::string& suffix, uint32_t callerPid,
                                    std::string* error);

  // The text the library left in the view at creation ("Conversation Version = 1").
  std::string Greeting() const;
  // Waits for the library's go-ahead (before the first message, and as each answer).
  // False when the caller went away or none came within the program's patience.
  bool WaitStart();
  // Puts code and data into the view and signals the library; unless told otherwise waits for
  // the answer. False when the answer did not come.
  bool Send(uint32_t code, std::string_view data = {}, bool waitAnswer = true);
  bool SendNumber(uint32_t code, uint32_t value);
  // Message 9; the answer is the view's text at offset 0 (bounded by the view).
  std::optional<std::string> NextVariable();
  // A bare round trip: signals the library and waits for its answer, writing nothing.
  bool Ping() { return event_.Set() && WaitStart(); }
  // Signals the library without a message and without waiting.
  bool Signal() { return event_.Set(); }
  // Sets the size of the shared view itself. The program's own view must not be touched after
  // a cut (it would fault), so only steps that leave the view alone may follow.
  bool ResizeView(uint32_t size);

 private:
  Client(platform::SharedMemory view, platform::NamedEvent start, platform::NamedEvent event,
         uint32_t callerPid)
      : view_(std::move(view)),
        start_(std::move(start)),
        event_(std::move(event)),
        callerPid_(callerPid) {}
  platform::SharedMemory view_;
  platform::NamedEvent start_;
  platform::NamedEvent event_;
  uint32_t callerPid_;
};

}  // namespace ktw::ktwrun
