// The document library's own string table (library error texts). The runtime's shared string
// loader is not needed: these texts are looked up here by number.
#pragma once
#include <cstdint>
#include <string>

namespace ktw::doclib {

inline constexpr uint32_t IDS_LIBERR_TEXT = 4001;  // "Library error (%s)"
inline constexpr uint32_t IDS_LIBERR_CODE = 4002;  // "Library error (%x)"
// The message of a library error code n (where it has one) is string 4000 + n.
inline constexpr uint32_t IDS_LIBERR_BASE = 4000;

// The text of a string of the table, "" when there is none.
std::string DocLibString(uint32_t id);

}  // namespace ktw::doclib
