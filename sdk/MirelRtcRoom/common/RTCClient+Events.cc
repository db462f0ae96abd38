// Events about the connection as a whole: ICE and signal-channel states, the login, "webrtcup",
// hang-up, shutdown, detach, media sending and signalling errors.
#include "sdk/MirelRtcRoom/common/RTCClient+State.h"
#include "sdk/MirelRtcRoom/common/RTCTimerProxy.h"
#include "platform/dispatch/run_loop.h"
#include "sdk/util/RTCLogging.h"
#include "sdk/util/RTCRoomUtils.h"

// The connection is matched by pointer against the publisher's, so every other connection, or any
// while no publisher exists, is passed on as not uplink. Once the signalling channel is gone, the
// change is dropped without a callback or an error.
void RTCClient::rtcConnection(RtcJanusConnection* connection, int64_t state) {
  if (!connection || !signalingChannel()) return;
  auto publisher = publisherJC();
  const bool uplink = publisher && publisher.get() == connection;
  if (auto d = delegate()) d->didChangeMediaChannelState(this, state, uplink);
  // The error carries the handle of the connection that failed, which may be a subscriber's,
  // unlike the signal-channel errors below, which carry the publisher's.
  if (state == MCloudRTCIceConnectionStateFailed)
    reportError(connection->handleId(), 203, "MEDIA_CHANNEL_CONNECTION_LOST");
}

// Maps the channel's states to the delegate's codes: connecting 100, open 101, refused 102, closed
// 103, failed 104; other states are ignored. Only failed and refused also raise an error, with the
// same number as the delegate code swapped: failed reports 103, refused 102.
void RTCClient::onChannelEstablishWithState(int64_t state) {
  auto d = delegate();
  auto model = roomModel();
  const std::optional<int64_t> publisherHandle = model ? model->publisherHandleId() : std::nullopt;
  switch (state) {
    case RtcSignalChannel::kStateClosed:
      if (d) d->didChangeSignalChannelState(this, 103);
      break;
    case RtcSignalChannel::kStateConnecting:
      if (d) d->didChangeSignalChannelState(this, 100);
      break;
    case RtcSignalChannel::kStateOpen:
      if (d) d->didChangeSignalChannelState(this, 101);
      // A pruned client requests its room join from here, so the request is repeated each time the
      // channel opens again.
      if (isPruned()) {
        if (auto media = mediaChannel()) media->requestJoinRtcRoom();
      }
      break;
    case RtcSignalChannel::kStateFailed:
      if (d) d->didChangeSignalChannelState(this, 104);
      reportError(publisherHandle, 103, "SIGNAL_CHANNEL_CONNECTION_LOST");
      reportRoomEventInfo("CONNECTION_LOST");
      break;
    case RtcSignalChannel::kStateRefused:
      if (d) d->didChangeSignalChannelState(this, 102);
      // A model that already has a room id has joined before, so a refusal then is not counted as
      // a failed login; the LOGIN_ERROR reports below go out either way.
      if (model && !model->roomId()) model->reportSLILoginFailed(0);
      reportError(publisherHandle, 102, "LOGIN_ERROR");
      reportRoomEventInfo("LOGIN_ERROR");
      break;
    default:
      break;
  }
}

