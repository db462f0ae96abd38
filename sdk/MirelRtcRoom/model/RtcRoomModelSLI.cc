// Service-level bookkeeping of the room model: the trackers, their reports and the render hooks.
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/run_loop.h"
#include "sdk/MirelRtcRoom/common/MirelRtcRTCStatsBuilder.h"
#include "sdk/MirelRtcRoom/common/RtcRoomClientData.h"
#include "sdk/MirelRtcRoom/model/RtcRoomModel.h"
#include "sdk/util/RTCLogging.h"

namespace {

// Wraps the list as {"durations": [...]}: 120 and 340 give {"durations": [120, 340]}, and an empty
// list still gives an empty array. The Json::Int64 cast picks jsoncpp's 64-bit constructor
// whichever built-in type int64_t is on the platform.
Json::Value Durations(const std::vector<int64_t>& list) {
  Json::Value durations(Json::arrayValue);
  for (int64_t d : list) durations.append(Json::Int64(d));
  Json::Value out(Json::objectValue);
  out["durations"] = durations;
  return out;
}

Json::Value Duration(int64_t ms) {
  Json::Value out(Json::objectValue);
  out["duration"] = Json::Int64(ms);
  return out;
}

}  // namespace

// The model hands itself over as the tracker's reporter, so it must already be owned by a
// shared_ptr; shared_from_this() throws in a constructor. The user id and the multistream flag are
// filled in before initStatsTimer(), so the tracker is complete when its timer is set up.
std::shared_ptr<SLIStreamInfo> RtcRoomModel::newTracker(int64_t userId) {
  auto info = SLIStreamInfo::initWithReporter(
      std::static_pointer_cast<SLIStreamInfoReporter>(shared_from_this()));
  info->multistream = clientData->isEnableMultiStream;
  info->userId = userId;
  info->initStatsTimer();
  return info;
}

// An unknown user and an empty table entry both give nullopt, so callers can pass the result
// straight to an error report.
std::optional<int64_t> RtcRoomModel::remoteHandleId(int64_t userId) const {
  auto it = statsSLIRemote.find(userId);
  if (it == statsSLIRemote.end() || !it->second) return std::nullopt;
  return it->second->handleId;
}

void RtcRoomModel::initSLI() {
  // Only the publisher's own tracker depends on the report switch; the two receive dictionaries
  // below are set up either way, the builder one under its mutex.
  if (reportsOn()) statsSLIPush = newTracker(clientData->userId);
  {
    std::lock_guard<std::mutex> lock(builderMutex_);
    statsBuilderRecvDict_.emplace();
  }
  statsTimerQIRecvDict.emplace();
}

// The trackers' table is main-queue state; the subscription requests are made on the signalling
// reader's thread too.
void RtcRoomModel::onSubscribeStart(int64_t userId) {
  if (!reportsOn()) return;
  if (!platform::dispatch::RunLoop::isMainThread()) {
    onMain([userId](RtcRoomModel& self) { self.onSubscribeStart(userId); });
    return;
  }
  // A repeated subscription for the same user would otherwise overwrite the old tracker without
  // its releaseInfo(). This runs on the main thread by now, so the stop completes before the new
  // tracker is stored.
  onSubscribeStop(userId);
  statsSLIRemote[userId] = newTracker(userId);
}

// Unlike the start, this does not ask reportsOn(): a tracker made while reports were on is still
// released after they are switched off. An unknown user is ignored.
void RtcRoomModel::onSubscribeStop(int64_t userId) {
  if (!platform::dispatch::RunLoop::isMainThread()) {
    onMain([userId](RtcRoomModel& self) { self.onSubscribeStop(userId); });
    return;
  }
  auto it = statsSLIRemote.find(userId);
  if (it == statsSLIRemote.end()) return;
  // Released explicitly because erasing drops just the table's reference, and a copy such as the
  // one in isAudioPlayPauseStop() may keep the tracker alive longer.
  if (it->second) it->second->releaseInfo();
  statsSLIRemote.erase(it);
}

void RtcRoomModel::sliStreamInfo(SLIStreamInfo& info, int64_t code, const std::string& message,
                                 std::optional<int64_t> value) {
  reportErrorInfoToServer(info.userId, info.handleId, sessionId(), code, message, value);
}

