// Receive slots of the pruned-mode subscriber connection: which remote feed sits in which slot,
// and the data-channel requests that move feeds in and out. Runs on the caller's thread.

#include <algorithm>

#include "engine/sdk/MCloudMRTCSetting.h"
#include "sdk/MirelRtcRoom/signal/RtcMediaChannel.h"
#include "sdk/util/RTCLogging.h"

int RtcMediaChannel::toNSStreamType(const std::string& type) { return type == "video" ? 1 : 0; }

bool RtcMediaChannel::checkSubscribeable(int type) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!clientData_ || !settings_) return false;
  const int64_t mode = clientData_->subscribeMode;
  if (type == 0) return mode == 0 && settings_->hasAudio();
  if (type == 1) return (mode == 0 || mode == 2) && settings_->hasVideo();
  return false;
}

bool RtcMediaChannel::isAutoSubscribe(int type) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!settings_ || !settings_->isAutoSubscribe()) return false;
  if (type == 0) return settings_->hasRemoteAudio();
  if (type == 1) return settings_->hasRemoteVideo();
  return true;
}

void RtcMediaChannel::updateRemoteSubscribing(const std::shared_ptr<RtcRoomUserInfo>& user, const std::string& type,
                                              bool isSubscribing) {
  if (!user) return;
  (type == "video" ? user->video : user->audio) = isSubscribing;
  user->streaming = isSubscribing;
}

void RtcMediaChannel::updateRemoteStreaming(const std::shared_ptr<RtcRoomUserInfo>& user, const std::string& type,
                                            bool isPushing) {
  if (!user) return;
  (type == "video" ? user->video : user->audio) = isPushing;
  user->remotePushing = isPushing;
}

bool RtcMediaChannel::checkPublishedStreamState(const std::string& typeText,
                                                const std::shared_ptr<RtcRoomUserInfo>& user) {
  const int type = toNSStreamType(typeText);
  const int64_t userId = user && user->userID ? *user->userID : 0;
  if (!checkSubscribeable(type)) {
    if (subscribeMode() == 2) {
      if (auto d = delegate()) d->onRemotePublishStateChange(type, userId, true);
    }
    return false;
  }
  if (isAutoSubscribe(type)) {
    {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      const bool holds = std::find(subscribedUsers_.begin(), subscribedUsers_.end(), userId) != subscribedUsers_.end();
      if (static_cast<int64_t>(subscribedUsers_.size()) < clientData_->subscribeCount || holds) return true;
    }
    updateRemoteSubscribing(user, typeText, false);
    return false;
  }
  updateRemoteSubscribing(user, typeText, false);
  bool remoteVideo = false, remoteAudio = false;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    remoteVideo = settings_ && settings_->hasRemoteVideo();
    remoteAudio = settings_ && settings_->hasRemoteAudio();
  }
  RTCLogInfo("auto subscribe false hasRemoteVideo:%s, hasRemoteAudio:%s, type:%s", remoteVideo ? "1" : "0",
             remoteAudio ? "1" : "0", typeText.c_str());
  return false;
}

void RtcMediaChannel::saveUserInfo(int64_t userId, const std::string& type, const std::string& feedMid,
                                   const std::string& display) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  userDisplayDict_[userId] = display;
  (type == "video" ? videoFeedMidDict_ : audioFeedMidDict_)[userId] = feedMid;
}

bool RtcMediaChannel::onSubscribedUsers(int64_t userId, bool added, bool removed) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = std::find(subscribedUsers_.begin(), subscribedUsers_.end(), userId);
  const bool present = it != subscribedUsers_.end();
  if (!present && added) subscribedUsers_.push_back(userId);
  if (present && removed) subscribedUsers_.erase(it);
  return present;
}

std::optional<std::string> RtcMediaChannel::getSubscribedMid(int type, int64_t userId) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const auto& table = type == 1 ? subscribedVideoTrackDict_ : subscribedAudioTrackDict_;
  for (const auto& [mid, id] : table) {
    if (id == userId) return mid;
  }
  return std::nullopt;
}

