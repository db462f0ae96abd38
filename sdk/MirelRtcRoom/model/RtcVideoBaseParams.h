#pragma once

#include <cstdint>

// Video size and rate. Copying (the C++ copy) copies the three fields.
struct RtcVideoBaseParams {
  int videoFps = 0;
  int videoWidth = 0;
  int videoHeight = 0;

  bool operator==(const RtcVideoBaseParams&) const = default;
};

// Encoder settings of one media target. A copy carries all seven fields; copying a subclass
// through this type gives an RtcVideoEncodeParams.
struct RtcVideoEncodeParams : RtcVideoBaseParams {
  int gopSize = 0;
  int videoBitrate = 0;        // kbps, target (maximum)
  int videoMinBitrate = 0;     // kbps
  int64_t videoCodecType = 0;  // index into the video codec table of RTCSettingContext

  bool operator==(const RtcVideoEncodeParams&) const = default;
};
