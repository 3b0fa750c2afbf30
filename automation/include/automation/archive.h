// Texts in a persisted stream, as the class library's archive writes them: an 8-bit string
// after a length prefix of one byte (up to 254), or 0xFF and a 16-bit length (up to 65533),
// or 0xFF 0xFFFF and a 32-bit length (65534 and more). An empty text is the byte 0.
#pragma once
#include <string>
#include <string_view>

#include "platform/bytes.h"

namespace ktw::automation {

void WriteArchiveText(platform::ByteWriter& w, std::string_view text);
// False for a prefix that runs past the end, a length longer than the rest of the stream, or
// the 16-bit 0xFFFE that marks a wide-character string (this system holds 8-bit texts only).
[[nodiscard]] bool ReadArchiveText(platform::ByteReader& r, std::string& text);

}  // namespace ktw::automation
