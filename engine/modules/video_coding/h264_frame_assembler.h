#pragma once

#include <cstdint>
#include <vector>

#include "engine/modules/video_coding/packet_buffer.h"

namespace webrtc::video_coding {

// The Annex B bytes of an assembled H.264 frame: a start code before every NAL unit, STAP-A
// aggregates split, FU-A fragments joined. Empty when a packet is malformed.
std::vector<uint8_t> AssembleH264AnnexB(const AssembledFrame& frame);

}  // namespace webrtc::video_coding
