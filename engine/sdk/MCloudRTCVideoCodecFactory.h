#pragma once

#include <memory>
#include <vector>

#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecInfo.h"

class MCloudRTCVideoEncoderH264;
class MCloudRTCVideoDecoderH264;

// What a peer-connection factory asks of a video codec factory: a platform codec for a negotiated
// format (nullptr for one it does not make). Called on the engine's threads.
class MCloudRTCVideoEncoderFactory {
 public:
  virtual ~MCloudRTCVideoEncoderFactory() = default;
  virtual std::shared_ptr<MCloudRTCVideoEncoderH264> createEncoder(const MCloudRTCVideoCodecInfo& info) const = 0;
};

class MCloudRTCVideoDecoderFactory {
 public:
  virtual ~MCloudRTCVideoDecoderFactory() = default;
  virtual std::shared_ptr<MCloudRTCVideoDecoderH264> createDecoder(const MCloudRTCVideoCodecInfo& info) const = 0;
};
