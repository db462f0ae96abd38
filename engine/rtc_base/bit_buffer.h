#pragma once

#include <cstddef>
#include <cstdint>

namespace rtc {

// Reads bits, most significant first, from a byte buffer it does not own. Every read either
// succeeds whole or fails and leaves the position where it was; nothing reads past the end.
class BitBuffer {
 public:
  BitBuffer(const uint8_t* bytes, size_t byte_count);

  BitBuffer(const BitBuffer&) = delete;
  BitBuffer& operator=(const BitBuffer&) = delete;

  // Byte and bit offset of the next bit to be read.
  void GetCurrentOffset(size_t* out_byte_offset, size_t* out_bit_offset) const;
  uint64_t RemainingBitCount() const;

  bool ReadUInt8(uint8_t* val);
  bool ReadUInt16(uint16_t* val);
  bool ReadUInt32(uint32_t* val);

  // Up to 32 (or 64) bits into the low bits of `val`.
  bool ReadBits(uint32_t* val, size_t bit_count);
  bool ReadBits(uint64_t* val, size_t bit_count);
  bool PeekBits(uint32_t* val, size_t bit_count) const;
  bool PeekBits(uint64_t* val, size_t bit_count) const;

  bool ConsumeBytes(size_t byte_count);
  bool ConsumeBits(size_t bit_count);

  // ue(v) and se(v) of H.264/H.265 section 9.2. Codes longer than 32 bits of value fail.
  bool ReadExponentialGolomb(uint32_t* val);
  bool ReadSignedExponentialGolomb(int32_t* val);

  bool Seek(size_t byte_offset, size_t bit_offset);

 private:
  const uint8_t* const bytes_;
  const size_t byte_count_;
  size_t byte_offset_ = 0;
  size_t bit_offset_ = 0;  // 0..7 within bytes_[byte_offset_]
};

}  // namespace rtc
