#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/sdk/components/video_codec/MCloudRTCVideoEncoder.h"
#include "engine/sdk/components/video_codec/MCloudRTCCompressionSessionHolder.h"
#include "platform/media/compression_session.h"

// The platform H.263 encoder over an 'h263' compression session. As the H.264 encoder: created
// and driven on the engine's encoder queue, frames back on the session's thread; no SEI, no
// profile, at most 25 fps, no data-rate limit, and a session that stalls (more than two
// seconds of frames in without output) is reset.
class MCloudRTCVideoEncoderH263 : public MCloudRTCVideoEncoder,
                                  public std::enable_shared_from_this<MCloudRTCVideoEncoderH263> {
 public:
  static constexpr uint32_t kMaxAllowedFrameRate = 25;

  // nullptr unless the info's name is "H263".
  static std::shared_ptr<MCloudRTCVideoEncoderH263> initWithCodecInfo(const MCloudRTCVideoCodecInfo& codecInfo);
  ~MCloudRTCVideoEncoderH263() override;

  void setCallback(MCloudRTCVideoEncoderCallback callback) override;
  int startEncodeWithSettings(const MCloudRTCVideoEncoderSettings& settings, int numberOfCores) override;
  int releaseEncoder() override;
  int encode(const MCloudRTCVideoFrame& frame, const std::shared_ptr<MCloudRTCCodecSpecificInfo>& codecSpecificInfo,
             const std::vector<MCloudRTCFrameType>& frameTypes) override;
  int setBitrate(uint32_t bitrateKbit, uint32_t framerate) override;
  std::string implementationName() const override { return "VideoToolbox"; }
  MCloudRTCVideoEncoderQpThresholds scalingSettings() const override { return {28, 39}; }

  // For tests.
  std::shared_ptr<platform::media::VTCompressionSession> compressionSession() const;
  uint32_t targetBitrateBps() const { return targetBitrateBps_; }
  uint32_t encoderFrameRate() const { return encoderFrameRate_; }
  uint32_t inputFrames() const { return input_frames_; }
  uint32_t outputFrames() const { return output_frames_; }

 private:
  explicit MCloudRTCVideoEncoderH263(MCloudRTCVideoCodecInfo codecInfo);

  int resetCompressionSession();
  void configureCompressionSession();
  void setEncoderBitrateBps(uint32_t bitrateBps, uint32_t frameRate);
  void frameWasEncoded(int32_t status, uint32_t infoFlags, std::shared_ptr<platform::media::SampleBuffer> sample,
                       const std::shared_ptr<void>& params);

  const MCloudRTCVideoCodecInfo codecInfo_;
  mutable std::mutex mutex_;  // callback
  MCloudRTCVideoEncoderCallback callback_;
  MCloudRTCCompressionSessionHolder session_;

  // Set on the encoder queue, read by the session thread for every frame.
  std::atomic<MCloudRTCVideoCodecMode> mode_{MCloudRTCVideoCodecMode::MCloudRTCVideoCodecModeRealtimeVideo};
  int width_ = 0;
  int height_ = 0;
  uint32_t targetBitrateBps_ = 0;
  uint32_t encoderBitrateBps_ = 0;
  uint32_t encoderFrameRate_ = 0;

  // Written on the encoder queue and the session thread.
  std::atomic<uint32_t> input_frames_{0};
  std::atomic<uint32_t> output_frames_{0};
  uint64_t last_time_ = 0;

};