std::optional<std::string> RtcMediaChannel::displayName(int64_t userId) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = userDisplayDict_.find(userId);
  if (it == userDisplayDict_.end()) return std::nullopt;
  return it->second;
}

void RtcMediaChannel::removeUsedTrack(int type, int64_t userId) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto& table = type == 1 ? subscribedVideoTrackDict_ : subscribedAudioTrackDict_;
    for (auto it = table.begin(); it != table.end(); ++it) {
      if (it->second == userId) {
        table.erase(it);
        break;
      }
    }
  }
  onSubscribedUsers(userId, false, true);
}

void RtcMediaChannel::manualSubscribeTrack(int64_t userId, const std::string& feedMid, int type) {
  if (!checkSubscribeable(type)) return;
  if (auto mid = getSubscribedMid(type, userId)) {
    RTCLogInfo("already subscribed with userId:%lld, mid:%s", static_cast<long long>(userId), mid->c_str());
    return;
  }
  auto d = delegate();
  auto signal = signalChannel();
  bool allowed = d && d->enableSubscribeRemoteUserId(userId);
  std::string mid, ssrc, name;
  RtcMediaTrack track;
  if (allowed) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const bool holds = std::find(subscribedUsers_.begin(), subscribedUsers_.end(), userId) != subscribedUsers_.end();
    if (!holds && static_cast<int64_t>(subscribedUsers_.size()) >= clientData_->subscribeCount) allowed = false;
    auto& allocated = type == 1 ? allocatedVideoTrackDict_ : allocatedAudioTrackDict_;
    auto& subscribed = type == 1 ? subscribedVideoTrackDict_ : subscribedAudioTrackDict_;
    bool found = false;
    for (const auto& [slot, t] : allocated) {
      if (!subscribed.count(slot)) {
        mid = slot;
        track = t;
        found = true;
        break;
      }
    }
    if (allowed && found) {
      auto s = midSsrcDict_.find(mid);
      if (s != midSsrcDict_.end()) ssrc = s->second;
      RTCLogInfo("manual subscribe track mid:%s for feedId:%lld, type:%d, ssrc:%s", mid.c_str(),
                 static_cast<long long>(userId), type, ssrc.c_str());
      subscribed[mid] = userId;
      if (!holds) subscribedUsers_.push_back(userId);
      if (type == 1) {
        auto n = userDisplayDict_.find(userId);
        if (n != userDisplayDict_.end()) name = n->second;
      }
    } else {
      allowed = false;
    }
  }
  if (!allowed) {
    if (signal) updateRemoteSubscribing(signal->getUserWithID(userId), type == 1 ? "video" : "audio", false);
    RTCLogWarning("subscribe failed: userId:%lld, type:%d", static_cast<long long>(userId), type);
    return;
  }
  if (type == 1 && !ssrc.empty()) {
    MCloudMRTCSetting::clearVideoTransport(std::strtoll(ssrc.c_str(), nullptr, 10));
  }
  if (auto proxy = jsonProxy()) {
    NSRtcStreamInfo info = NSRtcStreamInfo::initWithFeedId(
        userId, std::vector<NSRtcStream>{NSRtcStream::initWithType(type, mid, feedMid, 0)});
    std::weak_ptr<RtcMediaChannel> weak = weak_from_this();
    proxy->subscribeStream({info}, [weak](const NSSignalResponse& response) {
      auto self = weak.lock();
      if (!self) return;
      for (const auto& s : response.streams.value_or(std::vector<NSSignalStreamResponse>{})) {
        self->onSubscribeResponse(s, true);
      }
    });
  }
  if (d) {
    d->onReceiveRemoteTrack(userId, type, name, ssrc, mid, track);
    d->onRemotePublishStateChange(type, userId, true);
  }
}

