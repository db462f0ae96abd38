// Statistics timers, audio levels, network quality and the network-down feed.
#include "sdk/MirelRtcRoom/common/MirelRtcRTCStatsBuilder.h"
#include "sdk/MirelRtcRoom/common/RTCClient+State.h"
#include "sdk/MirelRtcRoom/common/RTCTimerProxy.h"
#include "sdk/MirelRtcRoom/session/RTCClientSupport.h"
#include "sdk/util/RTCLogging.h"
#include "sdk/util/RTCUtilities.h"
#include "sdk/util/RtcDeviceUtils.h"

#include <algorithm>
#include <set>

namespace {

// Runs the repeating statistics timers and spreads their results to the delegate, the room model,
// the audio level table and the other members. A timer asks a peer connection for reports through
// requestStats, and the answer is mostly moved to the main queue before it touches the model.
// Timer closures hold the client and connection weakly and lock them again at each stage, because
// either may go while a request is under way. Audio levels are collected by one set of timers and
// delivered by another, with audioLevelsDict between them. Shared tables in s_ are read and
// written under mu_.
bool hasTimer(const std::optional<RtcRoomModel::TimerTable>& table, int64_t key) {
  if (!table) return false;
  auto it = table->find(key);
  return it != table->end() && it->second && it->second->isValid();
}

}  // namespace

void RTCClient::requestStats(const std::shared_ptr<MCloudRTCPeerConnection>& peerConnection,
                             std::function<void(const Reports&)> completion) const {
  // With no peer connection the completion is never called, so a caller must not wait for it.
  if (!peerConnection || !completion) return;
  peerConnection->statsWithCompletionHandler([completion](std::vector<MCloudRTCLegacyStatsReport> reports) {
    completion(reports);
  });
}

std::optional<int64_t> RTCClient::userIdBySsrc(const std::string& ssrc) const {
  // The mode decides which channel knows the mapping. Without that channel the result is empty,
  // and callers skip the stream.
  if (isPruned()) {
    auto media = mediaChannel();
    return media ? media->getUserIDBySSRC(ssrc) : std::nullopt;
  }
  auto channel = signalingChannel();
  return channel ? channel->getUserIDBySSRC(ssrc) : std::nullopt;
}

void RTCClient::getStats() {
  auto data = clientData();
  if (!data || !(data->shouldGetStats || data->isEnableStatsReportServer)) return;
  RTCLogInfo("enable rtc engine stats info.");
  onMain([](RTCClient& self) {
    auto model = self.roomModel();
    if (!model) return;
    // The previous timer is released first, so calling getStats again replaces the polling and
    // does not double it.
    RtcRoomModel::releaseTimer(model->statsTimerQISend);
    std::weak_ptr<RTCClient> weak = self.weak_from_this();
    // The client owns the model and the model owns this timer. A strong reference to the client in
    // the closure would close that circle and keep all three alive.
    model->statsTimerQISend = RTCTimerProxy::initWithInterval(5.0, true, [weak] {
      auto self = weak.lock();
      if (!self) return;
      auto publisher = self->publisherJC();
      auto pc = publisher ? publisher->pc() : nullptr;
      if (!pc) {
        // No publisher connection is passed on as nullopt, which differs from an empty report
        // list. Each branch of handlePublisherStats needs a value, so such a round has no effect.
        self->handlePublisherStats(std::nullopt);
        return;
      }
      self->requestStats(pc, [weak](const Reports& reports) {
        if (auto self = weak.lock()) self->handlePublisherStats(reports);
      });
    });
  });
}

void RTCClient::handlePublisherStats(const std::optional<Reports>& stats) {
  auto data = clientData();
  std::shared_ptr<RTCSettingContext> settings;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    settings = s_->settings;
  }
  if (!data || !settings) return;
  // The delegate gets only non-empty reports. The blocks here take copies because they may run
  // after the caller's reports are gone.
  if (data->shouldGetStats && stats && !stats->empty()) {
    RTCClient* self = this;
    Reports copy = *stats;
    notifyDelegateOnMain([self, copy](RTCClientDelegate& d) { d.didGetStats(self, copy); });
  }
  if (data->isEnableStatsReportServer && stats) {
    if (settings->logQualityMonitor()) {
      Reports copy = *stats;
      onMain([copy](RTCClient& self) {
        if (auto model = self.roomModel()) model->reportCommunicaitonQualityInfo(copy);
      });
    }
    if (settings->logWeakNetQualityReport()) {
      Reports copy = *stats;
      onMain([copy](RTCClient& self) {
        if (auto model = self.roomModel()) model->reportAntiWeakInfo(copy);
      });
    }
  }
  // Quality needs both flags. With isEnableStatsReportServer alone the timer runs and the model's
  // reports go out, but no quality is computed or broadcast.
  if (data->shouldGetStats && data->isEnableNetworkQuality && stats) {
    Reports copy = *stats;
    onMain([copy](RTCClient& self) { self.updateNetworkQuality(copy); });
  }
}

