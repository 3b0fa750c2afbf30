/*
 * Checks the filter decoder and renderer on hand-built opcode streams. Stream assembles the bytes,
 * Render decodes them and renders the tokens with the fixed names and formats from Context, and
 * the tests compare the resulting text. Damaged streams go straight to DecodeFilter, because
 * Render expects a complete decode.
 */
#include "kvfilter/filter.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <map>

using namespace ktw::filter;

namespace {

// Builds an opcode stream by hand.
class Stream {
 public:
  // The width chosen here must match the one given to Render, since nothing in the bytes tells
  // which was used.
  explicit Stream(bool wide = false) : wide_(wide) {}
  Stream& op(uint8_t o) {
    bytes.push_back(o);
    return *this;
  }
  // Writes the id low byte first: id 2 becomes 32, 2, 0 in a narrow stream and 32, 2, 0, 0, 0 in a
  // wide one.
  Stream& field(uint32_t id) {
    op(kOpField);
    for (int i = 0; i < (wide_ ? 4 : 2); ++i) bytes.push_back(uint8_t(id >> (8 * i)));
    return *this;
  }
  Stream& str(const std::string& s) {
    op(kOpString);
    bytes.insert(bytes.end(), s.begin(), s.end());
    bytes.push_back(0);
    return *this;
  }
  Stream& num(double d) {
    op(kOpNumber);
    return dbl(d);
  }
  Stream& date(uint32_t v) {
    op(kOpDate);
    return u32(v);
  }
  Stream& time(double t) {
    op(kOpTime);
    return dbl(t);
  }
  // One opcode for both parts: four date bytes and then eight time bytes, the 12 that the decoder
  // asks for.
  Stream& datetime(uint32_t d, double t) {
    op(kOpDateTime);
    u32(d);
    return dbl(t);
  }
  Stream& logical(uint8_t v) {
    op(kOpLogical);
    bytes.push_back(v);
    return *this;
  }
  std::vector<uint8_t> bytes;

 private:
  Stream& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  // Shifting the copied bits puts the low byte first whatever the byte order of the host.
  Stream& dbl(double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    for (int i = 0; i < 8; ++i) bytes.push_back(uint8_t(b >> (8 * i)));
    return *this;
  }
  bool wide_;
};

// Knows only ids 1 and 2, so any other id exercises the missing-name path. The prefixes D and T
// show which callback ran, and times are cut to seconds: 3600e6 microseconds give "T3600". The
// names are static because the lambda uses them after this function has returned.
RenderContext Context(DateOrder order = DateOrder::MDY) {
  RenderContext c;
  static const std::map<uint32_t, std::string> names = {{1, "CUST.NAME"}, {2, "AMOUNT"}};
  c.fieldName = [](uint32_t id) -> std::optional<std::string> {
    auto it = names.find(id);
    if (it == names.end()) return std::nullopt;
    return it->second;
  };
  c.formatDate = [](int32_t day) { return "D" + std::to_string(day); };
  c.formatTime = [](double us) { return "T" + std::to_string(int64_t(us / 1e6)); };
  c.dateOrder = order;
  return c;
}

// A non-fatal check, as gtest's ASSERT macros cannot be used in a function that returns a value;
// the text is still rendered and compared.
std::string Render(const Stream& s, bool wide = false, DateOrder order = DateOrder::MDY) {
  Decoded d = DecodeFilter(s.bytes, wide);
  EXPECT_TRUE(d.complete);
  return RenderFilter(d.tokens, Context(order));
}

// Packs the parts as FormatFilterDate unpacks them, with yearField counted from 1600. Shifts bind
// tighter than "|", so no parentheses are needed.
constexpr uint32_t Incomplete(uint32_t day, uint32_t month, uint32_t yearField) {
  return 0x80000000u | yearField << 16 | month << 8 | day;
}

}  // namespace