void RtcMediaChannel::subscribeTrack(int64_t userId, int type) {
  if (!checkSubscribeable(type) || getSubscribedMid(type, userId)) return;
  std::optional<std::string> feedMid;
  size_t bound = 0;
  int64_t total = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto& feeds = type == 0 ? audioFeedMidDict_ : videoFeedMidDict_;
    auto it = feeds.find(userId);
    if (it != feeds.end()) feedMid = it->second;
    bound = (type == 1 ? subscribedVideoTrackDict_ : subscribedAudioTrackDict_).size();
    total = clientData_->subscribeCount;
  }
  RTCLogInfo("subscribe count:%d, total:%d, userId:%lld, type:%d, feedMid:%s", static_cast<int>(bound),
             static_cast<int>(total), static_cast<long long>(userId), type, feedMid.value_or("").c_str());
  if (static_cast<int64_t>(bound) < total && feedMid) manualSubscribeTrack(userId, *feedMid, type);
}

void RtcMediaChannel::setSubscribeState(bool subscribe, bool audioState, bool videoState,
                                        const std::vector<int64_t>& userIds) {
  const int64_t mode = subscribeMode();
  if (mode == 2) audioState = false;
  RTCLogInfo("setSubscribeState: subscribe:%s, audio:%s, video:%s, users:%d", subscribe ? "yes" : "no",
             audioState ? "yes" : "no", videoState ? "yes" : "no", static_cast<int>(userIds.size()));
  const bool doAudio = audioState && mode == 0;
  const bool doVideo = videoState && mode != 1;
  if (subscribe) {
    for (int64_t id : userIds) {
      if (doAudio) subscribeTrack(id, 0);
      if (doVideo) subscribeTrack(id, 1);
    }
    return;
  }
  std::vector<NSConfiguredStreamInfo> streams;
  for (int64_t id : userIds) {
    for (int type : {0, 1}) {
      if (!(type == 0 ? doAudio : doVideo) || !checkSubscribeable(type)) continue;
      auto mid = getSubscribedMid(type, id);
      if (!mid) {
        RTCLogInfo("unsubscribe nothing userId:%lld, type:%d", static_cast<long long>(id), type);
        continue;
      }
      streams.push_back(NSConfiguredStreamInfo{type, id, *mid, false});
    }
  }
  if (streams.empty()) {
    RTCLogInfo("unsubscribe nothing");
    return;
  }
  if (auto proxy = jsonProxy()) {
    std::weak_ptr<RtcMediaChannel> weak = weak_from_this();
    proxy->unsubscribe(streams, [weak](const NSSignalResponse& response) {
      auto self = weak.lock();
      if (!self) return;
      for (const auto& s : response.streams.value_or(std::vector<NSSignalStreamResponse>{})) {
        self->onSubscribeResponse(s, false);
      }
    });
  }
}

void RtcMediaChannel::setRemoteAudioPlayState(bool receive, int64_t userId) { configureRemoteStream(receive, userId, 0); }

void RtcMediaChannel::setRemoteVideoPlayState(bool receive, int64_t userId) { configureRemoteStream(receive, userId, 1); }

void RtcMediaChannel::configureRemoteStream(bool receive, int64_t userId, int type) {
  if (!checkSubscribeable(type)) return;
  auto mid = getSubscribedMid(type, userId);
  RTCLogInfo("configure type:%d, userId:%u, receive:%s, mid:%s", type, static_cast<unsigned>(userId),
             receive ? "yes" : "no", mid.value_or("").c_str());
  RTCLogInfo("configure userId:%u, type:%d, action:%s", static_cast<unsigned>(userId), type,
             receive ? "resume" : "pause");
  if (!mid) return;
  auto proxy = jsonProxy();
  if (!proxy) return;
  std::weak_ptr<RtcMediaChannel> weak = weak_from_this();
  proxy->configureSubscribedStream({NSConfiguredStreamInfo{type, userId, *mid, receive}},
                                   [weak, receive](const NSSignalResponse& response) {
                                     auto self = weak.lock();
                                     if (!self) return;
                                     for (const auto& s :
                                          response.streams.value_or(std::vector<NSSignalStreamResponse>{})) {
                                       self->onConfigureResponse(s, receive);
                                     }
                                   });
}

