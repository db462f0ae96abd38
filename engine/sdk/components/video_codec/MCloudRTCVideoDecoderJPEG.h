#pragma once

#include <mutex>

#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecInfo.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoDecoder.h"

// Decodes still JPEG images synchronously on the caller's thread into I420 frames.
class MCloudRTCVideoDecoderJPEG : public MCloudRTCVideoDecoder {
 public:
  static std::shared_ptr<MCloudRTCVideoDecoderJPEG> init() { return std::make_shared<MCloudRTCVideoDecoderJPEG>(); }

  int startDecodeWithNumberOfCores(int) override { return 0; }
  // 0 when a frame was delivered, 1 without a callback, -1 when the bytes do not decode.
  int decode(const MCloudRTCEncodedImage& encodedImage, bool missingFrames,
             const std::shared_ptr<MCloudRTCCodecSpecificInfo>& info, int64_t renderTimeMs) override;
  void setCallback(MCloudRTCVideoDecoderCallback callback) override;
  int releaseDecoder() override;
  std::string implementationName() const override { return "VT-JPEG"; }

 private:
  std::mutex mutex_;
  MCloudRTCVideoDecoderCallback callback_;
  int width_ = 0;
  int height_ = 0;
};
