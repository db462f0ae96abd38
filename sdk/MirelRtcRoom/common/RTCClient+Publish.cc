// The publisher connection, its offer and the publishing operations.
#include "sdk/MirelRtcRoom/common/RTCClient+State.h"
#include "sdk/MirelRtcRoom/session/RTCClientSupport.h"
#include "sdk/util/RTCLogging.h"

namespace {

std::shared_ptr<RtcJanusConnection> makeConnection(bool isPublisher, const RTCClient::State& s,
                                                   std::weak_ptr<RtcConnectionDelegate> delegate) {
  std::weak_ptr<RtcJanusMediaChannel> media = s.janusMediaChannel;
  return RtcJanusConnection::initWithParams(isPublisher, s.clientData, s.factory, media, std::move(delegate));
}

}  // namespace

MCloudRTCMediaConstraints RTCClient::publisherOfferConstraints() const {
  std::shared_ptr<RTCSettingContext> settings;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    settings = s_->settings;
  }
  const bool audio = settings && settings->hasAudio();
  const bool video = settings && settings->hasVideo();
  return MCloudRTCMediaConstraints({{"OfferToReceiveAudio", audio ? "true" : "false"},
                                    {"OfferToReceiveVideo", video ? "true" : "false"},
                                    {"data", "true"}},
                                   {});
}

void RTCClient::startPublishing() {
  std::shared_ptr<RTCSettingContext> settings;
  std::shared_ptr<RtcDispatcherQ> pubQ;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    settings = s_->settings;
    pubQ = s_->publisherQ;
  }
  if (!settings) return;
  const bool video = settings->hasVideo(), audio = settings->hasAudio();
  if (video && audio) reportRoomEventInfo("START_PUBLISH_VIDEO_AUDIO");
  else if (video) reportRoomEventInfo("START_PUBLISH_VIDEO");
  else if (audio) reportRoomEventInfo("START_PUBLISH_AUDIO");
  createPublisherConnection();
  addLocalSenders();
  if (!pubQ) return;
  std::weak_ptr<RTCClient> weak = weak_from_this();
  pubQ->asyncQueue([weak] {
    if (auto self = weak.lock()) self->createOfferWithCompletion([](std::shared_ptr<MCloudRTCError>) {});
  });
}

void RTCClient::createPublisherConnection() {
  std::shared_ptr<RtcJanusConnection> connection;
  std::shared_ptr<RtcDispatcherQ> pubQ;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    const State& s = *s_;
    if (s.publisherJC) {
      auto pc = s.publisherJC->pc();
      if (!pc || pc->connectionState() != MCloudRTCPeerConnectionStateClosed) return;
    }
    if (!s.factory || !s.clientData) return;
    connection = makeConnection(true, s, weak_from_this());
    pubQ = s.publisherQ;
    s_->publisherJC = connection;
  }
  connection->setDispatchQ(pubQ);
  connection->createPeerConnection();
  connection->createDataChannels();
  if (!isPruned()) bindPublisherConnection();
}

void RTCClient::bindPublisherConnection() {
  auto model = roomModel();
  auto publisher = publisherJC();
  if (!model || !publisher || !model->publisherHandleId) return;
  const int64_t handleId = *model->publisherHandleId;
  publisher->setHandleId(handleId);
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (s_->peerConnectionDict) (*s_->peerConnectionDict)[handleId] = publisher;
  }
  startAudioLevelTimerForConnection(publisher->pc(), handleId);
}