TEST(FilterRender, TheFilterLanguage) {
  struct Case {
    const char* name;
    Stream s;
    std::string want;
  };
  // Some expected texts look odd but pin real behaviour: logical values in a list run together
  // without a comma, the logical operand of a null test vanishes, and an unknown field leaves its
  // operator standing alone. A logical of 2 gives ".T.", as any nonzero value does.
  std::vector<Case> cases = {
      {"comparison",
       Stream().field(1).op(kOpEqual).str("Smith").op(kOpAnd).field(2).op(kOpGreater).num(100),
       "CUST.NAME=\"Smith\".AND.AMOUNT>100"},
      {"in list", Stream().field(1).op(kFnInList).str("A").str("B").op(kOpEndArgs),
       "(INLIST(CUST.NAME,\"A\",\"B\")#0)"},
      {"not in list", Stream().field(1).op(kFnNotInList).str("A").op(kOpEndArgs),
       "(INLIST(CUST.NAME,\"A\")=0)"},
      {"range", Stream().field(2).op(kFnRange).num(1).num(5).op(kOpEndArgs), "INRANGE(AMOUNT,1,5)"},
      {"not range", Stream().field(2).op(kFnNotRange).num(1).num(5).op(kOpEndArgs),
       ".NOT.INRANGE(AMOUNT,1,5)"},
      {"pattern", Stream().field(1).op(kFnLike).str("S*").op(kOpEndArgs), "LIKE(\"S*\",CUST.NAME)"},
      {"not pattern", Stream().field(1).op(kFnNotLike).str("S*").op(kOpEndArgs),
       ".NOT.LIKE(\"S*\",CUST.NAME)"},
      {"null test", Stream().field(2).op(kFnNotIsNull).logical(1).op(kOpEndArgs),
       ".NOT.ISNULL(AMOUNT)"},
      {"logical in a list takes no comma",
       Stream().field(2).op(kFnInList).logical(1).logical(0).op(kOpEndArgs),
       "(INLIST(AMOUNT,.T..F.)#0)"},
      {"operators and parens",
       Stream()
           .op(kOpOpen)
           .field(2)
           .op(kOpNotEqual)
           .num(2.5)
           .op(kOpOr)
           .field(2)
           .op(kOpLessEqual)
           .num(0.125)
           .op(kOpClose)
           .op(kOpAnd)
           .field(2)
           .op(kOpGreaterEqual)
           .num(-3)
           .op(kOpAnd)
           .field(2)
           .op(kOpLess)
           .num(0),
       "(AMOUNT#2.5.OR.AMOUNT<=0.125).AND.AMOUNT>=-3.AND.AMOUNT<0"},
      {"missing number", Stream().field(2).op(kOpEqual).num(-DBL_MAX), "AMOUNT=0"},
      {"unknown field is left out", Stream().field(9).op(kOpEqual).num(1), "=1"},
      {"dates and times",
       Stream()
           .field(2)
           .op(kOpEqual)
           .date(146000)
           .op(kOpOr)
           .field(2)
           .op(kOpEqual)
           .datetime(5, 3600e6)
           .op(kOpOr)
           .field(2)
           .op(kOpEqual)
           .time(7200e6),
       "AMOUNT={D146000}.OR.AMOUNT={D5 T3600}.OR.AMOUNT={T7200}"},
      {"no date and no time", Stream().date(kNoDate).time(-DBL_MAX), "{}{}"},
      {"logical constants", Stream().logical(2).op(kOpAnd).logical(0), ".T..AND..F."},
      {"stops at the end opcode", Stream().num(1).op(kOpEnd).num(2), "1"},
      {"end of args outside a function writes nothing", Stream().num(1).op(kOpEndArgs), "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Render(c.s), c.want) << c.name;
}

// If these bytes were read as narrow, the id's upper half would start with a 0, taken as the end
// opcode. The decode would still count as complete and yield just "AMOUNT", so only the text
// comparison catches a wrong width.
TEST(FilterRender, WideFieldIds) {
  EXPECT_EQ(Render(Stream(true).field(2).op(kOpEqual).num(1), true), "AMOUNT=1");
}

TEST(FilterRender, IncompleteDatesFollowTheDateOrder) {
  // Day 254 stands for "*", and year field 397 is 1997. The star is padded to two characters in
  // each order.
  uint32_t v = Incomplete(254, 3, 397);
  EXPECT_EQ(Render(Stream().date(v), false, DateOrder::MDY), "{03/* /1997}");
  EXPECT_EQ(Render(Stream().date(v), false, DateOrder::YMD), "{1997/03/* }");
  EXPECT_EQ(Render(Stream().date(v), false, DateOrder::DMY), "{* /03/1997}");
  EXPECT_EQ(Render(Stream().date(Incomplete(7, 255, 0x7FFE))), "{@ /07/*   }");
  // Day and month are ordinary numbers here; the year field 0x7FFF alone makes the date
  // incomplete.
  EXPECT_EQ(Render(Stream().date(Incomplete(1, 2, 0x7FFF))), "{02/01/@   }");
}

TEST(FilterRender, NumberTexts) {
  EXPECT_EQ(FormatFilterNumber(2.5), "2.5");
  EXPECT_EQ(FormatFilterNumber(100), "100");
  EXPECT_EQ(FormatFilterNumber(0.125), "0.125");
  EXPECT_EQ(FormatFilterNumber(-DBL_MAX), "0");
  // The double nearest to 1e23 lies slightly below it, so its exact digits begin with nines.
  EXPECT_EQ(FormatFilterNumber(1e23).substr(0, 3), "999");  // the full digits, not cut
}

TEST(FilterRender, PiecesPastTheLimitAreDroppedWhole) {
  Stream s;
  s.op(kOpOpen);
  std::string big(300, 'x');
  // The opening parenthesis, the first string with its quotes and "=" take 1 + 302 + 1 = 304
  // characters. Another 302 would pass 511, so the second string is dropped whole, while the final
  // ")" still fits.
  s.str(big).op(kOpEqual).str(big).op(kOpClose);
  std::string out = Render(s);
  EXPECT_EQ(out, "(\"" + big + "\"=)");
  // Exactly at the limit still fits.
  Stream t;
  t.str(std::string(kMaxFilterText - 2, 'y'));
  EXPECT_EQ(Render(t).size(), kMaxFilterText);
  Stream u;
  // 510 characters plus two quotes make 512, one too many, so nothing at all is written.
  u.str(std::string(kMaxFilterText - 1, 'y'));
  EXPECT_EQ(Render(u), "");
}

TEST(FilterDecode, BadStreamsStopWithoutLooping) {
  struct Case {
    std::vector<uint8_t> bytes;
    size_t tokens;
  };
  // The second number is how many tokens survive. In the fourth case the closing parenthesis after
  // the bad opcode is not reached, and in the last the date is whole but the time is cut, so
  // neither part is kept.
  std::vector<Case> cases = {
      {{kOpField, 1}, 0},            // id cut short
      {{kOpNumber, 0, 0, 0}, 0},     // double cut short
      {{kOpString, 'a', 'b'}, 0},    // no NUL
      {{kOpOpen, 15, kOpClose}, 1},  // opcode that is not the filter's
      {{kOpOpen, 0xFF}, 1},         {{kOpDateTime, 1, 0, 0, 0, 1, 2}, 0},
  };
  for (const Case& c : cases) {
    Decoded d = DecodeFilter(c.bytes, false);
    EXPECT_FALSE(d.complete);
    EXPECT_EQ(d.tokens.size(), c.tokens);
  }
  // No data at all is a valid, empty filter and not a damaged one.
  Decoded empty = DecodeFilter({}, false);
  EXPECT_TRUE(empty.complete);
  EXPECT_TRUE(empty.tokens.empty());
}
