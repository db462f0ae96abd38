#include "engine/sdk/MCloudRTCNativeAudioSessionDelegateAdapter.h"

#include "engine/sdk/native/src/audio/audio_session_observer.h"

void MCloudRTCNativeAudioSessionDelegateAdapter::audioSessionDidResetAudioUnit(MCloudRTCAudioSession&) {
  observer_->OnResetAudioDevice();
}
void MCloudRTCNativeAudioSessionDelegateAdapter::audioSessionDidBeginInterruption(MCloudRTCAudioSession&) {
  observer_->OnInterruptionBegin();
}
void MCloudRTCNativeAudioSessionDelegateAdapter::audioSessionDidEndInterruption(MCloudRTCAudioSession&, bool) {
  observer_->OnInterruptionEnd();
}
void MCloudRTCNativeAudioSessionDelegateAdapter::audioSessionDidChangeRoute(MCloudRTCAudioSession&) {
  observer_->OnValidRouteChange();
}
void MCloudRTCNativeAudioSessionDelegateAdapter::audioSessionDidChangeCanPlayOrRecord(MCloudRTCAudioSession&,
                                                                                     bool can) {
  observer_->OnCanPlayOrRecordChange(can);
}
