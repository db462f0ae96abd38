/*
 * Keeps the state of one room session and takes it down again. The handle ids, the receive
 * builders and the report data sit behind separate mutexes, and their accessors hand out copies,
 * so callers work without holding a lock. Error reports made before the room id is known are
 * queued; setting the id or destroying the model flushes them through deliver, which calls the
 * installed sink or posts to the global queue. Timers are invalidated through the release helpers,
 * which destroy uses as well.
 */
#include "sdk/MirelRtcRoom/model/RtcRoomModel.h"

#include <algorithm>

#include "platform/dispatch/dispatch_queue.h"
#include "sdk/MirelRtcRoom/common/MirelRtcRTCStatsBuilder.h"
#include "sdk/MirelRtcRoom/common/RTCSettingContext.h"
#include "sdk/MirelRtcRoom/common/RTCTimerProxy.h"
#include "sdk/MirelRtcRoom/common/RtcRoomClientData.h"
#include "sdk/MirelRtcRoom/message/RtcLogInfoReporter.h"
#include "sdk/MirelRtcRoom/model/RTCNetworkDownState.h"
#include "sdk/util/RTCLogging.h"

std::shared_ptr<RtcRoomModel> RtcRoomModel::init(std::shared_ptr<RtcRoomClientData> clientData,
                                                 std::shared_ptr<RTCSettingContext> settings) {
  // The constructor is private, which rules out make_shared. Ownership by a shared_ptr is needed
  // because onMain takes a weak reference from the object itself.
  std::shared_ptr<RtcRoomModel> model(new RtcRoomModel());
  model->roomData = std::make_shared<MRtcRoomData>();
  model->statsBuilder = std::make_shared<MirelRtcRTCStatsBuilder>();
  // This table exists, empty, from the start.
  model->timerDownStateRecvDict.emplace();
  model->clientData = std::move(clientData);
  model->settings = std::move(settings);
  return model;
}

RtcRoomModel::~RtcRoomModel() = default;

// Only stops the timer; the caller's pointer keeps its value. Null is accepted.
void RtcRoomModel::releaseTimer(const std::shared_ptr<RTCTimerProxy>& timer) {
  if (timer) timer->invalidate();
}

// The entry stays in the table, stopped; removing it is up to the caller. A missing table or key
// does nothing.
void RtcRoomModel::releaseTimerInDict(const std::optional<TimerTable>& table, int64_t key) {
  if (!table) return;
  auto it = table->find(key);
  if (it != table->end()) releaseTimer(it->second);
}

void RtcRoomModel::releaseAudioLevelTimers() {
  if (!audioLevelTimer) return;
  for (auto& [key, timer] : *audioLevelTimer) releaseTimer(timer);
  // The table stays engaged but empty, so it can be filled again; destroy disengages it.
  audioLevelTimer->clear();
}

// Timers are stopped first, then the builders, network states and trackers they may work with are
// dropped, and waiting error reports leave last.
void RtcRoomModel::destroy() {
  releaseTimer(statsTimerQISend);
  releaseTimer(statsTimerDI);
  releaseTimer(audioVITimer);
  releaseTimer(timerProxyE2EDelay);
  releaseAudioLevelTimers();
  auto dropTimers = [](std::optional<TimerTable>& table) {
    if (!table) return;
    for (auto& [key, timer] : *table) releaseTimer(timer);
    table.reset();
  };
  dropTimers(statsTimerQIRecvDict);
  dropTimers(timerDownStateRecvDict);
  dropTimers(audioLevelTimer);
  {
    // The braces end this lock early; the rest of the teardown runs without it.
    std::lock_guard<std::mutex> lock(builderMutex_);
    statsBuilderRecvDict_.reset();
  }
  if (userIdNetDownStateMap) {
    for (auto& [userId, state] : *userIdNetDownStateMap) {
      // This resets the state object itself, not the pointer, so other holders of the object see
      // the reset as well.
      if (state) state->reset();
    }
    userIdNetDownStateMap.reset();
  }
  for (auto it = statsSLIRemote.begin(); it != statsSLIRemote.end();) {
    // releaseInfo comes before the erase, because another owner could keep the tracker alive
    // beyond it.
    if (it->second) it->second->releaseInfo();
    it = statsSLIRemote.erase(it);
  }
  if (statsSLIPush) statsSLIPush->releaseInfo();
  // Error reports still waiting for the room id (a failed login) go out without it.
  flushPendingErrorReports();
}

