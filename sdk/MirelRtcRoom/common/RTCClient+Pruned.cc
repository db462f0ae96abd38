// The pruned signalling mode: preparing the offers before the join, the role switch, and the
// remote descriptions synthesised from the join reply.
#include "sdk/MirelRtcRoom/signal/RtcJoinSyntheParams.h"
#include "sdk/MirelRtcRoom/common/RTCClient+State.h"
#include "sdk/MirelRtcRoom/session/RTCClientSupport.h"
#include "sdk/util/RTCLogging.h"

void RTCClient::preparePeerConnection() {
  auto data = clientData();
  std::shared_ptr<RTCSettingContext> settings;
  std::shared_ptr<RtcDispatcherQ> pubQ, subQ;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    settings = s_->settings;
    pubQ = s_->publisherQ;
    subQ = s_->subscriberQ;
  }
  if (!data || !settings) return;
  RTCLogInfo("mode:%d, preallocated:%d, enableFec:%s", static_cast<int>(data->subscribeMode),
             static_cast<int>(data->subscribeCount.load()), data->enableFlexfec ? "yes" : "no");
  if (!settings->hasVideo() && !settings->hasAudio()) {
    RTCLogInfo("isScreenSharing");
    return;
  }
  std::weak_ptr<RTCClient> weak = weak_from_this();
  if (subQ) {
    subQ->asyncQueue([weak] {
      if (auto self = weak.lock()) self->prepareConnectionAsPublisher(false);
    });
  }
  if (settings->roleType() == 1 && pubQ) {
    pubQ->asyncQueue([weak] {
      if (auto self = weak.lock()) {
        self->createLocalTracks();
        self->startPublishing();
      }
    });
  }
}

void RTCClient::prepareConnectionAsPublisher(bool asPublisher) {
  if (asPublisher) {
    createLocalTracks();
    startPublishing();
    return;
  }
  std::shared_ptr<RtcJanusConnection> connection;
  std::shared_ptr<RtcDispatcherQ> subQ;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    const State& s = *s_;
    if (!s.factory || !s.clientData) return;
    connection = RtcJanusConnection::initWithParams(false, s.clientData, s.factory,
                                                    std::weak_ptr<RtcJanusMediaChannel>(s.janusMediaChannel),
                                                    weak_from_this());
    s_->subscriberJC = connection;
    subQ = s.subscriberQ;
  }
  connection->setDispatchQ(subQ);
  connection->createPeerConnection();
  connection->createDataChannels();
  createSubscriberOffer();
}

void RTCClient::createSubscriberOffer() {
  auto subscriber = subscriberJC();
  if (!subscriber) return;
  std::weak_ptr<RTCClient> weak = weak_from_this();
  const MCloudRTCMediaConstraints constraints(
      {{"OfferToReceiveAudio", "true"}, {"OfferToReceiveVideo", "true"}, {"data", "true"}}, {});
  subscriber->offerForConstraints(constraints, [weak](std::shared_ptr<MCloudRTCSessionDescription> offer,
                                                      std::shared_ptr<MCloudRTCError> error) {
    auto self = weak.lock();
    if (!self) return;
    auto media = self->mediaChannel();
    if (!media) return;
    // Without the offer there is no summary to join with: the failure is reported, nothing is sent.
    if (error || !offer || offer->sdp().empty()) {
      const std::string text = (error ? RtcErrorText(error) : std::string("no offer")) + ", subscriber createOffer fail";
      RTCLogError("%s", text.c_str());
      self->reportSdpError(text);
      return;
    }
    media->synopsSdp(3, offer->sdp());
    media->requestJoinRtcRoom();
  });
}

void RTCClient::switchRole(int64_t role) {
  auto model = roomModel();
  std::shared_ptr<RTCSettingContext> settings;
  std::shared_ptr<RtcDispatcherQ> pubQ;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    settings = s_->settings;
    pubQ = s_->publisherQ;
  }
  if (!model || !settings) return;
  RTCClient* client = this;
  std::weak_ptr<RTCClient> weak = weak_from_this();
  const bool allowed = model->checkMaybeSwitchRole(role, [weak, client](int code, const std::string& message) {
    auto self = weak.lock();
    if (!self) return;
    auto d = self->delegate();
    if (d && d->respondsToOnSwitchRole()) d->onSwitchRole(client, code, message);
  });
  if (!allowed) {
    RTCLogInfo("switchRole checkMaybeSwitchRole fail");
    auto d = delegate();
    if (d && d->respondsToOnSwitchRole()) d->onSwitchRole(this, 508, "");
    return;
  }
  const int64_t current = settings->roleType();
  if (role == 1 && current == 2) {
    RTCLogInfo("switchRole RoleAudience => RoleAnchor");
    settings->setSwitchRoleIng(true);
    settings->setRoleType(1);
    if (pubQ) {
      pubQ->asyncQueue([weak] {
        if (auto self = weak.lock()) {
          self->createLocalTracks();
          self->startPublishing();
        }
      });
    }
  } else if (role == 2 && current == 1) {
    RTCLogInfo("switchRole RoleAnchor => RoleAudience");
    settings->setSwitchRoleIng(true);
    settings->setRoleType(2);
    if (pubQ) {
      pubQ->asyncQueue([weak] {
        if (auto self = weak.lock()) self->closeOfferPeerConnection();
      });
    }
  }
}