void RtcRoomModel::sliStreamInfo(SLIStreamInfo& info, const std::optional<std::string>& event) {
  // Zero stands for "no first frame yet", which reportSLI() leaves out of the message. Entering at
  // 1000 with the first frame at 1800 gives 800.
  int64_t ffDelay = info.tsFirstFrameRec != 0
                        ? static_cast<int64_t>(info.tsFirstFrameRec - info.tsEnterBegin)
                        : 0;
  const std::optional<int64_t> subscriber = subscriberHandleId();
  // The stalls feed the subscriber's statistics builder as well as the SLI message. The builder
  // gets empty lists where the tracker has none, while reportSLI() below still sees the
  // difference.
  if (subscriber && reportsOn()) {
    if (auto builder = recvStatsBuilder(*subscriber)) {
      builder->updateStreamStuck(static_cast<uint64_t>(info.userId), 5000,
                                    info.vStuck.value_or(std::vector<int64_t>{}),
                                    info.aStuck.value_or(std::vector<int64_t>{}));
    }
  }
  // A watch record counts once its source is set; until then the null pointer selects the plain
  // report built from e2eDelay and ffDelay.
  std::shared_ptr<RTCWatchSli> watch =
      info.watchSli && info.watchSli->source != 0 ? info.watchSli : nullptr;
  reportSLI(info.userId, event, info.aStuck, info.vStuck, info.e2eDelay, ffDelay, watch);
}

void RtcRoomModel::reportSLI(int64_t userId, const std::optional<std::string>& loginEvent,
                             const StallList& aStuck, const StallList& vStuck,
                             std::optional<int64_t> e2eDelay, std::optional<int64_t> ffDelay) {
  reportSLI(userId, loginEvent, aStuck, vStuck, e2eDelay, ffDelay,
            static_cast<const RTCSli*>(nullptr));
}

// With a watch record two messages go out, one for each leg, both repeating the login event and
// the stalls. A null leg still produces a report, in the plain form used without a leg.
void RtcRoomModel::reportSLI(int64_t userId, const std::optional<std::string>& loginEvent,
                             const StallList& aStuck, const StallList& vStuck,
                             std::optional<int64_t> e2eDelay, std::optional<int64_t> ffDelay,
                             const std::shared_ptr<RTCWatchSli>& watch) {
  if (!watch) {
    reportSLI(userId, loginEvent, aStuck, vStuck, e2eDelay, ffDelay,
              static_cast<const RTCSli*>(nullptr));
    return;
  }
  reportSLI(userId, loginEvent, aStuck, vStuck, e2eDelay, ffDelay, watch->watch.get());
  reportSLI(userId, loginEvent, aStuck, vStuck, e2eDelay, ffDelay, watch->phone.get());
}

void RtcRoomModel::reportSLI(int64_t userId, const std::optional<std::string>& loginEvent,
                             const StallList& aStuck, const StallList& vStuck,
                             std::optional<int64_t> e2eDelay, std::optional<int64_t> ffDelay,
                             const RTCSli* leg) {
  if (!reportsOn()) return;
  // The limit is exclusive: 400 passes, 401 is reported. This goes out in addition to the SLI
  // message, whichever form that takes.
  if (e2eDelay && *e2eDelay > 400) {
    reportErrorInfoToServer(userId, remoteHandleId(userId), sessionId(), 7003, "BAD_END_TO_END_DELAY",
                            *e2eDelay);
  }
  Json::Value sli(Json::objectValue);
  if (loginEvent) {
    Json::Value event(Json::objectValue);
    event["type"] = *loginEvent;
    sli["loginEvent"] = event;
  }
  // Absent and empty lists differ: nullopt leaves the key out, while an empty list writes an empty
  // "durations" array and so is enough to make the message go out.
  if (aStuck) sli["astuck"] = Durations(*aStuck);
  if (vStuck) sli["vstuck"] = Durations(*vStuck);
  // The leg's figures replace the e2eDelay and ffDelay arguments, which are then not written to
  // the message.
  if (leg) {
    RTCLogInfo("[sli:rpt] report %llu (%llu, %llu, %llu, %llu, %llu)",
               static_cast<unsigned long long>(leg->source),
               static_cast<unsigned long long>(leg->encodeCost),
               static_cast<unsigned long long>(leg->etoS1Rtt),
               static_cast<unsigned long long>(leg->s1toS2Rtt),
               static_cast<unsigned long long>(leg->s2toERtt),
               static_cast<unsigned long long>(leg->decodeCost));
    // For example, costs of 20, 30, 10, 30 and 15 in the order logged give a "duration" of 105 and
    // a "decodeDuration" of 25.
    Json::Value e2e(Json::objectValue);
    // The total adds the decode cost itself, "decodeDuration" the cost plus 10: the format the
    // collector knows.
    e2e["duration"] = Json::UInt64(leg->encodeCost + leg->etoS1Rtt + leg->s1toS2Rtt +
                                   leg->s2toERtt + leg->decodeCost);
    e2e["encodeDuration"] = Json::UInt64(leg->encodeCost);
    e2e["e2s1RttDuration"] = Json::UInt64(leg->etoS1Rtt);
    e2e["s12s2Duration"] = Json::UInt64(leg->s1toS2Rtt);
    e2e["s22eRttDuration"] = Json::UInt64(leg->s2toERtt);
    e2e["decodeDuration"] = Json::UInt64(leg->decodeCost + 10);
    sli["e2eDelay"] = e2e;
    sli["ffDelay"] = Duration(static_cast<int64_t>(leg->ffPlay));
    sli["joinRoomDelay"] = Duration(static_cast<int64_t>(leg->joinRoomDelay));
  } else {
    // Zero counts as not measured here and is omitted like a missing value.
    if (e2eDelay && *e2eDelay != 0) sli["e2eDelay"] = Duration(*e2eDelay);
    if (ffDelay && *ffDelay != 0) sli["ffDelay"] = Duration(*ffDelay);
  }
  // Must stay ahead of the feedId line: once the id is added the object is never empty, and
  // messages without any measurement would be sent.
  if (sli.empty()) return;
  sli["feedId"] = Json::Int64(userId);
  Json::Value message(Json::objectValue);
  message["sli"] = sli;
  reportMessage(message, 3, Json::Value());
}

