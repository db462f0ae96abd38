#pragma once

#include <memory>
#include <string>

#include "engine/api/video_codecs/video_codec.h"

namespace webrtc {

// The codec-specific settings a send stream gives its encoder, filled into the send codec by
// type. Immutable once made; shared between the stream's configurations.
class EncoderSpecificSettings {
 public:
  virtual ~EncoderSpecificSettings() = default;
  virtual void FillVideoCodecVp8(VideoCodecVP8*) const {}
  virtual void FillVideoCodecVp9(VideoCodecVP9*) const {}
  virtual void FillVideoCodecH264(VideoCodecH264*) const {}
  virtual void FillVideoCodecH265(VideoCodecH265*) const {}

  // By the codec's type: VP8, VP9, H.264 and H.265 get their block, other types nothing.
  void FillEncoderSpecificSettings(VideoCodec* codec) const;
};

class H264EncoderSpecificSettings : public EncoderSpecificSettings {
 public:
  explicit H264EncoderSpecificSettings(const VideoCodecH264& settings) : settings_(settings) {}
  void FillVideoCodecH264(VideoCodecH264* out) const override { *out = settings_; }

 private:
  const VideoCodecH264 settings_;
};

class H265EncoderSpecificSettings : public EncoderSpecificSettings {
 public:
  explicit H265EncoderSpecificSettings(const VideoCodecH265& settings) : settings_(settings) {}
  void FillVideoCodecH265(VideoCodecH265* out) const override { *out = settings_; }

 private:
  const VideoCodecH265 settings_;
};

// A send stream's encoder-specific settings for the negotiated codec: the default H.264 or H.265
// block with frame dropping off for screen content and on otherwise; nullptr for other codecs.
std::shared_ptr<const EncoderSpecificSettings> ConfigureVideoEncoderSettings(const std::string& codec_name,
                                                                            bool is_screencast);

// The send codec's block: from the encoder-specific settings when there are some, else the H.264
// defaults for H.264; nothing more for H.265, H.263 or JPEG.
void FillSendCodecSpecifics(const EncoderSpecificSettings* settings, VideoCodec* codec);

}  // namespace webrtc
