/*
 * Offers the formats this machine can decode and turns a chosen one into a platform decoder.
 * Listing and creation ask the same MCloudRTCVideoCodecCanBeMade, so a name filtered out of the
 * list is also refused by createDecoder. The delegate is held weakly under a mutex, and a later
 * setDelegate reaches only decoders made after it.
 */
#include "engine/sdk/components/video_codec/MCloudRTCDefaultVideoDecoderFactory.h"

#include "engine/sdk/base/mcloud_rtc_logging.h"
#include "engine/sdk/components/video_codec/MCloudRTCH264ProfileParameters.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoDecoderH263.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoDecoderH264.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoDecoderH265.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoDecoderJPEG.h"

std::vector<MCloudRTCVideoCodecInfo> MCloudRTCDefaultVideoDecoderFactory::supportedCodecs() const {
  MCloudRTCLogEx(MCloudRTCLoggingSeverityInfo, std::string("(") + __FILE_NAME__ + ":" + std::to_string(__LINE__) +
                                                   " supportedCodecs): local supportedCodecs");
  const auto baseline = MCloudRTCH264ConstrainedBaselineParameters();
  std::vector<MCloudRTCVideoCodecInfo> codecs = {
      {kMRTCVideoCodecH264Name, MCloudRTCH264ConstrainedHighParameters()},
      {kMRTCVideoCodecH264Name, baseline},
      {kMRTCVideoCodecH265Name, {}},
      {kMRTCVideoCodecH263Name, baseline},
      {"JPEG", {}},
      {kMRTCVideoCodecH264Name, MCloudRTCH264BaselineParameters()},
      {kMRTCVideoCodecH264Name, MCloudRTCH264MainParameters()},
  };
  // The test sees only the name, so the four H.264 entries stay or go together, whatever their
  // profiles.
  std::erase_if(codecs, [](const MCloudRTCVideoCodecInfo& c) { return !MCloudRTCVideoCodecCanBeMade(c.name); });
  return codecs;
}

std::shared_ptr<MCloudRTCVideoDecoder> MCloudRTCDefaultVideoDecoderFactory::createDecoder(
    const MCloudRTCVideoCodecInfo& info) const {
  if (!MCloudRTCVideoCodecCanBeMade(info.name)) return nullptr;
  // Only the name picks the decoder; info.parameters is not read, so each H.264 profile in the
  // list leads to the same init().
  if (info.name == kMRTCVideoCodecH264Name) {
    auto decoder = MCloudRTCVideoDecoderH264::init();
    // The strong reference in d keeps the delegate alive during the call. An unset or expired
    // delegate gives null, and setDelegate is then skipped.
    if (auto d = delegate()) decoder->setDelegate(d);
    return decoder;
  }
  if (info.name == kMRTCVideoCodecH265Name) {
    auto decoder = MCloudRTCVideoDecoderH265::init();
    if (auto d = delegate()) decoder->setDelegate(d);
    return decoder;
  }
  if (info.name == kMRTCVideoCodecH263Name) return MCloudRTCVideoDecoderH263::init();
  if (info.name == "JPEG") return MCloudRTCVideoDecoderJPEG::init();
  return nullptr;
}

std::shared_ptr<MCloudRTCVideoCodecSEIProtocol> MCloudRTCDefaultVideoDecoderFactory::delegate() const {
  // The mutex is not recursive, so code that already holds it must not call this.
  std::lock_guard<std::mutex> lock(mutex_);
  return delegate_.lock();
}

void MCloudRTCDefaultVideoDecoderFactory::setDelegate(std::weak_ptr<MCloudRTCVideoCodecSEIProtocol> delegate) {
  std::lock_guard<std::mutex> lock(mutex_);
  delegate_ = std::move(delegate);
}