void RTCClient::updateNetworkQuality(const Reports& stats) {
  auto model = roomModel();
  auto data = clientData();
  if (!model || !data) return;
  // The builder is kept in the model from round to round, not made anew for each set of reports.
  if (!model->statsBuilder) model->statsBuilder = std::make_shared<MirelRtcRTCStatsBuilder>();
  // Parsing has to come first: the round-trip time, jitter and send loss read below are taken from
  // this builder.
  model->statsBuilder->parseStatsArray(stats);
  const RTCStatsInfo& info = model->statsBuilder->statsInfo();
  const int rtt = static_cast<int>(RtcLeadingInt(info.pConnRtt));
  const int jitter = info.audioJitterMs;
  const uint64_t tx = static_cast<uint64_t>(
      RtcDeviceUtils::GetQosFromLossRateRttJitter(model->statsBuilder->getSendPacketsLostRate(), rtt, jitter));
  // Both directions use the same round-trip time and jitter; only the loss rate differs, sent
  // packets for tx and received ones for rx.
  const uint64_t rx =
      static_cast<uint64_t>(RtcDeviceUtils::GetQosFromLossRateRttJitter(model->getRecvLostRate(), rtt, jitter));
  auto d = delegate();
  // The local user is reported under id 0; remote users follow below with their own ids.
  if (d) d->onNetworkQuality(this, 0, tx, rx);
  broadcastNetworkQualityTx(tx, rx);
  const std::vector<RtcNetworkStats> qualities = networkQualityList();
  for (const auto& user : getMessageUserListOfRoom()) {
    // Our own entry in the room list is skipped, since its quality was already reported as user 0.
    // The others are reported only if a quality message from them has been stored.
    if (!user || !user->userID || *user->userID == data->userId) continue;
    for (const auto& entry : qualities) {
      if (entry.nsUserId && *entry.nsUserId == *user->userID && d)
        d->onNetworkQuality(this, static_cast<uint64_t>(*user->userID), entry.txQuality, entry.rxQuality);
    }
  }
}

void RTCClient::broadcastNetworkQualityTx(uint64_t tx, uint64_t rx) {
  std::shared_ptr<RTCSettingContext> settings;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    settings = s_->settings;
  }
  auto data = clientData();
  // Any audioCodecType other than 0 turns the broadcast off; the local delegate call has already
  // been made by then.
  if (!settings || !data || settings->audioCodecType() != 0) return;
  Json::Value message(Json::objectValue);
  // Type 1 is what onReceivedBroadcastMessage looks for, and it also requires a version member.
  // For user 7 with qualities 2 and 3 the message holds type 1, version 100, userid 7, txquality 2
  // and rxquality 3.
  message["type"] = 1;
  message["version"] = 100;
  message["userid"] = static_cast<Json::Int64>(data->userId);
  message["txquality"] = static_cast<Json::UInt64>(tx);
  message["rxquality"] = static_cast<Json::UInt64>(rx);
  const std::string text = jsonStr(message);
  if (data->enablePruneSignal) {
    if (auto media = mediaChannel()) media->broadcastUserState(text);
  } else {
    sendMessageByDataChannel(text, 0, false);
  }
}

