// A report's record filter is stored compiled, as a stream of one-byte opcodes with their
// operands (records 18 and 136). This module decodes that stream into tokens, so the runtime
// library and the converters walk it the same way, and renders it as the filter text callers
// read and hand back through RI_FILTER.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ktw::filter {

// Opcodes of the compiled filter.
enum Op : uint8_t {
  kOpEnd = 0,
  kOpEqual = 1,
  kOpNotEqual = 2,
  kOpGreater = 3,
  kOpGreaterEqual = 4,
  kOpLess = 5,
  kOpLessEqual = 6,
  kFnRange = 7,
  kFnNotRange = 8,
  kFnInList = 9,
  kFnNotInList = 10,
  kFnLike = 11,
  kFnNotLike = 12,
  kFnIsNull = 13,
  kFnNotIsNull = 14,
  kOpAnd = 24,
  kOpOr = 25,
  kOpField = 32,
  kOpString = 34,
  kOpNumber = 35,
  kOpDate = 36,
  kOpLogical = 37,
  kOpString2 = 38,
  kOpOpen = 40,
  kOpClose = 41,
  kOpEndArgs = 42,
  kOpDateTime = 48,
  kOpTime = 49,
};

// Record types that carry a filter: field ids of 16 bits (18) or 32 bits (136).
constexpr uint16_t kFilterRecord16 = 18;
constexpr uint16_t kFilterRecord32 = 136;
// The longest filter text; the renderer's buffer holds this plus a NUL.
constexpr size_t kMaxFilterText = 511;

// Date operand values with a meaning of their own.
constexpr uint32_t kNoDate = 0x80000001u;
constexpr uint32_t kIncompleteDateFirst = 0x800001FEu;

struct Token {
  uint8_t op = kOpEnd;
  uint32_t fieldId = 0;  // kOpField
  std::string text;      // kOpString, kOpString2 (without the NUL)
  double number = 0;     // kOpNumber; the time of kOpTime and kOpDateTime
  int32_t date = 0;      // kOpDate, kOpDateTime
  uint8_t logical = 0;   // kOpLogical
};

struct Decoded {
  std::vector<Token> tokens;  // up to, not including, the end opcode
  // False when the walk stopped early: an operand ran past the data, a string had no NUL, or
  // an opcode is not one of the filter's. The tokens before that point are kept.
  bool complete = true;
};

// Decodes `data` until opcode 0 or its end. Function bytes 7 to 14 appear as tokens of their
// own, as they stand in the stream.
Decoded DecodeFilter(std::span<const uint8_t> data, bool wideFieldIds);

// The most negative finite double: a missing number or time.
bool IsMissingNumber(double value);

// The order of the date parts in the short-date picture: any of the six.
enum class DateOrder { MDY, DMY, YMD, YDM, DYM, MYD };

// What rendering needs from its surroundings.
struct RenderContext {
  // The field's text as written into the filter ("ALIAS.FIELD" or "FIELD"); nullopt when the
  // id is not in the report's field list (the name is then left out).
  std::function<std::optional<std::string>(uint32_t fieldId)> fieldName;
  // A day number formatted by the short-date picture.
  std::function<std::string(int32_t dayNumber)> formatDate;
  // A time of day (microseconds since midnight) in the regional format.
  std::function<std::string(double micros)> formatTime;
  DateOrder dateOrder = DateOrder::MDY;
};

// The texts inside the braces of a date or a time constant.
std::string FormatFilterDate(int32_t date, const RenderContext& ctx);
std::string FormatFilterTime(double micros, const RenderContext& ctx);
// "%.15lf" with trailing zeros (and then the point) removed; a missing number gives "0".
std::string FormatFilterNumber(double value);

// Renders the tokens as filter text of at most kMaxFilterText characters. A piece that would
// pass the limit is left out whole, and later pieces that still fit are written.
std::string RenderFilter(const std::vector<Token>& tokens, const RenderContext& ctx);

}  // namespace ktw::filter
