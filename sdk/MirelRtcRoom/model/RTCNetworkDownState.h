#pragma once

#include <cstdint>
#include <memory>
#include <optional>

// Told of each network-down decision: demote state 0 a plain level report, 1 drop the user's
// video, 2 pull it again.
class RTCNetworkDownStateDelegate {
 public:
  virtual ~RTCNetworkDownStateDelegate() = default;
  virtual void onNetworkDownStateChanged(std::optional<int64_t> userId, int32_t netDownState,
                                         int32_t demoteState) = 0;
};

// Turns the sequence of network-down levels (0 good .. 9) of one remote user's received video into
// demote and restore decisions. Each drop's recovery waits once, longer with every drop (20 s,
// 30 s, 50 s, 120 s, 240 s; after five, video dropped again stays off). Kept by the room model
// per user; used on the main queue.
class RTCNetworkDownState : public std::enable_shared_from_this<RTCNetworkDownState> {
 public:
  static std::shared_ptr<RTCNetworkDownState> initWithUserId(std::optional<int64_t> userId,
                                                             std::weak_ptr<RTCNetworkDownStateDelegate> delegate);
  virtual ~RTCNetworkDownState() = default;

  void routeState(int32_t level);
  void removeRemoteVideo();
  void receiveRemoteVideo();
  // Advances flag and returns the wait (ms) for the new value, -1 when no wait is left.
  int64_t getWaitTime();
  virtual void reset();
  void callbackState(int32_t netState, int32_t demoteState);

  bool canReceiveVideo = false;
  bool hasChangedOnlyAudio = false;
  int32_t lastNetState = -1;
  int32_t flag = 0;
  std::weak_ptr<RTCNetworkDownStateDelegate> delegate;
  std::optional<int64_t> userID;

 protected:
  RTCNetworkDownState() = default;

 private:
  bool recoveryScheduled_ = false;  // the current drop's wait was asked for
  uint64_t dropGeneration_ = 0;     // a check runs only for the drop it was scheduled in
};
