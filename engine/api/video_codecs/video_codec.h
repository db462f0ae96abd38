#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/api/video/video_codec_type.h"

namespace webrtc {

// Payload names: "Generic", "VP8", "VP9", "AV1X", "JPEG", "H263", "H264", "H265", "Multiplex".
const char* CodecTypeToPayloadString(VideoCodecType type);
// Matched without regard to ASCII case; any other name ("Generic" included) is generic.
VideoCodecType PayloadStringToCodecType(std::string_view name);

struct VideoCodecVP8 {
  bool denoisingOn;
  int32_t keyFrameInterval;
  uint8_t numberOfTemporalLayers;
  bool operator==(const VideoCodecVP8&) const = default;
};
struct VideoCodecVP9 {
  bool denoisingOn;
  int32_t keyFrameInterval;
  uint8_t numberOfTemporalLayers;
  uint8_t numberOfSpatialLayers;
  bool operator==(const VideoCodecVP9&) const = default;
};
struct VideoCodecH264 {
  bool frameDroppingOn;
  int32_t keyFrameInterval;
  uint8_t numberOfTemporalLayers;
  bool operator==(const VideoCodecH264&) const = default;
};
struct VideoCodecH263 {
  bool frameDroppingOn;
  int32_t keyFrameInterval;
  uint8_t numberOfTemporalLayers;
  bool operator==(const VideoCodecH263&) const = default;
};
struct VideoCodecJPEG {
  bool flag;
  int32_t value;
  bool operator==(const VideoCodecJPEG&) const = default;
};
// The parameter-set pointers borrow memory the block does not own.
struct VideoCodecH265 {
  bool frameDroppingOn;
  int32_t keyFrameInterval;
  const uint8_t* vpsData;
  uint64_t vpsLen;
  const uint8_t* spsData;
  uint64_t spsLen;
  const uint8_t* ppsData;
  uint64_t ppsLen;
  bool operator==(const VideoCodecH265& other) const;
};

union VideoCodecUnion {
  VideoCodecVP8 VP8;
  VideoCodecVP9 VP9;
  VideoCodecH264 H264;
  VideoCodecH263 H263;
  VideoCodecJPEG JPEG;
  VideoCodecH265 H265;
};

enum class VideoCodecMode { kRealtimeVideo, kScreensharing };

// Settings of one encoder or decoder instance. Construction zero-fills the codec block.
class VideoCodec {
 public:
  VideoCodec();

  VideoCodecType codecType = kVideoCodecGeneric;
  uint16_t width = 0;
  uint16_t height = 0;
  unsigned int startBitrate = 0;  // kbps
  unsigned int maxBitrate = 0;
  unsigned int minBitrate = 0;
  uint32_t maxFramerate = 0;
  unsigned int qpMax = 0;
  VideoCodecMode mode = VideoCodecMode::kRealtimeVideo;

  VideoCodecVP8* VP8() { return &codec_specific_.VP8; }
  const VideoCodecVP8& VP8() const { return codec_specific_.VP8; }
  VideoCodecVP9* VP9() { return &codec_specific_.VP9; }
  const VideoCodecVP9& VP9() const { return codec_specific_.VP9; }
  VideoCodecH264* H264() { return &codec_specific_.H264; }
  const VideoCodecH264& H264() const { return codec_specific_.H264; }
  VideoCodecH263* H263() { return &codec_specific_.H263; }
  const VideoCodecH263& H263() const { return codec_specific_.H263; }
  VideoCodecJPEG* JPEG() { return &codec_specific_.JPEG; }
  const VideoCodecJPEG& JPEG() const { return codec_specific_.JPEG; }
  VideoCodecH265* H265() { return &codec_specific_.H265; }
  const VideoCodecH265& H265() const { return codec_specific_.H265; }

  // Compares the codec blocks by this codec's type (types without a block compare equal).
  bool CodecSpecificEquals(const VideoCodec& other) const;

 private:
  VideoCodecUnion codec_specific_;
};

VideoCodecH264 GetDefaultH264Settings();
VideoCodecH265 GetDefaultH265Settings();

// The decoder configuration of a receive stream for `payload_name`.
VideoCodec CreateDecoderVideoCodec(std::string_view payload_name);

}  // namespace webrtc
