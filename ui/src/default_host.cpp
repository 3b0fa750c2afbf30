// The default host: the choice made once, the desktop renderer loaded beside this library.
#include "ui/default_host.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/module.h"
#include "platform/roots.h"
#include "ui/headless_host.h"

namespace ktw::ui {

namespace {

// Room for the factory's reason; longer reasons are cut.
constexpr std::size_t kReasonSize = 512;

bool IsSet(const char* v) { return v != nullptr && *v != '\0'; }

void SayHeadless(const std::string& why) {
  std::fprintf(stderr, "no desktop (%s): the runtime's windows are answered by their defaults\n",
               why.c_str());
}

// The desktop host from the renderer's library, or null with *why set. Once loaded, the
// library is held for the life of the process (its Module is never destroyed, so never
// dlclosed): the host's code lives there, and Qt, loaded with it, does not unload cleanly even
// when no host was made. Called once, from DefaultHost.
Host* LoadDesktopHost(std::string* why) {
  const std::filesystem::path here =
      platform::ModuleDirOf(reinterpret_cast<const void*>(&DefaultHost));
  std::string error;
  std::optional<platform::Module> lib = platform::Module::Load(kDesktopLibrary, {here}, &error);
  if (!lib) {
    *why = error;
    return nullptr;
  }
  static platform::Module* const kept = new platform::Module(std::move(*lib));
  auto factory = reinterpret_cast<DesktopHostFactory>(kept->Symbol(kDesktopHostFactory));
  if (factory == nullptr) {
    *why = kept->path().string() + " has no " + kDesktopHostFactory;
    return nullptr;
  }
  char reason[kReasonSize] = "";
  Host* host = factory(reason, sizeof reason);
  if (host == nullptr) *why = *reason ? reason : "the desktop host could not be made";
  return host;
}

Host* ChooseDefaultHost() {
  std::optional<HostKind> asked;
  if (const char* value = std::getenv(kHostVariable); IsSet(value)) {
    asked = ParseHostKind(value);
    if (!asked) {
      SayHeadless(std::string(kHostVariable) + "=" + value + " is neither desktop nor headless");
      return new HeadlessHost;
    }
  }
  if (ChooseHostKind(asked, std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")) ==
      HostKind::Headless)
    return new HeadlessHost;
  std::string why;
  if (Host* desktop = LoadDesktopHost(&why)) return desktop;
  SayHeadless(why);
  return new HeadlessHost;
}

}  // namespace

std::optional<HostKind> ParseHostKind(std::string_view value) {
  if (value == "desktop") return HostKind::Desktop;
  if (value == "headless") return HostKind::Headless;
  return std::nullopt;
}

HostKind ChooseHostKind(std::optional<HostKind> asked, const char* display,
                        const char* waylandDisplay) {
  if (asked) return *asked;
  return IsSet(display) || IsSet(waylandDisplay) ? HostKind::Desktop : HostKind::Headless;
}

Host& DefaultHost() {
  // Made once, thread-safely, and never destroyed (see default_host.h).
  static Host* const host = ChooseDefaultHost();
  return *host;
}

}  // namespace ktw::ui
