/*
 * Carries messages to the library through one shared view and two named events. A message is
 * written into the view and announced on one event; the answer is awaited on the other and, for a
 * variable, read back from the same view. Since message and answer share the same bytes, calls
 * must run one at a time, and an answer must be read before the next send.
 */
#include "ktwrun/client.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/bytes.h"

namespace ktw::ktwrun {
namespace {

// How long the program waits for one answer before it gives up, in slices that also check
// that the caller still lives. A stand-in must never hang around for ever.
constexpr int kSliceMs = 100;
// 600 slices of 100 ms give up to about 60 seconds, counted afresh for each answer.
constexpr int kPatienceSlices = 600;

}  // namespace

std::optional<Client> Client::Open(const std::string& suffix, uint32_t callerPid,
                                   std::string* error) {
  std::error_code ec;
  auto view =
      platform::SharedMemory::Open(conversation::kMapPrefix + suffix, conversation::kViewSize, ec);
  if (!view) {
    if (error) *error = "cannot open " + (conversation::kMapPrefix + suffix) + ": " + ec.message();
    return std::nullopt;
  }
  auto start = platform::NamedEvent::Open(conversation::kStartPrefix + suffix, ec);
  if (!start) {
    if (error)
      *error = "cannot open " + (conversation::kStartPrefix + suffix) + ": " + ec.message();
    return std::nullopt;
  }
  auto event = platform::NamedEvent::Open(conversation::kEventPrefix + suffix, ec);
  if (!event) {
    if (error)
      *error = "cannot open " + (conversation::kEventPrefix + suffix) + ": " + ec.message();
    return std::nullopt;
  }
  return Client(std::move(*view), std::move(*start), std::move(*event), callerPid);
}

bool Client::ResizeView(uint32_t size) {
  // Opens the object again by name to get a descriptor for `ftruncate`; the existing mapping is
  // left as it is.
  int fd = ::shm_open(view_.name().c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  ::close(fd);
  return ok;
}

std::string Client::Greeting() const { return platform::ReadNulText(view_.bytes(), 0); }

bool Client::WaitStart() {
  for (int i = 0; i < kPatienceSlices; ++i) {
    if (start_.Wait(kSliceMs)) return true;
    // Signal 0 only probes for the process. Other errors, such as a lack of permission, still mean
    // it exists. A process id of 0 skips the probe, since `kill` would then address the program's
    // own group.
    if (callerPid_ && ::kill(static_cast<pid_t>(callerPid_), 0) != 0 && errno == ESRCH)
      return false;
  }
  return false;
}

bool Client::Send(uint32_t code, std::string_view data, bool waitAnswer) {
  auto b = view_.bytes();
  // Five bytes are kept back: four for the code and one for the closing NUL. A 4096-byte view thus
  // takes 4091 bytes of data, and anything longer is cut.
  std::size_t n = std::min(data.size(), b.size() - 5);
  if (!platform::WriteU32LE(b, 0, code)) return false;
  if (n) std::memcpy(b.data() + 4, data.data(), n);
  b[4 + n] = 0;
  // Signalled only once code, data and NUL are in place, so the library doesn't read a
  // half-written message.
  if (!event_.Set()) return false;
  return !waitAnswer || WaitStart();
}

bool Client::SendNumber(uint32_t code, uint32_t value) {
  std::array<std::uint8_t, sizeof value> le;
  if (!platform::WriteU32LE(le, 0, value)) return false;
  // The explicit length matters because the bytes may hold zeros: 1 is sent as 01 00 00 00.
  return Send(code, std::string_view(reinterpret_cast<const char*>(le.data()), le.size()));
}

std::optional<std::string> Client::NextVariable() {
  if (!Send(conversation::CONV_NEXT_VARIABLE)) return std::nullopt;
  return platform::ReadNulText(view_.bytes(), 0);
}

}  // namespace ktw::ktwrun
