// The data-channel half of the media channel: texts in and out on the process-wide serial queue,
// CindraMessage's room reports, and the session's own broadcasts.

#include "sdk/MirelRtcRoom/signal/RtcMediaChannel.h"
#include "sdk/util/RTCLogging.h"

namespace {
bool isShutdownText(const std::string& text) { return text.find("shutdown") != std::string::npos; }
}  // namespace

void RtcMediaChannel::processMessage(const std::string& text) {
  auto proxy = jsonProxy();
  if (!proxy) return;
  auto queue = serialQueue();
  if (isScreenSharing() || isShutdownText(text) || !queue) {
    proxy->processMessage(text);
    return;
  }
  std::weak_ptr<RtcMediaChannel> weak = weak_from_this();
  queue->Async([weak, text] {
    auto self = weak.lock();
    if (!self) return;
    if (auto p = self->jsonProxy()) p->processMessage(text);
  });
}

void RtcMediaChannel::onSendMessage(int64_t direction, int64_t type, const std::string& message) {
  auto queue = serialQueue();
  if (isScreenSharing() || !queue) {
    sendOut(direction, type, message);
    return;
  }
  std::weak_ptr<RtcMediaChannel> weak = weak_from_this();
  queue->Async([weak, direction, type, message] {
    if (auto self = weak.lock()) self->sendOut(direction, type, message);
  });
}

// The delegate always hears of the text. When a sender is bound the text also goes out through it;
// a session that binds a sender must not send again from onSendMessage.
void RtcMediaChannel::sendOut(int64_t direction, int64_t type, const std::string& message) {
  std::shared_ptr<RtcDataChannelSender> sender;
  bool kcp = false;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    sender = sender_.lock();
    kcp = clientData_ && clientData_->signalChannelMode == 2;
  }
  if (sender) {
    const std::string label = RtcDataChannelSender::labelFor(direction, type, kcp);
    if (label.empty() || !sender->sendText(direction == 0, label, message)) {
      RTCLogWarning("data channel text not sent, direction:%lld, type:%lld", static_cast<long long>(direction),
                    static_cast<long long>(type));
    }
  }
  if (auto d = delegate()) d->onSendMessage(direction, type, message);
}

void RtcMediaChannel::setRoomBaseData(int64_t roomId, int64_t publisherId, int64_t subscriberId) {
  NSRoomBaseData data;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    data.userId = clientData_ ? clientData_->userId : 0;
  }
  data.roomId = roomId;  // server-given ids are 64-bit
  data.publisherHandleId = publisherId;
  data.subscriberHandleld = subscriberId;
  if (auto p = jsonProxy()) p->setRoomBaseData(data);
}

void RtcMediaChannel::broadcastEvent(int64_t type) {
  NSUserEvent event;
  event.type = type;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (clientData_) {
      event.userId = clientData_->userId;
      event.nickName = clientData_->nickName;
    }
  }
  if (auto p = jsonProxy()) p->broadcastEvent(event);
}

void RtcMediaChannel::broadcastUserState(const std::string& broadcastInfo) {
  NSUserState state;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (clientData_) {
      state.userId = clientData_->userId;
      state.nickName = clientData_->nickName;
    }
  }
  state.attribute = "";
  state.broadcastInfo = broadcastInfo;
  state.streamsInfo = std::vector<NSConfiguredPublishStreamInfo>{
      NSConfiguredPublishStreamInfo::initWithType(0, "0", true, ""),
      NSConfiguredPublishStreamInfo::initWithType(1, "1", true, "")};
  if (auto p = jsonProxy()) p->broadcastUserState(state);
}

void RtcMediaChannel::configPublishState(bool sending, bool configAudio, bool configVideo) {
  std::vector<NSConfiguredPublishStreamInfo> streams;
  if (configAudio) streams.push_back(NSConfiguredPublishStreamInfo::initWithType(0, "0", sending, "client"));
  if (configVideo) streams.push_back(NSConfiguredPublishStreamInfo::initWithType(1, "1", sending, "client"));
  if (streams.empty()) return;
  if (auto p = jsonProxy()) p->configurePublishState(streams, [](const NSSignalResponse&) {});
}

