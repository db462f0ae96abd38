#include "sdk/MirelRtcRoom/MirelRtcRoomApiAudioExternalPlayer.h"

MirelRtcRoomApiAudioExternalPlayer::MirelRtcRoomApiAudioExternalPlayer(
    const std::shared_ptr<MirelRtcRoomApiAudioExternalDeviceDelegate>& delegate,
    std::shared_ptr<MCloudRTCExternalAudioPlayerClient> client) {
  if (delegate) deviceDlegate_ = delegate->createExternalPlayer(std::move(client));
}

bool MirelRtcRoomApiAudioExternalPlayer::initializeExternalPlayerFormat(
    const platform::media::AudioStreamBasicDescription* format) {
  auto d = deviceDlegate_.lock();
  return d ? d->initializeExternalPlayerFormat(format).value_or(false) : false;
}

bool MirelRtcRoomApiAudioExternalPlayer::uninitializeExternalPlayer() {
  auto d = deviceDlegate_.lock();
  return d ? d->uninitializeExternalPlayer().value_or(false) : false;
}

bool MirelRtcRoomApiAudioExternalPlayer::startExternalPlayer() {
  auto d = deviceDlegate_.lock();
  return d ? d->startExternalPlayer().value_or(false) : false;
}

bool MirelRtcRoomApiAudioExternalPlayer::stopExternalPlayer() {
  auto d = deviceDlegate_.lock();
  return d ? d->stopExternalPlayer().value_or(false) : false;
}
