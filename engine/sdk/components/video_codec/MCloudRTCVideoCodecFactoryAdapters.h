#pragma once

#include <memory>
#include <vector>

#include "engine/api/video_codecs/sdp_video_format.h"
#include "engine/api/video_codecs/video_encoder.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoDecoderFactory.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoEncoderFactory.h"

// The engine's side of the platform codec factories: each advertised codec info becomes an SDP
// video format for negotiation, and the negotiated format goes back for creation, the platform
// codec wrapped for the engine. Thread-safe as the wrapped factory is.
class MCloudRTCVideoEncoderFactoryAdapter {
 public:
  explicit MCloudRTCVideoEncoderFactoryAdapter(std::shared_ptr<MCloudRTCVideoEncoderFactory> factory)
      : factory_(std::move(factory)) {}
  std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const;
  // nullptr when the factory makes no encoder for the format.
  std::unique_ptr<webrtc::VideoEncoder> CreateVideoEncoder(const webrtc::SdpVideoFormat& format) const;

 private:
  std::shared_ptr<MCloudRTCVideoEncoderFactory> factory_;
};

class MCloudRTCVideoDecoderFactoryAdapter {
 public:
  explicit MCloudRTCVideoDecoderFactoryAdapter(std::shared_ptr<MCloudRTCVideoDecoderFactory> factory)
      : factory_(std::move(factory)) {}
  std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const;
  std::unique_ptr<webrtc::VideoDecoder> CreateVideoDecoder(const webrtc::SdpVideoFormat& format) const;

 private:
  std::shared_ptr<MCloudRTCVideoDecoderFactory> factory_;
};