void RtcMediaChannel::sendUserCustomMessage(const std::string& message, int64_t fromUserId, int64_t toUserId,
                                            bool reliable) {
  if (auto p = jsonProxy()) p->sendUserCustomMessage(message, fromUserId, toUserId, reliable);
}

void RtcMediaChannel::reportJoinedIfNew(bool isNew, int64_t userId, const std::string& display) {
  if (!isNew) return;
  if (auto s = signalChannel()) s->triggerUserJoined(userId, display, std::nullopt);
}

void RtcMediaChannel::onRemotePublisherList(const std::vector<NSPublisherInfo>& publishers) {
  auto signal = signalChannel();
  if (!signal) return;
  const int64_t mode = subscribeMode();
  for (const auto& p : publishers) {
    RTCLogInfo("publisher userId:%u, nickName:%s, attribute:%s", static_cast<unsigned>(p.userId),
               p.display.c_str(), p.attribute.c_str());
    const bool isNew = signal->addRoomUserInfo(p.userId, p.display, true, 2, true);
    auto user = signal->getUserWithID(p.userId);
    if (mode == 1) {
      reportJoinedIfNew(isNew, p.userId, p.display);
      continue;
    }
    for (const auto& s : p.streams.value_or(std::vector<NSPublisherStream>{})) {
      if (s.type == "data") continue;
      saveUserInfo(p.userId, s.type, s.mid, p.display);
      if (s.streaming) {
        if (checkPublishedStreamState(s.type, user)) manualSubscribeTrack(p.userId, s.mid, toNSStreamType(s.type));
      } else {
        updateRemoteStreaming(user, s.type, false);
      }
    }
    reportJoinedIfNew(isNew, p.userId, p.display);
  }
}

void RtcMediaChannel::onRemotePublishingStream(const NSPublisherInfo& publisher) {
  if (!publisher.streams || publisher.streams->empty()) return;
  const NSPublisherStream stream = publisher.streams->front();
  const int type = toNSStreamType(stream.type);
  const int64_t mode = subscribeMode();
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    (type == 1 ? videoFeedMidDict_ : audioFeedMidDict_)[publisher.userId] = stream.mid;
  }
  auto signal = signalChannel();
  if (!signal) return;
  if (mode == 0 || type == 1) {
    auto user = signal->getUserWithID(publisher.userId);
    if (user) {
      signal->onRemoteUserStreaming(user, mode == 0 ? type : 2);
    } else {
      user = signal->allocRoomUserInfo(publisher.userId, publisher.display, true, true);
      signal->triggerUserJoined(publisher.userId, publisher.display, std::nullopt);
    }
    if (checkPublishedStreamState(stream.type, user)) {
      RTCLogInfo("on remote published userId:%lld, mid:%s, type:%s, attribute:%s",
                 static_cast<long long>(publisher.userId), stream.mid.c_str(), stream.type.c_str(),
                 publisher.attribute.c_str());
      manualSubscribeTrack(publisher.userId, stream.mid, type);
    }
  } else if (mode == 2 && type == 0) {
    if (auto d = delegate()) d->onRemotePublishStateChange(0, publisher.userId, true);
  }
}

void RtcMediaChannel::onRemotePublishStreamAuto(int64_t, const std::string& mid, const std::string& typeText,
                                                const std::string& feedMid, int32_t feedId) {
  RTCLogInfo("onFeedInfo mid:%s, type:%s, feedMid:%s, feedId:%d", mid.c_str(), typeText.c_str(), feedMid.c_str(),
             feedId);
  const int type = toNSStreamType(typeText);
  RtcMediaTrack track;
  std::string ssrc, name;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto& allocated = type == 1 ? allocatedVideoTrackDict_ : allocatedAudioTrackDict_;
    auto it = allocated.find(mid);
    if (it == allocated.end()) return;
    track = it->second;
    auto& subscribed = type == 1 ? subscribedVideoTrackDict_ : subscribedAudioTrackDict_;
    subscribed[mid] = feedId;
    auto s = midSsrcDict_.find(mid);
    if (s != midSsrcDict_.end()) ssrc = s->second;
    if (type == 1) {
      auto n = userDisplayDict_.find(feedId);
      if (n != userDisplayDict_.end()) name = n->second;
    }
  }
  if (auto d = delegate()) {
    d->onReceiveRemoteTrack(feedId, type, name, ssrc, mid, track);
    d->onRemotePublishStateChange(type, feedId, true);
  }
}

