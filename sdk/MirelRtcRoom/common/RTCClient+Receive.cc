// Remote users and the tracks received from them.
#include "sdk/MirelRtcRoom/common/MirelRtcRTCStatsBuilder.h"
#include "sdk/MirelRtcRoom/common/RTCClient+State.h"
#include "sdk/MirelRtcRoom/session/RTCClientSupport.h"
#include "sdk/util/RTCLogging.h"
#include "sdk/util/RTCRoomUtils.h"

namespace {

// Turns received transceivers and tracks into delegate calls, statistics subscriptions and
// per-user table entries, and undoes that when a remote user goes. In standard mode a transceiver
// that arrives while its connection is still negotiating is parked, and releaseHeldTransceivers
// later sends it through rtcConnection again. That release has to come once the signaling state is
// stable, or the transceivers are simply parked anew. In pruned mode rtcConnection only hands the
// track to the media channel, while onReceiveRemoteTrack reports tracks whose user and stream are
// already known. Both paths share the receive builders, kept by handle, and the tables in s_,
// which mu_ guards.
RTCLegacyStatsFetcher fetcherFor(const std::shared_ptr<MCloudRTCPeerConnection>& pc) {
  std::weak_ptr<MCloudRTCPeerConnection> weak = pc;
  // The fetcher is stored in the room model's stream info, so it holds the connection weakly and
  // does not prolong its life. Once the connection is gone, a call returns without ever running
  // the handler.
  return [weak](int outputLevel, RTCLegacyStatsHandler handler) {
    (void)outputLevel;
    auto pc = weak.lock();
    if (!pc || !handler) return;
    pc->statsWithCompletionHandler(std::move(handler));
  };
}

}  // namespace

bool RTCClient::receivesOn(const MCloudRTCRtpTransceiver& transceiver) {
  MCloudRTCRtpTransceiverDirection current;
  // currentDirection fills `current` only when it returns true, so a false result has to end the
  // check before the uninitialised value is read.
  if (transceiver.isStopped() || !transceiver.currentDirection(&current)) return false;
  return current == MCloudRTCRtpTransceiverDirectionRecvOnly || current == MCloudRTCRtpTransceiverDirectionSendRecv;
}

void RTCClient::releaseHeldTransceivers(const std::shared_ptr<RtcJanusConnection>& connection) {
  if (!connection) return;
  std::vector<std::shared_ptr<MCloudRTCRtpTransceiver>> held;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    auto it = s_->heldTransceivers.find(connection->handleId());
    if (it == s_->heldTransceivers.end()) return;
    // The list is taken out and its entry erased before the loop runs without the lock.
    // rtcConnection may park a transceiver under the same handle again, which would change the
    // list being walked.
    held = std::move(it->second);
    s_->heldTransceivers.erase(it);
  }
  for (const auto& transceiver : held) rtcConnection(connection.get(), transceiver);
}

