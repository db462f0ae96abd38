#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace webrtc::rtcp {

// The common header of every RTCP packet (RFC 3550 section 6.4):
//  0                   1                   2                   3
// |V=2|P| RC/FMT  |      PT       |   length (32-bit words - 1)   |
class CommonHeader {
 public:
  static constexpr size_t kHeaderSize = 4;

  // One packet from the start of `buffer`; nullopt when it is malformed or runs past the buffer.
  static std::optional<CommonHeader> Parse(std::span<const uint8_t> buffer);

  uint8_t type() const { return packet_type_; }
  uint8_t fmt() const { return count_or_format_; }
  uint8_t count() const { return count_or_format_; }
  // The bytes after the common header, padding removed.
  std::span<const uint8_t> payload() const { return payload_; }
  size_t packet_size() const { return packet_size_; }

 private:
  uint8_t packet_type_ = 0;
  uint8_t count_or_format_ = 0;
  std::span<const uint8_t> payload_;
  size_t packet_size_ = 0;
};

inline uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t Read24(const uint8_t* p) {
  return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}
inline uint32_t Read32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline void Put8(std::vector<uint8_t>* b, uint8_t v) { b->push_back(v); }
inline void Put16(std::vector<uint8_t>* b, uint16_t v) {
  b->push_back(static_cast<uint8_t>(v >> 8));
  b->push_back(static_cast<uint8_t>(v));
}
inline void Put24(std::vector<uint8_t>* b, uint32_t v) {
  b->push_back(static_cast<uint8_t>(v >> 16));
  Put16(b, static_cast<uint16_t>(v));
}
inline void Put32(std::vector<uint8_t>* b, uint32_t v) {
  Put16(b, static_cast<uint16_t>(v >> 16));
  Put16(b, static_cast<uint16_t>(v));
}

// Appends a common header whose length is patched by FinishPacket once the body is written.
size_t BeginPacket(std::vector<uint8_t>* out, uint8_t count_or_format, uint8_t packet_type);
void FinishPacket(std::vector<uint8_t>* out, size_t start);

}  // namespace webrtc::rtcp
