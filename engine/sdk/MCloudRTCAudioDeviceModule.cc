/*
 * Passes start and stop requests for capture and playout straight to the audio device module, if
 * there is one.
 */
#include "engine/sdk/MCloudRTCAudioDeviceModule.h"

#include "engine/modules/audio_device/include/audio_device.h"
#include "engine/sdk/base/mcloud_rtc_logging.h"

// Only logs. Copies share the raw pointer, so destroying one must not release the module.
MCloudRTCAudioDeviceModule::~MCloudRTCAudioDeviceModule() {
  MCloudRTCLogEx(MCloudRTCLoggingSeverityInfo, "RTCAudioDeviceModule. dealloc");
}

void MCloudRTCAudioDeviceModule::startAudioRecod() {
  if (_adm) _adm->StartRecording();
}
void MCloudRTCAudioDeviceModule::stopAudioRecod() {
  if (_adm) _adm->StopRecording();
}
void MCloudRTCAudioDeviceModule::startAudioPlay() {
  if (_adm) _adm->StartPlayout();
}
void MCloudRTCAudioDeviceModule::stopAudioPlay() {
  if (_adm) _adm->StopPlayout();
}
