#pragma once

namespace webrtc {

// Audio-session events for the audio device; called on whatever thread the session reports on.
class AudioSessionObserver {
 public:
  virtual void OnResetAudioDevice() = 0;
  virtual void OnInterruptionBegin() = 0;
  virtual void OnInterruptionEnd() = 0;
  virtual void OnValidRouteChange() = 0;
  virtual void OnCanPlayOrRecordChange(bool can_play_or_record) = 0;
  virtual void OnChangedOutputVolume() = 0;

 protected:
  virtual ~AudioSessionObserver() = default;
};

}  // namespace webrtc
