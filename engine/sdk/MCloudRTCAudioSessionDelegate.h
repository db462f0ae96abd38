#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/audio_session.h"

class MCloudRTCAudioSession;

// Events of the shared audio session. Every method is optional (empty by default) and is called
// synchronously on the thread that raised the event.
class MCloudRTCAudioSessionDelegate {
 public:
  virtual ~MCloudRTCAudioSessionDelegate() = default;
  // Delegated activation: the application switches the platform session itself.
  virtual void onSetActiveExternal(MCloudRTCAudioSession& session, bool active, std::string* error) {}
  virtual void audioSessionDidResetAudioUnit(MCloudRTCAudioSession& session) {}
  virtual void audioSessionDidBeginInterruption(MCloudRTCAudioSession& session) {}
  virtual void audioSessionDidEndInterruption(MCloudRTCAudioSession& session, bool shouldResumeSession) {}
  virtual void audioSessionDidChangeRoute(MCloudRTCAudioSession& session) {}
  // The route changed for the reason given (the platform's numbers), coming from previousRoute.
  // By default the short form above.
  virtual void audioSessionDidChangeRoute(MCloudRTCAudioSession& session, uint64_t reason,
                                          const platform::media::AudioSession::Route& previousRoute) {
    audioSessionDidChangeRoute(session);
  }
  virtual void audioSessionDidChangeCanPlayOrRecord(MCloudRTCAudioSession& session, bool canPlayOrRecord) {}
  virtual void audioSessionDidStartPlayOrRecord(MCloudRTCAudioSession& session) {}
  virtual void audioSessionDidStopPlayOrRecord(MCloudRTCAudioSession& session) {}
  virtual void audioSessionDidSetActive(MCloudRTCAudioSession& session, bool active) {}
  virtual void audioSessionFailedToSetActive(MCloudRTCAudioSession& session, bool active,
                                             const std::string& error) {}
  virtual void audioSessionDidDetectPlayoutGlitch(MCloudRTCAudioSession& session, int64_t totalNumberOfGlitches) {}
  virtual void audioSessionGetAudioData(MCloudRTCAudioSession& session, const std::vector<uint8_t>& data,
                                        int sampleRate, int numOfChannels, int bitDepth,
                                        uint64_t timeStamp, int audioType) {}
  virtual void didAudioPlayPauseStart(MCloudRTCAudioSession& session) {}
  virtual void didAudioPlayPauseStop(MCloudRTCAudioSession& session) {}
};