// The result tells whether the message was a quality message, not whether an entry changed. Text
// that is no JSON object, lacks type or version, or has another type gives false; the value of
// version is not compared.
bool RTCClient::onReceivedBroadcastMessage(const std::string& message) {
  const Json::Value dict = dictionaryWithJSONString(message);
  if (!dict.isObject() || !dict.isMember("type") || !dict.isMember("version")) return false;
  const Json::Value& type = dict["type"];
  if (!type.isNumeric() || type.asInt64() != 1) return false;
  const Json::Value& userid = dict["userid"];
  const std::optional<int64_t> userId = userid.isNumeric() ? std::optional<int64_t>(userid.asInt64()) : std::nullopt;
  auto asQuality = [](const Json::Value& v) -> uint64_t {
    // A missing, non-numeric or negative quality becomes 0, and a fraction is cut off, so 2.9 is
    // stored as 2.
    return v.isNumeric() && v.asDouble() >= 0 ? static_cast<uint64_t>(v.asDouble()) : 0;
  };
  const uint64_t tx = asQuality(dict["txquality"]);
  const uint64_t rx = asQuality(dict["rxquality"]);
  // The list holds the room's members only, so that it stays as small as the room: with a room
  // list at hand, entries of users who are not (or no longer) in it go, and are not added.
  std::optional<std::set<int64_t>> members;
  // The member set is gathered before mu_ is taken for the list. Without a channel it stays
  // nullopt, which means "unknown" and turns pruning off; an empty set would remove every entry.
  if (signalingChannel()) {
    members.emplace();
    for (const auto& user : getMessageUserListOfRoom()) {
      if (user && user->userID) members->insert(*user->userID);
    }
  }
  std::lock_guard<std::recursive_mutex> lock(mu_);
  if (!s_->networkQualityList) s_->networkQualityList.emplace();
  auto& list = *s_->networkQualityList;
  if (members) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const RtcNetworkStats& e) { return !members->count(e.nsUserId.value_or(0)); }),
               list.end());
  }
  bool updated = false;
  for (auto& entry : list) {
    // A missing id is compared as 0 here, in the pruning above and in the test before adding.
    if (entry.nsUserId.value_or(0) == userId.value_or(0)) {
      entry.txQuality = tx;
      entry.rxQuality = rx;
      updated = true;
    }
  }
  // With members 7 and 8 and a list of 7 and 9, a message from 8 drops 9 and appends 8. A message
  // from 9 drops 9 and adds nothing, yet the method still returns true.
  if (!updated && (!members || members->count(userId.value_or(0)))) list.push_back(RtcNetworkStats{userId, tx, rx});
  return true;
}

// Removes a user's quality as soon as the user leaves, without waiting for the next quality
// message to prune the list.
void RTCClient::forgetNetworkQuality(int64_t userId) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  if (!s_->networkQualityList) return;
  auto& list = *s_->networkQualityList;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const RtcNetworkStats& e) { return e.nsUserId.value_or(0) == userId; }),
             list.end());
}

void RTCClient::parseReceiveStats(const Reports& stats, int64_t handleId) {
  auto model = roomModel();
  auto data = clientData();
  if (!model || !data) return;
  if (model->statsBuilderRecvDict()) {
    if (auto builder = model->recvStatsBuilder(handleId)) builder->parseStatsArray(stats);
    else model->setRecvStatsBuilder(handleId, MirelRtcRTCStatsBuilder::builderWithArray(stats));
  }
  // The delegate receives the raw reports of the receiving side through the same callback as the
  // publisher's.
  if (data->shouldGetStats) {
    if (auto d = delegate()) d->didGetStats(this, stats);
  }
}

void RTCClient::startReceiveStatsTimers(const std::shared_ptr<RtcJanusConnection>& connection) {
  auto data = clientData();
  auto model = roomModel();
  std::shared_ptr<RTCSettingContext> settings;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    settings = s_->settings;
  }
  if (!connection || !data || !model || !settings || !data->isEnableStatsReportServer) return;
  const int64_t handleId = connection->handleId();
  std::weak_ptr<RTCClient> weak = weak_from_this();
  std::weak_ptr<RtcJanusConnection> weakConnection = connection;
  // The room model's timer tables are main-queue state.
  onMain([weak, weakConnection, handleId, data, settings](RTCClient& self) {
    auto model = self.roomModel();
    // A valid timer for this handle ends the whole block, so repeated calls neither restart the 5
    // second polling nor go on to the 0.5 second timer below.
    if (!model || hasTimer(model->statsTimerQIRecvDict, handleId)) return;
    if (!model->statsTimerQIRecvDict) model->statsTimerQIRecvDict.emplace();
    // What can still be in the table at this point is an empty or no longer valid timer, which is
    // cleared before the new one takes its key.
    RtcRoomModel::releaseTimerInDict(model->statsTimerQIRecvDict, handleId);
    (*model->statsTimerQIRecvDict)[handleId] = RTCTimerProxy::initWithInterval(5.0, true, [weak, weakConnection, handleId] {
      auto self = weak.lock();
      auto connection = weakConnection.lock();
      if (!self || !connection) return;
      self->requestStats(connection->pc(), [weak, handleId](const Reports& reports) {
        auto self = weak.lock();
        if (!self) return;
        // The reports may arrive on another thread, so parsing is moved to the main queue, and the
        // client is locked again because it may have gone since the request.
        self->onMain([reports, handleId](RTCClient& client) { client.parseReceiveStats(reports, handleId); });
      });
    });
    // Pruned mode with subscribeMode 2 gets no down-state polling, whatever isVideoPullDemote
    // says.
    if (data->enablePruneSignal && data->subscribeMode == 2) return;
    // The faster timer exists only to feed parseNetworkDownState, so it is made only when demotion
    // is switched on.
    if (!settings->isVideoPullDemote() || hasTimer(model->timerDownStateRecvDict, handleId)) return;
    if (!model->timerDownStateRecvDict) model->timerDownStateRecvDict.emplace();
    RtcRoomModel::releaseTimerInDict(model->timerDownStateRecvDict, handleId);
    (*model->timerDownStateRecvDict)[handleId] = RTCTimerProxy::initWithInterval(0.5, true, [weak, weakConnection] {
      auto self = weak.lock();
      auto connection = weakConnection.lock();
      if (!self || !connection) return;
      self->requestStats(connection->pc(), [weak](const Reports& reports) {
        auto self = weak.lock();
        if (!self) return;
        self->onMain([reports](RTCClient& client) { client.parseNetworkDownState(reports); });
      });
    });
  });
}

