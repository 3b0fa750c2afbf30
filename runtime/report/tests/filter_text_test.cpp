// RI_FILTER of a report: compiled filters (records 136 and 18) written into real reports and
// read back as filter text, with the report's field names and aliases and the regional date
// and time settings of WIN.INI.
#include <gtest/gtest.h>

#include <cfloat>

#include "doclib/KvDates.h"
#include "runtime/api/testing/open_fixture.h"

namespace {

using ktw::testing::ReportBuilder;
using Bytes = std::vector<uint8_t>;

// A compiled filter put together opcode by opcode.
struct Filter {
  // Four-byte field ids, as record 136 has them. Set to false before the first Field() for record
  // 18, whose ids take two bytes.
  bool wide = true;
  RecordBytes r;
  // The current size is the offset of the next free byte, so each write appends. All the steps
  // return the filter itself to allow chaining.
  Filter& Op(uint8_t op) {
    r.U8(r.d.size(), op);
    return *this;
  }
  Filter& Field(uint32_t id) {
    Op(32);
    return wide ? (r.U32(r.d.size(), id), *this) : (r.U16(r.d.size(), id), *this);
  }
  Filter& Str(const std::string& s) {
    Op(34);
    r.Append(s);
    return *this;
  }
  Filter& Num(double v) {
    Op(35);
    r.F64(r.d.size(), v);
    return *this;
  }
  Filter& Date(uint32_t v) {
    Op(36);
    r.U32(r.d.size(), v);
    return *this;
  }
  Filter& Logical(uint8_t v) {
    Op(37);
    return Op(v);
  }
  Filter& DateTime(uint32_t d, double t) {
    Op(48);
    r.U32(r.d.size(), d);
    r.F64(r.d.size(), t);
    return *this;
  }
  Filter& Time(double t) {
    Op(49);
    r.F64(r.d.size(), t);
    return *this;
  }
  // Opcode 0 closes the filter. The bytes are returned as a copy.
  Bytes End() {
    Op(0);
    return r.d;
  }
};

// The value that marks a number or time as absent: as a number it is rendered as 0, as a time as
// {}.
constexpr double kMissing = -DBL_MAX;
// Microseconds since midnight: 13:05:09 is 47109 seconds, so 47109000000.
double Micros(int h, int m, int s) { return ((h * 60.0 + m) * 60.0 + s) * 1e6; }
uint32_t Day(int y, int m, int d) {
  int32_t n = 0;
  DateToDayNumber({y, static_cast<uint8_t>(m), static_cast<uint8_t>(d), 0}, n);
  return static_cast<uint32_t>(n);
}
// The top bit marks a date with open parts; year, month and day follow in 15, 8 and 8 bits. The
// year field counts from 1600, as 397 is rendered as 1997. Incomplete(397, 3, 254) is 0x818D03FE,
// and its day 254 comes out as "* ".
uint32_t Incomplete(uint32_t yearField, uint32_t month, uint32_t day) {
  return 0x80000000u | (yearField << 16) | (month << 8) | day;
}

class FilterText : public OpenFixture {
 protected:
  // The base set-up comes first; then each test starts from the same date picture, whatever the
  // machine's own settings are.
  void SetUp() override {
    OpenFixture::SetUp();
    Intl("M/d/yy");
  }
  // iTime=1 asks for the 24-hour clock and sTime for dots between the parts, which is why 13:05:09
  // is expected as 13.05.09.
  void Intl(const std::string& shortDate) {
    WriteSetting("WIN.INI", "[intl]\r\nsShortDate=" + shortDate + "\r\niTime=1\r\nsTime=.\r\n");
  }
  // NAME (id 1) of the master alias CUST, AMOUNT (id 2) of alias number 0x80 (no alias),
  // and a field with a 120-character name.
  std::string Render(const Bytes& filter, Container c = Container::Compound) {
    // Writes the three fields and the filter into a new report, opens it and returns RI_FILTER.
    // Every call opens a report of its own, so settings changed between two calls can show in the
    // text.
    ReportBuilder b = Minimal();
    b.MasterAlias("CUST")
        .Raw(9, RecordBytes().U16(0, 1).U8(4, 0).Text(13, "NAME").d)
        .Raw(6, RecordBytes().U16(0, 2).U8(4, 0).U8(13, 0x80).U8(14, 6).Text(15, "AMOUNT").d)
        .Raw(9, RecordBytes().U16(0, 3).U8(4, 0).Text(13, std::string(120, 'L')).d)
        .Raw(c == Container::Compound ? 136 : 18, filter);
    int32_t h = OpenIn(c, b);
    // The error becomes the returned text, so a failed open shows up in the comparison with its
    // message.
    if (!h) return "<open failed: " + LastError().message + ">";
    std::string text = Default(h, "RI_FILTER");
    // Closed here because one test renders many filters in a loop.
    ktw::rt::Export_endReport(h);
    return text;
  }
};

// Each row pairs compiled opcodes with the text they must give. Simple comparisons come out in the
// order they are stored. The list, range, pattern and null operators (7 to 14) take operands up to
// opcode 42, and their text is a function around the field.
TEST_F(FilterText, CompiledFiltersAsText) {
  const std::string a200(200, 'a');
  // 125 characters long. In the text limit row the first comparison takes 125 + 1 + 202 = 328
  // characters and ".OR." makes 332; the second name and its "=" bring it to 458, so another 202
  // would pass 511.
  const std::string longField = "CUST." + std::string(120, 'L');
  struct Case {
    const char* what;
    Bytes filter;
    std::string text;
  };
  const Case cases[] = {
      {"comparison", Filter().Field(1).Op(1).Str("Smith").Op(24).Field(2).Op(3).Num(100).End(),
       "CUST.NAME=\"Smith\".AND.AMOUNT>100"},
      {"operators",
       Filter()
           .Field(2)
           .Op(2)
           .Num(1)
           .Op(25)
           .Field(2)
           .Op(4)
           .Num(2)
           .Op(25)
           .Field(2)
           .Op(5)
           .Num(3)
           .Op(24)
           .Op(40)
           .Field(2)
           .Op(6)
           .Num(4)
           .Op(41)
           .End(),
       "AMOUNT#1.OR.AMOUNT>=2.OR.AMOUNT<3.AND.(AMOUNT<=4)"},
      {"in list", Filter().Field(1).Op(9).Str("A").Str("B").Op(42).End(),
       "(INLIST(CUST.NAME,\"A\",\"B\")#0)"},
      {"not in list", Filter().Field(1).Op(10).Str("A").Op(42).End(),
       "(INLIST(CUST.NAME,\"A\")=0)"},
      {"logical in a list", Filter().Field(1).Op(9).Logical(1).Str("A").Op(42).End(),
       "(INLIST(CUST.NAME,.T.\"A\")#0)"},
      {"range", Filter().Field(2).Op(7).Num(1).Num(5).Op(42).End(), "INRANGE(AMOUNT,1,5)"},
      {"not range", Filter().Field(2).Op(8).Num(1).Num(5).Op(42).End(), ".NOT.INRANGE(AMOUNT,1,5)"},
      {"pattern", Filter().Field(1).Op(11).Str("S*").Op(42).End(), "LIKE(\"S*\",CUST.NAME)"},
      {"not pattern", Filter().Field(1).Op(12).Str("S*").Op(42).End(),
       ".NOT.LIKE(\"S*\",CUST.NAME)"},
      {"null test", Filter().Field(2).Op(13).Logical(1).Op(42).End(), "ISNULL(AMOUNT)"},
      {"not null test", Filter().Field(2).Op(14).Logical(0).Op(42).End(), ".NOT.ISNULL(AMOUNT)"},
      {"logicals", Filter().Field(2).Op(1).Logical(1).Op(24).Field(2).Op(1).Logical(0).End(),
       "AMOUNT=.T..AND.AMOUNT=.F."},
      {"numbers",
       Filter()
           .Field(2)
           .Op(1)
           .Num(kMissing)
           .Op(25)
           .Field(2)
           .Op(1)
           .Num(2.5)
           .Op(25)
           .Field(2)
           .Op(1)
           .Num(0.125)
           .End(),
       "AMOUNT=0.OR.AMOUNT=2.5.OR.AMOUNT=0.125"},
      {"date", Filter().Field(2).Op(1).Date(Day(1997, 3, 14)).End(), "AMOUNT={3/14/97}"},
      {"no date", Filter().Field(2).Op(1).Date(0x80000001u).End(), "AMOUNT={}"},
      {"incomplete date", Filter().Field(2).Op(1).Date(Incomplete(397, 3, 254)).End(),
       "AMOUNT={03/* /1997}"},
      {"placeholders", Filter().Field(2).Op(1).Date(Incomplete(0x7FFF, 255, 9)).End(),
       "AMOUNT={@ /09/@   }"},
      {"time", Filter().Field(2).Op(1).Time(Micros(13, 5, 9)).End(), "AMOUNT={13.05.09}"},
      {"no time", Filter().Field(2).Op(1).Time(kMissing).End(), "AMOUNT={}"},
      {"date and time", Filter().Field(2).Op(1).DateTime(Day(2001, 12, 31), Micros(7, 0, 1)).End(),
       "AMOUNT={12/31/01 07.00.01}"},
      {"unknown field", Filter().Field(99).Op(1).Num(1).End(), "=1"},
      {"unknown opcode ends the walk", Filter().Field(2).Op(1).Num(1).Op(15).Op(24).Field(1).End(),
       "AMOUNT=1"},
      // 458 characters written, then a text that would pass 511: it is left out, the ")" is not.
      {"text limit", Filter().Field(3).Op(1).Str(a200).Op(25).Field(3).Op(1).Str(a200).Op(41).End(),
       longField + "=\"" + a200 + "\".OR." + longField + "=)"},
      // Only 511 bytes of the record are read: the text cut there ends the walk.
      {"record past 511 bytes", Filter().Field(1).Op(1).Str(std::string(600, 'z')).End(),
       "CUST.NAME="},
  };
  // EXPECT and not ASSERT, so that one wrong row does not hide the rest; the row's label names it
  // in the output.
  for (const Case& c : cases) EXPECT_EQ(Render(c.filter), c.text) << c.what;
}

// The same filter as the first row above, with two-byte ids in record 18. The text must not depend
// on the container.
TEST_F(FilterText, LibraryFilterHasNarrowIds) {
  Filter f;
  f.wide = false;
  EXPECT_EQ(Render(f.Field(1).Op(1).Str("Smith").Op(24).Field(2).Op(3).Num(100).End(),
                   Container::Library),
            "CUST.NAME=\"Smith\".AND.AMOUNT>100");
}

// An incomplete date takes only the order of its parts from the picture: the separators stay
// slashes and the year has four digits, even for "yy/MM/dd" or "dd.MM.yyyy".
TEST_F(FilterText, DateOrderFollowsTheShortDatePicture) {
  const std::pair<const char*, const char*> cases[] = {
      {"yy/MM/dd", "AMOUNT={1997/03/* }"},
      {"dd.MM.yyyy", "AMOUNT={* /03/1997}"},
      // The other three orders the picture can give: y/d/m, d/y/m and m/y/d.
      {"yyyy/dd/MM", "AMOUNT={1997/* /03}"},
      {"dd/yyyy/MM", "AMOUNT={* /1997/03}"},
      {"MM/yyyy/dd", "AMOUNT={03/1997/* }"},
  };
  for (auto [picture, text] : cases) {
    // Must come before Render, which opens the report that is to use the new picture.
    Intl(picture);
    EXPECT_EQ(Render(Filter().Field(2).Op(1).Date(Incomplete(397, 3, 254)).End()), text) << picture;
  }
  // A complete date follows the picture in full, with its dots and leading zeros.
  Intl("dd.MM.yyyy");
  EXPECT_EQ(Render(Filter().Field(2).Op(1).Date(Day(1997, 3, 4)).End()), "AMOUNT={04.03.1997}");
}

// With no filter record, reading RI_FILTER gives an empty text and opening does not fail.
TEST_F(FilterText, ReportWithoutFilterLeavesTheDefaultEmpty) {
  int32_t h = OpenIn(Container::Compound, Minimal());
  ASSERT_NE(h, 0);
  EXPECT_EQ(Default(h, "RI_FILTER"), "");
}

}  // namespace
