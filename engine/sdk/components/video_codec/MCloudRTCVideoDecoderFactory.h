#pragma once

#include <memory>
#include <vector>

#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecInfo.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoDecoder.h"

// Where the peer-connection factory learns the video codecs it can receive and gets decoders.
class MCloudRTCVideoDecoderFactory {
 public:
  virtual ~MCloudRTCVideoDecoderFactory() = default;
  virtual std::vector<MCloudRTCVideoCodecInfo> supportedCodecs() const = 0;
  // nullptr for a codec it does not make.
  virtual std::shared_ptr<MCloudRTCVideoDecoder> createDecoder(const MCloudRTCVideoCodecInfo& info) const = 0;
};
