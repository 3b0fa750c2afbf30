// The dispatch interface as the scheduler and the property pages rely on it: every entry by
// identifier and by name, with its type, hidden flag, put kind and reset value.
#include "control/object/dispatch_table.h"

#include <gtest/gtest.h>

#include "control/object/identifiers.h"
#include "control/object/kvocx_ctrl.h"
#include "fake_host.h"

namespace ktw::control {
namespace {

using automation::MemberKind;
using automation::VarType;
using RK = ResetValue::Kind;

// One row of the expected table. The rows stand in the same order as the code's entries, because
// the tests below pair them by position.
struct Expected {
  DISPID id;
  const char* name;
  MemberKind kind;
  VarType type;
  bool hidden;
  PutKind put;
  RK reset;
  // A BOOL is written as 0 or 1, so DisplayError with 1 resets to TRUE. Rows whose reset is not
  // RK::Number leave this out, and the value is then not compared.
  int32_t number = 0;  // reset value of a number or BOOL
};

// These short names keep each row of the table on one line. P is a plain property, M a method and
// X a property that takes an index.
constexpr auto P = MemberKind::Property, M = MemberKind::Method, X = MemberKind::IndexedProperty;
constexpr auto I2 = VarType::I2, I4 = VarType::I4, B = VarType::Bool, S = VarType::Bstr,
               E = VarType::Empty;
// H marks a member hidden from browsers and V one that is not; the value goes straight into
// Expected::hidden.
constexpr bool H = true, V = false;
// The put kind is compared for methods and indexed properties too, so they have kinds of their
// own, Meth and Idx.
constexpr auto Std = PutKind::Std, Parse = PutKind::StdParse, Mod = PutKind::Mod,
               Store = PutKind::Store, Run = PutKind::RunTime, RO = PutKind::ReadOnly,
               Sp = PutKind::Special, Meth = PutKind::Method, Idx = PutKind::Indexed;
// N and T rows carry a value to reset to, T being the empty text. K rows keep what they hold, and
// None is for members that are not plain properties.
constexpr auto N = RK::Number, T = RK::Text, K = RK::Kept, None = RK::None;

// Written from the interface's description, not from the code's table.
const Expected kExpected[] = {
    {1, "Action", P, I2, H, Sp, N, 0},
    {2, "DataDirectory", P, S, V, Std, T},
    {3, "ImageDirectory", P, S, V, Store, T},
    {4, "LastErrorCode", P, I2, H, Run, N, 0},
    {5, "LastErrorString", P, S, H, Run, T},
    {6, "LastErrorPage", P, I2, H, Run, N, 0},
    {7, "ControlFile", P, S, H, Std, T},
    {8, "CopiesToPrinter", P, I2, V, Std, N, 1},
    {9, "Destination", P, I2, V, Std, N, 0},
    {10, "DisplayError", P, B, V, Std, N, 1},
    {11, "DisplayStatus", P, B, V, Std, N, 1},
    {12, "EndPage", P, I4, V, Std, N, 99999},
    {13, "ExportDestination", P, I2, V, Std, N, 0},
    {14, "Filter", P, S, V, Std, T},
    {15, "MasterTable", P, S, V, Std, T},
    {16, "MemoFileName", P, S, V, Std, T},
    {17, "NoEscape", P, B, V, Std, N, 0},
    {18, "Port", P, S, V, Std, T},
    {19, "PrintFileName", P, S, V, Std, T},
    {20, "Printer", P, S, V, Std, T},
    {21, "ReportDirectory", P, S, V, Store, T},
    {22, "ReportPick", P, I2, V, Std, N, 0},
    {23, "StartPage", P, I4, V, Std, N, 1},
    {24, "StatusFileName", P, S, V, Std, T},
    {25, "SuppressTitle", P, B, V, Std, N, 0},
    {26, "TestPattern", P, B, V, Std, N, 0},
    {27, "WindowBorderStyle", P, I2, V, Mod, N, 0},
    {28, "WindowControlBox", P, B, V, Std, N, 0},
    {29, "WindowHeight", P, I2, V, Std, N, 0},
    {30, "WindowLeft", P, I2, V, Std, N, 0},
    {31, "WindowMaxButton", P, B, V, Std, N, 1},
    {32, "WindowMinButton", P, B, V, Std, N, 1},
    {33, "WindowTitle", P, S, V, Std, T},
    {34, "WindowTop", P, I2, V, Std, N, 0},
    {35, "WindowWidth", P, I2, V, Std, N, 0},
    {36, "UpdateControl", P, B, V, Std, N, 0},
    {37, "ReportLibrary", P, S, V, Std, K},
    {38, "ReportName", P, S, V, Sp, K},
    {39, "SuitableSortFields", P, S, H, RO, K},
    {40, "SuitableGroupFields", P, S, H, RO, K},
    {41, "SortFieldsString", P, S, V, Parse, T},
    {42, "RelatedTablesString", P, S, V, Parse, T},
    {43, "ReportsRTString", P, S, H, Std, K},
    {44, "ParametersString", P, S, V, Parse, T},
    {45, "ReportsParameterString", P, S, H, Std, K},
    {46, "GroupFieldsString", P, S, V, Parse, T},
    {47, "ResetProperties", P, B, V, Std, N, 1},
    {48, "ReportGroupFieldsString", P, S, H, Parse, K},
    {49, "ReportSortFieldsString", P, S, H, Parse, K},
    {50, "Include", P, I2, V, Std, N, 0},
    {51, "DataSource", P, S, V, Std, T},
    {52, "Where", P, S, V, Std, T},
    {53, "Replace", P, S, V, Std, T},
    {54, "ReportReplaceString", P, S, H, Std, K},
    {55, "Password", P, S, H, Run, T},
    {56, "Username", P, S, H, Run, T},
    {57, "Database", P, S, H, Run, T},
    {58, "LoadProperties", M, B, V, Meth, None},
    {59, "RunReport", M, B, V, Meth, None},
    {60, "ResetControl", M, E, V, Meth, None},
    {61, "SortFields", X, S, V, Idx, None},
    {62, "RelatedTables", X, S, V, Idx, None},
    {63, "Parameters", X, S, V, Idx, None},
    {64, "GroupFields", X, S, V, Idx, None},
    {-552, "AboutBox", M, E, V, Meth, None},
};

TEST(KvocxDispatchTable, EveryEntryAsTheInterfaceDeclaresIt) {
  auto entries = KvocxEntries();
  // The sizes must agree before the loop starts, since it reads kExpected at each index of the
  // entries. A member added to the code needs a row here at the same position.
  ASSERT_EQ(entries.size(), std::size(kExpected));
  for (size_t i = 0; i < entries.size(); ++i) {
    const Expected& x = kExpected[i];
    const KvocxEntry& e = entries[i];
    SCOPED_TRACE(x.name);
    EXPECT_EQ(e.member.dispid, x.id);
    EXPECT_EQ(e.member.name, x.name);
    EXPECT_EQ(e.member.kind, x.kind);
    EXPECT_EQ(e.member.type, x.type);
    EXPECT_EQ(e.member.hidden, x.hidden);
    EXPECT_EQ(e.put, x.put);
    EXPECT_EQ(e.reset.kind, x.reset);
    // The number is compared only where the reset kind uses it. For the other kinds the entry may
    // hold anything there without failing the test.
    if (x.reset == RK::Number) {
      EXPECT_EQ(e.reset.number, x.number);
    }
    if (x.reset == RK::Text) {
      EXPECT_EQ(e.reset.text, "");
    }
    // This compares addresses, not contents: the lookup must return the entry inside the table
    // that KvocxEntries exposes, not a copy. It also shows that no earlier entry answers to the
    // same identifier.
    EXPECT_EQ(FindKvocxEntry(x.id), &e);
  }
}

TEST(KvocxDispatchTable, MethodArgumentsAndIndexes) {
  // The pointer is used without a null check; the test above is the one that shows each identifier
  // can be found.
  const auto* run = FindKvocxEntry(dispid::RunReport);
  ASSERT_EQ(run->member.params.size(), 1u);
  // The argument's name is part of what the interface publishes, so renaming it in the table fails
  // here even though calls by position would still work.
  EXPECT_EQ(run->member.params[0].name, "m_iAction");
  EXPECT_EQ(run->member.params[0].type, VarType::I2);
  for (DISPID id : {dispid::LoadProperties, dispid::ResetControl, dispid::AboutBox})
    EXPECT_TRUE(FindKvocxEntry(id)->member.params.empty()) << id;
  // The four indexed properties take a single I2 index. Their value is not listed as a parameter,
  // although a put passes it as a second argument after the index, as ControlFixture::PutAt does.
  for (DISPID id :
       {dispid::SortFields, dispid::RelatedTables, dispid::Parameters, dispid::GroupFields}) {
    const auto& p = FindKvocxEntry(id)->member.params;
    ASSERT_EQ(p.size(), 1u) << id;
    EXPECT_EQ(p[0].name, "index");
    EXPECT_EQ(p[0].type, VarType::I2);
  }
}

TEST(KvocxDispatchTable, DesignTimeMessagesAreExactlyAsWritten) {
  // These are Action and the six entries whose put kind is RunTime. The texts are compared
  // character by character, so any change of wording shows up here.
  const std::pair<DISPID, const char*> cases[] = {
      {1, "Action property not available at design time"},
      {4, "Last Error Code property not available at design time"},
      {5, "Last Error String property not available at design time"},
      {6, "Last Error Page property not available design time"},
      {55, "Password property not available at design time"},
      {56, "Username property not available at design time"},
      {57, "Database property not available at design time"},
  };
  for (auto [id, text] : cases) EXPECT_EQ(FindKvocxEntry(id)->design_message, text) << id;
}

TEST(KvocxDispatchTable, NamesFindTheirIdentifiersInAnyCase) {
  testing::ControlFixture f;
  for (const Expected& x : kExpected) {
    std::string lower(x.name);
    // The cast to unsigned char is needed because std::tolower has undefined behaviour for
    // negative values other than EOF, and char may be signed.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& name : {std::string(x.name), lower}) {
      // No row has identifier 0, so a lookup that returned S_OK without writing the identifier
      // would still fail the comparison.
      DISPID id = 0;
      EXPECT_EQ(f.ctl->GetIDOfName(name, &id), automation::S_OK) << name;
      EXPECT_EQ(id, x.id) << name;
    }
  }
  DISPID id = 0;
  // WindowParentHandle is a field of the control's properties and of its saved stream, but it has
  // no dispatch member, so its name must stay unknown.
  EXPECT_EQ(f.ctl->GetIDOfName("WindowParentHandle", &id), automation::DISP_E_UNKNOWNNAME);
}

TEST(KtwocxLib, DescribesTheSameInterface) {
  testing::ControlFixture f;
  uint32_t count = 0;
  ASSERT_EQ(f.ctl->GetTypeInfoCount(&count), automation::S_OK);
  EXPECT_EQ(count, 1u);
  const automation::TypeLibDesc* lib = nullptr;
  ASSERT_EQ(f.ctl->GetTypeLib(&lib), automation::S_OK);
  EXPECT_EQ(lib->name(), "KtwocxLib");
  EXPECT_EQ(lib->libid().ToString(), "{96DFA108-9D01-11CF-BD27-10005AE6AFFA}");
  EXPECT_EQ(lib->major(), 1);
  EXPECT_EQ(lib->minor(), 0);
  // 0x409 is the Windows locale identifier for English (United States).
  EXPECT_EQ(lib->lcid(), 0x409u);
  EXPECT_EQ(lib->help(), "VELUMINA Report Control");

  const auto* disp = lib->FindType("_DKtwocx");
  ASSERT_TRUE(disp);
  EXPECT_EQ(disp->guid.ToString(), "{96DFA106-9D01-11CF-BD27-10005AE6AFFA}");
  EXPECT_TRUE(disp->hidden);
  EXPECT_EQ(disp->help, "Dispatch interface for VELUMINA Report Control");
  // The library must list the members in the table's order and number. This size check also guards
  // the indexing in the loop below.
  ASSERT_EQ(disp->members.size(), std::size(kExpected));
  // Only identifier, name and hidden flag are compared here. Kind and type are checked on the
  // code's table alone, in the first test.
  for (size_t i = 0; i < disp->members.size(); ++i) {
    EXPECT_EQ(disp->members[i].dispid, kExpected[i].id);
    EXPECT_EQ(disp->members[i].name, kExpected[i].name);
    EXPECT_EQ(disp->members[i].hidden, kExpected[i].hidden);
  }

  const auto* events = lib->FindType("_DKtwocxEvents");
  ASSERT_TRUE(events);
  EXPECT_EQ(events->guid.ToString(), "{96DFA107-9D01-11CF-BD27-10005AE6AFFA}");
  // The events interface is declared but empty: the control publishes no events.
  EXPECT_TRUE(events->members.empty());
  EXPECT_EQ(events->help, "Event interface for VELUMINA Report Control");

  const auto* cls = lib->FindType("KTReport");
  ASSERT_TRUE(cls);
  EXPECT_EQ(cls->kind, automation::TypeKind::Coclass);
  EXPECT_EQ(cls->guid, kClsidKTReport);
  // default_interface and source_interface are indexes into types(). Comparing addresses shows
  // that they lead to the very descriptions FindType returned, so reordering the types means
  // updating both indexes.
  EXPECT_EQ(&lib->types()[cls->default_interface], disp);
  EXPECT_EQ(&lib->types()[cls->source_interface], events);
}

}  // namespace
}  // namespace ktw::control
