/*
 * Decides when a remote user's video is dropped and restored, from the sequence of levels passed
 * to routeState. A drop reports demote state 1; two 0 levels in a row then start a delayed check
 * on the main queue, which reports 2 if no newer drop or reset came in between. The flags have no
 * lock, so calls belong on that same queue.
 */
#include "sdk/MirelRtcRoom/model/RTCNetworkDownState.h"

#include <chrono>

#include "platform/dispatch/dispatch_queue.h"

std::shared_ptr<RTCNetworkDownState> RTCNetworkDownState::initWithUserId(
    std::optional<int64_t> userId, std::weak_ptr<RTCNetworkDownStateDelegate> delegate) {
  std::shared_ptr<RTCNetworkDownState> state(new RTCNetworkDownState());
  state->userID = userId;
  state->delegate = std::move(delegate);
  return state;
}

void RTCNetworkDownState::routeState(int32_t level) {
  const int32_t last = lastNetState;
  if (level == 0) {
    if (last == 0) {
      callbackState(0, 0);
      receiveRemoteVideo();
    }
  } else if (level >= 1 && level <= 6) {
    callbackState(level, 0);
  } else if (level == 7) {
    // Needs a preceding 6 or 7: the sequence 6, 7 drops at once, while 5, 7 does not until another
    // 7 follows.
    if (last == 7 || last == 6) removeRemoteVideo();
  } else if (level == 8) {
    if (last == 8 || last == 7) removeRemoteVideo();
  } else if (level == 9) {
    callbackState(9, 0);
  }
  lastNetState = level;
}

void RTCNetworkDownState::removeRemoteVideo() {
  canReceiveVideo = false;
  hasChangedOnlyAudio = true;
  // A new drop: its recovery asks for the next wait, and a check scheduled before it is void.
  recoveryScheduled_ = false;
  ++dropGeneration_;
  callbackState(8, 1);
}

void RTCNetworkDownState::receiveRemoteVideo() {
  canReceiveVideo = true;
  if (!hasChangedOnlyAudio) return;
  // One wait per drop: the samples that follow while it runs do not use up the later ones.
  if (recoveryScheduled_) return;
  recoveryScheduled_ = true;
  const int64_t wait = getWaitTime();
  if (wait < 0) return;
  // The pending check holds only a weak reference, so it does not keep a discarded state alive.
  std::weak_ptr<RTCNetworkDownState> weak = weak_from_this();
  const uint64_t generation = dropGeneration_;
  platform::dispatch::DispatchQueue::Main()->AsyncAfter(std::chrono::milliseconds(wait), [weak, generation] {
    auto self = weak.lock();
    if (!self || self->dropGeneration_ != generation || !self->canReceiveVideo || !self->hasChangedOnlyAudio) return;
    self->hasChangedOnlyAudio = false;
    self->callbackState(0, 2);
  });
}

int64_t RTCNetworkDownState::getWaitTime() {
  // A successful restore does not set flag back, only reset does, so the waits keep growing from
  // drop to drop.
  flag += 1;
  switch (flag) {
    case 1: return 20000;
    case 2: return 30000;
    case 3: return 50000;
    case 4: return 120000;
    case 5: return 240000;
    default: return -1;
  }
}

void RTCNetworkDownState::reset() {
  flag = 0;
  canReceiveVideo = false;
  hasChangedOnlyAudio = false;
  recoveryScheduled_ = false;
  // Voids a check that is still pending from before the reset.
  ++dropGeneration_;
  delegate.reset();
}

void RTCNetworkDownState::callbackState(int32_t netState, int32_t demoteState) {
  if (auto d = delegate.lock()) d->onNetworkDownStateChanged(userID, netState, demoteState);
}
