#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/sdk/components/video_codec/MCloudRTCCodecSpecificInfoH264.h"
#include "engine/sdk/components/video_codec/MCloudRTCEncodedImage.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecSEIProtocol.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoDecoder.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoFrame.h"
#include "platform/media/decompression_session.h"


// The platform H.264 decoder over a decompression session. decode() runs on the engine's
// decoder thread; frames leave on the session's thread, through the presentation-order window
// in B-frame mode.
class MCloudRTCVideoDecoderH264 : public MCloudRTCVideoDecoder,
                                  public std::enable_shared_from_this<MCloudRTCVideoDecoderH264> {
 public:
  static constexpr size_t kReorderWindow = 5;

  static std::shared_ptr<MCloudRTCVideoDecoderH264> init();
  ~MCloudRTCVideoDecoderH264() override;

  int startDecodeWithNumberOfCores(int numberOfCores) override;
  int decode(const MCloudRTCEncodedImage& encodedImage, bool missingFrames,
             const std::shared_ptr<MCloudRTCCodecSpecificInfo>& info, int64_t renderTimeMs) override;
  void setCallback(MCloudRTCVideoDecoderCallback callback) override;
  int releaseDecoder() override;
  std::string implementationName() const override { return "VideoToolbox"; }

  std::shared_ptr<MCloudRTCVideoCodecSEIProtocol> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<MCloudRTCVideoCodecSEIProtocol> d) { delegate_ = std::move(d); }
  bool enableBFrame() const { return enableBFrame_; }
  void setEnableBFrame(bool on) { enableBFrame_ = on; }

  // The reordering window (session thread): the first frame of the decoder's life leaves at
  // once, later ones leave when the window reaches five frames, smallest pts first.
  void outputSample(const MCloudRTCVideoFrame& frame);
  std::vector<int32_t> sortedSamplePtsForTesting();

  // An SEI NAL unit (from its header) that carries the timestamp-sync tag.
  static bool IsTimestampSyncSei(const uint8_t* nal, size_t size);

 protected:
  MCloudRTCVideoDecoderH264();
  // What differs by codec (the H.265 decoder overrides them): the SEI units handed to the
  // delegate, the format description and the sample of a frame, which failures get one retry
  // on a new session, and what is noted of each format found in a frame.
  virtual void handOffSei(const MCloudRTCEncodedImage& image);
  virtual std::shared_ptr<const platform::media::VideoFormatDescription> createFormat(const uint8_t* annexb,
                                                                                   size_t length) const;
  virtual bool toSample(const uint8_t* annexb, size_t length,
                        std::shared_ptr<const platform::media::VideoFormatDescription> format,
                        std::shared_ptr<platform::media::SampleBuffer>* sample) const;
  virtual bool retriesAfterReset(int32_t status) const;
  virtual void noteFormat(const platform::media::VideoFormatDescription&) const {}
  std::shared_ptr<MCloudRTCVideoCodecSEIProtocol> seiDelegate() const { return delegate_.lock(); }

 private:
  int resetDecompressionSession();
  void destroyDecompressionSession();
  int32_t decodeSample(const std::shared_ptr<platform::media::SampleBuffer>& sample,
                       const std::shared_ptr<void>& params);
  void decompressionOutput(const std::shared_ptr<void>& params, int32_t status,
                           std::shared_ptr<platform::media::PixelBuffer> image,
                           platform::media::MediaTime pts);
  void deliver(const MCloudRTCVideoFrame& frame);

  std::shared_ptr<const platform::media::VideoFormatDescription> videoFormat_;
  std::shared_ptr<platform::media::VTDecompressionSession> session_;
  std::atomic<int32_t> error_{0};
  std::atomic<bool> enableBFrame_{false};
  std::weak_ptr<MCloudRTCVideoCodecSEIProtocol> delegate_;

  std::mutex mutex_;  // callback, window
  MCloudRTCVideoDecoderCallback callback_;
  bool firstFrame_ = true;
  std::vector<MCloudRTCVideoFrame> sortedSamples_;
};