// Produces an SLI message holding just the login event, built on the main queue, and a separate
// 7000 error report made directly on the calling thread.
void RtcRoomModel::reportSLILoginFailed(int64_t userId) {
  onMain([userId](RtcRoomModel& self) {
    self.reportSLI(userId, std::string("ENTER_FAILED"), std::nullopt, std::nullopt, std::nullopt,
                   std::nullopt);
  });
  // User id 0 selects the publisher's handle; any other id is looked up among the remote trackers
  // and may yield no handle.
  if (userId == 0) {
    reportErrorInfoToServer(0, publisherHandleId(), sessionId(), 7000, "ENTER_FAILED", std::nullopt);
  } else {
    reportErrorInfoToServer(userId, remoteHandleId(userId), sessionId(), 7000, "ENTER_FAILED",
                            std::nullopt);
  }
}

void RtcRoomModel::isFirstFrameReceived(int64_t userId, int width, int height) {
  RTCLogInfo("first frame received with user:%ld, width:%d, height:%d", static_cast<long>(userId),
             width, height);
  // The table is searched when the task runs, not when the frame arrives, so a user unsubscribed
  // in between is skipped. Width and height serve the log line alone.
  onMain([userId](RtcRoomModel& self) {
    auto it = self.statsSLIRemote.find(userId);
    if (it == self.statsSLIRemote.end() || !it->second) return;
    int64_t elapsed = it->second->recordFirstFrameReceived();
    // Exclusive limit: 3500 is accepted, 3501 is reported with the elapsed value attached.
    if (elapsed > 3500) self.sliStreamInfo(*it->second, 7004, "BAD_FIRST_FRAME_TIME", elapsed);
  });
}

// Marks the start in the user's tracker; the matching isVideoReceivedPauseStop() gets the length
// from that same tracker, so a resubscription in between loses the mark.
void RtcRoomModel::isVideoReceivedPauseStart(int64_t userId) {
  onMain([userId](RtcRoomModel& self) {
    auto it = self.statsSLIRemote.find(userId);
    if (it != self.statsSLIRemote.end() && it->second) it->second->recordVideoPauseStart();
  });
}

void RtcRoomModel::isVideoReceivedPauseStop(int64_t userId) {
  onMain([userId](RtcRoomModel& self) {
    auto it = self.statsSLIRemote.find(userId);
    if (it == self.statsSLIRemote.end() || !it->second) return;
    uint64_t length = it->second->recordVideoPauseStop();
    // The tracker answers 0 when there is no pause to report, which keeps such stops from
    // producing a VIDEO_STUCK error.
    if (length != 0)
      self.sliStreamInfo(*it->second, 7002, "VIDEO_STUCK", static_cast<int64_t>(length));
  });
}

// An audio playout pause names no user, so it is recorded in every remote tracker.
void RtcRoomModel::isAudioPlayPauseStart() {
  onMain([](RtcRoomModel& self) {
    for (auto& [userId, info] : self.statsSLIRemote) {
      if (info) info->recordAudioPauseStart();
    }
  });
}

// Ends the pause in each tracker separately, so one playout pause can produce an AUDIO_STUCK
// report for several users. The copied table also holds shared ownership, which keeps the trackers
// alive through the loop.
void RtcRoomModel::isAudioPlayPauseStop() {
  onMain([](RtcRoomModel& self) {
    auto records = self.statsSLIRemote;  // a report may not change the table under us
    for (auto& [userId, info] : records) {
      if (!info) continue;
      uint64_t length = info->recordAudioPauseStop();
      if (length != 0) self.sliStreamInfo(*info, 7001, "AUDIO_STUCK", static_cast<int64_t>(length));
    }
  });
}
