#pragma once

namespace webrtc {
class AudioDeviceModule;
}

// The platform layer's handle on the engine's audio device module, for the application to start
// and stop capture and playout itself. Holds no reference: the module lives as long as the
// peer-connection factory that made it. Each call does nothing with a null module and drops the
// module's result.
class MCloudRTCAudioDeviceModule {
 public:
  explicit MCloudRTCAudioDeviceModule(webrtc::AudioDeviceModule* adm) : _adm(adm) {}
  static MCloudRTCAudioDeviceModule initWithRawPtr(webrtc::AudioDeviceModule* adm) {
    return MCloudRTCAudioDeviceModule(adm);
  }
  ~MCloudRTCAudioDeviceModule();

  void startAudioRecod();
  void stopAudioRecod();
  void startAudioPlay();
  void stopAudioPlay();

 private:
  webrtc::AudioDeviceModule* _adm;
};
