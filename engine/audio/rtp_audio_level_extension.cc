#include "engine/audio/rtp_audio_level_extension.h"

#include "engine/modules/rtp_rtcp/source/rtp_packet.h"

namespace webrtc {

bool AudioLevelExtension::Write(RtpPacket& packet, int id, bool voice_activity, uint8_t level) {
  if (id <= 0) return false;
  uint8_t byte = uint8_t((voice_activity ? 0x80 : 0) | (level & 0x7F));
  return packet.SetRawExtension(id, std::span<const uint8_t>(&byte, 1));
}

std::optional<AudioLevelExtension> AudioLevelExtension::Parse(const RtpPacket& packet, int id) {
  if (id <= 0) return std::nullopt;
  auto data = packet.FindExtension(id);
  // RFC 6464 allows padding after the byte in the two-byte form; only the first byte counts.
  if (data.empty()) return std::nullopt;
  return AudioLevelExtension{(data[0] & 0x80) != 0, uint8_t(data[0] & 0x7F)};
}

}  // namespace webrtc
