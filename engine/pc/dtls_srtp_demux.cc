#include "engine/pc/dtls_srtp_demux.h"

namespace webrtc {
namespace {
constexpr size_t kMinRtpPacketLen = 12;
constexpr size_t kMinRtcpPacketLen = 4;

bool HasRtpVersion(const uint8_t* data, size_t size) { return size >= 1 && (data[0] >> 6) == 2; }

bool HasRtcpPayloadType(const uint8_t* data) { return data[1] >= 192 && data[1] <= 223; }
}  // namespace

bool IsRtcpPacket(const uint8_t* data, size_t size) {
  return size >= kMinRtcpPacketLen && HasRtpVersion(data, size) && HasRtcpPayloadType(data);
}

bool IsRtpPacket(const uint8_t* data, size_t size) {
  return size >= kMinRtpPacketLen && HasRtpVersion(data, size) && !HasRtcpPayloadType(data);
}

DemuxPacketKind ClassifyPacket(const uint8_t* data, size_t size) {
  if (!data || size == 0) return DemuxPacketKind::kUnknown;
  uint8_t b = data[0];
  if (b <= 3) return DemuxPacketKind::kStun;
  if (b >= 16 && b <= 19) return DemuxPacketKind::kZrtp;
  if (b >= 20 && b <= 63) return DemuxPacketKind::kDtls;
  if (b >= 64 && b <= 79) return DemuxPacketKind::kTurnChannel;
  if (b >= 128 && b <= 191) {
    if (IsRtcpPacket(data, size)) return DemuxPacketKind::kRtcp;
    if (IsRtpPacket(data, size)) return DemuxPacketKind::kRtp;
  }
  return DemuxPacketKind::kUnknown;
}

}  // namespace webrtc
