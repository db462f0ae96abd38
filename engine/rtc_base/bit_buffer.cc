/*
 * Reads bit fields and Exp-Golomb codes from borrowed bytes through one position, kept as a byte
 * offset and a bit offset. The reads go through PeekBits(), which checks the length and assembles
 * the value, and ConsumeBits(), which moves the position. Multi-step reads save the position first
 * and put it back on failure. The position never passes the end, and at the end the bit offset is
 * 0.
 */
#include "engine/rtc_base/bit_buffer.h"

namespace rtc {

// A null pointer counts as an empty buffer, whatever byte_count says.
BitBuffer::BitBuffer(const uint8_t* bytes, size_t byte_count)
    : bytes_(bytes), byte_count_(bytes == nullptr ? 0 : byte_count) {}

void BitBuffer::GetCurrentOffset(size_t* out_byte_offset, size_t* out_bit_offset) const {
  *out_byte_offset = byte_offset_;
  *out_bit_offset = bit_offset_;
}

// Cannot wrap below zero, because ConsumeBits() and Seek() keep the position within the buffer.
uint64_t BitBuffer::RemainingBitCount() const {
  return (static_cast<uint64_t>(byte_count_) - byte_offset_) * 8 - bit_offset_;
}

bool BitBuffer::ReadUInt8(uint8_t* val) {
  uint32_t v;
  if (!ReadBits(&v, 8)) return false;
  *val = static_cast<uint8_t>(v);
  return true;
}

bool BitBuffer::ReadUInt16(uint16_t* val) {
  uint32_t v;
  if (!ReadBits(&v, 16)) return false;
  *val = static_cast<uint16_t>(v);
  return true;
}

bool BitBuffer::ReadUInt32(uint32_t* val) { return ReadBits(val, 32); }

// Gathers the value in pieces that each end at a byte boundary or at the last wanted bit. With
// byte 0xB5 (10110101), bit offset 2 and bit_count 3, take is 3, the shift is 8 - 2 - 3 = 3, and
// the mask leaves 110, which is 6. A count of 0 succeeds and gives 0, even at the end.
bool BitBuffer::PeekBits(uint64_t* val, size_t bit_count) const {
  if (bit_count > 64 || bit_count > RemainingBitCount()) return false;
  uint64_t out = 0;
  size_t byte = byte_offset_;
  size_t bit = bit_offset_;
  size_t left = bit_count;
  while (left > 0) {
    size_t take = 8 - bit;
    if (take > left) take = left;
    uint32_t chunk = (bytes_[byte] >> (8 - bit - take)) & ((1u << take) - 1);
    out = (out << take) | chunk;
    left -= take;
    bit += take;
    if (bit == 8) {
      bit = 0;
      ++byte;
    }
  }
  *val = out;
  return true;
}

bool BitBuffer::PeekBits(uint32_t* val, size_t bit_count) const {
  uint64_t v;
  if (bit_count > 32 || !PeekBits(&v, bit_count)) return false;
  *val = static_cast<uint32_t>(v);
  return true;
}

bool BitBuffer::ReadBits(uint64_t* val, size_t bit_count) {
  return PeekBits(val, bit_count) && ConsumeBits(bit_count);
}

bool BitBuffer::ReadBits(uint32_t* val, size_t bit_count) {
  return PeekBits(val, bit_count) && ConsumeBits(bit_count);
}

bool BitBuffer::ConsumeBytes(size_t byte_count) {
  // Dividing the remainder, rather than multiplying byte_count, keeps a huge count from
  // overflowing. The position need not be byte-aligned.
  if (byte_count > RemainingBitCount() / 8) return false;
  return ConsumeBits(byte_count * 8);
}

bool BitBuffer::ConsumeBits(size_t bit_count) {
  if (bit_count > RemainingBitCount()) return false;
  // From bit offset 5, consuming 14 bits gives 19: two bytes on, at bit 3.
  size_t total = bit_offset_ + bit_count;
  byte_offset_ += total / 8;
  bit_offset_ = total % 8;
  return true;
}

// The code is a run of zeros, a 1, then as many suffix bits as there were zeros. For 00101 there
// are 2 zeros and the suffix 01, so the value is (4 - 1) + 1 = 4. A lone 1 gives 0.
bool BitBuffer::ReadExponentialGolomb(uint32_t* val) {
  size_t start_byte = byte_offset_;
  size_t start_bit = bit_offset_;
  // Count the leading zeros up to the first 1.
  size_t zeros = 0;
  uint32_t bit = 0;
  while (true) {
    // When the input runs out, bit still holds 0, which the test after the loop treats as failure.
    if (!ReadBits(&bit, 1)) break;
    if (bit == 1) break;
    if (++zeros > 31) break;
  }
  uint32_t suffix = 0;
  if (bit != 1 || zeros > 31 || !ReadBits(&suffix, zeros)) {
    // The zeros and the 1 were consumed by reads that succeeded, so the start has to be restored
    // by hand.
    byte_offset_ = start_byte;
    bit_offset_ = start_bit;
    return false;
  }
  uint64_t value = ((uint64_t{1} << zeros) - 1) + suffix;
  if (value > UINT32_MAX) {
    byte_offset_ = start_byte;
    bit_offset_ = start_bit;
    return false;
  }
  *val = static_cast<uint32_t>(value);
  return true;
}

// Odd codes are positive and even ones negative. The largest code the unsigned reader yields is
// 2^32 - 2, giving -(2^31 - 1), so the result fits in int32_t.
bool BitBuffer::ReadSignedExponentialGolomb(int32_t* val) {
  uint32_t code;
  if (!ReadExponentialGolomb(&code)) return false;
  // 1 -> 1, 2 -> -1, 3 -> 2, 4 -> -2 ...
  int64_t magnitude = (static_cast<int64_t>(code) + 1) / 2;
  *val = static_cast<int32_t>((code & 1) ? magnitude : -magnitude);
  return true;
}

bool BitBuffer::Seek(size_t byte_offset, size_t bit_offset) {
  // The end itself is a valid target, but only with bit offset 0.
  if (byte_offset > byte_count_ || bit_offset > 7 ||
      (byte_offset == byte_count_ && bit_offset > 0)) {
    return false;
  }
  byte_offset_ = byte_offset;
  bit_offset_ = bit_offset;
  return true;
}

}  // namespace rtc
