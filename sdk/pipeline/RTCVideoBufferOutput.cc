/*
 * Edits the target list under the exclusive lock and copies it under the shared one. Frame
 * delivery works on such a copy, so a target may add or remove targets from inside its own
 * callback.
 */
#include "sdk/pipeline/RTCVideoBufferOutput.h"

#include <algorithm>
#include <mutex>

void RTCVideoBufferOutput::addOutputTarget(const std::shared_ptr<RTCVideoBufferInput>& target) {
  if (!target) return;
  std::unique_lock lock(outputsMutex_);
  if (std::find(outputs_.begin(), outputs_.end(), target) != outputs_.end()) return;
  outputs_.push_back(target);
}

void RTCVideoBufferOutput::removeOutputTarget(const std::shared_ptr<RTCVideoBufferInput>& target) {
  removeOutputTarget(target.get());
}

void RTCVideoBufferOutput::removeOutputTarget(const RTCVideoBufferInput* target) {
  if (!target) return;
  std::shared_ptr<RTCVideoBufferInput> removed;  // released outside the lock
  std::unique_lock lock(outputsMutex_);
  auto it = std::find_if(outputs_.begin(), outputs_.end(),
                         [target](const auto& t) { return t.get() == target; });
  if (it == outputs_.end()) return;
  removed = std::move(*it);
  outputs_.erase(it);
}

void RTCVideoBufferOutput::removeAllOutputTargets() {
  // Declared before the lock, so destroyed after it: a target whose last reference goes here runs
  // its destructor with the mutex free.
  std::vector<std::shared_ptr<RTCVideoBufferInput>> removed;
  std::unique_lock lock(outputsMutex_);
  removed.swap(outputs_);
}

std::vector<std::shared_ptr<RTCVideoBufferInput>> RTCVideoBufferOutput::outputTargets() const {
  std::shared_lock lock(outputsMutex_);
  return outputs_;
}

void RTCVideoBufferOutput::outputVideoFrame(const std::shared_ptr<RtcVideoFrame>& frame) {
  // The copy also keeps targets alive; one removed during the loop can still receive this frame.
  for (const auto& target : outputTargets()) target->inputVideoFrame(frame, this);
}
