/*
 * Builds a room session, connects it, serves its shared state and tears it down. initWithParams
 * fills the state, createPeerConnectionFactory prepares the media tables and the engine factory,
 * connectToRoom opens signalling, and releaseClient undoes all of it in a fixed order. The methods
 * share one State behind mu_: they copy the pointers they need under the lock, release it, and
 * then call the collaborators through those copies. Results reach the delegate through a hop to
 * the main queue. The getters hand out strong references or null, so a caller can keep using an
 * object while the session is being released.
 */
#include "sdk/MirelRtcRoom/common/RTCClient.h"

#include <cstdio>

#include "engine/sdk/MCloudMRTCSetting.h"
#include "platform/dispatch/dispatch_queue.h"
#include "sdk/MirelRtcRoom/common/RTCClient+State.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalChannelBuilder.h"
#include "sdk/util/RTCLogging.h"
#include "sdk/util/RTCRoomUtils.h"

using platform::dispatch::DispatchQueue;

RTCClient::RTCClient() : s_(std::make_unique<State>()) {}

RTCClient::~RTCClient() { std::fprintf(stderr, "RTCClient dealloc\n"); }

std::shared_ptr<RTCClient> RTCClient::initWithParams(std::shared_ptr<RtcDispatcherQ> publisherQ,
                                                     std::shared_ptr<RtcDispatcherQ> subscriberQ,
                                                     std::shared_ptr<RTCSettingContext> settings,
                                                     const std::shared_ptr<RtcRoomClientData>& rtcRoomClientData,
                                                     std::weak_ptr<RTCClientDelegate> delegate) {
  // The constructor is private, so make_shared cannot be used here. The shared owner has to exist
  // before setupChannel below receives the client, and before weak_from_this can yield anything.
  std::shared_ptr<RTCClient> client(new RTCClient());
  State& s = *client->s_;
  s.clientData = rtcRoomClientData ? rtcRoomClientData->copy() : nullptr;
  s.delegate = std::move(delegate);
  s.settings = std::move(settings);
  s.seiCtr = std::make_shared<RtcSeiMessageCtr>();
  // Without client data or settings there is no room model, and connectToRoom then returns without
  // doing anything.
  if (s.clientData && s.settings) s.roomModel = RtcRoomModel::init(s.clientData, s.settings);
  s.publisherQ = std::move(publisherQ);
  s.subscriberQ = std::move(subscriberQ);
  // Reads the queues from the state because the parameters were emptied by the moves above.
  RTCLogInfo("RTCClient initWithParams publisherQ:%s, subscriberQ:%s",
             s.publisherQ ? s.publisherQ->name().c_str() : "(null)",
             s.subscriberQ ? s.subscriberQ->name().c_str() : "(null)");
  // Only pruned signalling gets a media channel. In the other mode both channel fields stay null,
  // which is why later code tests mediaChannel before using it.
  if (s.clientData && s.clientData->enablePruneSignal) {
    s.mediaChannel = RtcMediaChannel::create();
    s.mediaChannel->setupChannel(client, s.clientData, s.settings);
    s.janusMediaChannel = std::make_shared<RTCClientJanusMediaChannel>(s.mediaChannel);
  }
  return client;
}

