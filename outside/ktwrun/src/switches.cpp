/*
 * Sorts the arguments into fields by their leading letters, then insists on a usable handle and
 * process id, because the names of the shared objects are built from those two texts. Unrecognised
 * arguments are kept rather than refused.
 */
#include "ktwrun/switches.h"

#include <cctype>
#include <string_view>

#include "platform/text.h"

namespace ktw::ktwrun {
namespace {

// The length limit of eight digits keeps a value within 32 bits.
bool IsHex(std::string_view s, std::size_t maxLen) {
  if (s.empty() || s.size() > maxLen) return false;
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Case-insensitive prefix test on the switch letters.
bool Takes(std::string_view arg, std::string_view sw, std::string* value) {
  // Letters match in either case, but the value keeps its own; on a mismatch `*value` is
  // untouched.
  if (!platform::StartsWithNoCaseAscii(arg, sw)) return false;
  *value = std::string(arg.substr(sw.size()));
  return true;
}

}  // namespace

// Relies on the check in `ParseSwitches`, as `stoul` throws on text without digits. "00001a2b"
// gives 6699.
uint32_t Switches::processId() const {
  return static_cast<uint32_t>(std::stoul(processText, nullptr, 16));
}

// A repeated switch overwrites the earlier value. Plain flags must have nothing after them, so
// "/HOX" ends up in `unknown`.
std::optional<Switches> ParseSwitches(const std::vector<std::string>& args, std::string* error) {
  Switches s;
  for (const std::string& arg : args) {
    std::string v;
    // Two-letter switches first, so that "/HI01" is not read as "/H" with "I01".
    if (Takes(arg, "/HI", &v))
      s.handleText = v;
    else if (Takes(arg, "/HS", &v))
      s.processText = v;
    else if (Takes(arg, "/HL", &v))
      s.languageId = v;
    else if (Takes(arg, "/HO", &v) && v.empty())
      s.noWait = true;
    else if (Takes(arg, "/H", &v) && v.empty())
      s.suppressTitle = true;
    else if (Takes(arg, "/B", &v) && v.empty())
      s.batch = true;
    else if (Takes(arg, "/U", &v))
      s.user = v;
    else if (Takes(arg, "/P", &v)) {
      s.password = v;
      // Set even for a bare "/P", so an empty password still counts as given.
      s.hasPassword = true;
    } else if (Takes(arg, "/O", &v))
      s.statusFile = v;
    else if (Takes(arg, "/D", &v))
      s.dataDir = v;
    else if (Takes(arg, "/I", &v))
      s.imageDir = v;
    else if (Takes(arg, "/R", &v))
      s.libDir = v;
    else
      s.unknown.push_back(arg);
  }
  if (!IsHex(s.handleText, 8)) {
    if (error) *error = "missing or bad /HI switch (handle number)";
    return std::nullopt;
  }
  // Exactly eight digits, since the text goes unchanged into the object names: "1a2b" is refused,
  // not padded.
  if (!IsHex(s.processText, 8) || s.processText.size() != 8) {
    if (error) *error = "missing or bad /HS switch (process id)";
    return std::nullopt;
  }
  return s;
}

}  // namespace ktw::ktwrun
