#pragma once

#include <memory>

#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer.h"

namespace webrtc {

// The depacketizer of a receive payload type's codec; none for VP8, VP9 and AV1, which this
// system never negotiates. The receiver must not parse packets of a type that has none.
std::unique_ptr<VideoRtpDepacketizer> CreateVideoRtpDepacketizer(VideoCodecType codec);

}  // namespace webrtc