bool RtcRoomModel::checkMaybeSwitchRole(int64_t roleType,
                                        const SwitchRoleErrorHandler& onError) const {
  // Each refusal goes through here: code 508 with the reason if a handler is given, and false in
  // any case.
  auto fail = [&](const std::string& message) {
    if (onError) onError(508, message);
    return false;
  };
  // The order of the checks decides which reason is reported. Without settings the first two are
  // skipped and the third one refuses.
  if (settings && roleType == settings->roleType()) {
    RTCLogInfo("switchRole skip, currentType: %d", static_cast<int>(settings->roleType()));
    return fail("current roleType equal input roleType");
  }
  if (settings && settings->switchRoleIng()) {
    RTCLogInfo("switchRole skip, current is switch-ing: %d", 1);
    return fail("current is switch-ing");
  }
  if (!settings || !settings->enablePruneSignal()) {
    RTCLogInfo("switchRole only support enablePruneSignal = true");
    return fail("cfg.enablePruneSignal = false");
  }
  // Missing client data does not refuse the switch.
  if (clientData && clientData->signalChannelMode == 2) {
    RTCLogInfo("switchRole only support cfg.signalChannelMode != RTC_SIGNAL_CHANNEL_MODE_UDP");
    return fail("cfg.signalChannelMode = RTC_SIGNAL_CHANNEL_MODE_UDP");
  }
  // This is only a check; neither the role nor the switching flag is changed here.
  return true;
}

int RtcRoomModel::getRecvLostRate() const {
  // Iterates over a copy, so builders can be added meanwhile without blocking or invalidating the
  // loop.
  const std::optional<BuilderTable> table = statsBuilderRecvDict();
  if (!table) return 0;
  const std::optional<int64_t> publisher = publisherHandleId();
  int64_t worst = 0;
  for (const auto& [handle, builder] : *table) {
    // The publisher's own handle is not a receiver and would distort the result.
    if (!builder || (publisher && handle == *publisher)) continue;
    for (const auto& [ssrc, video] : builder->statsInfo().statsRecvVideoDic) {
      int64_t received = RTCStatsInt64Value(video->pVideoRecvPacket);
      // A negative loss counter counts as no loss.
      int64_t lost = std::max<int64_t>(0, RTCStatsInt64Value(video->pVideoRecvPacketLost));
      if (received <= 0) continue;
      // 64-bit, and the quotient instead of lost × 100, which a long session overflows.
      int64_t percent = lost / received * 100 + (lost % received) * 100 / received;
      // The base is the received packets, not the sum: 40 lost and 300 received give 13, while 700
      // lost and 300 received give 200 + 33 = 233. The result can thus exceed 100.
      worst = std::max(worst, percent);
    }
  }
  return static_cast<int>(std::min<int64_t>(worst, INT32_MAX));
}

// The map is copied but the builders in it are shared, so the copy shows later changes inside a
// builder, not later additions to the table.
std::optional<RtcRoomModel::BuilderTable> RtcRoomModel::statsBuilderRecvDict() const {
  std::lock_guard<std::mutex> lock(builderMutex_);
  return statsBuilderRecvDict_;
}

// Null stands for both a missing table and an unknown handle.
std::shared_ptr<MirelRtcRTCStatsBuilder> RtcRoomModel::recvStatsBuilder(int64_t handleId) const {
  std::lock_guard<std::mutex> lock(builderMutex_);
  if (!statsBuilderRecvDict_) return nullptr;
  auto it = statsBuilderRecvDict_->find(handleId);
  return it == statsBuilderRecvDict_->end() ? nullptr : it->second;
}

std::shared_ptr<MirelRtcRTCStatsBuilder> RtcRoomModel::addRecvStatsBuilder(
    int64_t handleId, std::shared_ptr<MirelRtcRTCStatsBuilder> builder) {
  std::lock_guard<std::mutex> lock(builderMutex_);
  if (!statsBuilderRecvDict_) statsBuilderRecvDict_.emplace();
  auto& slot = (*statsBuilderRecvDict_)[handleId];
  // An existing builder wins and the argument is discarded, so the caller must go on with the
  // returned one. Two threads adding the same handle end up with the same builder.
  if (!slot) slot = std::move(builder);
  return slot;
}