void RTCClient::rtcConnection(RtcJanusConnection* connection, std::shared_ptr<MCloudRTCRtpTransceiver> transceiver) {
  if (!connection || !transceiver) return;
  auto publisher = publisherJC();
  // The publisher's own connection is recognised by its peer connection pointer, and nothing on it
  // is treated as remote. Without a publisher connection the test is passed over.
  if (publisher && publisher->pc() && publisher->pc() == connection->pc()) return;
  auto data = clientData();
  if (!data || !data->isEnableMultiStream) return;
  const bool pruned = data->enablePruneSignal;
  auto channel = signalingChannel();
  auto media = mediaChannel();
  const std::string mid = transceiver->mid();
  std::optional<int64_t> userId;
  if (!pruned && channel) {
    // The mid is the only link from a transceiver to its user here, so a mid the channel does not
    // know drops the track. In pruned mode no lookup is made and userId stays empty, which later
    // skips the audio track table and the statsSLIRemote step.
    userId = channel->getUserIDByMidID(mid);
    if (!userId) return;
  }
  // The offer brings the track before our answer is made: held until then, and reported only when
  // the answer takes its section (a section we reject has nothing to show).
  if (!pruned) {
    auto pc = connection->pc();
    // Any state but stable means an answer is still due on this connection. A connection without a
    // peer connection is not held and goes straight to the direction test.
    if (pc && pc->signalingState() != MCloudRTCSignalingStateStable) {
      std::lock_guard<std::recursive_mutex> lock(mu_);
      s_->heldTransceivers[connection->handleId()].push_back(transceiver);
      return;
    }
    if (!receivesOn(*transceiver)) {
      RTCLogInfo("remote track of mid %s not reported: its section is not taken", mid.c_str());
      return;
    }
  }
  auto track = transceiver->receiver() ? transceiver->receiver()->track() : nullptr;
  const std::string desc = channel ? channel->getStreamDescByMidID(mid).value_or("") : "";
  const std::string ssrcText = channel ? channel->getStreamSsrcByMidID(mid).value_or("") : "";
  uint32_t ssrc = 0;
  // Text that is empty, does not start with a number or exceeds 64 bits must not stop the track
  // from being reported, so it becomes 0. For example, "1234" gives 1234, while "" and "abc" both
  // give 0.
  try {
    ssrc = ssrcText.empty() ? 0 : static_cast<uint32_t>(std::stoull(ssrcText));
  } catch (...) {
    ssrc = 0;
  }
  const MCloudRTCRtpMediaType type = transceiver->mediaType();
  RTCClient* self = this;
  if (type == MCloudRTCRtpMediaTypeVideo) {
    if (pruned) {
      if (media) media->addVideoTrack(RtcMediaTrackFromTrack(track), mid);
    } else {
      auto video = std::dynamic_pointer_cast<MCloudRTCVideoTrack>(track);
      notifyDelegateOnMain([self, video, desc, userId, mid](RTCClientDelegate& d) {
        d.didReceiveRemoteVideoTrack(self, video, desc, userId, mid);
      });
      // The statistics handle is looked up from the user, not taken from the connection. If the
      // user has none, the event text shows "(null)" and startReceiveStatsForHandle returns
      // without subscribing.
      const std::optional<int64_t> handleId = channel ? channel->getHandleIDByUserID(userId) : std::nullopt;
      reportRoomEventInfo("REMOTE_COMMING_VIDEO_" + std::to_string(userId.value_or(0)) + "_" +
                          (handleId ? std::to_string(*handleId) : std::string("(null)")));
      {
        std::lock_guard<std::recursive_mutex> lock(mu_);
        // The table is nullopt until the factory is created, and then this mark is skipped. Later
        // changes for the user arrive through onRemotePublishStateChange and
        // onTranceiverStatusChanged.
        if (s_->remoteVideoStatsDict && userId) (*s_->remoteVideoStatsDict)[*userId] = true;
      }
      startReceiveStatsForHandle(handleId, userId, ssrc, "video");
    }
  } else if (type == MCloudRTCRtpMediaTypeAudio) {
    auto audio = std::dynamic_pointer_cast<MCloudRTCAudioTrack>(track);
    if (pruned) {
      if (media) media->addAudioTrack(RtcMediaTrackFromTrack(track), mid);
    } else {
      notifyDelegateOnMain([self, audio, userId, mid](RTCClientDelegate& d) {
        d.didReceiveRemoteAudioTrack(self, audio, userId, mid);
      });
      {
        std::lock_guard<std::recursive_mutex> lock(mu_);
        if (s_->remoteAudioStatsDict && userId) (*s_->remoteAudioStatsDict)[*userId] = true;
      }
      const std::optional<int64_t> handleId = channel ? channel->getHandleIDByUserID(userId) : std::nullopt;
      startReceiveStatsForHandle(handleId, userId, ssrc, "audio");
    }
    // Only standard mode gets here with a userId. The cast leaves `audio` null when there is no
    // track or it is of another kind, and such a result must not replace an earlier entry.
    if (userId && audio) {
      std::lock_guard<std::recursive_mutex> lock(mu_);
      if (s_->audioTrackList) (*s_->audioTrackList)[*userId] = audio;
    }
  }
  if (!data->isEnableStatsReportServer) return;
  // Weak: the block may run after the release dropped the engine, which must outlive its connections.
  std::weak_ptr<MCloudRTCPeerConnection> pc = connection->pc();
  onMain([userId, pc](RTCClient& client) {
    auto model = client.roomModel();
    auto channel = client.signalingChannel();
    if (!model || !channel || !userId) return;
    // The user's entry must already be in statsSLIRemote; this block completes an entry but never
    // creates one.
    auto it = model->statsSLIRemote.find(*userId);
    if (it == model->statsSLIRemote.end() || !it->second) return;
    SLIStreamInfo& info = *it->second;
    // These fields are set once per entry. If a user's audio track comes first and the video track
    // second, the second pass finds peerConnection set and leaves tsEnterEnd at the time of the
    // first.
    if (!info.peerConnection) {
      auto connection = pc.lock();
      if (!connection) return;
      info.peerConnection = fetcherFor(connection);
      info.statsBuilder = std::make_shared<MirelRtcRTCStatsBuilder>();
      info.handleId = channel->getHandleIDByUserID(userId);
      info.tsEnterEnd = RTCRoomUtils::currentTime();
    }
    if (!info.watchSli) {
      info.watchSli = std::make_shared<RTCWatchSli>();
      info.watchSli->watch = std::make_shared<RTCSli>();
      info.watchSli->phone = std::make_shared<RTCSli>();
    }
  });
}

