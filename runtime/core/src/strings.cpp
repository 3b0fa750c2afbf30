/*
 * Holds the runtime's message, key-name and file-filter texts in one table keyed by number, and
 * turns them into finished text. MakeRuntimeStringTable builds a table by value; lookups go
 * through RuntimeStrings to the one kept in the library state, so the state must hold it before a
 * text is loaded. LoadRuntimeString hands out an owned string, while LoadSharedString lends a
 * pointer into one of two static buffers. FormatText reads no table: its caller passes the format,
 * with arguments already turned into text.
 */
#include <array>

#include "runtime/core/library_state.h"
#include "runtime/core/strings.h"

namespace ktw::rt {

ktw::platform::StringTable MakeRuntimeStringTable() {
  // Ids 11150 to 11191 follow the order of the key table, with the data source first and the sort,
  // group and alias formats last; a test walks them by adding one, so a key inserted in one place
  // must be inserted in the other. Texts may use only the placeholders FormatText knows: %s, %d,
  // %u, %ld and %lu.
  return ktw::platform::StringTable{
      // File-type filters of the file-based platforms, for the directory chooser.
      {206, "dBASE (*.DBF)|*.DBF|"},
      {291, "Btrieve (*.DDF)|*.DDF|"},
      {292, "Access (*.MDB)|*.MDB|"},
      {293, "Excel (*.XLS)|*.XLS|"},
      {294, "All Files (*.*)|*.*|"},
      {1135, "Paradox (*.DB)|*.DB|"},
      {11001, "Abnormal Viewer termination"},
      {11004, "Cannot find report '%s'"},
      {11006, "Cannot open file '%s'"},
      {11007, "Cannot open library '%s'"},
      {11009, "Cannot write '%s' to '%s'"},
      {11011, "Duplicate names in control file"},
      {11014, "Error reading report record"},
      {11015, "Insufficient memory"},
      {11019, "Insufficient memory to add %s value"},
      {11020, "Invalid alias number"},
      {11021, "Invalid control file"},
      {11022, "Invalid control file name '%s'"},
      {11023, "Invalid group-field number"},
      {11024, "Invalid join string"},
      {11026, "Invalid report handle"},
      {11027, "Invalid report library"},
      {11028, "Invalid report library name argument"},
      {11029, "Invalid result-buffer size"},
      {11030, "Invalid sort-field number"},
      {11031, "Invalid status-every-page value"},
      {11032, "Invalid value argument"},
      {11033, "Invalid value width for %s"},
      {11035, "Missing alias name"},
      {11038, "Missing name argument"},
      {11039, "Missing or invalid name argument"},
      {11040, "Missing report library argument"},
      {11041, "Missing result-buffer argument"},
      {11042, "Missing result-buffer size"},
      {11044, "Missing value argument"},
      {11046, "No more replaceable strings"},
      {11047, "No names in control file"},
      {11048, "No output file specified"},
      {11050, "No RI_LIBRARY in '%s'"},
      {11051, "No RI_REPORT in '%s'"},
      {11052, "No value for '%s'"},
      {11057, "Result buffer too small"},
      {11058, "Too many reports for DLL"},
      {11059, "Undefined job control variable: %s"},
      {11060, "Cannot execute Viewer EXE: error code %ld"},
      {11071, "Missing control file argument"},
      {11072, "No more user parameters"},
      {11073, "No more fields"},
      {11074, "No more sort fields"},
      {11075, "No more group fields"},
      {11076, "No more related tables"},
      {11077, "User canceled"},
      {11086, "No data source specified in report"},
      {11092, "Neither RI_LIBRARY nor RI_REPORT in '%s'"},
      {11150, "RI_DSOURCE"},
      {11151, "RI_DB"},
      {11152, "RI_REPORT"},
      {11153, "RI_LIBRARY"},
      {11154, "RI_MASTER"},
      {11155, "RI_MEMO"},
      {11156, "RI_OUTFILE"},
      {11157, "RI_PRINTER"},
      {11158, "RI_WPTR"},
      {11159, "RI_WPORT"},
      {11160, "RI_WTITLE"},
      {11161, "RI_CHKTIME"},
      {11162, "RI_NOESC"},
      {11163, "RI_BEGPAGE"},
      {11164, "RI_ENDPAGE"},
      {11165, "RI_TEST"},
      {11166, "RI_COPIES"},
      {11167, "RI_FILTER"},
      {11168, "RI_REPLACE"},
      {11169, "RI_WHERE"},
      {11170, "RI_INCLUDE"},
      {11171, "RI_DISPERR"},
      {11172, "RI_REPPICK"},
      {11173, "RI_STATUS"},
      {11174, "RI_EXPDST"},
      {11175, "RI_WBORDER"},
      {11176, "RI_WCTRL"},
      {11177, "RI_WHEIGHT"},
      {11178, "RI_WLEFT"},
      {11179, "RI_WMAX"},
      {11180, "RI_WMIN"},
      {11181, "RI_WPARENT"},
      {11182, "RI_WTOP"},
      {11183, "RI_WWIDTH"},
      {11184, "DUMMY_EXPORT_OUTFILE"},
      {11185, "DUMMY_DATADIR"},
      {11186, "DUMMY_IMAGEDIR"},
      {11187, "DUMMY_LIBDIR"},
      {11188, "DUMMY_STATUS_FILE"},
      {11189, "RI_SORT%d"},
      {11190, "RI_GROUP%d"},
      {11191, "RI_ALIAS%d"},
      {11901, "Internal error"},
      {11902, "The value of '%s' cannot be written to a control file"},
      {11903, "Control file '%s' is larger than 1 MiB"},
  };
}

const ktw::platform::StringTable& RuntimeStrings() { return State().strings; }

std::string LoadRuntimeString(uint32_t id) { return RuntimeStrings().Load(id); }

namespace {
// Static storage lets the returned pointers outlive the call. Two buffers let a caller hold two
// texts at once.
std::array<std::array<char, 256>, 2> g_sharedStrings{};
}

const char* LoadSharedString(uint32_t id, int slot) {
  // A slot other than 0 or 1 gets an empty literal, so the result is never null. A later call with
  // the same slot overwrites the text an earlier pointer refers to.
  if (slot < 0 || slot > 1) return "";
  auto& buf = g_sharedStrings[static_cast<size_t>(slot)];
  RuntimeStrings().LoadString(id, buf.data(), static_cast<int>(buf.size()));
  return buf.data();
}

std::string FormatText(std::string_view format, std::initializer_list<std::string_view> args) {
  constexpr size_t kLimit = 1023;
  std::string out;
  auto next = args.begin();
  for (size_t i = 0; i < format.size() && out.size() < kLimit; ++i) {
    char c = format[i];
    // A percent sign that ends the format has no letter after it and is copied as it stands.
    if (c != '%' || i + 1 >= format.size()) {
      out += c;
      continue;
    }
    std::string_view rest = format.substr(i + 1);
    size_t skip = 0;
    if (rest[0] == '%') {
      out += '%';
      ++i;
      continue;
    }
    if (rest[0] == 's' || rest[0] == 'd' || rest[0] == 'u')
      skip = 1;
    else if (rest.size() >= 2 && rest[0] == 'l' && (rest[1] == 'd' || rest[1] == 'u'))
      skip = 2;
    // An unknown placeholder keeps its percent sign and takes no argument; the letters after it
    // are copied by the next rounds.
    if (skip == 0) {
      out += c;
      continue;
    }
    // With "RI_ALIAS%d" and "12" the result is "RI_ALIAS12". When the arguments run out, the
    // placeholder vanishes from the text; surplus arguments are ignored.
    if (next != args.end()) out += *next++;
    i += skip;
  }
  // The loop checks the length only between steps, so one long argument can pass the limit and is
  // cut here.
  if (out.size() > kLimit) out.resize(kLimit);
  return out;
}

}  // namespace ktw::rt
