#pragma once

#include "sdk/MirelRtcRoom/RtcLastmileResult.h"

class MirelRtcLastmile;

// Receiver of last-mile results; always called on the main queue.
class MirelRtcLastmileDelegate {
 public:
  virtual ~MirelRtcLastmileDelegate() = default;
  virtual void rtcLastmile(MirelRtcLastmile& lastmile, const RtcLastmileResult& result) {}
};