std::optional<std::string> RtcMediaChannel::onResponseInfo(const NSSignalStreamResponse& stream,
                                                           const std::string& tag, bool isStreaming,
                                                           std::shared_ptr<RtcRoomUserInfo>* userOut) {
  std::optional<int64_t> userId;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto& table = stream.type == "video" ? subscribedVideoTrackDict_ : subscribedAudioTrackDict_;
    auto it = table.find(stream.mid);
    if (it != table.end()) userId = it->second;
  }
  RTCLogInfo("%s response userId:%lld, mid:%s, action:%s, type:%s, result:%s", tag.c_str(),
             static_cast<long long>(userId.value_or(-1)), stream.mid.c_str(), stream.action.c_str(),
             stream.type.c_str(), stream.success ? "success" : "fail");
  if (!userId) return std::nullopt;
  auto signal = signalChannel();
  auto user = signal ? signal->getUserWithID(*userId) : nullptr;
  if (user) (stream.type == "video" ? user->video : user->audio) = isStreaming;
  if (userOut) *userOut = user;
  return user ? std::optional<std::string>(std::to_string(*userId)) : std::nullopt;
}

void RtcMediaChannel::onConfigureResponse(const NSSignalStreamResponse& stream, bool isSubscribe) {
  onResponseInfo(stream, isSubscribe ? "configure" : "unconfigure", isSubscribe, nullptr);
}

void RtcMediaChannel::onSubscribeResponse(const NSSignalStreamResponse& stream, bool isSubscribe) {
  std::shared_ptr<RtcRoomUserInfo> user;
  if (!onResponseInfo(stream, isSubscribe ? "subscribe" : "unsubscribe", isSubscribe, &user) || !user) return;
  const int64_t userId = user->userID.value_or(0);
  const int type = toNSStreamType(stream.type);
  auto d = delegate();
  if (d) d->onRemotePublishStateChange(type, userId, isSubscribe);
  if (!isSubscribe) removeUsedTrack(type, userId);
  const int64_t mode = subscribeMode();
  const std::string name = displayName(userId).value_or("");
  if (mode == 2 && type == 1) {
    user->streaming = user->video;
    if (!user->video) {
      RTCLogInfo("meeting remove userId:%lld", static_cast<long long>(userId));
      if (d) d->onRemoveRemoteUser(userId, name, !isSubscribe, false);
    }
  } else if (mode == 0) {
    const bool audio = getSubscribedMid(0, userId).has_value();
    const bool video = getSubscribedMid(1, userId).has_value();
    if (audio && video) {
      user->streaming = true;
    } else if (!audio && !video) {
      user->streaming = false;
      RTCLogInfo("manual remove userId:%lld", static_cast<long long>(userId));
      if (d) d->onRemoveRemoteUser(userId, name, !isSubscribe, false);
    }
  }
}

std::optional<int64_t> RtcMediaChannel::getUserIDBySSRC(const std::string& ssrc) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const auto& [mid, text] : midSsrcDict_) {
    if (text != ssrc) continue;
    auto v = subscribedVideoTrackDict_.find(mid);
    if (v != subscribedVideoTrackDict_.end()) return v->second;
    auto a = subscribedAudioTrackDict_.find(mid);
    if (a != subscribedAudioTrackDict_.end()) return a->second;
    return std::nullopt;
  }
  return std::nullopt;
}

void RtcMediaChannel::setRemoteAudioPlayVolume(float volume) {
  std::vector<RtcMediaTrack> tracks;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (const auto& [mid, t] : allocatedAudioTrackDict_) tracks.push_back(t);
  }
  if (auto d = delegate()) {
    for (const auto& t : tracks) d->setVolume(volume, t);
  }
}
