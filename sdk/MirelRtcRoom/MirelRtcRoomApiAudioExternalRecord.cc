/*
 * Puts the engine's record calls through to a capture device that is asked for once, in the
 * constructor. Each call first locks the weak pointer, so the device stays alive until that call
 * returns, and an expired device and an empty optional then collapse into the same failure value.
 */
#include "sdk/MirelRtcRoom/MirelRtcRoomApiAudioExternalRecord.h"

MirelRtcRoomApiAudioExternalRecord::MirelRtcRoomApiAudioExternalRecord(
    const std::shared_ptr<MirelRtcRoomApiAudioExternalDeviceDelegate>& delegate,
    std::shared_ptr<MCloudRTCExternalAudioRecordClient> client) {
  // The result is held only weakly, so something else has to own the device or it is gone as soon
  // as this statement ends.
  if (delegate) deviceDelegate_ = delegate->createExternalRecord(std::move(client));
}

bool MirelRtcRoomApiAudioExternalRecord::initializeExternalRecordFormat(
    const platform::media::AudioStreamBasicDescription* format) {
  auto d = deviceDelegate_.lock();
  return d ? d->initializeExternalRecordFormat(format).value_or(false) : false;
}

bool MirelRtcRoomApiAudioExternalRecord::uninitializeExternalRecord() {
  auto d = deviceDelegate_.lock();
  return d ? d->uninitializeExternalRecord().value_or(false) : false;
}

bool MirelRtcRoomApiAudioExternalRecord::startExternalRecord() {
  auto d = deviceDelegate_.lock();
  return d ? d->startExternalRecord().value_or(false) : false;
}

bool MirelRtcRoomApiAudioExternalRecord::stopExternalRecord() {
  auto d = deviceDelegate_.lock();
  return d ? d->stopExternalRecord().value_or(false) : false;
}

platform::media::OSStatus MirelRtcRoomApiAudioExternalRecord::onRenderData(
    platform::media::AudioUnitRenderActionFlags* flags, const platform::media::AudioTimeStamp* time, uint32_t busNum,
    uint32_t numFrames, platform::media::AudioBufferList* ioData) {
  auto d = deviceDelegate_.lock();
  return d ? d->onRenderData(flags, time, busNum, numFrames, ioData).value_or(-1) : -1;
}
