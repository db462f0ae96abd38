#pragma once

#include <deque>
#include <utility>
#include <memory>
#include <mutex>

#include "engine/api/video_codecs/video_encoder.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoDecoderH264.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoEncoderH264.h"

// The engine's wrappers around the platform codecs: engine frames and settings in, platform
// objects to the codec, platform results back as engine values.
class MCloudRTCVideoEncoderAdapter : public webrtc::VideoEncoder {
 public:
  explicit MCloudRTCVideoEncoderAdapter(std::shared_ptr<MCloudRTCVideoEncoder> encoder)
      : encoder_(std::move(encoder)) {}
  ~MCloudRTCVideoEncoderAdapter() override;

  int InitEncode(const webrtc::VideoCodec& codec, const Settings& settings) override;
  int RegisterEncodeCompleteCallback(webrtc::EncodedImageCallback* callback) override;
  int Release() override;
  int Encode(const webrtc::VideoFrame& frame,
             const std::vector<webrtc::VideoFrameType>& frame_types) override;
  void SetRates(uint32_t bitrate_kbps, uint32_t framerate) override;
  std::string ImplementationName() const override { return encoder_->implementationName(); }

 private:
  std::shared_ptr<MCloudRTCVideoEncoder> encoder_;
  std::shared_ptr<std::mutex> callback_mutex_ = std::make_shared<std::mutex>();
  std::shared_ptr<webrtc::EncodedImageCallback*> callback_ =
      std::make_shared<webrtc::EncodedImageCallback*>(nullptr);
};

class MCloudRTCVideoDecoderAdapter : public webrtc::VideoDecoder {
 public:
  explicit MCloudRTCVideoDecoderAdapter(std::shared_ptr<MCloudRTCVideoDecoder> decoder)
      : decoder_(std::move(decoder)) {}
  ~MCloudRTCVideoDecoderAdapter() override;

  int InitDecode(const webrtc::VideoCodec& codec, int number_of_cores) override;
  int Decode(const webrtc::EncodedImage& image, bool missing_frames,
             int64_t render_time_ms) override;
  int RegisterDecodeCompleteCallback(webrtc::DecodedImageCallback* callback) override;
  int Release() override;
  std::string ImplementationName() const override { return decoder_->implementationName(); }

 private:
  std::shared_ptr<MCloudRTCVideoDecoder> decoder_;
  std::shared_ptr<std::mutex> callback_mutex_ = std::make_shared<std::mutex>();
  std::shared_ptr<webrtc::DecodedImageCallback*> callback_ =
      std::make_shared<webrtc::DecodedImageCallback*>(nullptr);
  // (RTP time stamp, render time in ms) of the frames in the decoder, oldest first, under
  // callback_mutex_: a platform decoder that gives its picture no time gets its frame's render
  // time, so that views which draw once per time stamp see every frame.
  std::shared_ptr<std::deque<std::pair<uint32_t, int64_t>>> render_ms_ =
      std::make_shared<std::deque<std::pair<uint32_t, int64_t>>>();
};
