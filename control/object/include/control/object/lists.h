// The ';' lists of the control and the slot arrays parsed from them: field lists (eight
// slots), join lists (nine alias/table pairs) and parameter lists (ten name/value pairs).
//
//   SplitFieldList("A;B")          => "A", "B", "", "", "", "", "", ""
//   SplitParameterList("X=1;Y")    => X=1, Y=, then "=" for slots 2 to 9
//   SplitJoinList("A=T1;T2")       => A=T1, and table T2 with an empty alias
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace ktw::control {

inline constexpr int kFieldSlots = 8;
inline constexpr int kJoinSlots = 9;
inline constexpr int kParameterSlots = 10;

using FieldSlots = std::array<std::string, kFieldSlots>;

struct JoinSlots {
  std::array<std::string, kJoinSlots> tables;
  std::array<std::string, kJoinSlots> aliases;
  bool operator==(const JoinSlots&) const = default;
};

struct ParameterSlots {
  std::array<std::string, kParameterSlots> names;
  std::array<std::string, kParameterSlots> values;
  bool operator==(const ParameterSlots&) const = default;
};

// Piece k of a ';' list: the text between the k-th and (k+1)-th ";" ("" past the end).
// Every slot is written; pieces beyond the last slot are dropped.
void SplitFieldList(std::string_view text, FieldSlots& slots);
void SplitParameterList(std::string_view text, ParameterSlots& slots);
// The whole-list put: every slot is written from its piece, so the slots always say what the
// list says. A piece without "=" is a table with an empty alias.
void SplitJoinList(std::string_view text, JoinSlots& slots);

// The indexed put of one join slot: a piece with "=" gives alias and table (split at the
// first "="); a piece without one (an empty one included) gives the table and leaves the
// slot's alias as it was.
void SetJoinEntry(JoinSlots& slots, int k, std::string_view piece);
// The indexed put of one parameter slot: name before the first "=", value after it; a piece
// without "=" is all name and empties the value.
void SetParameterEntry(ParameterSlots& slots, int k, std::string_view piece);

// The indexed gets: "alias=table" or "" when the alias is empty; "name=value".
std::string JoinEntryText(const JoinSlots& slots, int k);
std::string ParameterEntryText(const ParameterSlots& slots, int k);

}  // namespace ktw::control
