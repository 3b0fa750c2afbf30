/*
 * Turns ';' separated texts into fixed arrays of slots and single slots back into text. The three
 * Split functions cut the text with Pieces and fill every slot, so slots past the end of the text
 * come out empty instead of keeping old contents. Parameter and join pieces are cut again at their
 * first '='.
 */
#include "control/object/lists.h"

#include <vector>

namespace ktw::control {
namespace {

constexpr char kSeparator = ';';
constexpr char kAssign = '=';

// Pieces 0 to count-1 of a ';' list; "" past the end, later pieces dropped.
std::vector<std::string_view> Pieces(std::string_view text, int count) {
  std::vector<std::string_view> out(count);
  size_t at = 0;
  bool more = true;  // an empty text still has its (empty) first piece
  for (int k = 0; k < count && more; ++k) {
    size_t end = text.find(kSeparator, at);
    if (end == std::string_view::npos) {
      out[k] = text.substr(at);
      more = false;
    } else {
      out[k] = text.substr(at, end - at);
      // A text ending in ';' leaves at equal to its size, which find and substr accept, so "a;"
      // gives "a" and then an empty piece.
      at = end + 1;
    }
  }
  return out;
}

bool InRange(int k, int count) { return k >= 0 && k < count; }

}  // namespace

void SplitFieldList(std::string_view text, FieldSlots& slots) {
  auto pieces = Pieces(text, kFieldSlots);
  for (int k = 0; k < kFieldSlots; ++k) slots[k] = pieces[k];
}

void SetParameterEntry(ParameterSlots& slots, int k, std::string_view piece) {
  if (!InRange(k, kParameterSlots)) return;
  size_t eq = piece.find(kAssign);
  // Without '=' eq is npos and the whole piece becomes the name; "a=b=c" gives name "a" and value
  // "b=c".
  slots.names[k] = piece.substr(0, eq);
  slots.values[k] = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
}

void SplitParameterList(std::string_view text, ParameterSlots& slots) {
  auto pieces = Pieces(text, kParameterSlots);
  for (int k = 0; k < kParameterSlots; ++k) SetParameterEntry(slots, k, pieces[k]);
}

void SetJoinEntry(JoinSlots& slots, int k, std::string_view piece) {
  if (!InRange(k, kJoinSlots)) return;
  size_t eq = piece.find(kAssign);
  if (eq == std::string_view::npos) {
    // Only the table changes here; an alias already in the slot stays.
    slots.tables[k] = piece;
    return;
  }
  slots.aliases[k] = piece.substr(0, eq);
  slots.tables[k] = piece.substr(eq + 1);
}

void SplitJoinList(std::string_view text, JoinSlots& slots) {
  auto pieces = Pieces(text, kJoinSlots);
  for (int k = 0; k < kJoinSlots; ++k) {
    // Needed because SetJoinEntry keeps the old alias when a piece has no '='.
    slots.aliases[k].clear();
    SetJoinEntry(slots, k, pieces[k]);
  }
}

std::string JoinEntryText(const JoinSlots& slots, int k) {
  // A slot without an alias gives empty text even if its table is set.
  if (!InRange(k, kJoinSlots) || slots.aliases[k].empty()) return {};
  return slots.aliases[k] + kAssign + slots.tables[k];
}

std::string ParameterEntryText(const ParameterSlots& slots, int k) {
  if (!InRange(k, kParameterSlots)) return {};
  return slots.names[k] + kAssign + slots.values[k];
}

}  // namespace ktw::control
