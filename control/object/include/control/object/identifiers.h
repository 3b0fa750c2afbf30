// The control's identifiers, type-library facts and registration values.
#pragma once
#include <cstdint>
#include <string_view>

#include "automation/guid.h"

namespace ktw::control {

using automation::operator""_guid;

inline constexpr automation::Guid kLibId = "{96DFA108-9D01-11CF-BD27-10005AE6AFFA}"_guid;
inline constexpr automation::Guid kClsidKTReport = "{96DFA105-9D01-11CF-BD27-10005AE6AFFA}"_guid;
inline constexpr automation::Guid kIidDKtwocx = "{96DFA106-9D01-11CF-BD27-10005AE6AFFA}"_guid;
inline constexpr automation::Guid kIidDKtwocxEvents = "{96DFA107-9D01-11CF-BD27-10005AE6AFFA}"_guid;

inline constexpr uint16_t kLibMajor = 1, kLibMinor = 0;
inline constexpr uint32_t kLibLcid = 0x409;
inline constexpr std::string_view kControlProgId = "VELUMINA.ReportControl.1";

// The persisted format: major 1, minor 0.
inline constexpr uint32_t kStreamVersion = 0x00010000;

// OLEMISC_SETCLIENTSITEFIRST | INVISIBLEATRUNTIME | ACTIVATEWHENVISIBLE | INSIDEOUT |
// CANTLINKINSIDE | RECOMPOSEONRESIZE.
inline constexpr uint32_t kMiscStatus = 0x20591;
inline constexpr int kToolboxBitmap = 1;
inline constexpr int kDrawBitmap = 3;
inline constexpr uint32_t kUserTypeNameId = 12;

// Sizes in pixels: the size a control is made at, and the only size it agrees to.
inline constexpr int kInitialWidthPx = 32, kInitialHeightPx = 29;
inline constexpr int kFixedSizePx = 32;

}  // namespace ktw::control
