// The session's reports, reconnection, the network monitor and the audio session.
#include <algorithm>
#include <chrono>
#include <set>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/run_loop.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiCore.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiLocalMedia.h"
#include "sdk/MirelRtcRoom/common/RtcRoomClientData.h"
#include "sdk/MirelRtcRoom/model/RtcRoomApiData.h"
#include "sdk/MirelRtcRoom/model/RtcRoomModel.h"
#include "sdk/util/RTCLogging.h"

namespace {

// Receives the reports of the session, the network monitor and the audio session, passes them to
// the application through apiData_ or the delegate, and reconnects after a loss. A lost signal or
// media channel, or a usable route reported by the monitor, leads to reConnect, which checks the
// conditions and has scheduleReconnect queue a delayed attempt on the main queue. That attempt
// logs out and in again through reConnectInternal. Overlapping requests are held off by the
// reconnect status, and outdated timers by loginGeneration. A successful login sets the attempt
// count back to zero.
constexpr int64_t kIceStateFailed = 4;
constexpr int64_t kIceStateDisconnected = 5;
constexpr int64_t kSignalStateLost = 104;
constexpr auto kReconnectDelay = std::chrono::milliseconds(800);

// Names that handleAudioSessionNotification reports as error 504. The set is built on the first
// call and then reused.
const std::set<std::string>& AudioDeviceErrors() {
  static const std::set<std::string> names = {
      "MRTC_iOS_ADM_Property_EnableIO_Input_Error",
      "MRTC_iOS_ADM_Property_AllocateBuffer_Output_Error",
      "MRTC_iOS_ADM_Property_SetInputCallback_Global_Error",
      "MRTC_iOS_ADM_Property_StreamFormat_Output_Error",
      "MRTC_iOS_ADM_Property_EnableIO_Output_Error",
      "MRTC_iOS_ADM_Property_SetRenderCallback_Input_Error",
      "MRTC_iOS_ADM_Property_StreamFormat_Input_Error",
      "MRTC_iOS_ADM_AudioUnitInitialize_Error",
      "MRTC_iOS_ADM_BYPASS_Error",
  };
  return names;
}

// Names reported as error 505. A name present in both sets would count as a device error, because
// that set is checked first.
const std::set<std::string>& AudioConfigurationErrors() {
  static const std::set<std::string> names = {
      "MRTC_iOS_Configuration_checkLock_Error",
      "MRTC_iOS_Configuration_category_Error",
      "MRTC_iOS_Configuration_mode_Error",
      "MRTC_iOS_Configuration_category_options_Error",
      "MRTC_iOS_Configuration_sample_rate_Error",
      "MRTC_iOS_Configuration_buffer_duration_Error",
      "MRTC_iOS_Configuration_setActive_Error",
      "MRTC_iOS_Configuration_preferred_input_number_Error",
      "MRTC_iOS_Configuration_preferred_output_number_Error",
  };
  return names;
}

// Milliseconds on the dispatch clock. Only differences between two such values are meaningful, so
// both ends of an interval must come from this clock.
uint64_t EngineMillis() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   platform::dispatch::CurrentClock()->Now())
                                   .count());
}

}  // namespace

void MirelRtcRoomApiCore::didChangeSignalChannelState(int64_t state) {
  RTCLogInfo("didChangeSignalChannelState:%lld", static_cast<long long>(state));
  // Other signal states are only logged.
  if (state != kSignalStateLost) return;
  apiData_->sendConnectionStateChanged(1, 5);
  reConnect(5);
}