// Finds or creates the one builder of a handle, then adds this stream to it. Several users can
// share a handle, so the user is passed with each subscription.
void RTCClient::startReceiveStatsForHandle(std::optional<int64_t> handleId, std::optional<int64_t> userId,
                                           uint32_t ssrc, const std::string& type) {
  auto data = clientData();
  auto model = roomModel();
  if (!data || !data->isEnableMultiStream || !model || !handleId) return;
  std::shared_ptr<MirelRtcRTCStatsBuilder> builder;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (!model->statsBuilderRecvDict) model->statsBuilderRecvDict.emplace();
    auto& table = *model->statsBuilderRecvDict;
    auto it = table.find(*handleId);
    // A null entry counts as missing and is overwritten, so `builder` is set on both branches
    // before the lock is released.
    if (it == table.end() || !it->second) {
      builder = MirelRtcRTCStatsBuilder::initWithHandleId(handleId);
      table[*handleId] = builder;
    } else {
      builder = it->second;
    }
  }
  builder->subscribeStream(std::to_string(ssrc), type, static_cast<uint64_t>(userId.value_or(0)));
}

void RTCClient::stopReceiveStatsForHandle(std::optional<int64_t> handleId, std::optional<int64_t> userId) {
  auto data = clientData();
  auto model = roomModel();
  if (!data || !data->isEnableMultiStream || !model || !handleId) return;
  std::shared_ptr<MirelRtcRTCStatsBuilder> builder;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (!model->statsBuilderRecvDict) return;
    auto it = model->statsBuilderRecvDict->find(*handleId);
    if (it == model->statsBuilderRecvDict->end()) return;
    builder = it->second;
  }
  // Only this user's subscription ends. The builder stays in the table, because other users
  // received on the same handle still report through it.
  if (builder) builder->ubSubscribeStream(static_cast<uint64_t>(userId.value_or(0)));
}

// Users.

void RTCClient::onUserJoinedRoom(int64_t userId, const std::string& userName,
                                 const std::optional<std::string>& attribute) {
  reportRoomEventInfo("USER_EVENT_JOINED_" + std::to_string(userId));
  if (auto d = delegate()) d->onUserJoined(this, userId, userName, attribute);
}

void RTCClient::onUserLeavedRoom(int64_t userId, const std::string& userName) {
  reportRoomEventInfo("USER_EVENT_LEAVING_" + std::to_string(userId));
  auto model = roomModel();
  // The user's statistics and quality entry are dropped before the delegate hears of the
  // departure, so a delegate that reads them in its callback no longer finds the user there.
  stopReceiveStatsForHandle(model ? model->subscriberHandleId : std::nullopt, userId);
  forgetNetworkQuality(userId);
  if (auto d = delegate()) d->onUserLeaved(this, userId, userName);
}

void RTCClient::onLeaving(std::optional<int64_t> handleId, int64_t feedId) {
  removeRemoteUserState(handleId, feedId, true);
  // In standard mode this path leaves the statistics subscription in place; only pruned mode ends
  // it here.
  if (isPruned()) stopReceiveStatsForHandle(handleId, feedId);
}

void RTCClient::onLeaving(int64_t handleId, int64_t feedId) { onLeaving(std::optional<int64_t>(handleId), feedId); }

