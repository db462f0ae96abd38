#pragma once

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "engine/modules/rtp_rtcp/source/rtp_format.h"
#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer.h"

namespace webrtc::test {

struct TestPacket {
  std::vector<uint8_t> payload;
  bool marker = false;
};

// Drains a packetizer; NumPackets must count down to zero as it goes.
inline std::vector<TestPacket> DrainPacketizer(RtpPacketizer* packetizer,
                                               size_t capacity = SIZE_MAX) {
  std::vector<TestPacket> packets;
  const size_t planned = packetizer->NumPackets();
  while (true) {
    RtpPayloadBuffer buffer(capacity);
    if (!packetizer->NextPacket(&buffer)) break;
    packets.push_back({buffer.payload(), buffer.marker()});
  }
  if (planned != packets.size() || packetizer->NumPackets() != 0) packets.clear();
  return packets;
}

// Annex B bytes of depacketized H.264/H.265 payloads: start codes before every NAL unit of a
// single or aggregated packet and before each fragmented unit's first piece. The packet buffer
// of the receive path does this in the engine.
inline void AppendAnnexB(const VideoRtpDepacketizer::ParsedRtpPayload& parsed,
                         std::vector<uint8_t>* out) {
  static const uint8_t kStartCode[] = {0, 0, 0, 1};
  const auto& payload = parsed.video_payload;
  bool fragmented = false;
  bool aggregated = false;
  size_t aggregate_header = 0;
  if (const auto* h264 = std::get_if<RTPVideoHeaderH264>(&parsed.video_header.video_type_header)) {
    fragmented = h264->packetization_type == kH264FuA;
    aggregated = h264->packetization_type == kH264StapA;
    aggregate_header = 1;
  } else if (const auto* h265 =
                 std::get_if<RTPVideoHeaderH265>(&parsed.video_header.video_type_header)) {
    fragmented = h265->packetization_type == kH265FU;
    aggregated = h265->packetization_type == kH265AP;
    aggregate_header = 2;
  }
  if (aggregated) {
    for (size_t offset = aggregate_header; offset + 2 <= payload.size();) {
      size_t size = (size_t{payload[offset]} << 8) | payload[offset + 1];
      offset += 2;
      out->insert(out->end(), std::begin(kStartCode), std::end(kStartCode));
      out->insert(out->end(), payload.begin() + offset, payload.begin() + offset + size);
      offset += size;
    }
    return;
  }
  if (!fragmented || parsed.video_header.is_first_packet_in_frame) {
    out->insert(out->end(), std::begin(kStartCode), std::end(kStartCode));
  }
  out->insert(out->end(), payload.begin(), payload.end());
}

}  // namespace webrtc::test
