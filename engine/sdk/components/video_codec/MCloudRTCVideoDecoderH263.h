#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "engine/sdk/components/video_codec/MCloudRTCVideoDecoder.h"
#include "platform/media/decompression_session.h"

// The platform H.263 decoder over an 'h263' decompression session. decode() runs on the
// engine's decoder thread, frames leave on the session's thread. The first two pictures decoded
// after any H.263 decoder is made or destroyed are not shown (a process-wide count).
class MCloudRTCVideoDecoderH263 : public MCloudRTCVideoDecoder,
                                  public std::enable_shared_from_this<MCloudRTCVideoDecoderH263> {
 public:
  static constexpr int32_t kDiscardedFrames = 2;

  static std::shared_ptr<MCloudRTCVideoDecoderH263> init();
  ~MCloudRTCVideoDecoderH263() override;

  int startDecodeWithNumberOfCores(int numberOfCores) override;
  int decode(const MCloudRTCEncodedImage& encodedImage, bool missingFrames,
             const std::shared_ptr<MCloudRTCCodecSpecificInfo>& info, int64_t renderTimeMs) override;
  void setCallback(MCloudRTCVideoDecoderCallback callback) override;
  int releaseDecoder() override;
  std::string implementationName() const override { return "VideoToolbox"; }

 private:
  MCloudRTCVideoDecoderH263();
  int resetDecompressionSession();
  void destroyDecompressionSession();
  void decompressionOutput(const std::shared_ptr<void>& params, int32_t status,
                           std::shared_ptr<platform::media::PixelBuffer> image);

  std::shared_ptr<const platform::media::VideoFormatDescription> videoFormat_;
  std::shared_ptr<platform::media::VTDecompressionSession> session_;
  std::atomic<int32_t> error_{0};
  std::mutex mutex_;  // callback
  MCloudRTCVideoDecoderCallback callback_;
};