void RTCClient::onRemotePublishStateChange(int type, int64_t feedId, bool streaming) {
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    // Type 1 selects the video table and every other value the audio table. The reference is bound
    // under the lock because the write must reach the shared table, not a copy.
    auto& table = type == 1 ? s_->remoteVideoStatsDict : s_->remoteAudioStatsDict;
    if (table) (*table)[feedId] = streaming;
  }
  // The delegate is told only when a stream stops, and after the lock has been released, so its
  // callback may call back into the client from another thread without blocking on mu_.
  if (!streaming) {
    if (auto d = delegate()) d->updateSubscribedUsers(this, feedId);
  }
}

void RTCClient::onTranceiverStatusChanged(int64_t userId, bool video, bool audio) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  if (s_->remoteVideoStatsDict) (*s_->remoteVideoStatsDict)[userId] = video;
  if (s_->remoteAudioStatsDict) (*s_->remoteAudioStatsDict)[userId] = audio;
}

void RTCClient::onSubscribeStart(int64_t value) {
  if (auto model = roomModel()) model->onSubscribeStart(value);
}

bool RTCClient::enableSubscribeRemoteUserId(int64_t userId) {
  auto data = clientData();
  // Id 0 is refused, and so is the id held in currentSystemScreenUid. Without client data only the
  // test for 0 remains.
  return userId != 0 && !(data && userId == data->currentSystemScreenUid);
}

void RTCClient::removeRemoteUserState(std::optional<int64_t> handleId, std::optional<int64_t> userId, bool notify) {
  (void)handleId;
  // The delegate is told first, while the user's audio level and network state are still present.
  // Callers pass false when no track of this user was subscribed.
  if (notify) {
    if (auto d = delegate()) d->didRemoveRemoteVideoAudioTrackWithStreamID(this, "janus", userId);
  }
  const bool pruned = isPruned();
  auto data = clientData();
  // Pruned mode keeps the audio level here; onRemoveRemoteUser erases it on the main queue when
  // the user really leaves.
  if (!pruned && userId) {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (s_->audioLevelsDict) s_->audioLevelsDict->erase(*userId);
  }
  if (!pruned && data && data->isEnableStatsReportServer)
    reportRoomEventInfo("STOP_SUBSCRIBE_" + (userId ? std::to_string(*userId) : std::string("(null)")));
  auto model = roomModel();
  if (!model || !userId) return;
  std::shared_ptr<RTCNetworkDownState> state;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (model->userIdNetDownStateMap) {
      auto it = model->userIdNetDownStateMap->find(*userId);
      if (it != model->userIdNetDownStateMap->end()) {
        // The state is moved out of the map under the lock and reset after it, so reset() does not
        // run while mu_ is held by this method. A later down report then makes a fresh state for
        // the user.
        state = it->second;
        model->userIdNetDownStateMap->erase(it);
      }
    }
  }
  if (state) state->reset();
}

void RTCClient::onReceiveRemoteTrack(int64_t userId, int streamType, const std::string& nickName,
                                     const std::string& ssrc, const std::string& mid, const RtcMediaTrack& track) {
  if (!track || !enableSubscribeRemoteUserId(userId)) return;
  auto model = roomModel();
  uint32_t ssrcNumber = 0;
  try {
    ssrcNumber = ssrc.empty() ? 0 : static_cast<uint32_t>(std::stoull(ssrc));
  } catch (...) {
    ssrcNumber = 0;
  }
  startReceiveStatsForHandle(model ? model->subscriberHandleId : std::nullopt, userId, ssrcNumber,
                             streamType == 1 ? "video" : "audio");
  auto engineTrack = RtcTrackFromMediaTrack(track);
  if (streamType != 0) {
    auto video = std::dynamic_pointer_cast<MCloudRTCVideoTrack>(engineTrack);
    onMain([userId, streamType, nickName, mid, video](RTCClient& self) {
      auto channel = self.signalingChannel();
      // The user may have left between the arrival of the track and this block, so membership is
      // checked again. Without it the delegate could be given a track after the user's removal.
      if (!channel || !channel->getUserWithID(userId)) {
        RTCLogInfo("onReceiveRemoteTrack user %lld already removed", static_cast<long long>(userId));
        return;
      }
      RTCLogInfo("onReceiveRemoteTrack video user:%lld, nick:%s", static_cast<long long>(userId), nickName.c_str());
      self.onSubscribeStart(userId);
      auto streams = RtcBuildMidInfo(streamType, userId, nickName);
      // The nickname decides the description: "video_screen" is passed on as it is, and any other
      // name, such as "anna", becomes "video".
      const std::string desc = nickName == "video_screen" ? "video_screen" : "video";
      if (auto d = self.delegate()) d->didReceiveRemoteVideoTrack(&self, video, desc, userId, mid);
      self.reportStreamsStarted(true, streams);
    });
    return;
  }
  auto audio = std::dynamic_pointer_cast<MCloudRTCAudioTrack>(engineTrack);
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    // The audio track is stored at once, without waiting for the main queue, so it can be found in
    // the table before the delegate hears of it.
    if (s_->audioTrackList && audio) (*s_->audioTrackList)[userId] = audio;
  }
  onMain([userId, nickName, mid, audio](RTCClient& self) {
    if (auto d = self.delegate()) d->didReceiveRemoteAudioTrack(&self, audio, userId, mid);
    auto streams = RtcBuildMidInfo(0, userId, nickName);
    self.reportStreamsStarted(true, streams);
  });
}

