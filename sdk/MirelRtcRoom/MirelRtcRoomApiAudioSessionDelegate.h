#pragma once

#include <cstdint>
#include <string>

// Audio-session events for the application (set with the facade's setAudioSessionDelegate).
// Called by the media device on the thread that raised the event. Every method is optional.
class MirelRtcRoomApiAudioSessionDelegate {
 public:
  virtual ~MirelRtcRoomApiAudioSessionDelegate() = default;
  virtual void onAudioSessionDidStartPlayOrRecord() {}
  virtual void onAudioSessionDidStopPlayOrRecord() {}
  virtual void onAudioSessionDidBeginInterruption() {}
  virtual void onAudioSessionDidEndInterruption() {}
  virtual void onAudioSessionDidChangeRouteWithReason(uint64_t reason,
                                                      const std::string& previousRoute) {}
  virtual void onAudioSessionMediaServerTerminated() {}
  virtual void onAudioSessionMediaServerReset() {}
  virtual void onAudioSessiondidChangeOutputVolume(float volume) {}
};