// Maps the ICE state to a reason: 5 gives 3 and 4 gives 4. Any other state leaves the reason at 0
// and ends after the log line. The application hears of the loss before a reconnection is
// considered, even if reConnect then declines.
void MirelRtcRoomApiCore::didChangeMediaChannelState(int64_t iceState, bool uplink) {
  RTCLogInfo("didChangeMediaChannelState:%lld uplink:%d", static_cast<long long>(iceState), uplink);
  int reason = 0;
  if (iceState == kIceStateDisconnected) reason = 3;
  if (iceState == kIceStateFailed) reason = 4;
  if (reason == 0) return;
  apiData_->sendMediaStreamStateChange(uplink, 1);
  apiData_->sendConnectionStateChanged(1, reason);
  // On the main thread the request runs at once, as the session cannot be replaced between the
  // report and the call.
  if (platform::dispatch::RunLoop::isMainThread()) {
    reConnect(reason);
    return;
  }
  // The reconnection state lives on the main queue. A report of a session that has been replaced
  // meanwhile asks for nothing.
  std::weak_ptr<MirelRtcRoomApiCore> weak = weak_from_this();
  // Remembers which session reported, without keeping it alive while the block waits in the queue.
  std::weak_ptr<MirelRtcRoomApiSession> reporter = rtcClient();
  platform::dispatch::DispatchQueue::Main()->Async([weak, reporter, reason] {
    auto self = weak.lock();
    auto session = reporter.lock();
    if (self && session && self->rtcClient() == session) self->reConnect(reason);
  });
}

void MirelRtcRoomApiCore::didReceiveRemoteAudioTrack(int64_t userId, const std::string&) {
  apiData_->sendRemoteMediaAvailable(2, userId, "", true);
}

void MirelRtcRoomApiCore::didError(int64_t code, const std::string& msg, const Json::Value& extInfo) {
  apiData_->sendError(code, msg, extInfo);
}

void MirelRtcRoomApiCore::didWarn(int64_t code, const std::string& msg, const Json::Value& extInfo) {
  apiData_->sendWarn(code, msg, extInfo);
}

void MirelRtcRoomApiCore::onNetworkQuality(uint64_t userId, uint64_t txQuality, uint64_t rxQuality) {
  if (auto d = delegate()) d->onNetworkQuality(userId, txQuality, rxQuality);
}

void MirelRtcRoomApiCore::didGetStats(const Json::Value& stats) {
  // Stored before the delegate is told, so the latest statistics are kept even when no delegate is
  // set.
  apiData_->engineStatisticsInfo = stats;
  if (auto d = delegate()) d->onEngineStatisticsInfo(stats);
}

void MirelRtcRoomApiCore::didLogin(int64_t roomId) {
  apiData_->reconnectCount = 0;  // reconnection counts the attempts in a row
  // The delegate gets the time since startConnTS as a 32-bit number of milliseconds: a start at
  // 1000 and a login at 1350 give 350. The value is stored even without a delegate.
  apiData_->loginSuccTS = EngineMillis();
  if (auto d = delegate()) {
    d->onLoginSuccess(roomId, clientData_->userId,
                      static_cast<int32_t>(apiData_->loginSuccTS - apiData_->startConnTS));
  }
  apiData_->sendConnectionStateChanged(3, 0);
}

void MirelRtcRoomApiCore::onUserDisShutUp(int64_t userId) {
  if (auto d = delegate()) d->onUserDisShutUp(userId);
}

void MirelRtcRoomApiCore::onUserShutUp(int64_t userId) {
  if (auto d = delegate()) d->onUserShutUp(userId);
}

void MirelRtcRoomApiCore::onRoomDisbanded() {
  if (auto d = delegate()) d->onRoomDisbanded();
}

void MirelRtcRoomApiCore::onUserKickOff(int64_t userId) {
  if (auto d = delegate()) d->onUserKickOff(userId);
}

void MirelRtcRoomApiCore::onUserJoined(int64_t userId, const std::string& userName) {
  if (auto d = delegate()) d->onRemoteUserJoinRoom(userId, userName);
}

void MirelRtcRoomApiCore::onUserLeaved(int64_t userId, const std::string& userName) {
  if (auto d = delegate()) d->onRemoteUserLeaveRoom(userId, userName);
}

void MirelRtcRoomApiCore::onMediaStreamingEvent(int64_t mediaType, bool sending) {
  if (auto d = delegate()) d->onSendMediaState(mediaType, sending ? 1 : 0);
}

