/*
 * Offers two H.264 formats and builds H.264 encoders and decoders that are handed the factory's
 * delegate, with one format list serving both directions.
 */
#include "engine/sdk/components/video_codec/MCloudRTCDefaultVideoCodecFactories.h"

std::vector<MCloudRTCVideoCodecInfo> MCloudRTCDefaultVideoEncoderFactory::supportedCodecs() {
  return {
      {kMRTCVideoCodecH264Name,
       {{"profile-level-id", "640c1f"}, {"level-asymmetry-allowed", "1"}, {"packetization-mode", "1"}}},
      {kMRTCVideoCodecH264Name,
       {{"profile-level-id", "42e01f"}, {"level-asymmetry-allowed", "1"}, {"packetization-mode", "1"}}},
  };
}

std::shared_ptr<MCloudRTCVideoEncoderH264> MCloudRTCDefaultVideoEncoderFactory::createEncoder(
    const MCloudRTCVideoCodecInfo& info) const {
  auto encoder = MCloudRTCVideoEncoderH264::initWithCodecInfo(info);
  // No name check is made here: initWithCodecInfo decides from the info, and a null result goes
  // back to the caller untouched.
  if (encoder) encoder->setDelegate(delegate);
  return encoder;
}

std::vector<MCloudRTCVideoCodecInfo> MCloudRTCDefaultVideoDecoderFactory::supportedCodecs() {
  // An edit to the encoder's list also changes what the decoder side offers.
  return MCloudRTCDefaultVideoEncoderFactory::supportedCodecs();
}

std::shared_ptr<MCloudRTCVideoDecoderH264> MCloudRTCDefaultVideoDecoderFactory::createDecoder(
    const MCloudRTCVideoCodecInfo& info) const {
  // init() takes no codec info, so the name has to be checked first. The match is exact and
  // case-sensitive: "h264" gives nullptr.
  if (info.name != kMRTCVideoCodecH264Name) return nullptr;
  auto decoder = MCloudRTCVideoDecoderH264::init();
  decoder->setDelegate(delegate);
  return decoder;
}
