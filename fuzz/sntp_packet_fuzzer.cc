// SNTP replies from the network.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/rtc_base/sntp_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto packet = webrtc::SntpPacket::Parse(std::span<const uint8_t>(data, size));
  // No request was sent, so the reply's own originate field stands in for the expected one; this
  // lets arbitrary input reach the offset computation.
  if (packet && webrtc::IsAcceptableSntpReply(*packet, packet->originate)) {
    webrtc::ComputeSntpOffsetMs(webrtc::NtpTimestampToUnixMs(packet->transmit), 0, 0);
  }
  return 0;
}
