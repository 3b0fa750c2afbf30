// The document library's string table.
#include "doclib/KvStrings.h"

#include "platform/strtable.h"

namespace ktw::doclib {

namespace {
const platform::StringTable& Table() {
  // Built on the first call, so it does not depend on the order of static initialisation. The
  // first two texts are formats, one taking a string and one a hexadecimal number; the other ids
  // are codes added to IDS_LIBERR_BASE.
  static const platform::StringTable table{
      {IDS_LIBERR_TEXT, "Library error (%s)"},
      {IDS_LIBERR_CODE, "Library error (%x)"},
      {IDS_LIBERR_BASE + 258, "insufficient memory"},
      {IDS_LIBERR_BASE + 260, "disk error"},
      {IDS_LIBERR_BASE + 261, "disk full"},
      {IDS_LIBERR_BASE + 262, "cannot open file"},
      {IDS_LIBERR_BASE + 264, "invalid file revision"},
      {IDS_LIBERR_BASE + 513, "name in use"},
      {IDS_LIBERR_BASE + 514, "no such name"},
  };
  return table;
}
}  // namespace

std::string DocLibString(uint32_t id) { return Table().Load(id); }

}  // namespace ktw::doclib