void RTCClient::startSubscriberTimers(const std::shared_ptr<RtcJanusConnection>& connection) {
  auto data = clientData();
  if (!connection || !data || !data->isEnableMultiStream) return;
  // Audio levels do not depend on the report server flag, so their timer is started before that
  // flag is tested.
  startAudioLevelTimerForConnection(connection->pc(), connection->handleId());
  if (!data->isEnableStatsReportServer) return;
  std::weak_ptr<RTCClient> weak = weak_from_this();
  std::weak_ptr<RtcJanusConnection> weakConnection = connection;
  onMain([weak, weakConnection](RTCClient& self) {
    auto model = self.roomModel();
    // The model has a single delay timer. The first connection to reach this point gets it, and
    // later calls leave it as it is.
    if (!model || model->timerProxyE2EDelay) return;
    model->timerProxyE2EDelay = RTCTimerProxy::initWithInterval(5.0, true, [weak, weakConnection] {
      auto self = weak.lock();
      auto connection = weakConnection.lock();
      if (!self || !connection) return;
      self->requestStats(connection->pc(), [weak](const Reports& reports) {
        auto self = weak.lock();
        if (!self) return;
        self->onMain([reports](RTCClient& client) {
          auto model = client.roomModel();
          if (!model) return;
          // A new builder is made for each round, so the delays come from these reports alone.
          auto builder = MirelRtcRTCStatsBuilder::builderWithArray(reports);
          for (const auto& [ssrc, record] : builder->statsInfo().statsRecvVideoDic) {
            const std::optional<int64_t> userId = client.userIdBySsrc(ssrc);
            if (!userId || !record) continue;
            // Only users who already have an entry get their delay updated; a stream whose user
            // cannot be resolved was skipped above.
            auto it = model->statsSLIRemote.find(*userId);
            if (it != model->statsSLIRemote.end() && it->second)
              it->second->e2eDelay = RtcLeadingInt(record->pVideoRecvEndToEndDelay);
          }
        });
      });
    });
  });
}

void RTCClient::startAudioLevelTimerForConnection(std::shared_ptr<MCloudRTCPeerConnection> peerConnection,
                                                  std::optional<int64_t> handleId) {
  auto data = clientData();
  if (!data || !data->audioLevelEnable || !peerConnection || !handleId) return;
  std::weak_ptr<RTCClient> weak = weak_from_this();
  std::weak_ptr<MCloudRTCPeerConnection> weakPc = peerConnection;
  const int64_t handle = *handleId;
  onMain([weak, weakPc, handle](RTCClient& self) {
    auto model = self.roomModel();
    if (!model) return;
    if (!model->audioLevelTimer) model->audioLevelTimer.emplace();
    // Unlike the receive statistics, a running level timer for this handle is replaced, not kept,
    // so the new one uses the interval in force now.
    RtcRoomModel::releaseTimerInDict(model->audioLevelTimer, handle);
    // The setting is in milliseconds and the timer takes seconds, so 300 becomes 0.3.
    const double interval = model->roomData->audioVIInterval / 1000.0;
    (*model->audioLevelTimer)[handle] = RTCTimerProxy::initWithInterval(interval, true, [weak, weakPc, handle] {
      auto self = weak.lock();
      auto pc = weakPc.lock();
      if (!self || !pc) return;
      self->requestStats(pc, [weak, handle](const Reports& reports) {
        auto self = weak.lock();
        if (!self) return;
        self->onMain([reports, handle](RTCClient& client) { client.updateAudioLevels(reports, handle); });
      });
    });
  });
}

