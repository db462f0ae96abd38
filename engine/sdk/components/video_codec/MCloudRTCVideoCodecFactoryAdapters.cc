/*
 * Presents the platform codec factories to the engine, with formats going out and wrapped codecs
 * coming back. A missing factory is accepted throughout: the format lists are then empty and
 * creation returns nullptr.
 */
#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecFactoryAdapters.h"

#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecAdapters.h"

namespace {

std::vector<webrtc::SdpVideoFormat> Formats(const std::vector<MCloudRTCVideoCodecInfo>& infos) {
  std::vector<webrtc::SdpVideoFormat> out;
  // The order is kept, so a preferred codec that the encoder factory puts first is also the first
  // format.
  for (const auto& info : infos) out.push_back({info.name, info.parameters});
  return out;
}

}  // namespace

std::vector<webrtc::SdpVideoFormat> MCloudRTCVideoEncoderFactoryAdapter::GetSupportedFormats() const {
  return factory_ ? Formats(factory_->supportedCodecs()) : std::vector<webrtc::SdpVideoFormat>{};
}

std::unique_ptr<webrtc::VideoEncoder> MCloudRTCVideoEncoderFactoryAdapter::CreateVideoEncoder(
    const webrtc::SdpVideoFormat& format) const {
  if (!factory_) return nullptr;
  auto encoder = factory_->createEncoder({format.name, format.parameters});
  // Must come before the wrapping: the adapter's destructor calls the codec without a null check.
  if (!encoder) return nullptr;
  return std::make_unique<MCloudRTCVideoEncoderAdapter>(std::move(encoder));
}

std::vector<webrtc::SdpVideoFormat> MCloudRTCVideoDecoderFactoryAdapter::GetSupportedFormats() const {
  return factory_ ? Formats(factory_->supportedCodecs()) : std::vector<webrtc::SdpVideoFormat>{};
}

std::unique_ptr<webrtc::VideoDecoder> MCloudRTCVideoDecoderFactoryAdapter::CreateVideoDecoder(
    const webrtc::SdpVideoFormat& format) const {
  if (!factory_) return nullptr;
  // Name and parameters go back unchanged, so the factory can match the same payload name it
  // advertised.
  auto decoder = factory_->createDecoder({format.name, format.parameters});
  if (!decoder) return nullptr;
  return std::make_unique<MCloudRTCVideoDecoderAdapter>(std::move(decoder));
}
