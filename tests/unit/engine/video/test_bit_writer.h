#pragma once

#include <cstdint>
#include <vector>

namespace webrtc::test {

// Writes bits most significant first, with the Exp-Golomb codes of H.264/H.265 9.2; builds
// parameter sets and slice headers for the readers' tests.
class TestBitWriter {
 public:
  void Bits(uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) Bit((value >> i) & 1);
  }
  void Bit(uint32_t bit) {
    if (bit_count_ % 8 == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= static_cast<uint8_t>(0x80 >> (bit_count_ % 8));
    ++bit_count_;
  }
  void Ue(uint32_t value) {
    uint64_t code = uint64_t{value} + 1;
    int length = 0;
    while ((code >> length) > 1) ++length;
    Bits(0, length);
    Bits(code, length + 1);
  }
  void Se(int32_t value) {
    Ue(value > 0 ? static_cast<uint32_t>(2 * int64_t{value} - 1)
                 : static_cast<uint32_t>(-2 * int64_t{value}));
  }
  // rbsp_trailing_bits.
  void Trailing() {
    Bit(1);
    while (bit_count_ % 8 != 0) Bit(0);
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  size_t bit_count() const { return bit_count_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t bit_count_ = 0;
};

}  // namespace webrtc::test
