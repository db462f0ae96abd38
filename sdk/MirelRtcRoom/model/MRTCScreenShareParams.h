#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>

#include "sdk/MirelRtcRoom/model/RtcVideoBaseParams.h"

// Screen-share video parameters: an RtcVideoEncodeParams with no fields of its own.
struct MRTCScreenShareVideoParams : RtcVideoEncodeParams {
  MRTCScreenShareVideoParams() = default;
  // All fields 0, then the integer members of the same names (0 when absent).
  static MRTCScreenShareVideoParams initWithDict(const Json::Value& dict);
};

struct MRTCScreenShareAudioParams {
  int64_t volume = 100;  // capture volume of the shared audio

  // Starts from 0 (not the default 100), then the integer "volume" (0 when absent).
  static MRTCScreenShareAudioParams initWithDict(const Json::Value& dict);
  bool operator==(const MRTCScreenShareAudioParams&) const = default;
};

// A screen-share request. The two parameter records are created with their defaults on first read.
class MRTCScreenShareParams {
 public:
  bool enableAudioCapture = true;
  bool enableVideoCapture = true;

  // Switches from the booleans "enableAudioCapture"/"enableVideoCapture" (NO when absent), the
  // parameter records from the dictionaries under "audioCaptureParams"/"videoCaptureParams".
  static MRTCScreenShareParams initWithDict(const Json::Value& dict);

  MRTCScreenShareAudioParams& audioCaptureParams();
  MRTCScreenShareVideoParams& videoCaptureParams();
  void setAudioCaptureParams(std::optional<MRTCScreenShareAudioParams> params) {
    audioCaptureParams_ = std::move(params);
  }
  void setVideoCaptureParams(std::optional<MRTCScreenShareVideoParams> params) {
    videoCaptureParams_ = std::move(params);
  }
  bool hasAudioCaptureParams() const { return audioCaptureParams_.has_value(); }
  bool hasVideoCaptureParams() const { return videoCaptureParams_.has_value(); }

 private:
  std::optional<MRTCScreenShareAudioParams> audioCaptureParams_;
  std::optional<MRTCScreenShareVideoParams> videoCaptureParams_;
};
