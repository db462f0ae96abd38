/*
 * Exercises BitBuffer as a reader that takes the most significant bit first, with fixed-width
 * fields and then with Exp-Golomb codes. TestBitWriter encodes the values for the round trip, so
 * the reader is checked against a separate encoder. Successful reads advance one position inside
 * the buffer, so the expectations depend on the order of the calls.
 */
#include "engine/rtc_base/bit_buffer.h"

#include <gtest/gtest.h>

#include "unit/engine/video/test_bit_writer.h"

namespace rtc {
namespace {

TEST(BitBufferTest, ReadsFixedWidthFieldsAcrossBytes) {
  const uint8_t bytes[] = {0xA5, 0x3C, 0xFF, 0x01, 0x80};
  BitBuffer buffer(bytes, sizeof(bytes));
  uint32_t value;
  ASSERT_TRUE(buffer.ReadBits(&value, 3));
  EXPECT_EQ(value, 0b101u);
  ASSERT_TRUE(buffer.ReadBits(&value, 9));
  EXPECT_EQ(value, 0b001010011u);
  uint8_t byte;
  // Twelve bits are consumed by now, so this byte straddles two source bytes: the low half of 0x3C
  // (1100) and the high half of 0xFF (1111) make 0xCF.
  ASSERT_TRUE(buffer.ReadUInt8(&byte));
  EXPECT_EQ(byte, 0xCF);
  uint64_t wide;
  ASSERT_TRUE(buffer.PeekBits(&wide, 20));
  EXPECT_EQ(wide, 0xF0180u);
  EXPECT_EQ(buffer.RemainingBitCount(), 20u);
  EXPECT_FALSE(buffer.ReadBits(&value, 21));
  EXPECT_EQ(buffer.RemainingBitCount(), 20u);  // a failed read moves nothing
  EXPECT_TRUE(buffer.ConsumeBits(20));
  EXPECT_FALSE(buffer.ConsumeBits(1));
  EXPECT_FALSE(buffer.ConsumeBytes(1));
}

TEST(BitBufferTest, ExpGolombRoundTripsAndFailsWhole) {
  const uint32_t unsigned_values[] = {0, 1, 2, 3, 7, 8, 254, 255, 65535, 0x7FFFFFFF, 0xFFFFFFFE};
  // INT32_MIN cannot join this list: Se would map it to 2^32, which the cast to 32 bits turns into
  // 0. -INT32_MAX maps to 0xFFFFFFFE, the largest value whose code has 31 leading zeros.
  const int32_t signed_values[] = {0, 1, -1, 2, -2, 1000, -1000, INT32_MAX, -INT32_MAX};
  webrtc::test::TestBitWriter writer;
  for (uint32_t v : unsigned_values) writer.Ue(v);
  for (int32_t v : signed_values) writer.Se(v);
  BitBuffer buffer(writer.bytes().data(), writer.bytes().size());
  for (uint32_t v : unsigned_values) {
    uint32_t read;
    ASSERT_TRUE(buffer.ReadExponentialGolomb(&read));
    EXPECT_EQ(read, v);
  }
  for (int32_t v : signed_values) {
    int32_t read;
    ASSERT_TRUE(buffer.ReadSignedExponentialGolomb(&read));
    EXPECT_EQ(read, v);
  }

  // A code cut short fails and leaves the position alone.
  const uint8_t truncated[] = {0x00, 0x01};  // 15 zeros then a 1, but no suffix
  // Fifteen leading zeros call for fifteen suffix bits, 31 bits in all, and only 16 exist.
  BitBuffer short_buffer(truncated, sizeof(truncated));
  uint32_t read;
  EXPECT_FALSE(short_buffer.ReadExponentialGolomb(&read));
  EXPECT_EQ(short_buffer.RemainingBitCount(), 16u);
  // 32 leading zeros do not fit 32 bits.
  const uint8_t too_long[] = {0, 0, 0, 0, 0x80, 0, 0, 0, 0};
  BitBuffer long_buffer(too_long, sizeof(too_long));
  EXPECT_FALSE(long_buffer.ReadExponentialGolomb(&read));
  // Nothing at all.
  BitBuffer empty(nullptr, 0);
  EXPECT_FALSE(empty.ReadExponentialGolomb(&read));
}

}  // namespace
}  // namespace rtc
