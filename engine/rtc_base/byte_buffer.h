/*
 * Writes and reads integers in network byte order. The writer appends to a vector it owns,
 * building wide integers from narrower writes, high half first. The reader walks borrowed bytes
 * with pos_, which never exceeds len_, so the caller must keep those bytes alive while reading.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace rtc {

// Big-endian writer into a growing byte vector.
class ByteBufferWriter {
 public:
  void WriteUInt8(uint8_t v) { buf_.push_back(v); }
  // High byte first: 0x1234 is stored as 12 34. The shifts make the result independent of the
  // machine's own byte order.
  void WriteUInt16(uint16_t v) {
    buf_.push_back(static_cast<uint8_t>(v >> 8));
    buf_.push_back(static_cast<uint8_t>(v));
  }
  void WriteUInt32(uint32_t v) {
    WriteUInt16(static_cast<uint16_t>(v >> 16));
    WriteUInt16(static_cast<uint16_t>(v));
  }
  void WriteUInt64(uint64_t v) {
    WriteUInt32(static_cast<uint32_t>(v >> 32));
    WriteUInt32(static_cast<uint32_t>(v));
  }
  void WriteBytes(const void* data, size_t len) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    buf_.insert(buf_.end(), p, p + len);
  }
  void WriteString(const std::string& s) { WriteBytes(s.data(), s.size()); }
  void WriteRepeated(uint8_t byte, size_t count) { buf_.insert(buf_.end(), count, byte); }

  // This pointer and the one from MutableData() are invalid once a later write makes the vector
  // reallocate.
  const uint8_t* Data() const { return buf_.data(); }
  // Lets a caller patch bytes already written, such as a length known only at the end.
  uint8_t* MutableData() { return buf_.data(); }
  size_t Length() const { return buf_.size(); }
  std::vector<uint8_t>& vector() { return buf_; }
  const std::vector<uint8_t>& vector() const { return buf_; }

 private:
  std::vector<uint8_t> buf_;
};

// Big-endian reader over borrowed bytes. Every read is bounds-checked and
// returns false, consuming nothing, when the input is too short.
class ByteBufferReader {
 public:
  ByteBufferReader(const uint8_t* data, size_t len) : data_(data), len_(len) {}

  // Bytes still unread, not the size of the whole input. The subtraction cannot wrap, because pos_
  // moves only after a check.
  size_t Length() const { return len_ - pos_; }
  const uint8_t* Data() const { return data_ + pos_; }

  bool ReadUInt8(uint8_t* v) {
    if (Length() < 1) return false;
    *v = data_[pos_++];
    return true;
  }
  // The bytes 12 34 give 0x1234.
  bool ReadUInt16(uint16_t* v) {
    if (Length() < 2) return false;
    *v = static_cast<uint16_t>((data_[pos_] << 8) | data_[pos_ + 1]);
    pos_ += 2;
    return true;
  }
  bool ReadUInt32(uint32_t* v) {
    // The top bytes are widened to uint32_t before shifting, since a plain byte promotes to int
    // and a shift by 24 could reach its sign bit.
    if (Length() < 4) return false;
    *v = (static_cast<uint32_t>(data_[pos_]) << 24) | (static_cast<uint32_t>(data_[pos_ + 1]) << 16) |
         (static_cast<uint32_t>(data_[pos_ + 2]) << 8) | data_[pos_ + 3];
    pos_ += 4;
    return true;
  }
  bool ReadUInt64(uint64_t* v) {
    uint32_t hi, lo;
    // All eight bytes are checked up front. Otherwise the first half could be consumed before the
    // second failed.
    if (Length() < 8) return false;
    ReadUInt32(&hi);
    ReadUInt32(&lo);
    *v = (static_cast<uint64_t>(hi) << 32) | lo;
    return true;
  }
  bool ReadBytes(void* out, size_t len) {
    // Comparing with what is left, rather than adding len to pos_, avoids overflow for a huge len.
    if (Length() < len) return false;
    // A zero length skips memcpy, so null pointers are fine then.
    if (len) std::memcpy(out, data_ + pos_, len);
    pos_ += len;
    return true;
  }
  bool ReadString(std::string* out, size_t len) {
    if (Length() < len) return false;
    out->assign(reinterpret_cast<const char*>(data_ + pos_), len);
    pos_ += len;
    return true;
  }
  bool Consume(size_t len) {
    if (Length() < len) return false;
    pos_ += len;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t len_;
  size_t pos_ = 0;
};

}  // namespace rtc
