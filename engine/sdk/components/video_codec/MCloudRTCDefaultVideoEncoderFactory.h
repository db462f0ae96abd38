#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecSEIProtocol.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoEncoderFactory.h"

// The platform encoders: H.264 (Constrained High, Constrained Baseline), JPEG, H.263, H.265.
// Every H.264 and H.265 encoder it makes carries the factory's SEI delegate of that moment.
// Thread-safe.
class MCloudRTCDefaultVideoEncoderFactory : public MCloudRTCVideoEncoderFactory {
 public:
  // The class list: H264 (constrained high), H264 (constrained baseline), JPEG, H263, H265.
  static std::vector<MCloudRTCVideoCodecInfo> classSupportedCodecs();

  // The class list with an entry equal to preferredCodec moved to the head.
  std::vector<MCloudRTCVideoCodecInfo> supportedCodecs() const override;
  // By exact name: "H264" the H.264 encoder, "H265" the H.265 one, "H263" and "JPEG" theirs (no
  // SEI delegate); nullptr for anything else and for a codec that cannot be made here.
  std::shared_ptr<MCloudRTCVideoEncoder> createEncoder(const MCloudRTCVideoCodecInfo& info) const override;

  std::optional<MCloudRTCVideoCodecInfo> preferredCodec() const;
  void setPreferredCodec(std::optional<MCloudRTCVideoCodecInfo> codec);
  std::shared_ptr<MCloudRTCVideoCodecSEIProtocol> delegate() const;
  void setDelegate(std::weak_ptr<MCloudRTCVideoCodecSEIProtocol> delegate);

 private:
  mutable std::mutex mutex_;
  std::optional<MCloudRTCVideoCodecInfo> preferred_codec_;
  std::weak_ptr<MCloudRTCVideoCodecSEIProtocol> delegate_;
};