void RTCClient::onPublisherJoined(int64_t handleId, int64_t roomId, int64_t sessionId) {
  auto model = roomModel();
  auto data = clientData();
  std::shared_ptr<RTCSettingContext> settings;
  {
    // The lock covers only the pointer copy. The shared pointer keeps the settings alive
    // afterwards, and the delegate calls further down run without this lock.
    std::lock_guard<std::recursive_mutex> lock(mu_);
    settings = s_->settings;
  }
  if (!model || !data || !settings) return;
  // The ids must be stored before checkIfLoginSuccess, which hands the model's room id to
  // didLogin.
  model->setPublisherHandleId(handleId);
  model->setRoomId(roomId);
  model->setSessionId(sessionId);
  checkIfLoginSuccess(true);
  // A pruned client binds its publisher connection whatever the auto-publish setting says;
  // otherwise the local tracks are created before publishing starts.
  if (isPruned()) {
    bindPublisherConnection();
  } else if (settings->isAutoPublish()) {
    createLocalTracks();
    startPublishing();
  }
  model->roomData->joinSuccessTime = RTCRoomUtils::currentTime();
  if (data->isEnableStatsReportServer) {
    reportRoomEventInfo("RTCROOM_LOGIN_OK_" + std::to_string(handleId));
    // A later join on the same model finds the timer set and starts no second one. The first
    // device report is made at once instead of waiting for an interval.
    if (!model->statsTimerDI) {
      model->reportDeviceInfo();
      // The model holds the timer, and a strong capture would let the timer's block keep the
      // client alive. The model is looked up afresh on each firing.
      std::weak_ptr<RTCClient> weak = weak_from_this();
      model->statsTimerDI = RTCTimerProxy::initWithInterval(60.0, true, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->onMain([](RTCClient& client) {
          if (auto m = client.roomModel()) m->reportDeviceInfo();
        });
      });
    }
  }
}

// Ends either a pending role switch or a login, never both in one call. With role type 1 and
// publisherJoined false it only logs; the login is announced when onPublisherJoined calls with
// true. Any other role type is announced at once.
void RTCClient::checkIfLoginSuccess(bool publisherJoined) {
  // The login and role-switch reports are main-queue reports; the pruned join's reply comes on the
  // QUIC thread in QUIC signalling mode.
  if (!platform::dispatch::RunLoop::isMainThread()) {
    onMain([publisherJoined](RTCClient& self) { self.checkIfLoginSuccess(publisherJoined); });
    return;
  }
  std::shared_ptr<RTCSettingContext> settings;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    settings = s_->settings;
  }
  auto model = roomModel();
  auto data = clientData();
  if (!settings || !model || !data) return;
  auto d = delegate();
  if (settings->switchRoleIng()) {
    // Cleared before the callback, so that onDetached, which can end the same switch, finds
    // nothing pending and does not announce it twice.
    settings->setSwitchRoleIng(false);
    RTCLogInfo("checkIfLoginSuccess switchRoleIng end");
    if (d && d->respondsToOnSwitchRole()) d->onSwitchRole(this, 0, "");
    return;
  }
  if (settings->roleType() != 1 || publisherJoined) {
    model->reportSLI(data->userId, std::string("ENTER_SUCCESS"), std::nullopt, std::nullopt, std::nullopt,
                     std::nullopt);
    if (d) d->didLogin(this, model->roomId());
    return;
  }
  RTCLogInfo("checkIfLoginSuccess Anchor skip listener");
}

void RTCClient::onMRtcUp(uint64_t handleId, const std::string& clientIp) {
  onMRtcUp(static_cast<int64_t>(handleId), clientIp);
}

void RTCClient::onMRtcUp(int64_t handleId, const std::string& clientIp) {
  (void)clientIp;
  auto model = roomModel();
  auto data = clientData();
  if (!model || !data) return;
  // With no publisher handle set yet, the connection counts as a remote one.
  const bool isPublisher = model->publisherHandleId() && *model->publisherHandleId() == handleId;
  if (data->isEnableStatsReportServer) {
    if (isPublisher) {
      if (model->statsSLIPush) model->statsSLIPush->tsEnterEnd = RTCRoomUtils::currentTime();
    } else {
      auto it = model->statsSLIRemote.find(handleId);
      if (it != model->statsSLIRemote.end() && it->second) it->second->tsEnterEnd = RTCRoomUtils::currentTime();
    }
    reportRoomEventInfo("WEBRTCUP_" + std::to_string(handleId));
  }
  if (auto d = delegate()) d->didWebRtcUp(this, isPublisher);
  // In this mode the signal channel is dropped as soon as any connection is up, the publisher's or
  // a remote one, after the delegate has been told.
  if (data->signalChannelMode == 2) {
    if (auto channel = signalingChannel()) channel->disConnect();
  }
}

void RTCClient::onHangup() {
  auto model = roomModel();
  reportError(model ? model->publisherHandleId() : std::nullopt, 440, "HANG_UP");
  if (auto d = delegate()) d->onHangup(this, nullptr);
}

