// The 65 entries of _DKtwocx in dispatch-map order. Each row: identifier, name, type, hidden,
// put kind, field, reset value, design-time message, list parsed.
#include "control/object/dispatch_table.h"

namespace ktw::control {
namespace {

using automation::MemberDesc;
using automation::MemberKind;
using automation::ParamDesc;
using automation::VarType;
using P = KvocxProperties;
using RK = ResetValue::Kind;

// Kept and NoReset both make ApplyResetValues pass over the row. Kept marks a property whose value
// outlives that step (OnResetState still clears ReportName and ReportLibrary by hand); NoReset
// marks methods and indexed properties, which have no field here to reset.
constexpr ResetValue Kept{RK::Kept, 0, {}};
constexpr ResetValue NoReset{RK::None, 0, {}};
constexpr ResetValue Num(int32_t v) { return {RK::Number, v, {}}; }
constexpr ResetValue Text(std::string_view t) { return {RK::Text, 0, t}; }
// A real reset value: its kind is Text, so a reset clears the field, which Kept would not do.
constexpr ResetValue Empty = Text("");
// Booleans are held as numbers; ResetVariant turns any number but 0 into true when the row's type
// is Bool.
constexpr ResetValue True = Num(1);
constexpr ResetValue False = Num(0);

constexpr VarType I2 = VarType::I2, I4 = VarType::I4, BOOL = VarType::Bool, BSTR = VarType::Bstr;

// Builds one property row. The type must agree with the member that field points to: GetProperty
// and StoreField go by the member's C++ type, while ResetVariant goes by the row's type. The
// message is for rows that refuse a put at design time, and parse has an effect only together with
// StdParse.
constexpr KvocxEntry Prop(DISPID id, std::string_view name, VarType type, bool hidden, PutKind put,
                          Field field, ResetValue reset, std::string_view message = {},
                          ListParse parse = ListParse::None) {
  return {MemberDesc{id, name, MemberKind::Property, type, {}, hidden},
          put,
          field,
          reset,
          message,
          parse};
}

constexpr ParamDesc kActionArg[] = {{"m_iAction", VarType::I2}};
// The index is the first argument of both get and put; on a put the new text follows it.
constexpr ParamDesc kIndexArg[] = {{"index", VarType::I2}};

// A method row has no field and no reset value, so InvokeBody must branch on the Method put kind
// before any field is looked at.
constexpr KvocxEntry Method(DISPID id, std::string_view name, VarType result,
                            std::span<const ParamDesc> params = {}) {
  return {MemberDesc{id, name, MemberKind::Method, result, params, false},
          PutKind::Method,
          Field{},
          NoReset,
          {},
          ListParse::None};
}

// No field is given because GetIndexed and PutIndexed choose the slot array from the identifier.
// SortFields (61) thus works on the slots, while SortFieldsString (41) works on the list text.
constexpr KvocxEntry Indexed(DISPID id, std::string_view name) {
  return {MemberDesc{id, name, MemberKind::IndexedProperty, VarType::Bstr, kIndexArg, false},
          PutKind::Indexed,
          Field{},
          NoReset,
          {},
          ListParse::None};
}

constexpr bool H = true, V = false;  // hidden, visible
// PutProperty gives these their meaning. Std stores, marks the control modified and notifies the
// host; StdParse also splits the list into its slots; Mod stores and marks modified; Store only
// stores; RunTime only stores and is refused at design time; ReadOnly raises; Special goes to a
// method of its own.
constexpr PutKind Std = PutKind::Std, StdParse = PutKind::StdParse, Mod = PutKind::Mod,
                  Store = PutKind::Store, RunTime = PutKind::RunTime, ReadOnly = PutKind::ReadOnly,
                  Special = PutKind::Special;

// Row order matters: FindKvocxEntry indexes by identifier, and ApplyResetValues works from top to
// bottom. A new property therefore goes after GroupFields (64) and before AboutBox, takes its
// position as identifier, and needs kKvocxEntryCount raised with it.
constexpr KvocxEntry kEntries[kKvocxEntryCount] = {
    Prop(1, "Action", I2, H, Special, &P::Action, Num(0),
         "Action property not available at design time"),
    Prop(2, "DataDirectory", BSTR, V, Std, &P::DataDirectory, Empty),
    Prop(3, "ImageDirectory", BSTR, V, Store, &P::ImageDirectory, Empty),
    Prop(4, "LastErrorCode", I2, H, RunTime, &P::LastErrorCode, Num(0),
         "Last Error Code property not available at design time"),
    Prop(5, "LastErrorString", BSTR, H, RunTime, &P::LastErrorString, Empty,
         "Last Error String property not available at design time"),
    // The message lacks "at", as the control has always said it.
    Prop(6, "LastErrorPage", I2, H, RunTime, &P::LastErrorPage, Num(0),
         "Last Error Page property not available design time"),
    Prop(7, "ControlFile", BSTR, H, Std, &P::ControlFile, Empty),
    Prop(8, "CopiesToPrinter", I2, V, Std, &P::CopiesToPrinter, Num(1)),
    Prop(9, "Destination", I2, V, Std, &P::Destination, Num(0)),
    Prop(10, "DisplayError", BOOL, V, Std, &P::DisplayError, True),
    Prop(11, "DisplayStatus", BOOL, V, Std, &P::DisplayStatus, True),
    Prop(12, "EndPage", I4, V, Std, &P::EndPage, Num(99999)),
    Prop(13, "ExportDestination", I2, V, Std, &P::ExportDestination, Num(0)),
    Prop(14, "Filter", BSTR, V, Std, &P::Filter, Empty),
    Prop(15, "MasterTable", BSTR, V, Std, &P::MasterTable, Empty),
    Prop(16, "MemoFileName", BSTR, V, Std, &P::MemoFileName, Empty),
    Prop(17, "NoEscape", BOOL, V, Std, &P::NoEscape, False),
    Prop(18, "Port", BSTR, V, Std, &P::Port, Empty),
    Prop(19, "PrintFileName", BSTR, V, Std, &P::PrintFileName, Empty),
    Prop(20, "Printer", BSTR, V, Std, &P::Printer, Empty),
    Prop(21, "ReportDirectory", BSTR, V, Store, &P::ReportDirectory, Empty),
    Prop(22, "ReportPick", I2, V, Std, &P::ReportPick, Num(0)),
    Prop(23, "StartPage", I4, V, Std, &P::StartPage, Num(1)),
    Prop(24, "StatusFileName", BSTR, V, Std, &P::StatusFileName, Empty),
    Prop(25, "SuppressTitle", BOOL, V, Std, &P::SuppressTitle, False),
    Prop(26, "TestPattern", BOOL, V, Std, &P::TestPattern, False),
    Prop(27, "WindowBorderStyle", I2, V, Mod, &P::WindowBorderStyle, Num(0)),
    Prop(28, "WindowControlBox", BOOL, V, Std, &P::WindowControlBox, False),
    Prop(29, "WindowHeight", I2, V, Std, &P::WindowHeight, Num(0)),
    Prop(30, "WindowLeft", I2, V, Std, &P::WindowLeft, Num(0)),
    Prop(31, "WindowMaxButton", BOOL, V, Std, &P::WindowMaxButton, True),
    Prop(32, "WindowMinButton", BOOL, V, Std, &P::WindowMinButton, True),
    Prop(33, "WindowTitle", BSTR, V, Std, &P::WindowTitle, Empty),
    Prop(34, "WindowTop", I2, V, Std, &P::WindowTop, Num(0)),
    Prop(35, "WindowWidth", I2, V, Std, &P::WindowWidth, Num(0)),
    Prop(36, "UpdateControl", BOOL, V, Std, &P::UpdateControl, False),
    Prop(37, "ReportLibrary", BSTR, V, Std, &P::ReportLibrary, Kept),
    Prop(38, "ReportName", BSTR, V, Special, &P::ReportName, Kept),
    Prop(39, "SuitableSortFields", BSTR, H, ReadOnly, &P::SuitableSortFields, Kept),
    Prop(40, "SuitableGroupFields", BSTR, H, ReadOnly, &P::SuitableGroupFields, Kept),
    Prop(41, "SortFieldsString", BSTR, V, StdParse, &P::SortFieldsString, Empty, {},
         ListParse::SortFields),
    Prop(42, "RelatedTablesString", BSTR, V, StdParse, &P::RelatedTablesString, Empty, {},
         ListParse::Joins),
    Prop(43, "ReportsRTString", BSTR, H, Std, &P::ReportsRTString, Kept),
    Prop(44, "ParametersString", BSTR, V, StdParse, &P::ParametersString, Empty, {},
         ListParse::Parameters),
    Prop(45, "ReportsParameterString", BSTR, H, Std, &P::ReportsParameterString, Kept),
    Prop(46, "GroupFieldsString", BSTR, V, StdParse, &P::GroupFieldsString, Empty, {},
         ListParse::GroupFields),
    Prop(47, "ResetProperties", BOOL, V, Std, &P::ResetProperties, True),
    Prop(48, "ReportGroupFieldsString", BSTR, H, StdParse, &P::ReportGroupFieldsString, Kept, {},
         ListParse::ReportGroup),
    Prop(49, "ReportSortFieldsString", BSTR, H, StdParse, &P::ReportSortFieldsString, Kept, {},
         ListParse::ReportSort),
    Prop(50, "Include", I2, V, Std, &P::Include, Num(0)),
    Prop(51, "DataSource", BSTR, V, Std, &P::DataSource, Empty),
    Prop(52, "Where", BSTR, V, Std, &P::Where, Empty),
    Prop(53, "Replace", BSTR, V, Std, &P::Replace, Empty),
    Prop(54, "ReportReplaceString", BSTR, H, Std, &P::ReportReplaceString, Kept),
    Prop(55, "Password", BSTR, H, RunTime, &P::Password, Empty,
         "Password property not available at design time"),
    Prop(56, "Username", BSTR, H, RunTime, &P::Username, Empty,
         "Username property not available at design time"),
    Prop(57, "Database", BSTR, H, RunTime, &P::Database, Empty,
         "Database property not available at design time"),
    Method(58, "LoadProperties", BOOL),
    Method(59, "RunReport", BOOL, kActionArg),
    Method(60, "ResetControl", VarType::Empty),
    Indexed(61, "SortFields"),
    Indexed(62, "RelatedTables"),
    Indexed(63, "Parameters"),
    Indexed(64, "GroupFields"),
    Method(automation::DISPID_ABOUTBOX, "AboutBox", VarType::Empty),
};

// Copies the member descriptions into an array of their own at compile time, since the dispatcher
// and the type library take a span of MemberDesc and not of whole rows. Index i is the same member
// in both arrays.
constexpr std::array<MemberDesc, kKvocxEntryCount> MakeMembers() {
  std::array<MemberDesc, kKvocxEntryCount> out{};
  for (int i = 0; i < kKvocxEntryCount; ++i) out[i] = kEntries[i].member;
  return out;
}
constexpr std::array<MemberDesc, kKvocxEntryCount> kMembers = MakeMembers();

// The map's rule: an entry's position from 1 is its identifier, AboutBox apart.
constexpr bool PositionsAreIdentifiers() {
  // The loop stops one short because the last row is AboutBox, whose identifier is fixed
  // elsewhere. Row 0 must be 1 (Action) and row 63 must be 64 (GroupFields).
  for (int i = 0; i < kKvocxEntryCount - 1; ++i)
    if (kEntries[i].member.dispid != i + 1) return false;
  return kEntries[kKvocxEntryCount - 1].member.dispid == automation::DISPID_ABOUTBOX;
}
// A misplaced or missing row stops the build here; otherwise FindKvocxEntry would return a
// neighbour's row and a put would reach the wrong field.
static_assert(PositionsAreIdentifiers());

}  // namespace

std::span<const KvocxEntry> KvocxEntries() { return kEntries; }
std::span<const MemberDesc> KvocxMembers() { return kMembers; }

// A direct lookup that rests on the position rule: 38 gives kEntries[37], ReportName. The upper
// bound is exclusive, so with 65 rows the last ordinary identifier is 64. Zero, 65 and other
// unknown values give null, which a caller with an unchecked identifier must test for.
const KvocxEntry* FindKvocxEntry(DISPID dispid) {
  if (dispid >= 1 && dispid < kKvocxEntryCount) return &kEntries[dispid - 1];
  if (dispid == automation::DISPID_ABOUTBOX) return &kEntries[kKvocxEntryCount - 1];
  return nullptr;
}

}  // namespace ktw::control
