/*
 * Decides which codecs this machine can use, lists them for sending and builds an encoder for a
 * chosen format. The list starts as a fixed order, loses the unusable names and is then reordered
 * by the preferred codec; createEncoder repeats the usability test itself. The preference and the
 * delegate share one mutex and are read through accessors that return their own copy or reference,
 * so no lock is held while codecs are probed or built.
 */
#include "engine/sdk/components/video_codec/MCloudRTCDefaultVideoEncoderFactory.h"

#include <algorithm>

#include "engine/sdk/components/video_codec/MCloudRTCH264ProfileParameters.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoEncoderH263.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoEncoderH264.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoEncoderH265.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoEncoderJPEG.h"
#include "platform/media/codec_library.h"

// Both factories filter their lists and guard creation with this test. A name not matched here
// counts as unusable, so a codec added to either list also needs a line here, or it is filtered
// out again.
bool MCloudRTCVideoCodecCanBeMade(const std::string& name) {
  using platform::media::VideoCodecFourCC;
  if (name == kMRTCVideoCodecH264Name) return platform::media::VideoCodecUsable(VideoCodecFourCC::kH264);
  if (name == kMRTCVideoCodecH265Name) return platform::media::VideoCodecUsable(VideoCodecFourCC::kHEVC);
  if (name == kMRTCVideoCodecH263Name) return platform::media::VideoCodecUsable(VideoCodecFourCC::kH263);
  if (name == "JPEG") return platform::media::VideoCodecUsable(VideoCodecFourCC::kJPEG);
  return false;
}

std::vector<MCloudRTCVideoCodecInfo> MCloudRTCDefaultVideoEncoderFactory::classSupportedCodecs() {
  std::vector<MCloudRTCVideoCodecInfo> codecs = {
      {kMRTCVideoCodecH264Name, MCloudRTCH264ConstrainedHighParameters()},
      {kMRTCVideoCodecH264Name, MCloudRTCH264ConstrainedBaselineParameters()},
      {"JPEG", {}},
      {kMRTCVideoCodecH263Name, {}},
      {kMRTCVideoCodecH265Name, {}},
  };
  // Filtering before the preference is applied means a preferred codec that cannot be made is not
  // brought back.
  std::erase_if(codecs, [](const MCloudRTCVideoCodecInfo& c) { return !MCloudRTCVideoCodecCanBeMade(c.name); });
  return codecs;
}

std::vector<MCloudRTCVideoCodecInfo> MCloudRTCDefaultVideoEncoderFactory::supportedCodecs() const {
  auto codecs = classSupportedCodecs();
  const auto preferred = preferredCodec();
  if (!preferred) return codecs;
  // Equality covers the name and all parameters: a preference of "H264" with an empty parameter
  // map matches neither H.264 entry, and the order stays as it was.
  auto it = std::find(codecs.begin(), codecs.end(), *preferred);
  // Rotating just the range up to the match moves it to the front and keeps the rest in order.
  // With H263 preferred, {H264, H264, JPEG, H263, H265} becomes {H263, H264, H264, JPEG, H265}.
  if (it != codecs.end()) std::rotate(codecs.begin(), it, it + 1);
  return codecs;
}

std::shared_ptr<MCloudRTCVideoEncoder> MCloudRTCDefaultVideoEncoderFactory::createEncoder(
    const MCloudRTCVideoCodecInfo& info) const {
  if (!MCloudRTCVideoCodecCanBeMade(info.name)) return nullptr;
  if (info.name == kMRTCVideoCodecH264Name) {
    // The whole info is passed on, so the encoder also receives the negotiated parameters.
    auto encoder = MCloudRTCVideoEncoderH264::initWithCodecInfo(info);
    if (auto d = delegate()) encoder->setDelegate(d);
    return encoder;
  }
  if (info.name == kMRTCVideoCodecH265Name) {
    auto encoder = MCloudRTCVideoEncoderH265::initWithCodecInfo(info);
    if (auto d = delegate()) encoder->setDelegate(d);
    return encoder;
  }
  if (info.name == kMRTCVideoCodecH263Name) return MCloudRTCVideoEncoderH263::initWithCodecInfo(info);
  if (info.name == "JPEG") return MCloudRTCVideoEncoderJPEG::initWithCodecInfo(info);
  return nullptr;
}

std::optional<MCloudRTCVideoCodecInfo> MCloudRTCDefaultVideoEncoderFactory::preferredCodec() const {
  // The copy is made under the lock, so supportedCodecs works with one stable value even if the
  // preference is replaced meanwhile.
  std::lock_guard<std::mutex> lock(mutex_);
  return preferred_codec_;
}

void MCloudRTCDefaultVideoEncoderFactory::setPreferredCodec(std::optional<MCloudRTCVideoCodecInfo> codec) {
  std::lock_guard<std::mutex> lock(mutex_);
  // nullopt clears the preference, and the next supportedCodecs call returns the class order
  // again.
  preferred_codec_ = std::move(codec);
}

std::shared_ptr<MCloudRTCVideoCodecSEIProtocol> MCloudRTCDefaultVideoEncoderFactory::delegate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return delegate_.lock();
}

void MCloudRTCDefaultVideoEncoderFactory::setDelegate(std::weak_ptr<MCloudRTCVideoCodecSEIProtocol> delegate) {
  std::lock_guard<std::mutex> lock(mutex_);
  delegate_ = std::move(delegate);
}