// Works on copies taken under the lock, so a concurrent release cannot free these objects midway.
// The signal channel is stored, configured, handed to the media channel and only then started.
void RTCClient::connectToRoom(bool compulsive) {
  std::shared_ptr<RtcRoomModel> model;
  std::shared_ptr<RtcRoomClientData> clientData;
  std::shared_ptr<RTCSettingContext> settings;
  std::shared_ptr<RtcMediaChannel> mediaChannel;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    model = s_->roomModel;
    clientData = s_->clientData;
    settings = s_->settings;
    mediaChannel = s_->mediaChannel;
  }
  if (!model || !clientData) return;
  auto& roomData = *model->roomData;
  if (clientData->isEnableErrorInfoReportConfirm) roomData.isEnableErrorInfoReport = true;
  roomData.state = 1;
  // The URL may be absent; setupWithURL then receives a default-constructed RtcServerUrl instead
  // of the call being abandoned.
  const std::optional<RtcServerUrl> url = clientData->buildServerUrl(compulsive);
  roomData.startJoinTime = RTCRoomUtils::currentTime();
  std::shared_ptr<RtcSignalChannel> channel = RtcSignalChannelBuilder::buildSignalChanelInstance();
  {
    // Stored before setup, so a callback raised during setup already finds the channel through
    // signalingChannel().
    std::lock_guard<std::recursive_mutex> lock(mu_);
    s_->signalingChannel = channel;
  }
  channel->setupWithURL(url.value_or(RtcServerUrl{}), weak_from_this(), clientData, settings);
  if (mediaChannel) mediaChannel->setSignalChannel(channel);
  model->reportSLI(clientData->userId, std::string("ENTER_BEGIN"), std::nullopt, std::nullopt, std::nullopt,
                   std::nullopt);
  channel->setupSignaleChannel();
  model->initSLI();
  // The dictionary stays unset unless error reporting is on, so its presence also tells whether it
  // is in use.
  if (roomData.isEnableErrorInfoReport) roomData.mediaServerIpDict.emplace();
}

void RTCClient::createPeerConnectionFactory() {
  std::shared_ptr<RtcRoomModel> model;
  std::shared_ptr<RtcRoomClientData> clientData;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    State& s = *s_;
    // emplace turns each unset optional into an empty table. Calling this method again replaces
    // the tables and drops whatever they held.
    s.peerConnectionDict.emplace();
    s.audioTrackList.emplace();
    s.audioLevelsDict.emplace();
    s.remoteVideoStatsDict.emplace();
    s.remoteAudioStatsDict.emplace();
    s.mediaTrackDict.emplace();
    s.mediaSenderDict.emplace();
    s.mediaTransceiverDict.emplace();
    s.networkQualityList.emplace();
    // Reserves capacity only; the list still has size 0.
    s.networkQualityList->reserve(12);
    model = s.roomModel;
    clientData = s.clientData;
  }
  if (model) {
    model->audioLevelTimer.emplace();
    model->userIdNetDownStateMap.emplace();
  }
  auto encoderFactory = std::make_shared<MCloudRTCDefaultVideoEncoderFactory>();
  auto decoderFactory = std::make_shared<MCloudRTCDefaultVideoDecoderFactory>();
  // Both factories get weak references, so the engine side does not keep the session alive through
  // them.
  decoderFactory->setDelegate(weak_from_this());
  encoderFactory->setDelegate(weak_from_this());
  // The default codec factories carry the SEI delegate to every H.264/H.265 codec the engine makes.
  auto factory = MCloudRTCPeerConnectionFactory::initWithEncoderFactory(encoderFactory, decoderFactory);
  // Only method 3 turns encryption off; any other value, or missing client data, keeps the
  // engine's default options. The options are applied before the factory is stored, so no one can
  // obtain it through factory() without them.
  if (clientData && clientData->keyExchangeMethod == 3) {
    MCloudRTCPeerConnectionFactoryOptions options;
    options.disableEncryption = true;
    factory->setOptions(options);
  }
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    s_->encoderFactory = encoderFactory;
    s_->decoderFactory = decoderFactory;
    s_->factory = factory;
  }
  // Runs on a global queue so that the caller does not wait for the time sync.
  DispatchQueue::Global()->Async([] { MCloudMRTCSetting::syncNTPTime(); });
}

