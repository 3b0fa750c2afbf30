// The stand-in's scripted mode: a step list (named by the environment variable KTWRUN_SCRIPT)
// that replaces its usual run, so that tests can make it send any sequence, stall or die.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ktw::ktwrun {

constexpr const char* kScriptEnv = "KTWRUN_SCRIPT";

struct Step {
  enum Kind {
    Variables,   // message 9 until the empty answer
    Next,        // one message 9
    Status,      // message 2 with `number` as the byte
    Message,     // message 3 with `text`
    Number,      // message `code` (4, 5 or 6) with `number`
    Release,     // message 8
    Finished,    // message 7, no answer awaited
    Send,        // message `code`, with `number` as u32 data when hasNumber, answer awaited
    Summary,     // write the run summary now
    Sleep,       // pause `number` milliseconds
    StallUntil,  // wait (bounded) until the file `text` exists
    Exit,        // end at once with exit code `number`
    Kill,        // end at once by SIGKILL
    PingPong,    // `number` bare event round trips, the view untouched (a timing baseline)
    ResizeView,  // cuts or grows the shared view to `number` bytes (a misbehaving program)
    Signal,      // sets K&VEvent alone: no message written, no answer awaited
  };
  Kind kind = Exit;
  uint32_t code = 0;
  uint32_t number = 0;
  bool hasNumber = false;
  std::string text;
};

// Parses a step list: one step a line, blank lines and lines starting with "#" ignored.
// nullopt (with *error naming the line) on a line it does not understand.
std::optional<std::vector<Step>> ParseScript(std::string_view text, std::string* error);

}  // namespace ktw::ktwrun
