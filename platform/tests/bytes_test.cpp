// Bounded little-endian fields: values, byte order, sign, and refusals at every edge.
#include "platform/bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace plat = ktw::platform;

namespace {
// Exercises the little-endian helpers at three levels: reads and writes at explicit offsets,
// appends to a growing vector, and the ByteReader and ByteWriter cursors. Expected values are
// spelled out as bytes or numbers, so a swapped byte order or a lost sign shows up directly. The
// refusal cases sit right at the boundary, where a field misses fitting by a byte or more. This
// array is the shared input of the first test, with high bits set in places so that signed and
// unsigned reads differ.
constexpr std::array<uint8_t, 6> kBytes{0x01, 0x80, 0xFF, 0x7F, 0xFE, 0xFF};
}

TEST(Bytes, ReadsTakeTheLowByteFirstAndRefuseFieldsPastTheEnd) {
  std::span<const uint8_t> in(kBytes);
  // Adding the field width of 2 to this offset wraps round to 1, which a check of the form offset
  // + 2 <= size would accept.
  constexpr size_t kHuge = std::numeric_limits<size_t>::max();
  struct Case {
    const char* what;
    // int64_t holds both the full unsigned 32-bit range and the negative values, so one table
    // serves the widths up to 32 bits. nullopt stands for a refused read.
    std::optional<int64_t> got, want;
  } cases[] = {
      {"u8 first", plat::ReadU8(in, 0), 0x01},
      {"u8 last", plat::ReadU8(in, 5), 0xFF},
      {"u8 past", plat::ReadU8(in, 6), std::nullopt},
      {"u16", plat::ReadU16LE(in, 0), 0x8001},
      {"u16 at the end", plat::ReadU16LE(in, 4), 0xFFFE},
      {"u16 straddles the end", plat::ReadU16LE(in, 5), std::nullopt},
      {"i16 negative", plat::ReadI16LE(in, 4), -2},
      {"i16 positive", plat::ReadI16LE(in, 2), 0x7FFF},
      {"u32", plat::ReadU32LE(in, 0), 0x7FFF8001},
      {"u32 at the end", plat::ReadU32LE(in, 2), 0xFFFE7FFF},
      {"u32 straddles the end", plat::ReadU32LE(in, 3), std::nullopt},
      {"i32 negative", plat::ReadI32LE(in, 2), int32_t(0xFFFE7FFF)},
      {"offset that would wrap", plat::ReadU16LE(in, kHuge), std::nullopt},
      {"offset at size", plat::ReadU32LE(in, kBytes.size()), std::nullopt},
      {"empty input", plat::ReadU8({}, 0), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // Kept out of the table because the top byte 0x88 makes the value too large for int64_t.
  EXPECT_EQ(plat::ReadU64LE(std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 0x88}, 0),
            0x8807060504030201u);
  EXPECT_EQ(plat::ReadU64LE(in, 0), std::nullopt);
}

// Refused writes are checked against a 0xAA fill, so even a partly written field would be noticed.
// For example, four bytes at offset 2 of 5 would have room for only three.
TEST(Bytes, WritesThatDoNotFitChangeNothing) {
  std::array<uint8_t, 5> out{};
  out.fill(0xAA);
  EXPECT_FALSE(plat::WriteU32LE(out, 2, 0x01020304));
  EXPECT_FALSE(plat::WriteU16LE(out, 4, 0x0102));
  EXPECT_FALSE(plat::WriteU8(out, 5, 1));
  EXPECT_FALSE(plat::WriteU16LE(out, std::numeric_limits<size_t>::max(), 1));
  EXPECT_EQ(out, (std::array<uint8_t, 5>{0xAA, 0xAA, 0xAA, 0xAA, 0xAA}));

  EXPECT_TRUE(plat::WriteU32LE(out, 1, 0x01020304));
  EXPECT_EQ(out, (std::array<uint8_t, 5>{0xAA, 0x04, 0x03, 0x02, 0x01}));
  EXPECT_TRUE(plat::WriteI16LE(out, 0, -2));
  EXPECT_TRUE(plat::WriteU8(out, 4, 0x55));
  // The two writes touch bytes 0, 1 and 4; 0x03 and 0x02 in the middle survive from the earlier
  // 32-bit write.
  EXPECT_EQ(out, (std::array<uint8_t, 5>{0xFE, 0xFF, 0x03, 0x02, 0x55}));
  EXPECT_TRUE(plat::WriteI32LE(out, 1, -1));
  EXPECT_EQ(plat::ReadI32LE(out, 1), -1);
}

// The fields are packed without padding, so each read offset is the sum of the widths before it:
// 0, 1, 3, 5, 9 and 13. A new field in the middle shifts the later ones.
TEST(Bytes, AppendsRoundTripThroughTheReads) {
  std::vector<uint8_t> v;
  plat::AppendU8(v, 0x11);
  plat::AppendU16LE(v, 0xBEEF);
  plat::AppendI16LE(v, -300);
  plat::AppendU32LE(v, 0xDEADBEEF);
  plat::AppendI32LE(v, -70000);
  plat::AppendU64LE(v, 0x0123456789ABCDEFu);
  ASSERT_EQ(v.size(), 1u + 2 + 2 + 4 + 4 + 8);
  // Looks at the raw bytes of 0xBEEF, since a round trip alone would also pass if appends and
  // reads shared the same wrong order.
  EXPECT_EQ(v[1], 0xEF);
  EXPECT_EQ(v[2], 0xBE);
  EXPECT_EQ(plat::ReadU8(v, 0), 0x11);
  EXPECT_EQ(plat::ReadU16LE(v, 1), 0xBEEF);
  EXPECT_EQ(plat::ReadI16LE(v, 3), -300);
  EXPECT_EQ(plat::ReadU32LE(v, 5), 0xDEADBEEFu);
  EXPECT_EQ(plat::ReadI32LE(v, 9), -70000);
  EXPECT_EQ(plat::ReadU64LE(v, 13), 0x0123456789ABCDEFu);
}

// An offset at or past the end gives an empty text, so the caller cannot tell it from a text that
// starts with its NUL.
TEST(Bytes, NulTextsStopAtTheirNulOrTheEnd) {
  const std::vector<uint8_t> v = {'a', 'b', 0, 'c', 'd'};
  struct Case {
    size_t offset;
    std::string text;
  } cases[] = {
      {0, "ab"}, {2, ""},  // the NUL itself
      {3, "cd"},           // no NUL before the end
      {5, ""},             // at the end
      {99, ""},            // past it
  };
  for (const auto& c : cases) EXPECT_EQ(plat::ReadNulText(v, c.offset), c.text) << c.offset;
}

// The cursors over the same fields.
namespace ktw::platform {
namespace {

// The fields take 4 + 2 + 2 bytes and use up the data exactly, so the following one-byte read is
// the first to fail.
TEST(ByteReader, ReadsLittleEndianAndStopsAtTheEnd) {
  const uint8_t data[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xFE, 0xFF};
  ByteReader r(data);
  uint32_t u32 = 0;
  int16_t i16 = 0;
  ASSERT_TRUE(r.U32(u32));
  EXPECT_EQ(u32, 0x04030201u);
  ASSERT_TRUE(r.I16(i16));
  EXPECT_EQ(i16, 0x0605);
  ASSERT_TRUE(r.I16(i16));
  EXPECT_EQ(i16, -2);
  uint8_t b = 0;
  EXPECT_FALSE(r.U8(b));
  EXPECT_TRUE(r.failed());
}

TEST(ByteReader, AFailedReadPoisonsTheReader) {
  const uint8_t data[] = {0x01, 0x02, 0x03};
  ByteReader r(data);
  uint32_t u32 = 0;
  EXPECT_FALSE(r.U32(u32));
  // Three bytes remain, but a reader that once failed does not go on as if nothing happened.
  uint8_t b = 0;
  EXPECT_FALSE(r.U8(b));
  // After the failure remaining() reports 0, not the 3 bytes left unread, so a loop that runs
  // while bytes remain also ends.
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteReader, TextLongerThanTheRestFails) {
  const uint8_t data[] = {'a', 'b'};
  ByteReader r(data);
  std::string s;
  EXPECT_FALSE(r.Text(3, s));
  // A fresh reader is needed, as the failed read has already poisoned the first one.
  ByteReader r2(data);
  ASSERT_TRUE(r2.Text(2, s));
  EXPECT_EQ(s, "ab");
}

TEST(ByteWriter, WritesWhatTheReaderReads) {
  ByteWriter w;
  w.U32(0x00010000);
  w.I16(-1);
  w.Bytes("xy");
  // The text follows the numbers directly, with no length before it and no NUL after it, so a
  // reader has to know its size from elsewhere.
  EXPECT_EQ(w.bytes(), (std::vector<uint8_t>{0x00, 0x00, 0x01, 0x00, 0xFF, 0xFF, 'x', 'y'}));
}

}  // namespace
}  // namespace ktw::platform