// Replaces an existing builder, unlike addRecvStatsBuilder; whoever still holds the old one keeps
// it.
void RtcRoomModel::setRecvStatsBuilder(int64_t handleId, std::shared_ptr<MirelRtcRTCStatsBuilder> builder) {
  std::lock_guard<std::mutex> lock(builderMutex_);
  if (!statsBuilderRecvDict_) statsBuilderRecvDict_.emplace();
  (*statsBuilderRecvDict_)[handleId] = std::move(builder);
}

std::optional<int64_t> RtcRoomModel::sessionId() const {
  // One mutex guards the three ids, but each call locks for itself, so two ids read one after the
  // other need not belong together.
  std::lock_guard<std::mutex> lock(idMutex_);
  return sessionId_;
}

void RtcRoomModel::setSessionId(std::optional<int64_t> sessionId) {
  std::lock_guard<std::mutex> lock(idMutex_);
  sessionId_ = sessionId;
}

std::optional<int64_t> RtcRoomModel::publisherHandleId() const {
  std::lock_guard<std::mutex> lock(idMutex_);
  return publisherHandleId_;
}

void RtcRoomModel::setPublisherHandleId(std::optional<int64_t> handleId) {
  std::lock_guard<std::mutex> lock(idMutex_);
  publisherHandleId_ = handleId;
}

std::optional<int64_t> RtcRoomModel::subscriberHandleId() const {
  std::lock_guard<std::mutex> lock(idMutex_);
  return subscriberHandleId_;
}

void RtcRoomModel::setSubscriberHandleId(std::optional<int64_t> handleId) {
  std::lock_guard<std::mutex> lock(idMutex_);
  subscriberHandleId_ = handleId;
}

std::optional<int64_t> RtcRoomModel::roomId() const {
  std::lock_guard<std::mutex> lock(reportMutex_);
  return roomId_;
}

void RtcRoomModel::setRoomId(std::optional<int64_t> roomId) {
  {
    // The lock must end before the flush, which takes the same non-recursive mutex. Clearing the
    // id sends nothing.
    std::lock_guard<std::mutex> lock(reportMutex_);
    roomId_ = roomId;
  }
  if (roomId) flushPendingErrorReports();
}

// An empty sink brings back the default delivery.
void RtcRoomModel::setReportSink(ReportSink sink) {
  std::lock_guard<std::mutex> lock(reportMutex_);
  sink_ = std::move(sink);
}

void RtcRoomModel::flushPendingErrorReports() {
  std::vector<Json::Value> pending;
  std::optional<int64_t> room;
  {
    std::lock_guard<std::mutex> lock(reportMutex_);
    // The swap empties the queue under the lock, so concurrent flushes cannot send a report twice.
    // Delivery follows outside, since deliver locks the same mutex.
    pending.swap(pendingErrorReports_);
    room = roomId_;
  }
  for (auto& envelope : pending) {
    if (room) envelope["roomId"] = Json::Int64(*room);
    deliver(std::move(envelope), 4);
  }
}

void RtcRoomModel::deliver(Json::Value envelope, int type) {
  ReportSink sink;
  {
    std::lock_guard<std::mutex> lock(reportMutex_);
    // The sink is copied and called without the lock, so it may call back into the model. It runs
    // on the caller's thread.
    sink = sink_;
  }
  if (sink) {
    sink(envelope, type);
    return;
  }
  // The block owns the envelope and a copy of the collector address, so it does not need the model
  // to be alive when it runs.
  platform::dispatch::DispatchQueue::Global()->Async(
      [envelope = std::move(envelope), type, base = clientData ? clientData->collectorUrl : std::string()] {
        RtcLogInfoReporter::deliveryDict(envelope, type, base);
      });
}

void RtcRoomModel::onMain(std::function<void(RtcRoomModel&)> work) {
  // A weak reference lets queued work lapse once the model is gone. The work is queued even when
  // the caller is already on the main queue.
  std::weak_ptr<RtcRoomModel> weak = weak_from_this();
  platform::dispatch::DispatchQueue::Main()->Async([weak, work = std::move(work)] {
    if (auto self = weak.lock()) work(*self);
  });
}
