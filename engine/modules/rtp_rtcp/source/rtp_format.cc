#include "engine/modules/rtp_rtcp/source/rtp_format.h"

#include <algorithm>

#include "engine/modules/rtp_rtcp/source/rtp_format_h263.h"
#include "engine/modules/rtp_rtcp/source/rtp_format_h264.h"
#include "engine/modules/rtp_rtcp/source/rtp_format_h265.h"
#include "engine/modules/rtp_rtcp/source/rtp_format_jpeg.h"
#include "engine/modules/rtp_rtcp/source/rtp_format_video_generic.h"

namespace webrtc {

uint8_t* RtpPayloadBuffer::AllocatePayload(size_t size) {
  if (size > capacity_) return nullptr;
  payload_.assign(size, 0);
  // A zero-size payload still needs a non-null answer.
  static uint8_t empty;
  return payload_.empty() ? &empty : payload_.data();
}

std::unique_ptr<RtpPacketizer> RtpPacketizer::Create(std::optional<VideoCodecType> type,
                                                     std::span<const uint8_t> payload,
                                                     PayloadSizeLimits limits,
                                                     const RTPVideoHeader& rtp_video_header) {
  if (!type) return std::make_unique<RtpPacketizerGeneric>(payload, limits);

  switch (*type) {
    case kVideoCodecJPEG:
      return std::make_unique<RtpPacketizerJpeg>(payload, limits, rtp_video_header);
    case kVideoCodecH263:
      return std::make_unique<RtpPacketizerH263>(payload, limits);
    case kVideoCodecH264: {
      // The sender always fills the alternative; without one the default mode applies.
      const auto* h264 = std::get_if<RTPVideoHeaderH264>(&rtp_video_header.video_type_header);
      return std::make_unique<RtpPacketizerH264>(
          payload, limits, h264 ? h264->packetization_mode : H264PacketizationMode{});
    }
    case kVideoCodecH265: {
      const auto* h265 = std::get_if<RTPVideoHeaderH265>(&rtp_video_header.video_type_header);
      return std::make_unique<RtpPacketizerH265>(
          payload, limits, h265 ? h265->packetization_mode : H265PacketizationMode{});
    }
    default:
      // VP8, VP9 and AV1 frames travel in the generic format here.
      return std::make_unique<RtpPacketizerGeneric>(payload, limits, rtp_video_header);
  }
}

RtpPacketizer::PayloadSizeLimits RtpPacketizer::FragmentLimits(const PayloadSizeLimits& frame_limits,
                                                               size_t index, size_t count,
                                                               size_t fragment_header_len) {
  PayloadSizeLimits limits = frame_limits;
  limits.max_payload_len -= static_cast<int>(fragment_header_len);
  if (count > 1) {
    if (index == count - 1) {
      limits.single_packet_reduction_len = frame_limits.last_packet_reduction_len;
    } else if (index == 0) {
      limits.single_packet_reduction_len = frame_limits.first_packet_reduction_len;
    } else {
      limits.single_packet_reduction_len = 0;
    }
  }
  if (index != 0) limits.first_packet_reduction_len = 0;
  if (index != count - 1) limits.last_packet_reduction_len = 0;
  return limits;
}

std::vector<int> RtpPacketizer::SplitAboutEqually(int payload_len,
                                                  const PayloadSizeLimits& limits) {
  std::vector<int> sizes;
  if (payload_len <= 0) return sizes;

  const int64_t max_len = limits.max_payload_len;
  if (payload_len <= max_len - limits.single_packet_reduction_len) {
    sizes.push_back(payload_len);
    return sizes;
  }

  // Two or more packets: the first and the last lose their reductions.
  const int64_t first_capacity = max_len - limits.first_packet_reduction_len;
  const int64_t last_capacity = max_len - limits.last_packet_reduction_len;
  if (first_capacity < 1 || last_capacity < 1) return sizes;
  int64_t num_packets = 2;
  const int64_t beyond_two = payload_len - first_capacity - last_capacity;
  if (beyond_two > 0) {
    if (max_len < 1) return sizes;
    num_packets += (beyond_two + max_len - 1) / max_len;
  }
  if (num_packets > payload_len) return sizes;

  // Count the reductions as bytes the end packets already carry, and share the sum evenly;
  // every packet then stays within its capacity because num_packets is the fewest that fit.
  const int64_t total =
      payload_len + limits.first_packet_reduction_len + limits.last_packet_reduction_len;
  const int64_t per_packet = (total + num_packets - 1) / num_packets;
  std::vector<int64_t> wide(num_packets, per_packet);
  wide.front() -= limits.first_packet_reduction_len;
  wide.back() -= limits.last_packet_reduction_len;
  int64_t sum = 0;
  for (int64_t& size : wide) {
    size = std::max<int64_t>(size, 1);
    sum += size;
  }
  // The rounding (and any end packet lifted to one byte) leaves a few bytes too many: take
  // them one at a time from the largest packets, the later ones first. Each pass lowers the
  // largest size, so the work stays linear in the payload.
  int64_t excess = sum - payload_len;
  while (excess > 0) {
    const int64_t largest = *std::max_element(wide.begin(), wide.end());
    if (largest <= 1) return sizes;
    for (size_t i = wide.size(); i-- > 0 && excess > 0;) {
      if (wide[i] == largest) {
        --wide[i];
        --excess;
      }
    }
  }
  if (excess < 0) return {};
  sizes.assign(wide.begin(), wide.end());
  return sizes;
}

}  // namespace webrtc
