#pragma once

#include <memory>

#include "sdk/MirelRtcRoom/model/RtcVideoFrame.h"

class RTCVideoBufferOutput;

// Anything that accepts local frames: nodes, the preview, the recorder. Called synchronously on
// the thread that emits the frame (the capturer's frame queue or a plug-in's callback thread);
// implementations must accept frames on any thread.
class RTCVideoBufferInput {
 public:
  virtual ~RTCVideoBufferInput() = default;
  // `fromOutput` is the emitting output, valid for the call only (it may be asked needCopyBuffer).
  virtual void inputVideoFrame(const std::shared_ptr<RtcVideoFrame>& frame,
                               RTCVideoBufferOutput* fromOutput) = 0;
};
