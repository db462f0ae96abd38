#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "engine/sdk/components/video_codec/JPEGBitRateTracker.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoEncoder.h"
#include "platform/media/codec_worker.h"

// A video encoder of still JPEG images: every frame compressed on its own, on the encoder's own
// serial queue, at a quality the tracker steers once a second from the measured output rate.
// Every frame is a key frame.
class MCloudRTCVideoEncoderJPEG : public MCloudRTCVideoEncoder {
 public:
  static constexpr uint32_t kMaxAllowedFrameRate = 25;

  explicit MCloudRTCVideoEncoderJPEG(MCloudRTCVideoCodecInfo codecInfo);
  static std::shared_ptr<MCloudRTCVideoEncoderJPEG> initWithCodecInfo(const MCloudRTCVideoCodecInfo& codecInfo) {
    return std::make_shared<MCloudRTCVideoEncoderJPEG>(codecInfo);
  }
  ~MCloudRTCVideoEncoderJPEG() override;

  void setCallback(MCloudRTCVideoEncoderCallback callback) override;
  int startEncodeWithSettings(const MCloudRTCVideoEncoderSettings& settings, int numberOfCores) override;
  int releaseEncoder() override;
  int encode(const MCloudRTCVideoFrame& frame, const std::shared_ptr<MCloudRTCCodecSpecificInfo>& codecSpecificInfo,
             const std::vector<MCloudRTCFrameType>& frameTypes) override;
  int setBitrate(uint32_t bitrateKbit, uint32_t framerate) override;
  std::string implementationName() const override { return "VT_JPEG"; }
  MCloudRTCVideoEncoderQpThresholds scalingSettings() const override { return {28, 39}; }

  // For tests: waits until every queued frame is compressed.
  void flushForTesting();
  uint32_t targetBitrateBps() const { return target_bps_; }

 private:
  int encodeInternal(const MCloudRTCVideoFrame& frame);

  const MCloudRTCVideoCodecInfo codecInfo_;
  std::mutex mutex_;  // callback, worker
  MCloudRTCVideoEncoderCallback callback_;
  std::unique_ptr<platform::media::CodecWorker> workq_;
  std::atomic<uint32_t> target_bps_{0};
  JPEGBitRateTracker tracker_;  // queue only
  int width_ = 0;
  int height_ = 0;
  MCloudRTCVideoCodecMode mode_ = MCloudRTCVideoCodecMode::MCloudRTCVideoCodecModeRealtimeVideo;
  std::atomic<uint32_t> input_frames_{0};
  std::atomic<uint32_t> output_frames_{0};
  uint64_t last_time_ = 0;
};
