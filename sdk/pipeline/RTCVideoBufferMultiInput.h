#pragma once

#include <cstdint>
#include <memory>

#include "sdk/MirelRtcRoom/model/RtcVideoFrame.h"

// An input that takes frames from several sources, each named by a user id (the stream mix).
class RTCVideoBufferMultiInput {
 public:
  virtual ~RTCVideoBufferMultiInput() = default;
  virtual void addSource(int64_t userId) = 0;
  virtual void removeSource(int64_t userId) = 0;
  virtual void inputVideoFrame(const std::shared_ptr<RtcVideoFrame>& frame, int64_t fromSource) = 0;
};
