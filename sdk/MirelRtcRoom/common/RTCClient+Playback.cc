// Remote playing state and the playout and capture volumes.
#include <algorithm>
#include <cmath>

#include "sdk/MirelRtcRoom/common/RTCClient+State.h"
#include "sdk/MirelRtcRoom/session/RTCClientSupport.h"
#include "sdk/util/RTCLogging.h"

void RTCClient::setRemoteVideoPlayState(bool play, int64_t userId) {
  bool audio = false;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    State& s = *s_;
    if (!s.remoteVideoStatsDict || !s.remoteAudioStatsDict) return;
    auto v = s.remoteVideoStatsDict->find(userId);
    auto a = s.remoteAudioStatsDict->find(userId);
    if (v == s.remoteVideoStatsDict->end() || a == s.remoteAudioStatsDict->end()) return;
    if (v->second == play) return;
    v->second = play;
    audio = a->second;
  }
  if (isPruned()) {
    if (auto media = mediaChannel()) media->setRemoteVideoPlayState(play, userId);
  } else if (auto channel = signalingChannel()) {
    channel->setRemoteStreamPlayState(play, audio, userId);
  }
}

void RTCClient::setRemoteAudioPlayState(bool play, int64_t userId) {
  bool video = false;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    State& s = *s_;
    if (!s.remoteVideoStatsDict || !s.remoteAudioStatsDict) return;
    auto v = s.remoteVideoStatsDict->find(userId);
    auto a = s.remoteAudioStatsDict->find(userId);
    if (v == s.remoteVideoStatsDict->end() || a == s.remoteAudioStatsDict->end()) return;
    if (a->second == play) return;
    a->second = play;
    video = v->second;
  }
  if (isPruned()) {
    if (auto media = mediaChannel()) media->setRemoteAudioPlayState(play, userId);
  } else if (auto channel = signalingChannel()) {
    channel->setRemoteStreamPlayState(video, play, userId);
  }
}

std::optional<bool> RTCClient::remoteVideoPlayState(int64_t userId) const {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  if (!s_->remoteVideoStatsDict) return std::nullopt;
  auto it = s_->remoteVideoStatsDict->find(userId);
  return it == s_->remoteVideoStatsDict->end() ? std::nullopt : std::optional<bool>(it->second);
}

std::optional<bool> RTCClient::remoteAudioPlayState(int64_t userId) const {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  if (!s_->remoteAudioStatsDict) return std::nullopt;
  auto it = s_->remoteAudioStatsDict->find(userId);
  return it == s_->remoteAudioStatsDict->end() ? std::nullopt : std::optional<bool>(it->second);
}

void RTCClient::setSubscribeState(bool subscribe, bool audioState, bool videoState,
                                  const std::vector<int64_t>& userIds) {
  if (isPruned()) {
    if (auto media = mediaChannel()) media->setSubscribeState(subscribe, audioState, videoState, userIds);
  } else if (auto channel = signalingChannel()) {
    channel->setSubscribeState(subscribe, audioState, videoState, userIds);
  }
}

void RTCClient::setRemoteAudioPlayVolume(float volume, int64_t userId) {
  auto data = clientData();
  if (data && data->enablePruneSignal && data->subscribeMode == 2) {
    if (auto media = mediaChannel()) media->setRemoteAudioPlayVolume(volume);
    return;
  }
  std::shared_ptr<MCloudRTCAudioTrack> track;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (s_->audioTrackList) {
      auto it = s_->audioTrackList->find(userId);
      if (it != s_->audioTrackList->end()) track = it->second;
    }
  }
  if (track) setVolume(volume, track);
}

void RTCClient::setRemoteAudioPlayVolume(float volume) {
  std::vector<std::shared_ptr<MCloudRTCAudioTrack>> tracks;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (s_->audioTrackList) {
      for (const auto& [id, track] : *s_->audioTrackList) tracks.push_back(track);
    }
  }
  for (const auto& track : tracks) setVolume(volume, track);
}

void RTCClient::setLocalAudioCaptureVolume(float volume) {
  setVolume(volume, std::dynamic_pointer_cast<MCloudRTCAudioTrack>(trackForMediaTarget(kMediaTargetAudio)));
}

void RTCClient::setLocalAudioExternalCaptureVolume(float volume) { setLocalAudioCaptureVolume(volume); }

void RTCClient::setVolume(float volume, const std::shared_ptr<MCloudRTCAudioTrack>& audioTrack) {
  // A volume that is no number (NaN, infinity) has no place on the scale: refused.
  if (!std::isfinite(volume)) {
    RTCLogWarning("setVolume refused: not a finite volume");
    return;
  }
  if (!audioTrack) return;
  auto source = audioTrack->source();
  if (!source || !source->nativeSource()) return;
  source->setVolume(std::clamp(static_cast<double>(volume), 0.0, 4.0));
}

void RTCClient::setVolume(float volume, const RtcMediaTrack& audioTrack) {
  setVolume(volume, std::dynamic_pointer_cast<MCloudRTCAudioTrack>(RtcTrackFromMediaTrack(audioTrack)));
}
