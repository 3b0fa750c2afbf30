/*
 * Takes count bytes as text; one that does not fit sets failed_, so later calls fail too.
 */
#include "platform/bytes.h"

namespace ktw::platform {

bool ByteReader::Text(size_t count, std::string& out) {
  if (failed_ || !FieldFits(bytes_.size(), pos_, count)) {
    failed_ = true;
    return false;
  }
  out.assign(reinterpret_cast<const char*>(bytes_.data() + pos_), count);
  pos_ += count;
  return true;
}

}  // namespace ktw::platform
