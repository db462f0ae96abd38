#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecSEIProtocol.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoDecoderFactory.h"

// The platform decoders; every H.264 and H.265 decoder it makes carries the factory's SEI
// delegate of that moment. Thread-safe.
class MCloudRTCDefaultVideoDecoderFactory : public MCloudRTCVideoDecoderFactory {
 public:
  // H264 (constrained high), H264 (constrained baseline), H265, H263 (with the H.264 baseline
  // parameters), JPEG, less the codecs whose encoder or decoder cannot be made here.
  std::vector<MCloudRTCVideoCodecInfo> supportedCodecs() const override;
  // By exact name: "H264" the H.264 decoder, "H265" the H.265 one, "H263" and "JPEG" theirs (no
  // SEI delegate); nullptr for anything else and for a codec that cannot be made here.
  std::shared_ptr<MCloudRTCVideoDecoder> createDecoder(const MCloudRTCVideoCodecInfo& info) const override;

  std::shared_ptr<MCloudRTCVideoCodecSEIProtocol> delegate() const;
  void setDelegate(std::weak_ptr<MCloudRTCVideoCodecSEIProtocol> delegate);

 private:
  mutable std::mutex mutex_;
  std::weak_ptr<MCloudRTCVideoCodecSEIProtocol> delegate_;
};
