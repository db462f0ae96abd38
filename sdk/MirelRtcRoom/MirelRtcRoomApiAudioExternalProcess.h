#pragma once

#include <memory>

#include "engine/sdk/MCloudRTCExternalAudioDevice.h"
#include "sdk/capture/MirelRtcAudioProcessManager.h"

// The engine's audio processor over the audio-process plug-in (held weakly). Made by the facade
// only when the plug-in is loaded; processBuffer runs on the capture thread and must not block.
class MirelRtcRoomApiAudioExternalProcess : public MCloudRTCExternalAudioProcessDevice {
 public:
  explicit MirelRtcRoomApiAudioExternalProcess(std::weak_ptr<MirelRtcAudioProcessManager> audioProcessManager)
      : audioProcessManager_(std::move(audioProcessManager)) {}

  void setEnablePlayStereo(bool enable) { enablePlayStereo_ = enable; }
  bool enablePlayStereo() const { return enablePlayStereo_; }

  // Sets the plug-in up with the format and an output I/O unit description: remote I/O with
  // stereo playout, voice-processing I/O otherwise. NO when the plug-in is gone or does not
  // implement it.
  bool initializeExternalFormat(const platform::media::AudioStreamBasicDescription* format) override;
  // Hands both buffers to the plug-in. Without a plug-in that processes, the input passes as it is.
  void processBuffer(platform::media::AudioBuffer* in, platform::media::AudioBuffer* out) override;

  std::shared_ptr<MirelRtcAudioProcessManager> audioProcessManager() const { return audioProcessManager_.lock(); }

 private:
  bool enablePlayStereo_ = false;
  std::weak_ptr<MirelRtcAudioProcessManager> audioProcessManager_;
};
