// The dispatch interface _DKtwocx of the report control: 65 entries, each with its dispatch
// identifier, name, type, hidden flag, put kind, reset value and design-time message. The
// identifiers are a contract (the background scheduler drives the control by number); the
// type description is made from the same table.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "automation/dispatch.h"
#include "control/object/properties.h"

namespace ktw::control {

using automation::DISPID;

// What a put does.
enum class PutKind : uint8_t {
  Std,       // store, mark modified, notify a bound-property change
  StdParse,  // as Std, then parse the text into its slot array
  Mod,       // store and mark modified, no notification
  Store,     // store only
  RunTime,   // design time raises 383 with the entry's message; run time stores only
  ReadOnly,  // raises the set-not-supported error
  Special,   // Action and ReportName
  Method,
  Indexed,
};

// The slot array a StdParse entry parses into.
enum class ListParse : uint8_t {
  None,
  SortFields,
  GroupFields,
  ReportSort,
  ReportGroup,
  Joins,
  Parameters
};

// The value ResetControlDefaults gives an entry: none (methods and indexed entries), kept,
// or a value.
struct ResetValue {
  enum class Kind : uint8_t { None, Kept, Number, Text } kind = Kind::None;
  int32_t number = 0;
  std::string_view text;
};

using Field = std::variant<std::monostate, int16_t KvocxProperties::*, int32_t KvocxProperties::*,
                           bool KvocxProperties::*, std::string KvocxProperties::*>;

struct KvocxEntry {
  automation::MemberDesc member;
  PutKind put;
  Field field;
  ResetValue reset;
  std::string_view design_message;  // RunTime entries and Action
  ListParse parse = ListParse::None;
};

inline constexpr int kKvocxEntryCount = 65;

namespace dispid {
inline constexpr DISPID Action = 1, DataDirectory = 2, ImageDirectory = 3, LastErrorCode = 4,
                        LastErrorString = 5, LastErrorPage = 6, ControlFile = 7,
                        CopiesToPrinter = 8, Destination = 9, DisplayError = 10, DisplayStatus = 11,
                        EndPage = 12, ExportDestination = 13, Filter = 14, MasterTable = 15,
                        MemoFileName = 16, NoEscape = 17, Port = 18, PrintFileName = 19,
                        Printer = 20, ReportDirectory = 21, ReportPick = 22, StartPage = 23,
                        StatusFileName = 24, SuppressTitle = 25, TestPattern = 26,
                        WindowBorderStyle = 27, WindowControlBox = 28, WindowHeight = 29,
                        WindowLeft = 30, WindowMaxButton = 31, WindowMinButton = 32,
                        WindowTitle = 33, WindowTop = 34, WindowWidth = 35, UpdateControl = 36,
                        ReportLibrary = 37, ReportName = 38, SuitableSortFields = 39,
                        SuitableGroupFields = 40, SortFieldsString = 41, RelatedTablesString = 42,
                        ReportsRTString = 43, ParametersString = 44, ReportsParameterString = 45,
                        GroupFieldsString = 46, ResetProperties = 47, ReportGroupFieldsString = 48,
                        ReportSortFieldsString = 49, Include = 50, DataSource = 51, Where = 52,
                        Replace = 53, ReportReplaceString = 54, Password = 55, Username = 56,
                        Database = 57, LoadProperties = 58, RunReport = 59, ResetControl = 60,
                        SortFields = 61, RelatedTables = 62, Parameters = 63, GroupFields = 64,
                        AboutBox = automation::DISPID_ABOUTBOX;
}  // namespace dispid

// The entries in dispatch-map order.
std::span<const KvocxEntry> KvocxEntries();
// The same entries as the member table that Dispatch and the type description use.
std::span<const automation::MemberDesc> KvocxMembers();
const KvocxEntry* FindKvocxEntry(DISPID dispid);

}  // namespace ktw::control