void RtcMediaChannel::onReceiveUserEvent(const NSUserEvent& event) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (clientData_ && event.userId == clientData_->userId) return;
  }
  RTCLogInfo("onReceiveUserEvent type:%d, userId:%lld", static_cast<int>(event.type),
             static_cast<long long>(event.userId));
  auto signal = signalChannel();
  if (!signal) return;
  switch (event.type) {
    case 0:
      reportJoinedIfNew(signal->addRoomUserInfo(event.userId, event.nickName, true, 2, false), event.userId,
                        event.nickName);
      break;
    case 1:
      removeRemoteUser(event.userId, event.nickName);
      break;
    case 3:
      if (auto user = signal->getUserWithID(event.userId)) {
        updateRemoteStreaming(user, "audio", false);
        updateRemoteStreaming(user, "video", false);
        if (auto d = delegate()) d->notifyRemotePublishResult(false, event.userId);
      }
      break;
    case 2:
      if (signal->getUserWithID(event.userId)) {
        if (auto d = delegate()) d->notifyRemotePublishResult(true, event.userId);
      }
      break;
    default:
      break;
  }
}

void RtcMediaChannel::onRemoteUserJoined(const NSPublisherInfo& publisher) {
  RTCLogInfo("from server onRemoteUserJoined userId:%lld", static_cast<long long>(publisher.userId));
  for (const auto& s : publisher.streams.value_or(std::vector<NSPublisherStream>{})) {
    if (s.type != "data") saveUserInfo(publisher.userId, s.type, s.mid, publisher.display);
  }
  auto signal = signalChannel();
  if (!signal) return;
  reportJoinedIfNew(signal->addRoomUserInfo(publisher.userId, publisher.display, true, 2, false), publisher.userId,
                    publisher.display);
}

void RtcMediaChannel::onRemoteUserLeaved(int64_t userId, const std::string& display) {
  RTCLogInfo("from server onRemoteUserLeaved:%lld, nickName:%s", static_cast<long long>(userId), display.c_str());
  removeRemoteUser(userId, display);
}

void RtcMediaChannel::removeRemoteUser(int64_t userId, const std::string& nickName) {
  bool wasSubscribed = false;
  int64_t mode = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (clientData_ && userId == clientData_->userId) return;
    mode = clientData_ ? clientData_->subscribeMode : 0;
    for (int64_t id : subscribedUsers_) wasSubscribed = wasSubscribed || id == userId;
  }
  if (wasSubscribed) {
    removeUsedTrack(1, userId);
    removeUsedTrack(0, userId);
  }
  const bool isSubscribed = wasSubscribed || mode == 1;
  if (auto d = delegate()) d->onRemoveRemoteUser(userId, nickName, isSubscribed, true);
}

void RtcMediaChannel::onReceiveUserBroadcastState(const NSUserState& state) {
  if (state.broadcastInfo.empty()) return;
  if (auto d = delegate()) d->onReceivedBroadcastMessage(state.broadcastInfo);
}

void RtcMediaChannel::onAudioVolumeIndication(const std::vector<NSAudioLevel>& levels) {
  if (auto d = delegate()) d->onAudioVolumeIndication(levels);
}

void RtcMediaChannel::onReceiveUserCustomMessage(int64_t, int64_t, const std::string& message, bool) {
  RtcMessageInfo info;
  info.message = message;
  if (auto d = delegate()) d->didNotifyMessageArrival(info);
}

void RtcMediaChannel::onMRtcUp(int64_t handleId, const std::string& clientIp) {
  RTCLogInfo("onMRtcUp handleId:%lld", static_cast<long long>(handleId));
  if (auto d = delegate()) d->onMRtcUp(handleId, clientIp);
}

void RtcMediaChannel::onSlowLink(int64_t, bool, const std::string&, const std::string&, int32_t) {}

void RtcMediaChannel::onShutdown(int64_t handleId, int32_t code) {
  if (auto d = delegate()) d->onShutdown(handleId, code);
}
