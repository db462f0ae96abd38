#pragma once

#include <cstddef>
#include <cstdint>

namespace webrtc {

// What a datagram on the shared ICE path carries, by its first byte (RFC 7983 section 7):
//
//   0..3 STUN | 16..19 ZRTP | 20..63 DTLS | 64..79 TURN channel | 128..191 RTP or RTCP
//
// RTCP is told from RTP by the second byte, the packet type 192..223 (RFC 5761 section 4).
enum class DemuxPacketKind { kUnknown, kStun, kZrtp, kDtls, kTurnChannel, kRtp, kRtcp };

DemuxPacketKind ClassifyPacket(const uint8_t* data, size_t size);

// An RTP version-2 packet with room for the fixed header.
bool IsRtpPacket(const uint8_t* data, size_t size);
// A version-2 packet of an RTCP packet type, at least a header long.
bool IsRtcpPacket(const uint8_t* data, size_t size);

}  // namespace webrtc