void RTCClient::updateAudioLevels(const Reports& stats, std::optional<int64_t> handleId) {
  auto model = roomModel();
  auto data = clientData();
  if (!model || !data) return;
  // The handle decides how the reports are read. If either handle is missing, the reports are
  // taken as received streams.
  const bool isPublisher = handleId && model->publisherHandleId() && *handleId == *model->publisherHandleId();
  for (const auto& report : stats) {
    // Only per-stream reports count. For a receiving connection, an id such as "ssrc_1234_recv"
    // passes this test and the "recv" test below, while "ssrc_1234_send" is skipped.
    if (report.type != "ssrc" || report.reportId.find("ssrc") == std::string::npos) continue;
    std::optional<int64_t> userId;
    const char* key = nullptr;
    if (isPublisher) {
      if (report.reportId.find("send") == std::string::npos) continue;
      userId = data->userId;
      key = "audioInputLevel";
    } else {
      if (report.reportId.find("recv") == std::string::npos || !data->isEnableMultiStream) continue;
      auto ssrc = report.values.find("ssrc");
      if (ssrc == report.values.end()) continue;
      // A received level belongs to the user its ssrc resolves to, whereas a publisher's level is
      // always booked under our own id.
      userId = userIdBySsrc(ssrc->second);
      key = "audioOutputLevel";
    }
    auto level = report.values.find(key);
    // A report without the chosen level value, as for a video stream, or with an unknown user
    // changes nothing; the user's earlier level stays.
    if (!userId || level == report.values.end()) continue;
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (s_->audioLevelsDict) (*s_->audioLevelsDict)[*userId] = RtcLeadingInt(level->second);
  }
}

void RTCClient::startAudioLevelTimers() {
  auto data = clientData();
  auto model = roomModel();
  if (!data || !model || !data->audioLevelEnable) return;
  // Any entry in the table means the level timers were already set up, so a repeated call does not
  // restart them.
  if (model->audioLevelTimer && !model->audioLevelTimer->empty()) return;
  auto publisher = publisherJC();
  if (publisher) startAudioLevelTimerForConnection(publisher->pc(), model->publisherHandleId());
  std::map<int64_t, std::shared_ptr<RtcJanusConnection>> connections;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    // The table is copied so that the timers are started without holding mu_, and changes to the
    // table cannot disturb the loop.
    if (s_->peerConnectionDict) connections = *s_->peerConnectionDict;
  }
  for (const auto& [id, connection] : connections) {
    if (!connection || connection == publisher) continue;
    startAudioLevelTimerForConnection(connection->pc(), id);
    // With multi-stream on, one receiving connection is enough: the first in id order that is
    // neither null nor the publisher's. Otherwise each receiving connection gets its own timer.
    if (data->isEnableMultiStream) break;
  }
}

void RTCClient::onAudioVolumeIndication(const std::vector<NSAudioLevel>& levels) {
  onMain([levels](RTCClient& self) {
    std::lock_guard<std::recursive_mutex> lock(self.mu_);
    if (!self.s_->audioLevelsDict) self.s_->audioLevelsDict.emplace();
    // The new levels replace the whole table, so users missing from them lose their earlier value.
    self.s_->audioLevelsDict->clear();
    for (const auto& level : levels) (*self.s_->audioLevelsDict)[level.userId] = level.volumeLevel;
  });
}

std::map<int64_t, int64_t> RTCClient::audioLevels() const {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  return s_->audioLevelsDict.value_or(std::map<int64_t, int64_t>{});
}

std::optional<std::vector<RtcRoomAudioLevel>> RTCClient::getRemoteAudioLevels() const {
  auto channel = signalingChannel();
  // No channel gives nullopt, while a room without levels gives an empty list; the volume timer
  // turns both into an empty list.
  if (!channel) return std::nullopt;
  std::vector<RtcRoomAudioLevel> levels;
  for (const auto& [userId, level] : audioLevels()) {
    RtcRoomAudioLevel entry;
    entry.userID = userId;
    // A level can outlast its user in the channel's list; the entry is then returned with its id
    // and level but no name set.
    if (auto user = channel->getUserWithID(userId)) entry.userName = user->userName;
    entry.volumeLevel = level;
    levels.push_back(std::move(entry));
  }
  return levels;
}

