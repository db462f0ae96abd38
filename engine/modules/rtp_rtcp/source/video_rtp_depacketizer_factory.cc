#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer_factory.h"

#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer_generic.h"
#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer_h263.h"
#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer_h264.h"
#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer_h265.h"
#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer_jpeg.h"

namespace webrtc {

std::unique_ptr<VideoRtpDepacketizer> CreateVideoRtpDepacketizer(VideoCodecType codec) {
  switch (codec) {
    case kVideoCodecGeneric:
    case kVideoCodecMultiplex:
      return std::make_unique<VideoRtpDepacketizerGeneric>();
    case kVideoCodecJPEG:
      return std::make_unique<VideoRtpDepacketizerJpeg>();
    case kVideoCodecH263:
      return std::make_unique<VideoRtpDepacketizerH263>();
    case kVideoCodecH264:
      return std::make_unique<VideoRtpDepacketizerH264>();
    case kVideoCodecH265:
      return std::make_unique<VideoRtpDepacketizerH265>();
    default:
      return nullptr;
  }
}

}  // namespace webrtc
