/*
 * Chooses the codec-specific settings for a send stream and writes them into its codec.
 * ConfigureVideoEncoderSettings makes the settings object from the codec name;
 * FillSendCodecSpecifics applies such an object by codec type, or falls back to the H.264 defaults
 * when there is none.
 */
#include "engine/api/video_codecs/video_encoder_config.h"

#include <strings.h>

namespace webrtc {

// The type must be set first, as it selects the hook. The base hooks do nothing, so H264 settings
// applied to an H265 codec leave its block unchanged.
void EncoderSpecificSettings::FillEncoderSpecificSettings(VideoCodec* codec) const {
  switch (codec->codecType) {
    case kVideoCodecVP8:
      FillVideoCodecVp8(codec->VP8());
      break;
    case kVideoCodecVP9:
      FillVideoCodecVp9(codec->VP9());
      break;
    case kVideoCodecH264:
      FillVideoCodecH264(codec->H264());
      break;
    case kVideoCodecH265:
      FillVideoCodecH265(codec->H265());
      break;
    default:
      break;
  }
}

std::shared_ptr<const EncoderSpecificSettings> ConfigureVideoEncoderSettings(const std::string& codec_name,
                                                                            bool is_screencast) {
  if (strcasecmp(codec_name.c_str(), "H264") == 0) {
    VideoCodecH264 h264 = GetDefaultH264Settings();
    h264.frameDroppingOn = !is_screencast;
    return std::make_shared<H264EncoderSpecificSettings>(h264);
  }
  if (strcasecmp(codec_name.c_str(), "H265") == 0) {
    VideoCodecH265 h265 = GetDefaultH265Settings();
    h265.frameDroppingOn = !is_screencast;
    return std::make_shared<H265EncoderSpecificSettings>(h265);
  }
  return nullptr;
}

void FillSendCodecSpecifics(const EncoderSpecificSettings* settings, VideoCodec* codec) {
  // A settings object rules out the defaults, even one whose hook for this type is empty.
  if (settings) {
    settings->FillEncoderSpecificSettings(codec);
  } else if (codec->codecType == kVideoCodecH264) {
    *codec->H264() = GetDefaultH264Settings();
  }
}

}  // namespace webrtc