void RTCClient::notifyAudioLevels(const std::vector<RtcRoomAudioLevel>& levels) {
  auto d = delegate();
  if (d && d->respondsToOnAudioLevelIndication()) d->onAudioLevelIndication(this, levels);
}

void RTCClient::startVolumeIndicationTimer() {
  auto model = roomModel();
  // A timer that exists is left running with its old interval, so a change of interval has to
  // reset the pointer first.
  if (!model || model->audioVITimer) return;
  std::weak_ptr<RTCClient> weak = weak_from_this();
  model->audioVITimer = RTCTimerProxy::initWithInterval(model->roomData->audioVIInterval / 1000.0, true, [weak] {
    auto self = weak.lock();
    if (!self) return;
    self->onMain([](RTCClient& client) {
      client.notifyAudioLevels(client.getRemoteAudioLevels().value_or(std::vector<RtcRoomAudioLevel>{}));
    });
  });
}

void RTCClient::enableAudioVolumeIndication(bool enable, int64_t interval) {
  auto model = roomModel();
  auto data = clientData();
  if (!model || !data) return;
  if (enable) {
    // 100 ms is the shortest interval: 50, 0 and negative values all become 100.
    if (interval <= 100) interval = 100;
    if (interval != model->roomData->audioVIInterval) {
      model->roomData->audioVIInterval = static_cast<int32_t>(std::min<int64_t>(interval, INT32_MAX));
      RtcRoomModel::releaseTimer(model->audioVITimer);
      // startVolumeIndicationTimer tests the pointer, so releasing the timer without clearing it
      // would leave no running timer. An unchanged interval keeps the current one.
      model->audioVITimer.reset();
    }
    startVolumeIndicationTimer();
    // The flag has to be set before the next call, since both startAudioLevelTimers and
    // startAudioLevelTimerForConnection return at once when it is false.
    data->audioLevelEnable = true;
    startAudioLevelTimers();
  } else {
    RtcRoomModel::releaseTimer(model->audioVITimer);
    model->audioVITimer.reset();
    data->audioLevelEnable = false;
    model->releaseAudioLevelTimers();
  }
}

// Network-down demotion.

void RTCClient::parseNetworkDownState(const Reports& stats) {
  auto model = roomModel();
  if (!model) return;
  std::weak_ptr<RTCClient> weak = weak_from_this();
  // The parser hands over one ssrc and level at a time. A stream whose user is unknown is ignored
  // and creates no state.
  MirelRtcRTCStatsBuilder::parseNetworkDownState(stats, [this, model, weak](const std::string& ssrc, int level) {
    const std::optional<int64_t> userId = userIdBySsrc(ssrc);
    if (!userId) return;
    std::shared_ptr<RTCNetworkDownState> state;
    {
      std::lock_guard<std::recursive_mutex> lock(mu_);
      if (!model->userIdNetDownStateMap) model->userIdNetDownStateMap.emplace();
      auto& map = *model->userIdNetDownStateMap;
      auto it = map.find(*userId);
      if (it == map.end() || !it->second) {
        // Each user keeps one state object across polls, so it can judge a level against earlier
        // ones until removeRemoteUserState drops it. It gets only a weak reference, as the client
        // owns the model that holds it.
        state = RTCNetworkDownState::initWithUserId(*userId, weak);
        map[*userId] = state;
      } else {
        state = it->second;
      }
    }
    // The level is routed after the lock is released, because the state may call back into the
    // client.
    state->routeState(level);
  });
}

void RTCClient::onNetworkDownStateChanged(std::optional<int64_t> userId, int32_t netDownState, int32_t demoteState) {
  std::shared_ptr<RTCSettingContext> settings;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    settings = s_->settings;
  }
  // The setting is read again for each change, so with demotion off neither playback nor the
  // delegate is touched.
  if (!settings || !settings->isVideoPullDemote()) return;
  const int64_t uid = userId.value_or(0);
  // State 1 stops the user's video and state 2 resumes it. Any other value leaves playback alone,
  // but the delegate is still told below.
  if (demoteState == 1) setRemoteVideoPlayState(false, uid);
  else if (demoteState == 2) setRemoteVideoPlayState(true, uid);
  onMain([uid, netDownState, demoteState](RTCClient& self) {
    if (auto d = self.delegate()) d->onPullRemoteState(&self, uid, netDownState, demoteState);
  });
}
