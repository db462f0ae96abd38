#pragma once

#include "engine/sdk/MCloudRTCAudioSessionDelegate.h"

namespace webrtc {
class AudioSessionObserver;
}

// Forwards shared-session events to the audio device's native observer. The observer outlives
// the adapter (the device owns it).
class MCloudRTCNativeAudioSessionDelegateAdapter : public MCloudRTCAudioSessionDelegate {
 public:
  explicit MCloudRTCNativeAudioSessionDelegateAdapter(webrtc::AudioSessionObserver* observer)
      : observer_(observer) {}

  void audioSessionDidResetAudioUnit(MCloudRTCAudioSession& session) override;
  void audioSessionDidBeginInterruption(MCloudRTCAudioSession& session) override;
  void audioSessionDidEndInterruption(MCloudRTCAudioSession& session, bool shouldResumeSession) override;
  void audioSessionDidChangeRoute(MCloudRTCAudioSession& session) override;
  void audioSessionDidChangeCanPlayOrRecord(MCloudRTCAudioSession& session, bool canPlayOrRecord) override;

 private:
  webrtc::AudioSessionObserver* const observer_;
};
