#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/sdk/components/video_codec/MCloudRTCCodecSpecificInfoH264.h"
#include "engine/sdk/components/video_codec/MCloudRTCEncodedImage.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecInfo.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoFrame.h"

// Called on the codec's output thread; true when the frame was taken.
using MCloudRTCVideoEncoderCallback = std::function<bool(
    const MCloudRTCEncodedImage& frame, const std::shared_ptr<MCloudRTCCodecSpecificInfo>& info)>;

struct MCloudRTCVideoEncoderQpThresholds {
  int low = 0;
  int high = 0;
};

// A platform video encoder, as the engine's encoder wrapper drives it. Returns codec status values.
class MCloudRTCVideoEncoder {
 public:
  virtual ~MCloudRTCVideoEncoder() = default;
  virtual void setCallback(MCloudRTCVideoEncoderCallback callback) = 0;
  virtual int startEncodeWithSettings(const MCloudRTCVideoEncoderSettings& settings, int numberOfCores) = 0;
  virtual int releaseEncoder() = 0;
  virtual int encode(const MCloudRTCVideoFrame& frame,
                     const std::shared_ptr<MCloudRTCCodecSpecificInfo>& codecSpecificInfo,
                     const std::vector<MCloudRTCFrameType>& frameTypes) = 0;
  virtual int setBitrate(uint32_t bitrateKbit, uint32_t framerate) = 0;
  virtual std::string implementationName() const = 0;
  virtual MCloudRTCVideoEncoderQpThresholds scalingSettings() const = 0;
};
