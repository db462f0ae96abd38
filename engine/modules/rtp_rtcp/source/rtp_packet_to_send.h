#pragma once

#include <optional>

#include <cstdint>

#include "engine/modules/rtp_rtcp/source/rtp_format.h"
#include "engine/modules/rtp_rtcp/source/rtp_packet.h"

namespace webrtc {

enum class RtpPacketMediaType { kAudio, kVideo, kRetransmission, kPadding };

// An outgoing packet: the packetizers write into it through RtpPayloadWriter; the sender adds
// its send-time bookkeeping.
class RtpPacketToSend : public RtpPacket, public RtpPayloadWriter {
 public:
  explicit RtpPacketToSend(const RtpHeaderExtensionMap* extensions, size_t capacity = 1500)
      : RtpPacket(extensions), capacity_(capacity) {}

  uint8_t* AllocatePayload(size_t size) override;
  void SetMarker(bool marker_bit) override { RtpPacket::SetMarker(marker_bit); }

  int64_t capture_time_ms = 0;
  RtpPacketMediaType packet_type = RtpPacketMediaType::kVideo;
  bool allow_retransmission = true;
  bool is_key_frame = false;
  bool is_first_packet_of_frame = false;
  std::optional<uint16_t> retransmitted_sequence_number;  // of an RTX packet

 private:
  size_t capacity_;
};

}  // namespace webrtc
