#pragma once

#include <memory>
#include <shared_mutex>
#include <vector>

#include "sdk/MirelRtcRoom/model/RtcVideoFrame.h"
#include "sdk/pipeline/RTCVideoBufferInput.h"

// Fans each frame out, synchronously and in list order, to an ordered list of targets that it
// holds strongly. The list is read for every frame and written rarely, so it sits behind a
// reader-writer lock; delivery runs on a snapshot, outside the lock. Thread-safe.
class RTCVideoBufferOutput {
 public:
  RTCVideoBufferOutput() = default;
  virtual ~RTCVideoBufferOutput() = default;
  RTCVideoBufferOutput(const RTCVideoBufferOutput&) = delete;
  RTCVideoBufferOutput& operator=(const RTCVideoBufferOutput&) = delete;

  // Null, or a target already in the list, is ignored; otherwise appended.
  void addOutputTarget(const std::shared_ptr<RTCVideoBufferInput>& target);
  // Absent targets are ignored.
  void removeOutputTarget(const std::shared_ptr<RTCVideoBufferInput>& target);
  void removeOutputTarget(const RTCVideoBufferInput* target);
  void removeAllOutputTargets();
  // A copy of the list.
  std::vector<std::shared_ptr<RTCVideoBufferInput>> outputTargets() const;

  void outputVideoFrame(const std::shared_ptr<RtcVideoFrame>& frame);

  // Whether receivers must copy (or take their own reference to) the pixel buffers this output
  // emits before keeping them or handing them on. False for plain outputs and nodes.
  virtual bool needCopyBuffer() const { return false; }

 private:
  mutable std::shared_mutex outputsMutex_;
  std::vector<std::shared_ptr<RTCVideoBufferInput>> outputs_;
};

// The address of the whole object behind a pipeline element, whichever base it is seen through.
inline const void* RTCVideoBufferIdentity(const RTCVideoBufferInput* p) {
  return p ? dynamic_cast<const void*>(p) : nullptr;
}
inline const void* RTCVideoBufferIdentity(const RTCVideoBufferOutput* p) {
  return p ? dynamic_cast<const void*>(p) : nullptr;
}
