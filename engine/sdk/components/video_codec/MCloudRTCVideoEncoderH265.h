#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/common_video/h265/h265_bitstream_parser.h"
#include "engine/sdk/components/video_codec/MCloudRTCCodecSpecificInfoH265.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecSEIProtocol.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoEncoder.h"
#include "engine/sdk/components/video_codec/MCloudRTCCompressionSessionHolder.h"
#include "platform/media/compression_session.h"

// The platform H.265 encoder over an 'hvc1' compression session (Main profile). As the H.264
// encoder: created and driven on the engine's encoder queue, frames back on the session's
// thread, which also asks the SEI delegate; no profile table, at most 60 fps, no data-rate limit.
class MCloudRTCVideoEncoderH265 : public MCloudRTCVideoEncoder,
                                  public std::enable_shared_from_this<MCloudRTCVideoEncoderH265> {
 public:
  static constexpr size_t kSeiBufferSize = 1400;
  static constexpr uint32_t kMaxAllowedFrameRate = 60;

  // nullptr unless the info's name is "H265".
  static std::shared_ptr<MCloudRTCVideoEncoderH265> initWithCodecInfo(const MCloudRTCVideoCodecInfo& codecInfo);
  ~MCloudRTCVideoEncoderH265() override;

  void setCallback(MCloudRTCVideoEncoderCallback callback) override;
  int startEncodeWithSettings(const MCloudRTCVideoEncoderSettings& settings, int numberOfCores) override;
  int releaseEncoder() override;
  int encode(const MCloudRTCVideoFrame& frame, const std::shared_ptr<MCloudRTCCodecSpecificInfo>& codecSpecificInfo,
             const std::vector<MCloudRTCFrameType>& frameTypes) override;
  int setBitrate(uint32_t bitrateKbit, uint32_t framerate) override;
  std::string implementationName() const override { return "VideoToolbox"; }
  MCloudRTCVideoEncoderQpThresholds scalingSettings() const override { return {28, 39}; }

  std::shared_ptr<MCloudRTCVideoCodecSEIProtocol> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<MCloudRTCVideoCodecSEIProtocol> delegate) { delegate_ = std::move(delegate); }

  // For tests.
  std::shared_ptr<platform::media::VTCompressionSession> compressionSession() const;
  uint32_t targetBitrateBps() const { return targetBitrateBps_; }
  uint32_t encoderFrameRate() const { return encoderFrameRate_; }

 private:
  explicit MCloudRTCVideoEncoderH265(MCloudRTCVideoCodecInfo codecInfo);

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
  int32_t bitrate_mode_ = 1;

  // Written on the encoder queue and the session thread.
  std::atomic<uint32_t> input_frames_{0};
  std::atomic<uint32_t> output_frames_{0};
  uint64_t last_time_ = 0;
  std::vector<uint8_t> seiBuffer_;  // session thread only
  webrtc::H265BitstreamParser parser_;  // session thread only
  std::weak_ptr<MCloudRTCVideoCodecSEIProtocol> delegate_;
};
