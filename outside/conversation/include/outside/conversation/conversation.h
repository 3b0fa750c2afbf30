// The conversation between the runtime library and the runtime program it starts for a run:
// the names of the shared view and its two events, the view's size, the greeting the library
// leaves in a fresh view, and the codes of the program's messages. The library's launcher and
// the stand-in program both speak from this one definition.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ktw::conversation {

// One run's objects are these names followed by the run's suffix: the caller's process id in
// eight hexadecimal digits, then the handle number in two.
inline constexpr char kMapPrefix[] = "K&VMapFile";
inline constexpr char kStartPrefix[] = "K&VStart";
inline constexpr char kEventPrefix[] = "K&VEvent";

inline constexpr std::size_t kViewSize = 4096;

// The library writes this before it starts the program; a program that reads anything else is
// talking to a library it does not know.
inline constexpr char kGreeting[] = "Conversation Version = 1";

// Message codes, program to library: the code is the view's first four bytes (little-endian),
// any data follows it.
enum MessageCode : uint32_t {
  CONV_STATUS = 2,
  CONV_MESSAGE = 3,
  CONV_NUMBER_1 = 4,
  CONV_PAGE = 5,
  CONV_NUMBER_3 = 6,
  CONV_FINISHED = 7,
  CONV_RELEASE = 8,
  CONV_NEXT_VARIABLE = 9,
};

}  // namespace ktw::conversation
