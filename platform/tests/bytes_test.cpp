#include "platform/bytes.h"

#include <gtest/gtest.h>

namespace ktw::platform {
namespace {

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
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteReader, TextLongerThanTheRestFails) {
  const uint8_t data[] = {'a', 'b'};
  ByteReader r(data);
  std::string s;
  EXPECT_FALSE(r.Text(3, s));
  ByteReader r2(data);
  ASSERT_TRUE(r2.Text(2, s));
  EXPECT_EQ(s, "ab");
}

TEST(ByteWriter, WritesWhatTheReaderReads) {
  ByteWriter w;
  w.U32(0x00010000);
  w.I16(-1);
  w.Bytes("xy");
  EXPECT_EQ(w.bytes(), (std::vector<uint8_t>{0x00, 0x00, 0x01, 0x00, 0xFF, 0xFF, 'x', 'y'}));
}

}  // namespace
}  // namespace ktw::platform
