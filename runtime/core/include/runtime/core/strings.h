// The runtime library's numbered string table (messages and job-variable key names) and the
// shared string loader that the document library uses for its error texts.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/strtable.h"

namespace ktw::rt {

// Message ids of the string table (the texts are in strings.cpp).
enum StringId : uint32_t {
  IDS_ABNORMAL_VIEWER_END = 11001,
  IDS_CANNOT_FIND_REPORT = 11004,
  IDS_CANNOT_OPEN_FILE = 11006,
  IDS_CANNOT_OPEN_LIBRARY = 11007,
  IDS_CANNOT_WRITE = 11009,
  IDS_DUPLICATE_NAMES = 11011,
  IDS_ERROR_READING_RECORD = 11014,
  IDS_INSUFFICIENT_MEMORY = 11015,
  IDS_NO_MEMORY_FOR_VALUE = 11019,
  IDS_INVALID_ALIAS_NUMBER = 11020,
  IDS_INVALID_CONTROL_FILE = 11021,
  IDS_INVALID_CONTROL_FILE_NAME = 11022,
  IDS_INVALID_GROUP_NUMBER = 11023,
  IDS_INVALID_JOIN_STRING = 11024,
  IDS_INVALID_REPORT_HANDLE = 11026,
  IDS_INVALID_REPORT_LIBRARY = 11027,
  IDS_INVALID_LIBRARY_NAME = 11028,
  IDS_INVALID_RESULT_SIZE = 11029,
  IDS_INVALID_SORT_NUMBER = 11030,
  IDS_INVALID_STATUS_EVERY_PAGE = 11031,
  IDS_INVALID_VALUE_ARGUMENT = 11032,
  IDS_INVALID_VALUE_WIDTH = 11033,
  IDS_MISSING_ALIAS_NAME = 11035,
  IDS_MISSING_NAME = 11038,
  IDS_MISSING_OR_INVALID_NAME = 11039,
  IDS_MISSING_LIBRARY = 11040,
  IDS_MISSING_RESULT_BUFFER = 11041,
  IDS_MISSING_RESULT_SIZE = 11042,
  IDS_MISSING_VALUE = 11044,
  IDS_NO_MORE_REPLACE = 11046,
  IDS_NO_NAMES_IN_CONTROL_FILE = 11047,
  IDS_NO_OUTPUT_FILE = 11048,
  IDS_NO_RI_LIBRARY = 11050,
  IDS_NO_RI_REPORT = 11051,
  IDS_NO_VALUE_FOR = 11052,
  IDS_RESULT_TOO_SMALL = 11057,
  IDS_TOO_MANY_REPORTS = 11058,
  IDS_UNDEFINED_JOB_VARIABLE = 11059,
  IDS_CANNOT_EXECUTE_VIEWER = 11060,
  IDS_MISSING_CONTROL_FILE = 11071,
  IDS_NO_MORE_USER_PARAMS = 11072,
  IDS_NO_MORE_FIELDS = 11073,
  IDS_NO_MORE_SORT_FIELDS = 11074,
  IDS_NO_MORE_GROUP_FIELDS = 11075,
  IDS_NO_MORE_RELATED_TABLES = 11076,
  IDS_USER_CANCELED = 11077,
  IDS_NO_DATA_SOURCE_IN_REPORT = 11086,
  IDS_NO_LIBRARY_NOR_REPORT = 11092,
  // Job-variable key names: 11150 onwards, in key-table order (KeyTable.h).
  IDS_KEY_FIRST = 11150,
  IDS_KEY_LAST = 11200,
  // Texts added by this build, numbered outside the range above.
  IDS_INTERNAL_ERROR = 11901,          // "Internal error"
  IDS_UNWRITABLE_VALUE = 11902,        // a value a control file cannot carry
  IDS_CONTROL_FILE_TOO_LARGE = 11903,  // a control file beyond any sensible size
};

// The string table itself (kept in the library state, library_state.h).
const ktw::platform::StringTable& RuntimeStrings();
// A new table with every text; the library state makes its one copy with it.
ktw::platform::StringTable MakeRuntimeStringTable();

// The text of id as a 256-byte load would hold it (255 characters at most); "" when missing.
std::string LoadRuntimeString(uint32_t id);

// Loads id into shared buffer 0 or 1 and returns it; any other slot loads nothing and gives "".
// The buffers are process-wide: the text stays valid until the next load into the same slot.
const char* LoadSharedString(uint32_t id, int slot);

// Formats a message of the string table: each "%s", "%d", "%ld" or "%u" takes the next
// argument text in turn ("%%" is a percent sign); placeholders past the arguments give "".
// The result is cut to 1023 characters, the room of a handle's formatted-message buffer.
std::string FormatText(std::string_view format, std::initializer_list<std::string_view> args);

}  // namespace ktw::rt