void RTCClient::closeOfferPeerConnection() {
  auto model = roomModel();
  std::shared_ptr<RTCSettingContext> settings;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    settings = s_->settings;
  }
  if (!model || !settings || !model->publisherHandleId()) return;
  if (!settings->enablePruneSignal()) {
    RTCLogInfo("closeOfferPeerConnection only support V4");
    return;
  }
  reportRoomEventInfo("STOP_PUBLISH");
  const int64_t handleId = *model->publisherHandleId();
  auto connection = connectionForHandleId(handleId);
  if (!connection) return;
  if (auto channel = signalingChannel()) channel->detachHandle(handleId);
  connection->closeConnection();
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    State& s = *s_;
    if (s.mediaTrackDict) s.mediaTrackDict->clear();
    if (s.mediaSenderDict) s.mediaSenderDict->clear();
    if (s.mediaTransceiverDict) s.mediaTransceiverDict->clear();
    if (s.peerConnectionDict) s.peerConnectionDict->erase(handleId);
    s.publisherJC.reset();
  }
  model->setPublisherHandleId(std::nullopt);
}

void RTCClient::onSetRoomBaseData(int64_t roomId, int64_t publisherId, int64_t subscriberId) {
  if (auto media = mediaChannel()) media->setRoomBaseData(roomId, publisherId, subscriberId);
}

void RTCClient::onMockRemoteSdp(int64_t type, int64_t handleId, int64_t roomId, int64_t sessionId,
                                const Json::Value& params) {
  auto model = roomModel();
  auto media = mediaChannel();
  auto data = clientData();
  if (!model || !media || !data) return;
  const std::optional<SyntheSdpParams> synthe = RtcJoinSyntheParams::fromJson(params);
  if (!synthe) return;
  if (type == 1) {
    const std::optional<std::string> sdp = media->syntheSdp(1, *synthe);
    Json::Value answer(Json::objectValue);
    answer["type"] = "answer";
    answer["sdp"] = sdp.value_or("");
    if (model->publisherHandleId()) onPublisherRemoteJsep(*model->publisherHandleId(), answer);
    model->setSessionId(sessionId);
    model->setRoomId(roomId);
    return;
  }
  if (type != 3) return;
  model->setSubscriberHandleId(handleId);
  model->setSessionId(sessionId);
  model->setRoomId(roomId);
  checkIfLoginSuccess(false);
  const std::optional<std::string> sdp = media->syntheSdp(3, *synthe);
  RTCLogInfo("onMockRemoteSdp subscriber handleId:%lld", static_cast<long long>(handleId));
  Json::Value offer(Json::objectValue);
  offer["type"] = "offer";
  offer["sdp"] = sdp.value_or("");
  auto subscriber = subscriberJC();
  if (!subscriber) return;
  if (!connectionForHandleId(handleId)) {
    subscriber->setHandleId(handleId);
    {
      std::lock_guard<std::recursive_mutex> lock(mu_);
      if (s_->peerConnectionDict) (*s_->peerConnectionDict)[handleId] = subscriber;
    }
    startSubscriberTimers(subscriber);
  }
  const Json::Value adjusted = RtcProcessRemoteJsep(*data, offer);
  std::weak_ptr<RTCClient> weak = weak_from_this();
  std::weak_ptr<RtcJanusConnection> weakSubscriber = subscriber;
  const std::string ip = synthe->ip;
  const int port = static_cast<int>(synthe->port);
  subscriber->setRemoteDescription(
      RtcDescriptionFromJSON(adjusted), [weak, weakSubscriber, adjusted, ip, port](std::shared_ptr<MCloudRTCError>) {
        auto self = weak.lock();
        auto subscriber = weakSubscriber.lock();
        if (!self || !subscriber) return;
        RTCLogInfo("subscriber setRemoteDescription %s", RtcMaskedJsep(adjusted).c_str());
        auto media = self->mediaChannel();
        auto pc = subscriber->pc();
        if (!media || !pc) return;
        const std::optional<RTCSDPUtils::SessionDescription> answer = media->mockSubscriberAnswerSdp(ip, port);
        Json::Value json(Json::objectValue);
        if (answer) {
          json["type"] = answer->type;
          json["sdp"] = answer->sdp;
        }
        pc->setLocalDescription(RtcDescriptionFromJSON(json), [weak, weakSubscriber](std::shared_ptr<MCloudRTCError> error) {
          auto self = weak.lock();
          if (!self) return;
          if (error) {
            RTCLogError("subscriber setLocalDescription fail %s", RtcErrorText(error).c_str());
            self->reportSdpError(RtcErrorText(error) + ", subscriber setLocalDescription fail");
            return;
          }
          if (auto subscriber = weakSubscriber.lock()) self->startReceiveStatsTimers(subscriber);
          RTCLogInfo("subscriber setLocalDescription success");
        });
      });
}