void RTCClient::onShutdown(int64_t handleId, int code) {
  // Only code 504 on the publisher's own handle becomes a kick-off; a shutdown of a subscriber's
  // handle is ignored.
  if (code != 504) return;
  // The room model's ids are main-queue state; the report is made there anyway.
  onMain([handleId](RTCClient& self) {
    auto model = self.roomModel();
    if (!model || !model->publisherHandleId() || *model->publisherHandleId() != handleId) return;
    auto data = self.clientData();
    auto channel = self.signalingChannel();
    std::shared_ptr<RtcRoomUserInfo> user =
        channel && data ? channel->getUserWithID(data->userId) : nullptr;
    // The delegate is told even if the user cannot be found; the id is then 0.
    const int64_t userId = user && user->userID ? *user->userID : 0;
    if (auto d = self.delegate()) d->onUserKickOff(&self, userId);
  });
}

void RTCClient::onDetached(int64_t handleId) {
  std::shared_ptr<RTCSettingContext> settings;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    settings = s_->settings;
  }
  if (!settings || !settings->switchRoleIng()) return;
  // The posted call runs the whole method again, so the switch flag is rechecked on the main queue
  // and a switch finished meanwhile is not reported again.
  if (!platform::dispatch::RunLoop::isMainThread()) {
    onMain([handleId](RTCClient& self) { self.onDetached(handleId); });
    return;
  }
  RTCLogInfo("switchRole, success, handleId:%lld", static_cast<long long>(handleId));
  settings->setSwitchRoleIng(false);
  auto d = delegate();
  if (d && d->respondsToOnSwitchRole()) d->onSwitchRole(this, 0, "");
}

void RTCClient::onMediaStreamingEvent(int64_t kind, bool sending) {
  auto model = roomModel();
  if (!sending) {
    // Kind 0 is video; every other value is reported as audio.
    const bool video = kind == 0;
    reportError(model ? model->publisherHandleId() : std::nullopt, 201,
                video ? "VIDEO_SENDING_MEDIA_FAILED" : "AUDIO_SENDING_MEDIA_FAILED");
    reportRoomEventInfo(video ? "SEND_VIDEO_FAILED" : "SEND_AUDIO_FAILED");
  }
  onMain([kind, sending](RTCClient& self) {
    if (auto d = self.delegate()) d->onMediaStreamingEvent(&self, kind, sending);
  });
  RTCLogInfo("onMediaStreamingEvent, type:%d, sending:%d", static_cast<int>(kind), sending ? 1 : 0);
}

// Codes 400 and 436 first offer the delegate a reconnect, with reason 2 or 7. If it accepts,
// handling stops there; otherwise they continue like any other code to didError and the 700
// report.
void RTCClient::onSignalError(int64_t code, const std::string& msg) {
  auto data = clientData();
  auto model = roomModel();
  const std::optional<int64_t> publisherHandle = model ? model->publisherHandleId() : std::nullopt;
  if (data && data->isEnableStatsReportServer) reportRoomEventInfo("SIGNAL_ERROR_" + std::to_string(code));
  RTCLogInfo("onSignalError errorType:%d msg:%s", static_cast<int>(code), msg.c_str());
  // A refused publication has no answer coming: renegotiations waiting for one go out now.
  runDeferredOffers();
  auto d = delegate();
  if (code == 400 || code == 436) {
    if (code == 400) reportError(publisherHandle, 402, "KEEPALIVE_TIMEOUT");
    else reportError(publisherHandle, 436, "USR_ALREADY_EXIST");
    if (d && d->reConnect(this, code == 400 ? 2 : 7)) {
      RTCLogInfo("onSignalError alread reconnect!");
      return;
    }
  }
  if (d) {
    Json::Value ext(Json::objectValue);
    // didError always gets 502, so the channel's own code travels in the extra data.
    ext["code"] = static_cast<Json::Int64>(code);
    d->didError(this, 502, msg, ext);
  }
  // A declined reconnect leaves two error reports: code 400 gives 402 KEEPALIVE_TIMEOUT, then 700
  // OTHER_ERROR_400.
  reportError(publisherHandle, 700, "OTHER_ERROR_" + std::to_string(code));
}
