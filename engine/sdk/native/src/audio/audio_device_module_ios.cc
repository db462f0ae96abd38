/*
 * Passes the engine's audio device module calls on to one AudioDeviceIOS and bridges the module's
 * pointer out-parameters to the device's plain arguments. A null out-pointer yields -1 before the
 * device is reached. The calls that initialize or start playout or recording also yield -1 until
 * Initialized() is true, so Init has to succeed first. The audio callback does not go to the
 * device: it is registered on the module's own buffer, which the constructor attaches to the
 * device, and that buffer links the two.
 */
#include "engine/sdk/native/src/audio/audio_device_module_ios.h"

namespace webrtc {

AudioDeviceModuleIOS::AudioDeviceModuleIOS(bool bypass_voice_processing)
    : audio_device_(std::make_shared<AudioDeviceIOS>(bypass_voice_processing)) {
  // The device is given the raw address of a member, so this object has to stay in place and
  // outlive the device's use of the buffer.
  audio_device_->AttachAudioBuffer(&audio_device_buffer_);
}

AudioDeviceModuleIOS::~AudioDeviceModuleIOS() {
  // Shutdown runs while audio_device_buffer_ is still alive, as members are destroyed only after
  // this body. The reset then drops this module's reference; the device object itself lives on if
  // something else still shares it.
  audio_device_->shutdown();
  audio_device_.reset();
}

int32_t AudioDeviceModuleIOS::ActiveAudioLayer(AudioLayer* audio_layer) const {
  if (!audio_layer) return -1;
  return audio_device_->ActiveAudioLayer(*audio_layer);
}
int32_t AudioDeviceModuleIOS::RegisterAudioCallback(AudioTransport* audio_callback) {
  return audio_device_buffer_.RegisterAudioCallback(audio_callback);
}
int32_t AudioDeviceModuleIOS::Init() { return audio_device_->Init(); }
int32_t AudioDeviceModuleIOS::Terminate() { return audio_device_->Terminate(); }
bool AudioDeviceModuleIOS::Initialized() const { return audio_device_->Initialized(); }
int32_t AudioDeviceModuleIOS::PlayoutIsAvailable(bool* available) {
  return available ? audio_device_->PlayoutIsAvailable(*available) : -1;
}
int32_t AudioDeviceModuleIOS::InitPlayout() {
  if (!Initialized()) return -1;
  return audio_device_->InitPlayout();
}
bool AudioDeviceModuleIOS::PlayoutIsInitialized() const { return audio_device_->PlayoutIsInitialized(); }
int32_t AudioDeviceModuleIOS::RecordingIsAvailable(bool* available) {
  return available ? audio_device_->RecordingIsAvailable(*available) : -1;
}
int32_t AudioDeviceModuleIOS::InitRecording() {
  if (!Initialized()) return -1;
  return audio_device_->InitRecording();
}
bool AudioDeviceModuleIOS::RecordingIsInitialized() const { return audio_device_->RecordingIsInitialized(); }
int32_t AudioDeviceModuleIOS::StartPlayout() {
  if (!Initialized()) return -1;
  return audio_device_->StartPlayout();
}
// Stopping has no Initialized() check, unlike starting, so a stop request reaches the device in
// whatever state it is.
int32_t AudioDeviceModuleIOS::StopPlayout() { return audio_device_->StopPlayout(); }
bool AudioDeviceModuleIOS::Playing() const { return audio_device_->Playing(); }
int32_t AudioDeviceModuleIOS::StartRecording() {
  if (!Initialized()) return -1;
  return audio_device_->StartRecording();
}
int32_t AudioDeviceModuleIOS::StopRecording() { return audio_device_->StopRecording(); }
bool AudioDeviceModuleIOS::Recording() const { return audio_device_->Recording(); }
int32_t AudioDeviceModuleIOS::StereoPlayoutIsAvailable(bool* available) const {
  return available ? audio_device_->StereoPlayoutIsAvailable(*available) : -1;
}
int32_t AudioDeviceModuleIOS::SetStereoPlayout(bool enable) { return audio_device_->SetStereoPlayout(enable); }
int32_t AudioDeviceModuleIOS::StereoPlayout(bool* enabled) const {
  return enabled ? audio_device_->StereoPlayout(*enabled) : -1;
}
int32_t AudioDeviceModuleIOS::StereoRecordingIsAvailable(bool* available) const {
  return available ? audio_device_->StereoRecordingIsAvailable(*available) : -1;
}
int32_t AudioDeviceModuleIOS::SetStereoRecording(bool enable) { return audio_device_->SetStereoRecording(enable); }
int32_t AudioDeviceModuleIOS::StereoRecording(bool* enabled) const {
  return enabled ? audio_device_->StereoRecording(*enabled) : -1;
}
int32_t AudioDeviceModuleIOS::PlayoutDelay(uint16_t* delay_ms) const {
  return delay_ms ? audio_device_->PlayoutDelay(*delay_ms) : -1;
}

}  // namespace webrtc
