#pragma once

#include <memory>

#include "engine/sdk/components/video_codec/MCloudRTCVideoDecoderH264.h"

// The platform H.265 decoder: the H.264 decoder's session, threads, B-frame window and SEI
// hand-off, over H.265 parameter sets (VPS, SPS, PPS) and prefix SEI units.
class MCloudRTCVideoDecoderH265 : public MCloudRTCVideoDecoderH264 {
 public:
  static std::shared_ptr<MCloudRTCVideoDecoderH265> init();

  // A prefix SEI NAL unit (from its header) that carries the timestamp-sync tag.
  static bool IsTimestampSyncSei(const uint8_t* nal, size_t size);

 protected:
  MCloudRTCVideoDecoderH265() = default;
  void handOffSei(const MCloudRTCEncodedImage& image) override;
  std::shared_ptr<const platform::media::VideoFormatDescription> createFormat(const uint8_t* annexb,
                                                                           size_t length) const override;
  bool toSample(const uint8_t* annexb, size_t length,
                std::shared_ptr<const platform::media::VideoFormatDescription> format,
                std::shared_ptr<platform::media::SampleBuffer>* sample) const override;
  bool retriesAfterReset(int32_t status) const override;
  void noteFormat(const platform::media::VideoFormatDescription& format) const override;
};
