/*
 * Writes and reads the raw numbers and strings of the compact SDP, in big-endian order unless a
 * method ends in Le. The writer grows its own buffer; the reader walks memory owned by the caller,
 * which must outlive it. Copying a reader gives an independent position over the same bytes.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace webrtc {

// Appends numbers in the byte orders of the compact SDP.
class MiniSdpByteWriter {
 public:
  // Drops all but the low 8 bits, so the wider calls can pass shifted values unmasked.
  // Put16(0x1234) appends 12 34, and Put16Le appends 34 12.
  void Put8(uint32_t v) { bytes_.push_back(static_cast<uint8_t>(v)); }
  void Put16(uint32_t v) { Put8(v >> 8), Put8(v); }
  void Put32(uint32_t v) { Put16(v >> 16), Put16(v); }
  void Put16Le(uint32_t v) { Put8(v), Put8(v >> 8); }
  void Put32Le(uint32_t v) { Put16Le(v), Put16Le(v >> 16); }
  void PutBytes(const void* data, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + length);
  }
  void PutBytes(std::string_view s) { PutBytes(s.data(), s.size()); }
  size_t size() const { return bytes_.size(); }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Reads within [data, data + length); every read fails, without moving, when it would run past the end.
class MiniSdpByteReader {
 public:
  MiniSdpByteReader(const uint8_t* data, size_t length) : data_(data), length_(length) {}

  size_t position() const { return position_; }
  // Cannot wrap below zero: each advance is checked first, so position_ never passes length_.
  size_t remaining() const { return length_ - position_; }
  const uint8_t* current() const { return data_ + position_; }

  bool Skip(size_t n) {
    // Comparing n with what is left avoids position_ + n, which could overflow for a huge n.
    if (n > remaining())
      return false;
    position_ += n;
    return true;
  }
  bool Read8(uint8_t* v) {
    if (remaining() < 1)
      return false;
    *v = data_[position_++];
    return true;
  }
  bool Read16(uint16_t* v) {
    if (remaining() < 2)
      return false;
    *v = static_cast<uint16_t>(data_[position_] << 8 | data_[position_ + 1]);
    position_ += 2;
    return true;
  }
  bool Read32(uint32_t* v) {
    if (remaining() < 4)
      return false;
    const uint8_t* p = data_ + position_;
    *v = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    position_ += 4;
    return true;
  }
  bool Read16Le(uint16_t* v) {
    if (remaining() < 2)
      return false;
    *v = static_cast<uint16_t>(data_[position_] | data_[position_ + 1] << 8);
    position_ += 2;
    return true;
  }
  bool Read32Le(uint32_t* v) {
    if (remaining() < 4)
      return false;
    const uint8_t* p = data_ + position_;
    *v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    position_ += 4;
    return true;
  }
  bool ReadString(size_t n, std::string* s) {
    if (n > remaining())
      return false;
    // The length alone bounds the text, so zero bytes are copied too.
    s->assign(reinterpret_cast<const char*>(data_ + position_), n);
    position_ += n;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t length_;
  size_t position_ = 0;
};

}  // namespace webrtc