void RTCClient::createOfferWithCompletion(ErrorCompletion completion) {
  auto publisher = publisherJC();
  if (!completion) completion = [](std::shared_ptr<MCloudRTCError>) {};
  if (!publisher) return;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (s_->publisherAnswerAwaited) {
      s_->deferredOffers.push_back(std::move(completion));
      return;
    }
    if (!isPruned()) s_->publisherAnswerAwaited = true;  // from the offer until its answer
  }
  std::weak_ptr<RTCClient> weak = weak_from_this();
  std::weak_ptr<RtcJanusConnection> weakPublisher = publisher;
  publisher->offerForConstraints(
      publisherOfferConstraints(),
      [weak, weakPublisher, completion](std::shared_ptr<MCloudRTCSessionDescription> offer,
                                        std::shared_ptr<MCloudRTCError> error) {
        auto self = weak.lock();
        auto publisher = weakPublisher.lock();
        if (!self || !publisher) return;
        if (error || !offer) {
          RTCLogError("Failed to offer for constraints %s", RtcErrorText(error).c_str());
          const std::string text = RtcErrorText(error) + ", publisher offerForConstraints fail";
          self->reportSdpError(text);
          completion(error);
          self->runDeferredOffers();
          return;
        }
        RTCLogInfo("publisher setLocalDescription local offer%s",
                   RtcMaskSdpSecrets(offer->sdp()).c_str());
        publisher->setLocalDescription(offer, [weak, weakPublisher, offer,
                                               completion](std::shared_ptr<MCloudRTCError> error) {
          auto self = weak.lock();
          if (!self) return;
          if (error) {
            RTCLogError("Failed to set local description %s", RtcErrorText(error).c_str());
            const std::string text = RtcErrorText(error) + ", publisher setLocalDescription fail";
            self->reportSdpError(text);
            completion(error);
            self->runDeferredOffers();
            return;
          }
          auto publisher = weakPublisher.lock();
          if (self->isPruned()) {
            if (auto media = self->mediaChannel()) {
              media->synopsSdp(0, offer->sdp());
              media->requestJoinRtcRoom();
            }
          } else if (publisher && publisher->pc()) {
            auto streamInfo = RtcOfferStreamWithPeerConnection(*publisher->pc());
            auto model = self->roomModel();
            if (auto channel = self->signalingChannel())
              channel->publisherCreateOffer(model ? model->publisherHandleId : std::nullopt, streamInfo,
                                            offer->sdp());
          }
          completion(nullptr);
        });
        self->applySenderBitrates();
      });
}

void RTCClient::runDeferredOffers() {
  std::vector<ErrorCompletion> deferred;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    s_->publisherAnswerAwaited = false;
    deferred.swap(s_->deferredOffers);
  }
  if (deferred.empty()) return;
  // One offer covers every change asked for meanwhile.
  createOfferWithCompletion([deferred](std::shared_ptr<MCloudRTCError> error) {
    for (const auto& completion : deferred) completion(error);
  });
}

void RTCClient::publishStreaming() {
  const bool joined = isJoined();
  RTCLogInfo("publishStreaming...joined:%s", joined ? "yes" : "no");
  if (!joined) return;
  if (isPruned()) {
    publishStreamingWithAudio(true, true);
  } else {
    createLocalTracks();
    startPublishing();
  }
}

void RTCClient::publishStreamingWithAudio(bool audio, bool video) {
  if (!isJoined() || !isPruned()) return;
  setRtpSenderActive(true, audio && video ? std::nullopt : std::optional<std::string>("video"));
  auto data = clientData();
  if (auto channel = signalingChannel()) {
    if (auto user = channel->setUserStreamState(true, data ? std::optional<int64_t>(data->userId) : std::nullopt))
      user->attribute = std::string();
  }
  if (auto media = mediaChannel()) {
    media->broadcastEvent(2);
    media->configPublishState(true, audio, video);
  }
}

void RTCClient::unpublishStreamingWithAudio(bool audio, bool video, bool isLeaving) {
  if (!isJoined() || !publisherJC() || !isPruned()) return;
  setRtpSenderActive(false, audio && video ? std::nullopt : std::optional<std::string>("video"));
  auto data = clientData();
  if (auto channel = signalingChannel())
    channel->setUserStreamState(false, data ? std::optional<int64_t>(data->userId) : std::nullopt);
  auto media = mediaChannel();
  if (isLeaving) {
    if (data && data->signalChannelMode == 2) {
      if (auto publisher = publisherJC()) publisher->onSendMessage(0, 6, "close");
    }
    if (media) {
      media->broadcastEvent(3);
      media->broadcastEvent(1);
    }
  } else if (media) {
    media->broadcastEvent(3);
    media->configPublishState(false, audio, video);
  }
}

