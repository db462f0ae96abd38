/*
 * Offers each input to two independent parsers, first as one RTP packet and then as an RTCP
 * compound packet. Four header extensions are registered under ids 1 to 4, so that their readers
 * have something to find. Whatever parses is also written out again to exercise the writers, but
 * the output is not compared with the input.
 */
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/modules/rtp_rtcp/source/rtcp_packet/compound_packet.h"
#include "engine/modules/rtp_rtcp/source/rtp_packet.h"

// RTP header and extension parsing, and every RTCP message of a compound packet.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  webrtc::RtpHeaderExtensionMap map;
  map.RegisterByUri(1, webrtc::kMidUri);
  map.RegisterByUri(2, webrtc::kAbsSendTimeUri);
  map.RegisterByUri(3, webrtc::kTransportSequenceNumberUri);
  map.RegisterByUri(4, webrtc::kVideoRotationUri);
  webrtc::RtpPacket packet(&map);
  if (packet.Parse(bytes)) {
    (void)packet.GetMid();
    (void)packet.GetAbsoluteSendTime();
    (void)packet.GetTransportSequenceNumber();
    (void)packet.GetVideoRotation();
    // Uses the same map, so the ids resolve as they did for the first packet.
    webrtc::RtpPacket again(&map);
    (void)again.Parse(packet.Serialize());
  }
  if (auto compound = webrtc::rtcp::CompoundPacket::Parse(bytes)) {
    std::vector<uint8_t> out;
    for (const auto& fb : compound->transport_feedbacks) fb.Build(&out);
    for (const auto& n : compound->nacks) n.Build(&out);
  }
  return 0;
}
