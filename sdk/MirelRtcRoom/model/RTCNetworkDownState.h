#pragma once

// The network-down state of one remote user, as the room model keeps it: the model only resets
// every state when the session ends. The demotion logic provides the implementation.
class RTCNetworkDownState {
 public:
  virtual ~RTCNetworkDownState() = default;
  virtual void reset() = 0;
};