void RTCClient::stopPublishStreaming(bool close) {
  if (!isJoined() || !publisherJC()) return;
  if (isPruned()) unpublishStreamingWithAudio(true, true, close);
  if (!close) return;
  reportRoomEventInfo("STOP_PUBLISH");
  auto model = roomModel();
  const std::optional<int64_t> handleId = model ? model->publisherHandleId : std::nullopt;
  auto connection = connectionForHandleId(handleId);
  if (!connection) return;
  if (auto channel = signalingChannel()) channel->unpublishWithHandleId(handleId);
  connection->closeConnection();
  std::lock_guard<std::recursive_mutex> lock(mu_);
  State& s = *s_;
  if (s.mediaTrackDict) s.mediaTrackDict->clear();
  if (s.mediaSenderDict) s.mediaSenderDict->clear();
  if (s.mediaTransceiverDict) s.mediaTransceiverDict->clear();
  if (s.peerConnectionDict) s.peerConnectionDict->erase(*handleId);
  s.publisherJC.reset();
  s.publisherAnswerAwaited = false;
  s.deferredOffers.clear();
}

void RTCClient::publishStreamingForMediaTarget(const std::string& mediaTarget) {
  if (!isPruned() && !isJoined()) return;
  auto data = clientData();
  RTCLogInfo("publishStreamingForMediaTarget, target:%s, isHostApp:%d", mediaTarget.c_str(),
             data && data->isHostApp ? 1 : 0);
  createPublisherConnection();
  createScreenCapturer();
  createScreenTransceivers();
  createOfferWithCompletion([](std::shared_ptr<MCloudRTCError>) {});
}

void RTCClient::stopPublishStreamingForMediaTargets(const std::vector<std::string>& mediaTargets) {
  if (!isJoined() || !publisherJC()) return;
  for (const auto& target : mediaTargets) removeMediaTarget(target);
  createOfferWithCompletion([](std::shared_ptr<MCloudRTCError>) {});
}

void RTCClient::setInputGain(double gain) {
  auto track = std::dynamic_pointer_cast<MCloudRTCAudioTrack>(trackForMediaTarget(kMediaTargetAudio));
  if (track && track->source()) track->source()->setVolume(gain);
}

void RTCClient::notifyRemotePublishResult(bool published, int64_t nsUserId) {
  if (auto d = delegate()) d->didRemotePublishStream(this, published, nsUserId);
}

void RTCClient::recordMediaServerIpForHandle(std::optional<int64_t> handleId, const Json::Value& jsep) {
  auto model = roomModel();
  if (!model || !handleId) return;
  const std::optional<std::string> ip = RtcRoomClientData::parseMediaServerIp(jsep);
  if (!ip || ip->empty()) return;
  model->setMediaServerIp(*handleId, *ip);
}

void RTCClient::onPublisherRemoteJsep(int64_t handleId, const Json::Value& jsep) {
  auto model = roomModel();
  auto data = clientData();
  std::shared_ptr<RTCSettingContext> settings;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    settings = s_->settings;
  }
  if (!model || !data || !settings) return;
  if (model->roomData->isEnableErrorInfoReport) recordMediaServerIpForHandle(handleId, jsep);
  const Json::Value adjusted = RtcProcessRemoteJsep(*data, jsep);
  RTCLogInfo("publisher setRemoteDescription  %s", RtcMaskedJsep(adjusted).c_str());
  auto connection = connectionForHandleId(handleId);
  const bool silentPruned = !settings->isAutoPublish() && settings->enablePruneSignal();
  if (connection) {
    std::weak_ptr<RTCClient> weak = weak_from_this();
    const int64_t userId = data->userId;
    connection->setRemoteDescription(RtcDescriptionFromJSON(adjusted), [weak, silentPruned,
                                                                         userId](std::shared_ptr<MCloudRTCError> error) {
      auto self = weak.lock();
      if (!self) return;
      self->runDeferredOffers();
      if (error) {
        RTCLogError("set remote description error %s", RtcErrorText(error).c_str());
        const std::string text = RtcErrorText(error) + ", publisher setRemoteDescription fail";
        self->reportSdpError(text);
      }
      if (silentPruned) return;
      if (auto channel = self->signalingChannel()) {
        if (auto user = channel->setUserStreamState(!error, userId)) user->attribute = std::string();
      }
    });
  }
  if (silentPruned) setRtpSenderActive(false, std::nullopt);
}
