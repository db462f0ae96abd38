/*
 * Maps codec types to payload names and back, compares the codec-specific blocks and builds
 * default settings. CreateDecoderVideoCodec ties these together: the name picks the type, the type
 * picks which block gets defaults, and a field trial may replace the initial size.
 */
#include "engine/api/video_codecs/video_codec.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/rtc_base/field_trial.h"

namespace webrtc {
namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

const char* CodecTypeToPayloadString(VideoCodecType type) {
  switch (type) {
    case kVideoCodecVP8: return "VP8";
    case kVideoCodecVP9: return "VP9";
    case kVideoCodecAV1: return "AV1X";
    case kVideoCodecJPEG: return "JPEG";
    case kVideoCodecH263: return "H263";
    case kVideoCodecH264: return "H264";
    case kVideoCodecH265: return "H265";
    case kVideoCodecMultiplex: return "Multiplex";
    case kVideoCodecGeneric: break;
  }
  return "Generic";
}

VideoCodecType PayloadStringToCodecType(std::string_view name) {
  static constexpr VideoCodecType kTypes[] = {kVideoCodecVP8,  kVideoCodecVP9,  kVideoCodecAV1,
                                              kVideoCodecH264, kVideoCodecH263, kVideoCodecJPEG,
                                              kVideoCodecH265, kVideoCodecMultiplex};
  // Generic is not in the table and is what remains when nothing matches: h264 finds H264, but AV1
  // does not equal AV1X and ends as generic.
  for (VideoCodecType t : kTypes) {
    if (EqualsIgnoreCase(name, CodecTypeToPayloadString(t))) return t;
  }
  return kVideoCodecGeneric;
}

bool VideoCodecH265::operator==(const VideoCodecH265& o) const {
  if (frameDroppingOn != o.frameDroppingOn || keyFrameInterval != o.keyFrameInterval ||
      vpsLen != o.vpsLen || spsLen != o.spsLen || ppsLen != o.ppsLen) {
    return false;
  }
  // Contents are compared, not addresses. The lengths are already known to be equal, which keeps
  // memcmp within both buffers; a null pointer with a nonzero length makes the blocks unequal.
  if (spsLen != 0 && (!spsData || !o.spsData || std::memcmp(spsData, o.spsData, spsLen) != 0)) {
    return false;
  }
  if (ppsLen != 0 && (!ppsData || !o.ppsData || std::memcmp(ppsData, o.ppsData, ppsLen) != 0)) {
    return false;
  }
  return true;
}

// Clears the whole union, so whichever member is read before a block is filled shows zeros.
VideoCodec::VideoCodec() { std::memset(&codec_specific_, 0, sizeof(codec_specific_)); }

// codecType itself is not compared, and the other block is read as this codec's type, so the
// result means something only when both types agree.
bool VideoCodec::CodecSpecificEquals(const VideoCodec& o) const {
  switch (codecType) {
    case kVideoCodecVP8: return codec_specific_.VP8 == o.codec_specific_.VP8;
    case kVideoCodecVP9: return codec_specific_.VP9 == o.codec_specific_.VP9;
    case kVideoCodecJPEG: return JPEG() == o.JPEG();
    case kVideoCodecH263: return H263() == o.H263();
    case kVideoCodecH264: return H264() == o.H264();
    case kVideoCodecH265: return H265() == o.H265();
    default: return true;
  }
}

VideoCodecH264 GetDefaultH264Settings() {
  VideoCodecH264 s{};
  s.frameDroppingOn = true;
  s.keyFrameInterval = 3000;
  s.numberOfTemporalLayers = 1;
  return s;
}

VideoCodecH265 GetDefaultH265Settings() {
  VideoCodecH265 s{};
  s.frameDroppingOn = true;
  s.keyFrameInterval = 3000;
  return s;
}

VideoCodec CreateDecoderVideoCodec(std::string_view payload_name) {
  VideoCodec codec;
  codec.codecType = PayloadStringToCodecType(payload_name);
  // The recursion ends after one step because VP9 is not multiplex. The result keeps VP9's size
  // and bitrates; only the type changes.
  if (codec.codecType == kVideoCodecMultiplex) {
    VideoCodec vp9 = CreateDecoderVideoCodec("VP9");
    vp9.codecType = kVideoCodecMultiplex;
    return vp9;
  }
  // The blocks share one union, so only the one matching the type is written.
  if (codec.codecType == kVideoCodecH265) *codec.H265() = GetDefaultH265Settings();
  if (codec.codecType == kVideoCodecH264) *codec.H264() = GetDefaultH264Settings();
  codec.width = 320;
  codec.height = 180;
  // "w:<width>,h:<height>", both needed.
  const std::string trial =
      field_trial::FindFullName("WebRTC-Video-InitialDecoderResolution");
  const size_t w = trial.find("w:");
  const size_t h = trial.find("h:");
  if (w != std::string::npos && h != std::string::npos) {
    // atoi stops at the comma: w:640,h:360 gives 640 by 360. With one part missing or not
    // positive, 320 by 180 stays.
    const int width = std::atoi(trial.c_str() + w + 2);
    const int height = std::atoi(trial.c_str() + h + 2);
    if (width > 0 && height > 0) {
      codec.width = static_cast<uint16_t>(width);
      codec.height = static_cast<uint16_t>(height);
    }
  }
  codec.startBitrate = codec.minBitrate = codec.maxBitrate = 300;
  return codec;
}

}  // namespace webrtc
