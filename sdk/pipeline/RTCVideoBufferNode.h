#pragma once

#include "sdk/pipeline/RTCVideoBufferInput.h"
#include "sdk/pipeline/RTCVideoBufferOutput.h"

// An output that also accepts frames; by default it passes each one straight on. Processing
// nodes override inputVideoFrame (and needCopyBuffer where their buffers must not be kept).
class RTCVideoBufferNode : public RTCVideoBufferOutput, public RTCVideoBufferInput {
 public:
  void inputVideoFrame(const std::shared_ptr<RtcVideoFrame>& frame,
                       RTCVideoBufferOutput* fromOutput) override {
    outputVideoFrame(frame);
  }
};
