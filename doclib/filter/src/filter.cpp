/*
 * Turns a compiled filter into text in two passes: DecodeFilter cuts the byte stream into tokens,
 * and RenderFilter walks them once, appending pieces up to the length limit. In the stream a
 * function byte follows the field it applies to, while in the text the function name comes first,
 * so the renderer looks one token ahead at each field. What is still open, such as a list, a
 * pattern or a null test, is kept in a few local variables until the end-of-arguments token. Field
 * names and complete dates and times come from the caller's RenderContext callbacks.
 */
#include "kvfilter/filter.h"

#include <bit>
#include <cfloat>
#include <cstdio>
#include <cstring>

#include "platform/bytes.h"

namespace ktw::filter {
namespace {

namespace plat = ktw::platform;

// The opcode stream keeps doubles as their little-endian IEEE bits; the callers have checked
// that the 8 bytes are there.
double ReadDouble(std::span<const uint8_t> data, size_t at) {
  return std::bit_cast<double>(*plat::ReadU64LE(data, at));
}

// Opcodes without operand bytes, the function bytes 7 to 14 included. An opcode that has an
// operand must not be added here, or its operand would be read as further opcodes.
bool IsBareOp(uint8_t op) {
  return (op >= kOpEqual && op <= kFnNotIsNull) || op == kOpAnd || op == kOpOr || op == kOpOpen ||
         op == kOpClose || op == kOpEndArgs;
}

// Appends whole pieces while the text stays within the limit.
class Appender {
 public:
  // A dropped piece leaves the text unchanged: at 510 characters a two-character piece is skipped,
  // yet a single ")" after it still fits.
  void Add(const std::string& piece) {
    if (out_.size() + piece.size() <= kMaxFilterText) out_ += piece;
  }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

// The function whose arguments are being written. Any mode but None puts commas between values;
// the two list modes differ only in the comparison written at the end.
enum class Mode { None, Range, InList, NotInList };

// Returns nullptr for tokens that are not plain operators. kOpEndArgs is among those, since its
// text depends on which function is open.
const char* OperatorText(uint8_t op) {
  switch (op) {
    case kOpEqual:
      return "=";
    case kOpNotEqual:
      return "#";
    case kOpGreater:
      return ">";
    case kOpGreaterEqual:
      return ">=";
    case kOpLess:
      return "<";
    case kOpLessEqual:
      return "<=";
    case kOpAnd:
      return ".AND.";
    case kOpOr:
      return ".OR.";
    case kOpOpen:
      return "(";
    case kOpClose:
      return ")";
    default:
      return nullptr;
  }
}

std::string Padded(const std::string& s, size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

}  // namespace

// Inside the switch, "continue" means a token was stored and "break" means the stream is bad and
// leads to the incomplete return below. A token is pushed only after its whole operand was read,
// so a cut one leaves no trace. Running out of data between tokens counts as complete, just like
// opcode 0.
Decoded DecodeFilter(std::span<const uint8_t> data, bool wideFieldIds) {
  Decoded d;
  size_t pos = 0;
  const size_t n = data.size();
  // pos never passes n, so the subtraction cannot wrap; comparing pos + k with n would need its
  // own overflow check.
  auto need = [&](size_t k) { return n - pos >= k; };
  while (pos < n) {
    Token t;
    t.op = data[pos++];
    if (t.op == kOpEnd) return d;
    if (IsBareOp(t.op)) {
      d.tokens.push_back(std::move(t));
      continue;
    }
    switch (t.op) {
      case kOpField: {
        size_t w = wideFieldIds ? 4 : 2;
        if (!need(w)) break;
        t.fieldId = wideFieldIds ? *plat::ReadU32LE(data, pos) : *plat::ReadU16LE(data, pos);
        pos += w;
        d.tokens.push_back(std::move(t));
        continue;
      }
      case kOpString:
      case kOpString2: {
        const uint8_t* start = data.data() + pos;
        // The search is bounded by the remaining bytes. The string's NUL is not part of the text
        // but is skipped with it.
        const void* nul = std::memchr(start, 0, n - pos);
        if (!nul) break;
        size_t len = static_cast<const uint8_t*>(nul) - start;
        t.text.assign(reinterpret_cast<const char*>(start), len);
        pos += len + 1;
        d.tokens.push_back(std::move(t));
        continue;
      }
      case kOpNumber:
      case kOpTime:
        if (!need(8)) break;
        t.number = ReadDouble(data, pos);
        pos += 8;
        d.tokens.push_back(std::move(t));
        continue;
      case kOpDate:
        if (!need(4)) break;
        t.date = *plat::ReadI32LE(data, pos);
        pos += 4;
        d.tokens.push_back(std::move(t));
        continue;
      case kOpDateTime:
        if (!need(12)) break;
        t.date = *plat::ReadI32LE(data, pos);
        t.number = ReadDouble(data, pos + 4);
        pos += 12;
        d.tokens.push_back(std::move(t));
        continue;
      case kOpLogical:
        if (!need(1)) break;
        t.logical = data[pos++];
        d.tokens.push_back(std::move(t));
        continue;
      default:
        break;  // not an opcode of the filter
    }
    d.complete = false;
    return d;
  }
  return d;
}

bool IsMissingNumber(double value) { return value == -DBL_MAX; }

std::string FormatFilterNumber(double value) {
  if (IsMissingNumber(value)) return "0";
  char buf[400];  // "%.15f" of the largest double needs about 326 characters
  std::snprintf(buf, sizeof buf, "%.15f", value);
  std::string s = buf;
  // 100 prints as "100.000000000000000", loses its zeros and then the point. The test for a point
  // keeps texts such as "inf" untouched.
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

std::string FormatFilterDate(int32_t date, const RenderContext& ctx) {
  uint32_t u = static_cast<uint32_t>(date);
  if (u == kNoDate) return "";
  if (u >= kIncompleteDateFirst) {
    auto part = [](uint32_t v) -> std::string {
      if (v == 254) return "*";
      if (v == 255) return "@";
      char b[8];
      std::snprintf(b, sizeof b, "%02u", v);
      return b;
    };
    uint32_t yearField = (u >> 16) & 0x7FFF;
    std::string year;
    if (yearField == 0x7FFE) {
      year = "*";
    } else if (yearField == 0x7FFF) {
      year = "@";
    } else {
      year = std::to_string(yearField + 1600);
    }
    // Padding keeps the widths at two, two and four, so a lone "*" or "@" does not shift the parts
    // after it.
    std::string day = Padded(part(u & 0xFF), 2);
    std::string month = Padded(part((u >> 8) & 0xFF), 2);
    year = Padded(year, 4);
    switch (ctx.dateOrder) {
      case DateOrder::DMY:
        return day + "/" + month + "/" + year;
      case DateOrder::YMD:
        return year + "/" + month + "/" + day;
      case DateOrder::YDM:
        return year + "/" + day + "/" + month;
      case DateOrder::DYM:
        return day + "/" + year + "/" + month;
      case DateOrder::MYD:
        return month + "/" + year + "/" + day;
      case DateOrder::MDY:
        break;
    }
    return month + "/" + day + "/" + year;
  }
  return ctx.formatDate ? ctx.formatDate(date) : std::string();
}

std::string FormatFilterTime(double micros, const RenderContext& ctx) {
  if (IsMissingNumber(micros)) return "";
  return ctx.formatTime ? ctx.formatTime(micros) : std::string();
}

std::string RenderFilter(const std::vector<Token>& tokens, const RenderContext& ctx) {
  Appender out;
  Mode mode = Mode::None;
  // Pending pattern and null-test fields; -1 when none.
  int64_t patternField = -1, nullField = -1;
  auto fieldText = [&](uint32_t id) -> std::optional<std::string> {
    return ctx.fieldName ? ctx.fieldName(id) : std::nullopt;
  };
  auto listing = [&] { return mode != Mode::None; };
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    // The last token sees kOpEnd as its successor, which is neither a function byte nor the end of
    // arguments.
    const uint8_t next = i + 1 < tokens.size() ? tokens[i + 1].op : uint8_t(kOpEnd);
    // Writes the comma after a value unless the list closes next: for "A" and "B" the first gets
    // one and the second does not.
    auto valueComma = [&] {
      if (listing() && next != kOpEndArgs) out.Add(",");
    };
    if (const char* text = OperatorText(t.op)) {
      out.Add(text);
      continue;
    }
    switch (t.op) {
      case kOpField: {
        if (next >= kFnRange && next <= kFnNotIsNull) {
          if (next == kFnNotRange || next == kFnNotLike || next == kFnNotIsNull) out.Add(".NOT.");
          switch (next) {
            case kFnRange:
            case kFnNotRange:
              out.Add("INRANGE(");
              mode = Mode::Range;
              break;
            case kFnInList:
              out.Add("(INLIST(");
              mode = Mode::InList;
              break;
            case kFnNotInList:
              out.Add("(INLIST(");
              mode = Mode::NotInList;
              break;
            case kFnLike:
            case kFnNotLike:
              out.Add("LIKE(");
              // LIKE takes the pattern before the field, so the name is held back here and written
              // after the string. The variable is 64 bits wide so that -1 cannot collide with a
              // field id.
              patternField = t.fieldId;
              break;
            default:
              out.Add("ISNULL(");
              nullField = t.fieldId;
              break;
          }
        }
        if (patternField < 0) {
          if (auto name = fieldText(t.fieldId)) out.Add(*name);
        }
        // Separates the field from the first value; it is written even when the field's name is
        // unknown.
        if (listing()) out.Add(",");
        break;
      }
      case kOpString:
      case kOpString2:
        out.Add("\"" + t.text + "\"");
        valueComma();
        // The pattern string closes LIKE itself. Clearing patternField, with no mode set, makes
        // the following kOpEndArgs write nothing, which avoids a second ")".
        if (patternField >= 0) {
          out.Add(",");
          if (auto name = fieldText(uint32_t(patternField))) out.Add(*name);
          out.Add(")");
          patternField = -1;
        }
        break;
      case kOpNumber:
        out.Add(FormatFilterNumber(t.number));
        valueComma();
        break;
      case kOpDate:
        out.Add("{" + FormatFilterDate(t.date, ctx) + "}");
        valueComma();
        break;
      case kOpDateTime:
        out.Add("{" + FormatFilterDate(t.date, ctx) + " " + FormatFilterTime(t.number, ctx) + "}");
        valueComma();
        break;
      case kOpTime:
        out.Add("{" + FormatFilterTime(t.number, ctx) + "}");
        valueComma();
        break;
      case kOpLogical:
        // A null test carries a logical operand that has no place in the text, so ISNULL(AMOUNT)
        // comes out without it.
        if (nullField < 0) out.Add(t.logical ? ".T." : ".F.");
        break;
      case kOpEndArgs:
        if (mode == Mode::None && nullField < 0) break;
        out.Add(")");
        // "(INLIST(" opened two parentheses: the ")" above closes the inner one, and this piece
        // compares the result with 0 and closes the outer one.
        if (mode == Mode::InList) out.Add("#0)");
        if (mode == Mode::NotInList) out.Add("=0)");
        mode = Mode::None;
        patternField = -1;
        nullField = -1;
        break;
      default:
        break;  // function bytes: read with the field reference before them
    }
  }
  return out.Take();
}

}  // namespace ktw::filter
