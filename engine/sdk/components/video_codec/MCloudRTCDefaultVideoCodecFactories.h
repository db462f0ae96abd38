#pragma once

#include <memory>
#include <vector>

#include "engine/sdk/components/video_codec/MCloudRTCVideoDecoderH264.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoEncoderH264.h"
#include "engine/sdk/MCloudRTCVideoCodecFactory.h"

// The default codec factories: H.264 encoders and decoders that carry the factory's SEI
// delegate. Thread-safe.
class MCloudRTCDefaultVideoEncoderFactory : public MCloudRTCVideoEncoderFactory {
 public:
  std::weak_ptr<MCloudRTCVideoCodecSEIProtocol> delegate;

  // H.264 Constrained Baseline and Constrained High, packetization mode 1.
  static std::vector<MCloudRTCVideoCodecInfo> supportedCodecs();
  // nullptr for a codec it does not make.
  std::shared_ptr<MCloudRTCVideoEncoderH264> createEncoder(const MCloudRTCVideoCodecInfo& info) const override;
};

class MCloudRTCDefaultVideoDecoderFactory : public MCloudRTCVideoDecoderFactory {
 public:
  std::weak_ptr<MCloudRTCVideoCodecSEIProtocol> delegate;

  static std::vector<MCloudRTCVideoCodecInfo> supportedCodecs();
  std::shared_ptr<MCloudRTCVideoDecoderH264> createDecoder(const MCloudRTCVideoCodecInfo& info) const override;
};
