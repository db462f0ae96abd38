#include "engine/modules/rtp_rtcp/source/rtp_packet_to_send.h"

namespace webrtc {

uint8_t* RtpPacketToSend::AllocatePayload(size_t size) {
  // The header with its extensions as they stand now.
  payload_bytes_.clear();
  Rebuild();
  if (header_size_ + size + padding_size_ > capacity_) return nullptr;
  payload_bytes_.assign(size, 0);
  dirty_ = true;
  return payload_bytes_.data();
}

}  // namespace webrtc
