#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/media/audio_toolbox.h"
#include "sdk/MirelRtcRoom/common/RTCExtensionFactory.h"
#include "sdk/MirelRtcRoom/model/MRTCExtensionParams.h"

// The audio-process plug-in (voice change, audio mixing), linked in by the application under the
// name "MirelRtcAudioProcessManager"; the SDK has none of its own.
// The SDK calls only setupWithFormat and processBuffer, and each only when the plug-in answers
// it: their defaults say "not implemented". processBuffer runs on a real-time audio thread and
// must not block.
class MirelRtcAudioProcessManager : public virtual RTCExtensionObject {
 public:
  virtual void setAudioProcessDelegate(std::weak_ptr<void> delegate) {}
  // nullopt: not implemented.
  virtual std::optional<bool> setupWithFormat(const platform::media::AudioStreamBasicDescription* format,
                                              platform::media::AudioComponentDescription description) {
    return std::nullopt;
  }
  // false: not implemented.
  virtual bool processBuffer(platform::media::AudioBuffer* in, platform::media::AudioBuffer* out) {
    return false;
  }
  virtual void setVoiceChangeEnabled(bool enabled) {}
  virtual void setVoiceChangeType(int64_t type) {}
  virtual int startAudioMixing(const MRTCAudioMixingParams& params) { return -1; }
  virtual int pauseAudioMixing() { return -1; }
  virtual int resumeAudioMixing() { return -1; }
  virtual int stopAudioMixing() { return -1; }
};
