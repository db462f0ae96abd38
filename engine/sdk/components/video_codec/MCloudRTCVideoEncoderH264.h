#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/sdk/components/video_codec/MCloudRTCCodecSpecificInfoH264.h"
#include "engine/sdk/components/video_codec/MCloudRTCEncodedImage.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecInfo.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecSEIProtocol.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoEncoder.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoFrame.h"
#include "engine/sdk/components/video_codec/MCloudRTCCompressionSessionHolder.h"
#include "platform/media/compression_session.h"


// The platform H.264 encoder over a compression session. Created and driven on the engine's
// encoder queue; frames come back on the session's thread, which also asks the SEI delegate.
class MCloudRTCVideoEncoderH264 : public MCloudRTCVideoEncoder,
                                  public std::enable_shared_from_this<MCloudRTCVideoEncoderH264> {
 public:
  static constexpr size_t kSeiBufferSize = 1400;

  // nullptr unless the info's name is "H264".
  static std::shared_ptr<MCloudRTCVideoEncoderH264> initWithCodecInfo(
      const MCloudRTCVideoCodecInfo& codecInfo);
  ~MCloudRTCVideoEncoderH264() override;

  void setCallback(MCloudRTCVideoEncoderCallback callback) override;
  int startEncodeWithSettings(const MCloudRTCVideoEncoderSettings& settings, int numberOfCores) override;
  int releaseEncoder() override;
  int encode(const MCloudRTCVideoFrame& frame,
             const std::shared_ptr<MCloudRTCCodecSpecificInfo>& codecSpecificInfo,
             const std::vector<MCloudRTCFrameType>& frameTypes) override;
  int setBitrate(uint32_t bitrateKbit, uint32_t framerate) override;
  std::string implementationName() const override { return "VideoToolbox"; }
  MCloudRTCVideoEncoderQpThresholds scalingSettings() const override { return {28, 39}; }

  std::shared_ptr<MCloudRTCVideoCodecSEIProtocol> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<MCloudRTCVideoCodecSEIProtocol> delegate) {
    delegate_ = std::move(delegate);
  }

  // The device's system version ("15.4"), which decides the data-rate factor.
  static void setSystemVersion(const std::string& version);
  static bool systemVersionAtLeast(int major, int minor);

  // For tests: what the session was configured with.
  std::shared_ptr<platform::media::VTCompressionSession> compressionSession() const;
  uint32_t inputFrames() const { return input_frames_; }
  uint32_t outputFrames() const { return output_frames_; }

 private:
  explicit MCloudRTCVideoEncoderH264(MCloudRTCVideoCodecInfo codecInfo);

  int resetCompressionSession();
  void configureCompressionSession();
  void setEncoderBitrateBps(uint32_t bitrateBps, uint32_t frameRate);
  void frameWasEncoded(int32_t status, uint32_t infoFlags,
                       std::shared_ptr<platform::media::SampleBuffer> sample,
                       const std::shared_ptr<void>& params);

  const MCloudRTCVideoCodecInfo codecInfo_;
  bool high_profile_ = false;
  webrtc::H264PacketizationMode packetizationMode_ = webrtc::H264PacketizationMode::NonInterleaved;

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
  uint32_t maxAllowedFrameRate_ = 0;
  int32_t bitrate_mode_ = 0;

  // Written on the encoder queue and the session thread.
  std::atomic<uint32_t> input_frames_{0};
  std::atomic<uint32_t> output_frames_{0};
  uint64_t last_time_ = 0;
  std::vector<uint8_t> seiBuffer_;  // session thread only, once created
  std::weak_ptr<MCloudRTCVideoCodecSEIProtocol> delegate_;
};
