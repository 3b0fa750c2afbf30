// Feeds arbitrary bytes to the INI reader, then checks that what it reports is consistent with
// itself and survives an edit and a second read.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/profile.h"

using ktw::platform::IniDocument;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  IniDocument doc = IniDocument::Parse(text);
  auto sections = doc.SectionNames();
  for (const std::string& s : sections) {
    if (!doc.HasSection(s)) std::abort();
    for (const std::string& k : doc.KeyNames(s))
      if (!doc.Get(s, k)) std::abort();
  }
  // The written form reads back as the same document.
  std::string once = doc.Text();
  IniDocument again = IniDocument::Parse(once);
  if (again.Text() != once || again.SectionNames() != sections) std::abort();

  // An edit on the first section (or a new one) reads back.
  std::string sec = sections.empty() ? std::string("New") : sections.front();
  if (sec.find_first_of("\r\n") == std::string::npos) {
    again.Set(sec, "FuzzKey", "value");
    if (IniDocument::Parse(again.Text()).Get(sec, "FuzzKey") != "value") std::abort();
    again.DeleteSection(sec);
    IniDocument::Parse(again.Text());
  }
  return 0;
}
