#pragma once

#include <functional>
#include <string>

#include "engine/sdk/components/video_codec/MCloudRTCCodecSpecificInfoH264.h"
#include "engine/sdk/components/video_codec/MCloudRTCEncodedImage.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoFrame.h"

// Called on the codec's output thread with each decoded frame.
using MCloudRTCVideoDecoderCallback = std::function<void(const MCloudRTCVideoFrame& frame)>;

// A platform video decoder, as the engine's decoder wrapper drives it. Returns codec status values.
class MCloudRTCVideoDecoder {
 public:
  virtual ~MCloudRTCVideoDecoder() = default;
  virtual int startDecodeWithNumberOfCores(int numberOfCores) = 0;
  virtual int decode(const MCloudRTCEncodedImage& encodedImage, bool missingFrames,
                     const std::shared_ptr<MCloudRTCCodecSpecificInfo>& info, int64_t renderTimeMs) = 0;
  virtual void setCallback(MCloudRTCVideoDecoderCallback callback) = 0;
  virtual int releaseDecoder() = 0;
  virtual std::string implementationName() const = 0;
};
