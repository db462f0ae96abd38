#pragma once

#include <memory>
#include <vector>

#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecInfo.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoEncoder.h"

// Where the peer-connection factory learns the video codecs it can send and gets encoders.
class MCloudRTCVideoEncoderFactory {
 public:
  virtual ~MCloudRTCVideoEncoderFactory() = default;
  virtual std::vector<MCloudRTCVideoCodecInfo> supportedCodecs() const = 0;
  // nullptr for a codec it does not make.
  virtual std::shared_ptr<MCloudRTCVideoEncoder> createEncoder(const MCloudRTCVideoCodecInfo& info) const = 0;
};
