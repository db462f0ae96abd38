#include "engine/modules/rtp_rtcp/source/rtp_format_h263.h"

#include <algorithm>
#include <cstring>

#include "engine/common_video/bitstream_log.h"
#include "engine/common_video/h263/h263_common.h"

namespace webrtc {

RtpPacketizerH263::RtpPacketizerH263(std::span<const uint8_t> payload, PayloadSizeLimits limits) {
  if (payload.size() <= 2) return;
  std::span<const uint8_t> rest = payload;
  // A picture begins with its start code; bytes that do not are sent whole rather than lose
  // two of them.
  picture_start_ = payload[0] == 0 && payload[1] == 0;
  if (picture_start_) rest = payload.subspan(2);

  const int64_t header = H263::kRfc4629HeaderSize;
  const int64_t middle = limits.max_payload_len - header;
  const int64_t single = middle - limits.single_packet_reduction_len;
  const int64_t first = middle - limits.first_packet_reduction_len;
  const int64_t last = middle - limits.last_packet_reduction_len;
  const int64_t total = static_cast<int64_t>(rest.size());
  if (total <= single) {
    chunks_.push_back(rest);
    return;
  }
  if (first < 1 || last < 1 || (total > first + last && middle < 1)) {
    BITSTREAM_LOG(Error) << "Failed to packetize H263 picture: payload size limits too small.";
    return;
  }
  // Full chunks in order; the last one only takes what is left, and room is kept for it
  // whenever the last packet has less room than the others.
  int64_t offset = std::min(first, total - 1);
  chunks_.push_back(rest.subspan(0, static_cast<size_t>(offset)));
  while (total - offset > last) {
    const int64_t size = std::min(middle, total - offset - 1);
    chunks_.push_back(rest.subspan(static_cast<size_t>(offset), static_cast<size_t>(size)));
    offset += size;
  }
  chunks_.push_back(rest.subspan(static_cast<size_t>(offset)));
}

bool RtpPacketizerH263::NextPacket(RtpPayloadWriter* packet) {
  if (chunks_.empty()) return false;
  std::span<const uint8_t> chunk = chunks_.front();
  uint8_t* out = packet->AllocatePayload(H263::kRfc4629HeaderSize + chunk.size());
  if (out == nullptr) return false;
  H263::Rfc4629Header header;
  header.p = (first_packet_ && picture_start_) ? 1 : 0;
  H263::WriteRfc4629Header(header, out);
  std::memcpy(out + H263::kRfc4629HeaderSize, chunk.data(), chunk.size());
  chunks_.pop_front();
  first_packet_ = false;
  packet->SetMarker(chunks_.empty());
  return true;
}

}  // namespace webrtc
