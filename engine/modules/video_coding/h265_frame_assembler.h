#pragma once

#include <cstdint>
#include <vector>

#include "engine/modules/video_coding/packet_buffer.h"

namespace webrtc::video_coding {

// The Annex B bytes of an assembled H.265 frame (RFC 7798 payloads): a start code before every
// NAL unit, aggregation packets split, fragmentation units joined. Empty when a packet is
// malformed.
std::vector<uint8_t> AssembleH265AnnexB(const AssembledFrame& frame);

}  // namespace webrtc::video_coding