void RTCClient::releaseClient() {
  // Must come first: the report goes through the room model, which is dropped near the end of this
  // method.
  reportRoomEventInfo("RTCROOM_LOGOUT");
  RTCLogInfo("Releasing rtc client....");
  std::shared_ptr<RtcRoomModel> model = roomModel();
  if (model) {
    // State 2 marks a release already under way, so a repeated call stops here. connectToRoom sets
    // 1; the first release changes it to 2 and carries on.
    if (model->roomData->state == 2) {
      RTCLogInfo("RTCClient stats is disconnecting.");
      return;
    }
    model->roomData->state = 2;
    model->destroy();
  }
  std::shared_ptr<RtcSignalChannel> channel = signalingChannel();
  // The leave request needs the channel, so it precedes destroySignalingChannel. It is sent only
  // if a room id is known.
  if (model && model->roomId() && channel) channel->leaveRoom();
  if (channel) {
    channel->destroySignalingChannel();
    channel->setDelegate(std::weak_ptr<RtcSignalChannelDelegate>());
  }
  std::shared_ptr<RtcMediaChannel> mediaChannel;
  std::shared_ptr<RtcJanusConnection> publisher, subscriber;
  std::map<int64_t, std::shared_ptr<RtcJanusConnection>> connections;
  std::shared_ptr<RtcDispatcherQ> pubQ, subQ;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    State& s = *s_;
    s.signalingChannel.reset();
    if (s.mediaTrackDict) s.mediaTrackDict->clear();
    if (s.mediaSenderDict) s.mediaSenderDict->clear();
    if (s.mediaTransceiverDict) s.mediaTransceiverDict->clear();
    // These copies let the closing calls run without the lock, and keep the connections alive when
    // the state's own references are cleared.
    mediaChannel = s.mediaChannel;
    publisher = s.publisherJC;
    subscriber = s.subscriberJC;
    if (s.peerConnectionDict) connections = *s.peerConnectionDict;
    pubQ = s.publisherQ;
    subQ = s.subscriberQ;
  }
  // Texts already queued for the data channels (a leaving notice) go out before the channels close.
  if (auto queue = RtcMediaChannel::serialQueue(); queue && platform::dispatch::DispatchQueue::Current() != queue.get()) {
    // An empty synchronous block on a serial queue returns once everything queued earlier has run.
    // The check above skips it when already on that queue, where waiting would deadlock.
    queue->Sync([] {});
  }
  if (mediaChannel) mediaChannel->releaseChannel();
  if (publisher) publisher->closeDataChannel();
  if (subscriber) subscriber->closeDataChannel();
  for (auto& [id, connection] : connections) {
    if (connection) connection->closeConnection();
  }
  // The pruned subscriber is not in the table until the join reply bound it.
  if (subscriber && !connections.count(subscriber->handleId())) subscriber->closeConnection();
  // The table lookup prevents a second close. If the publisher has handle 7 and the table contains
  // 7, the loop above closed it and count returns 1, so this is skipped.
  if (publisher && !connections.count(publisher->handleId())) publisher->closeConnection();
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    State& s = *s_;
    // Settings and client data go only after the connections were closed, so callbacks raised by
    // closing can still read them.
    s.settings.reset();
    s.clientData.reset();
    s.publisherJC.reset();
    s.subscriberJC.reset();
    s.mediaTrackDict.reset();
    s.mediaSenderDict.reset();
    s.mediaTransceiverDict.reset();
    s.mediaChannel.reset();
    s.janusMediaChannel.reset();
    s.encoderFactory.reset();
    s.decoderFactory.reset();
    if (s.audioTrackList) s.audioTrackList->clear();
    if (s.audioLevelsDict) s.audioLevelsDict->clear();
    if (s.remoteAudioStatsDict) s.remoteAudioStatsDict->clear();
    if (s.remoteVideoStatsDict) s.remoteVideoStatsDict->clear();
    if (s.peerConnectionDict) s.peerConnectionDict->clear();
  }
  // Drops the last local references before the queues are drained, so that they do not outlive the
  // factory.
  publisher.reset();
  subscriber.reset();
  connections.clear();
  if (pubQ) pubQ->syncQueue([] { RTCLogInfo("Released rtc client publisherQ finished"); });
  if (subQ) subQ->syncQueue([] { RTCLogInfo("Released rtc client subscriberQ finished"); });
  std::shared_ptr<MCloudRTCPeerConnectionFactory> factory;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    s_->roomModel.reset();
    // Moved out under the lock but destroyed after it is released, so the engine's shutdown does
    // not run while mu_ is held.
    factory = std::move(s_->factory);
    s_->networkQualityList.reset();
  }
  // The engine factory owns the engine's threads; it must not be dropped on one of them, and the
  // closes queued above have all run by now.
  factory.reset();
  RTCLogInfo("Released rtc client");
}