void MirelRtcRoomApiCore::onHangup() {
  // A hang-up is only reported; unlike a lost channel, it does not call reConnect.
  apiData_->sendConnectionStateChanged(1, 8);
}

void MirelRtcRoomApiCore::onPullRemoteState(int64_t userId, int32_t netState, int32_t demoteState) {
  apiData_->sendPullRemoteState(userId, netState, demoteState);
}

void MirelRtcRoomApiCore::onLivePublishState(int64_t mode, const std::string& url, int64_t state) {
  apiData_->sendLivePublishState(mode, url, state);
}

void MirelRtcRoomApiCore::onMediaRelayState(int64_t type, int64_t state) {
  apiData_->sendMediaRealyState(type, state);
}

void MirelRtcRoomApiCore::onStreamChangeState(int64_t userId, const std::string& name,
                                              const std::string& desc, int64_t state,
                                              int64_t mediaType) {
  // The media type comes last in the report but goes first here, so take care with the order when
  // adding arguments.
  apiData_->sendStreamChangeState(mediaType, userId, name, desc, state);
}

void MirelRtcRoomApiCore::didNotifyMessageArrivalFromSignalChannel(const RtcMessageInfo& info) {
  if (auto d = delegate()) d->onTextMessageArrival2(info);
}

void MirelRtcRoomApiCore::didNotifyMessageAttribute(int64_t userId, const std::string& attribute) {
  if (auto d = delegate()) d->onTextMessageAttribute(userId, attribute);
}

void MirelRtcRoomApiCore::didWebRtcUp(bool uplink) {
  // Sends state 2 for the direction that came up, where didChangeMediaChannelState sends 1 for a
  // failed or disconnected one.
  apiData_->sendMediaStreamStateChange(uplink, 2);
}

void MirelRtcRoomApiCore::didNotifyMessageArrival(const RtcMessageInfo& info) {
  if (auto d = delegate()) d->onTextMessageArrival(info);
}

void MirelRtcRoomApiCore::didNotifySEIArrival(int64_t userId, const std::vector<uint8_t>& message) {
  if (auto d = delegate()) d->onRecvSEIMsg(userId, message);
}

void MirelRtcRoomApiCore::onSwitchRole(int64_t code, const std::string& errMsg) {
  if (auto d = delegate()) d->onSwitchRole(code, errMsg);
}

void MirelRtcRoomApiCore::onAudioLevelIndication(const std::vector<RtcRoomAudioLevel>& levels) {
  if (auto d = delegate()) d->onAudioVolumeIndication(levels);
}

// --- received-video reports ---

void MirelRtcRoomApiCore::onFirstFrameReceived(int64_t userId, int32_t width, int32_t height) {
  apiData_->sendFirstVideoFrame(userId, width, height);
  // The local pointer keeps the session alive during the call. The model is told after the
  // application, and only if the session has one.
  if (auto session = rtcClient()) {
    if (auto model = session->roomModel()) model->isFirstFrameReceived(userId, width, height);
  }
}

void MirelRtcRoomApiCore::onVideoPauseStart(int64_t userId) {
  if (auto session = rtcClient()) {
    // Called for its effect on the model, despite the question-like name. Pauses reach the model
    // only, while the jitter buffer reports below go to the delegate.
    if (auto model = session->roomModel()) model->isVideoReceivedPauseStart(userId);
  }
}

void MirelRtcRoomApiCore::onVideoPauseStop(int64_t userId) {
  if (auto session = rtcClient()) {
    if (auto model = session->roomModel()) model->isVideoReceivedPauseStop(userId);
  }
}

void MirelRtcRoomApiCore::onJitterBufferStart(int64_t userId) {
  if (auto d = delegate()) d->onVideoRenderStuckStart(userId);
}

void MirelRtcRoomApiCore::onJitterBufferEnd(int64_t userId, int64_t durationMs) {
  if (auto d = delegate()) d->onVideoRenderStuckEnd(userId, durationMs);
}

