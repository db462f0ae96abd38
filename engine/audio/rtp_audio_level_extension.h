#pragma once

#include <cstdint>
#include <optional>

namespace webrtc {

class RtpPacket;

inline constexpr char kAudioLevelUri[] = "urn:ietf:params:rtp-hdrext:ssrc-audio-level";

// RFC 6464 client-to-mixer audio level, one byte:
//    0 1 2 3 4 5 6 7
//   +-+-+-+-+-+-+-+-+
//   |V|   level     |   V: voice activity, level: -dBov 0..127
//   +-+-+-+-+-+-+-+-+
struct AudioLevelExtension {
  bool voice_activity = false;
  uint8_t level = 127;

  static bool Write(RtpPacket& packet, int id, bool voice_activity, uint8_t level);
  static std::optional<AudioLevelExtension> Parse(const RtpPacket& packet, int id);
};

}  // namespace webrtc