// Holds the session strongly until the block has run, but looks up the delegate only at that
// moment. A delegate replaced in between gets the call, and one that is gone means the block is
// skipped. Needs a live shared owner, since shared_from_this throws otherwise.
void RTCClient::notifyDelegateOnMain(DelegateBlock block) {
  if (!block) return;
  auto self = shared_from_this();
  DispatchQueue::Main()->Async([self, block = std::move(block)] {
    if (auto delegate = self->delegate()) block(*delegate);
  });
}

void RTCClient::reportSdpError(const std::string& text) {
  RTCClient* self = this;  // the hop holds the session
  notifyDelegateOnMain([self, text](RTCClientDelegate& d) { d.didError(self, 507, text, Json::Value()); });
}

// Sends the error to the server through the room model rather than to the delegate. Once the model
// is gone nothing is reported; without a signal channel the report goes out with no session id.
void RTCClient::reportError(std::optional<int64_t> handleId, int64_t code, const std::string& message) {
  auto model = roomModel();
  if (!model) return;
  auto channel = signalingChannel();
  model->reportErrorInfoToServer(std::nullopt, handleId, channel ? channel->getSessionID() : std::nullopt, code,
                                 message, std::nullopt);
}

// Unlike notifyDelegateOnMain, this holds the session weakly: if it is destroyed before the main
// queue gets to the block, the block is dropped.
void RTCClient::onMain(std::function<void(RTCClient& self)> block) {
  std::weak_ptr<RTCClient> weak = weak_from_this();
  DispatchQueue::Main()->Async([weak, block = std::move(block)] {
    if (auto self = weak.lock()) block(*self);
  });
}

void RTCClient::reportRoomEventInfo(const std::string& text) {
  if (auto model = roomModel()) model->reportRoomEventInfo(text);
}

std::shared_ptr<RTCClientDelegate> RTCClient::delegate() const {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  // Promotes the weak reference, so the result is null once the delegate is destroyed and
  // otherwise keeps it alive while the caller uses it.
  return s_->delegate.lock();
}

void RTCClient::setDelegate(std::weak_ptr<RTCClientDelegate> delegate) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  s_->delegate = std::move(delegate);
}

std::shared_ptr<RtcRoomModel> RTCClient::roomModel() const {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  return s_->roomModel;
}

std::shared_ptr<RtcRoomClientData> RTCClient::clientData() const {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  return s_->clientData;
}

std::shared_ptr<RtcSignalChannel> RTCClient::signalingChannel() const {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  return s_->signalingChannel;
}

std::shared_ptr<RtcMediaChannel> RTCClient::mediaChannel() const {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  return s_->mediaChannel;
}

std::shared_ptr<MCloudRTCPeerConnectionFactory> RTCClient::factory() const {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  return s_->factory;
}

std::shared_ptr<RtcJanusConnection> RTCClient::publisherJC() const {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  return s_->publisherJC;
}

std::shared_ptr<RtcJanusConnection> RTCClient::subscriberJC() const {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  return s_->subscriberJC;
}

// Returns null alike for a missing id, a table not yet created and an unknown handle. find is used
// because operator[] would insert an empty entry.
std::shared_ptr<RtcJanusConnection> RTCClient::connectionForHandleId(std::optional<int64_t> handleId) const {
  if (!handleId) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(mu_);
  if (!s_->peerConnectionDict) return nullptr;
  auto it = s_->peerConnectionDict->find(*handleId);
  return it == s_->peerConnectionDict->end() ? nullptr : it->second;
}

std::vector<RtcNetworkStats> RTCClient::networkQualityList() const {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  // Returns a copy, so callers can iterate without the lock. Before the tables are created and
  // after release it is an empty list.
  return s_->networkQualityList.value_or(std::vector<RtcNetworkStats>{});
}

// Becomes false after releaseClient, because the client data is dropped there.
bool RTCClient::isPruned() const {
  auto data = clientData();
  return data && data->enablePruneSignal;
}

// Joined means the model has a room id, so this is false before one is assigned and again once
// release has dropped the model.
bool RTCClient::isJoined() const {
  auto model = roomModel();
  return model && model->roomId().has_value();
}