// --- audio session ---

void MirelRtcRoomApiCore::didAudioPlayPauseStart(MCloudRTCAudioSession&) {
  if (auto session = rtcClient()) {
    if (auto model = session->roomModel()) model->isAudioPlayPauseStart();
  }
}

void MirelRtcRoomApiCore::didAudioPlayPauseStop(MCloudRTCAudioSession&) {
  if (auto session = rtcClient()) {
    if (auto model = session->roomModel()) model->isAudioPlayPauseStop();
  }
}

void MirelRtcRoomApiCore::audioSessionDidStartPlayOrRecord(MCloudRTCAudioSession&) {
  // Moves playback to the speaker when sound mode 0 is set but the recorded route is still the
  // default. Once the override has succeeded portOverride is nonzero, so further starts do not
  // toggle it back.
  if (apiData_->rtcSoundMode == 0 && apiData_->portOverride == 0) switchLoundSpeaker();
}

// Sorts the name into device errors (504) or configuration errors (505). A name in neither set is
// logged and goes no further.
void MirelRtcRoomApiCore::handleAudioSessionNotification(const std::string& name) {
  RTCLogInfo("audio session notification:%s", name.c_str());
  if (AudioDeviceErrors().count(name)) {
    apiData_->sendError(504, "audio capture error!", Json::Value());
  } else if (AudioConfigurationErrors().count(name)) {
    apiData_->sendError(505, "audio configure error!", Json::Value());
  }
}

// --- reconnection ---

std::chrono::milliseconds MirelRtcRoomApiCore::reconnectDelay(int64_t attempt) {
  // 0.8 s, 1.6 s, 3.2 s, then 6.4 s between attempts.
  const int64_t doublings = std::clamp<int64_t>(attempt - 1, 0, 3);
  // Attempt 1 gives 800 ms, attempt 3 gives 800 * 4 = 3200 ms, and from attempt 4 on it stays at
  // 6400 ms. The clamp also keeps an attempt of 0 or less from shifting by a negative amount.
  return kReconnectDelay * (int64_t{1} << doublings);
}

// Decides whether a reconnection may start and queues it. False means it is switched off or the
// limit is exceeded; true covers the rest, including cases where no new attempt is queued because
// one is already under way or the room is being destroyed.
bool MirelRtcRoomApiCore::reConnect(int reason) {
  RTCLogInfo("reConnect reason:%d", reason);
  if (!clientData_->enableAutoReconnect) {
    RTCLogInfo("reConnect enableAutoReconnect is False!");
    return false;
  }
  // Checked before the status and the network, so an exhausted count gives error 506 even when
  // offline. In the code here only didLogin resets the count, so it covers attempts with no
  // successful login between them.
  if (apiData_->reconnectCount > kMaxReconnectCount) {
    RTCLogInfo("reConnect _apiData.reconnectCount too many times!");
    Json::Value info(Json::objectValue);
    info["cout"] = static_cast<Json::Int64>(apiData_->reconnectCount);
    info["max"] = kMaxReconnectCount;
    apiData_->sendError(506, "reconnect too many times!", info);
    return false;
  }
  if (apiData_->reStatus() != kRtcReconnectIdle) {
    RTCLogInfo("reConnect _apiData.reStatus is not Idle!");
    return true;
  }
  if (apiData_->isDestroy) {
    RTCLogInfo("reConnect _apiData.isDestroy is true!");
    return true;
  }
  if (!reachability_ || reachability_->currentReachabilityStatus() == MRTCNotReachable) {
    RTCLogInfo("reConnect network is not available!");
    // The monitor asks again when the route comes back; this check covers a change it missed.
    if (!retryPending_) scheduleReconnect(reconnectDelay(kMaxReconnectCount), reason, false);
    return true;
  }
  // Of several callers that saw Idle, only one gets past this exchange, so a loss reported by both
  // channels is counted once and queues one attempt.
  if (!apiData_->compareAndSetReStatus(kRtcReconnectIdle, kRtcReconnectPrepare)) return true;
  apiData_->sendConnectionStateChanged(4, reason);
  // Raised before the delay is computed, so the first attempt after a login uses attempt 1 and
  // waits 800 ms.
  apiData_->reconnectCount++;
  RTCLogInfo("reConnect count:%lld max:%d reason:%d", static_cast<long long>(apiData_->reconnectCount),
             kMaxReconnectCount, reason);
  scheduleReconnect(reconnectDelay(apiData_->reconnectCount), reason, true);
  return true;
}