// The two flags are independent: isSubscribed decides whether stream removal is reported,
// isLeaving whether the user also leaves the room. With only isSubscribed set, the streams stop
// but the user stays in the channel's list.
void RTCClient::onRemoveRemoteUser(int64_t userId, const std::string& nickName, bool isSubscribed, bool isLeaving) {
  auto channel = signalingChannel();
  auto user = channel ? channel->getUserWithID(userId) : nullptr;
  // Removal on leaving takes the user out of the channel's list, so a repeated call ends here and
  // the delegate is not told twice. A user found here also proves that `channel` is not null for
  // the code below.
  if (!user) {
    RTCLogInfo("onRemoveRemoteUser user %lld already removed", static_cast<long long>(userId));
    return;
  }
  if (isLeaving) channel->removeUserInfo(user);
  auto model = roomModel();
  removeRemoteUserState(model ? model->subscriberHandleId : std::nullopt, userId, isSubscribed);
  if (isSubscribed) {
    auto info = std::make_shared<MidInfo>();
    info->feedId = userId;
    info->dispaly = nickName;
    info->desc = nickName == "video_screen" ? "video_screen" : "video";
    info->type = "video";
    reportStreamsStopped(true, {info});
  }
  if (!isLeaving) return;
  onMain([userId, nickName, isSubscribed](RTCClient& self) {
    RTCLogInfo("onRemoveRemoteUser leaving user:%lld, nick:%s", static_cast<long long>(userId), nickName.c_str());
    if (isSubscribed) {
      if (auto model = self.roomModel()) model->onSubscribeStop(userId);
    }
    {
      // The inner scope ends the lock before onUserLeaved is called.
      std::lock_guard<std::recursive_mutex> lock(self.mu_);
      if (self.s_->audioLevelsDict) self.s_->audioLevelsDict->erase(userId);
    }
    if (auto d = self.delegate()) d->onUserLeaved(&self, userId, nickName);
  });
}

std::vector<std::shared_ptr<RtcRoomUserInfo>> RTCClient::getMessageUserListOfRoom() const {
  auto channel = signalingChannel();
  return channel ? channel->rtcRoomUserList() : std::vector<std::shared_ptr<RtcRoomUserInfo>>{};
}

std::vector<int64_t> RTCClient::getStreamUserListOfRoom() const {
  std::vector<int64_t> ids;
  auto channel = signalingChannel();
  if (!channel) return ids;
  // The ids come from different lists: in pruned mode the userID of room users marked remote,
  // otherwise the streamId of the remote feeds. Entries without an id are left out, and without a
  // channel the result is empty.
  if (isPruned()) {
    for (const auto& user : channel->rtcRoomUserList()) {
      if (user && user->remote && user->userID) ids.push_back(*user->userID);
    }
  } else {
    for (const auto& feed : channel->remoteUserInfoList()) {
      if (feed && feed->streamId) ids.push_back(*feed->streamId);
    }
  }
  return ids;
}
