#pragma once

#include <cstdint>
#include <span>

namespace webrtc {

inline constexpr char kSliExtensionUri[] = "urn:ietf:params:rtp-hdrext:mrtc_ext_sli";
inline constexpr int kSliExtensionId = 19;

// Service-level measurements of a video stream along its path (24 bytes, big-endian). A client
// writes source 0 and fills phone[0] (encode time) and phone[1] (round-trip time); media servers
// fill the rest and write source 1.
struct SliRecord {
  uint16_t source = 0;
  uint16_t ffdelay = 0;
  uint16_t join = 0;
  uint8_t cpu = 0;
  uint8_t mem = 0;
  uint16_t watch[4] = {};
  uint16_t phone[4] = {};
  bool operator==(const SliRecord&) const = default;
};

class SliExtension {
 public:
  static constexpr size_t kValueSizeBytes = 24;
  static void Write(std::span<uint8_t, kValueSizeBytes> out, const SliRecord& record);
  // False (and a verbose log line) for a payload of any other length.
  static bool Parse(std::span<const uint8_t> payload, SliRecord* record);
  // The client's record: encode time and round-trip time, each cut to 16 bits.
  static SliRecord FromPhone(int32_t encode_cost_ms, int64_t rtt_ms);
};

}  // namespace webrtc