// Queues either a real attempt or, with attempt = false, a later repeat of the checks in
// reConnect. Each call takes a new generation, so a timer queued earlier finds a different number
// and does nothing.
void MirelRtcRoomApiCore::scheduleReconnect(std::chrono::milliseconds delay, int reason, bool attempt) {
  // An attempt also makes a pending route check stale.
  const uint64_t generation = ++apiData_->loginGeneration;
  // True only while a route check is waiting. Queuing an attempt clears it, because the outdated
  // check returns early and will not clear it itself.
  retryPending_ = !attempt;
  std::weak_ptr<MirelRtcRoomApiCore> weak = weak_from_this();
  platform::dispatch::DispatchQueue::Main()->AsyncAfter(delay, [weak, generation, reason, attempt] {
    auto self = weak.lock();
    if (!self) {
      RTCLogInfo("reConnect dispatch_after sself = nil!");
      return;
    }
    // Besides a destroyed room, this catches timers overtaken by a newer one: a block holding
    // generation 4 is skipped once loginGeneration is 5.
    if (self->apiData_->isDestroy || self->apiData_->loginGeneration != generation) {
      RTCLogInfo("reConnect dispatch_after isDestroy = YES, skip reonnect!");
      return;
    }
    if (!attempt) {
      // Cleared before reConnect, which would otherwise not queue another check while the network
      // is still down.
      self->retryPending_ = false;
      self->reConnect(reason);
      return;
    }
    self->reConnectInternal();
  });
}

// Carries out one attempt on the main queue. While the status is Start, a reConnect call triggered
// by the logout or login returns early instead of queuing a second attempt.
void MirelRtcRoomApiCore::reConnectInternal() {
  RTCLogInfo("reConnectInternal count:%lld max:%d", static_cast<long long>(apiData_->reconnectCount),
             kMaxReconnectCount);
  apiData_->setReStatus(kRtcReconnectStart);
  LoginOptions options;
  logoutRtcRoomInternal();
  // Room name, user id and nickname are read from clientData_ after the logout, so the logout must
  // leave them in place.
  loginRtcRoomWithRoomNameInternal(clientData_->roomName, clientData_->userId,
                                   clientData_->nickName, options);
  // Idle again once the login call returns, not when the login succeeds; a later failure can then
  // queue the next attempt, with a longer delay up to the cap.
  apiData_->setReStatus(kRtcReconnectIdle);
}

void MirelRtcRoomApiCore::reachability(MRTCReachability& monitor, bool reachable) {
  if (&monitor != reachability_.get()) return;  // a monitor replaced since
  MRTCNetworkStatus status = monitor.currentReachabilityStatus();
  RTCLogInfo("reachability status:%lld %s reachable:%d", static_cast<long long>(status),
             MRTCReachability::dumpNetworkStatus(status).value_or("").c_str(), reachable);
  // A negative status means nothing has been recorded yet. The first callback only sets the
  // starting point, so it does not trigger a reconnection.
  if (apiData_->networkStatus < 0) {
    apiData_->networkStatus = status;
    RTCLogInfo("reachability listener recv first callback skip ");
    return;
  }
  // Any later report with a usable route asks for a reconnection, even if the network was
  // reachable before, for instance on a change of route. Losing the network is only recorded.
  if (status != MRTCNotReachable) reConnect(6);
  apiData_->networkStatus = status;
}
