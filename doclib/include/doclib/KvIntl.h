// The international date and time settings a report document holds (from WIN.INI [intl]).
#pragma once
#include <cstdint>

struct CKvIntlSettings {
  char shortDate[80] = {};  // short-date picture, up to 79 characters ("M/D/Y")
  char timeSep = ':';
  char am[8] = {};         // morning designator, up to 7 characters
  char pm[8] = {};         // afternoon designator, up to 7 characters
  uint32_t timeFlags = 0;  // kIntlTime24Hour | kIntlTimeLeadingZero
};

// Bits of CKvIntlSettings::timeFlags.
inline constexpr uint32_t kIntlTime24Hour = 1;       // "iTime" non-zero
inline constexpr uint32_t kIntlTimeLeadingZero = 2;  // "iTLZero" non-zero
