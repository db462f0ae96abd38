#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace webrtc {

// AMR-WB RTP payload, octet-aligned mode (RFC 4867 section 4.4), the frame sizes of 3GPP TS 26.201:
//
//   +--------+--------+--------+-----+----------------+----------------+---
//   |CMR|rsvd|F|FT|Q|P|F|FT|Q|P| ... | frame 1 (bytes)| frame 2 (bytes)| ...
//   +--------+--------+--------+-----+----------------+----------------+---
//    4 bits   one table-of-contents byte per frame, F=1 while more follow
//
// A frame's bytes follow from its frame type; a payload whose length does not add up is refused.
struct AmrWbPayload {
  struct Frame {
    uint8_t frame_type = 15;
    bool quality = true;
    std::span<const uint8_t> data;
  };
  uint8_t cmr = 15;
  std::vector<Frame> frames;

  static constexpr int kSamplesPerFrame = 320;
  static constexpr uint8_t kNoData = 15;

  // Speech bytes of a frame type (0-8 speech, 9 SID, 14 lost, 15 no data), -1 for reserved types.
  static int FrameBytes(uint8_t frame_type);
  static std::optional<AmrWbPayload> Parse(std::span<const uint8_t> payload);
};

}  // namespace webrtc
