/*
 * Creates, negotiates and closes the engine peer connection of one signalling handle.
 * createPeerConnection builds pc_ from the client data; offers, answers and descriptions then go
 * through queuedPeerCall, which hops to workQ, calls the engine and brings the result back to
 * workQ. setDispatchQ has to come before those calls, or they fail at once. Methods copy or move a
 * shared_ptr out of the guarded fields under mu_ and use it after unlocking, so a close on another
 * thread cannot free an object in use.
 */
#include "sdk/MirelRtcRoom/signal/RtcJanusConnection.h"

#include <climits>

#include "engine/sdk/MCloudRTCConfiguration.h"
#include "sdk/util/RTCLogging.h"

namespace {

// Bit/s of a kbps value; the engine's fields are int, so an out-of-range setting saturates.
int KbpsToBps(int kbps) {
  // Multiplied in 64 bits, because the product can exceed int: 2500000 kbps gives 2500000000,
  // above INT_MAX, and returns 2147483647, while 1500 gives 1500000.
  int64_t bps = static_cast<int64_t>(kbps) * 1000;
  if (bps > INT_MAX) return INT_MAX;
  if (bps < INT_MIN) return INT_MIN;
  return static_cast<int>(bps);
}

}  // namespace

std::shared_ptr<RtcJanusConnection> RtcJanusConnection::initWithParams(
    bool isPublisher, std::shared_ptr<RtcRoomClientData> clientData,
    std::weak_ptr<MCloudRTCPeerConnectionFactory> factory, std::weak_ptr<RtcJanusMediaChannel> mediaChannel,
    std::weak_ptr<RtcConnectionDelegate> delegate) {
  // The constructor is private, so make_shared cannot reach it. The shared_ptr made here is also
  // what makes weak_from_this and shared_from_this work in the other methods.
  return std::shared_ptr<RtcJanusConnection>(new RtcJanusConnection(
      isPublisher, std::move(clientData), std::move(factory), std::move(mediaChannel), std::move(delegate)));
}

// Null client data is replaced here because the other methods read clientData_ without a null
// check.
RtcJanusConnection::RtcJanusConnection(bool isPublisher, std::shared_ptr<RtcRoomClientData> clientData,
                                       std::weak_ptr<MCloudRTCPeerConnectionFactory> factory,
                                       std::weak_ptr<RtcJanusMediaChannel> mediaChannel,
                                       std::weak_ptr<RtcConnectionDelegate> delegate)
    : isPublisher_(isPublisher),
      clientData_(clientData ? std::move(clientData) : RtcRoomClientData::initSDKWithAppID("", std::nullopt)),
      factory_(std::move(factory)),
      mediaChannel_(std::move(mediaChannel)),
      delegate_(std::move(delegate)) {}

RtcJanusConnection::~RtcJanusConnection() { RTCLogInfo("RtcJanusConnection dealloc, handlId:%lld", (long long)handleId()); }

void RtcJanusConnection::setDispatchQ(std::shared_ptr<RtcDispatcherQ> queue) {
  std::lock_guard<std::mutex> l(mu_);
  workQ_ = std::move(queue);
}

std::shared_ptr<RtcDispatcherQ> RtcJanusConnection::workQ() const {
  std::lock_guard<std::mutex> l(mu_);
  return workQ_;
}

std::shared_ptr<MCloudRTCPeerConnection> RtcJanusConnection::pc() const {
  std::lock_guard<std::mutex> l(mu_);
  return pc_;
}

std::shared_ptr<RtcConnectionDelegate> RtcJanusConnection::delegate() const {
  std::lock_guard<std::mutex> l(mu_);
  // The strong reference lets the caller use the delegate after mu_ is released, even if
  // setDelegate swaps it meanwhile.
  return delegate_.lock();
}

void RtcJanusConnection::setDelegate(std::weak_ptr<RtcConnectionDelegate> delegate) {
  std::lock_guard<std::mutex> l(mu_);
  delegate_ = std::move(delegate);
}

bool RtcJanusConnection::isCurrent(const MCloudRTCPeerConnection* peerConnection) const {
  std::lock_guard<std::mutex> l(mu_);
  // False once closeConnectionInternal has emptied pc_, and for an older connection after
  // createPeerConnection stored a new one; the event handlers use this to drop late events.
  return pc_ && pc_.get() == peerConnection;
}

std::shared_ptr<MCloudRTCPeerConnection> RtcJanusConnection::createPeerConnection() {
  // Calling again is harmless while the connection lives: the same one is returned. Only a missing
  // or closed one leads to a new connection.
  if (auto existing = pc(); existing && existing->connectionState() != MCloudRTCPeerConnectionStateClosed) {
    RTCLogInfo("createPeerConnection self.pc already crate! %p, handlId:%lld", static_cast<void*>(existing.get()),
               (long long)handleId());
    return existing;
  }
  auto factory = factory_.lock();
  if (!factory) {
    RTCLogError("createPeerConnection without a factory, handlId:%lld", (long long)handleId());
    return nullptr;
  }
  MCloudRTCConfiguration configuration;
  configuration.sdpSemantics = MCloudRTCSdpSemanticsUnifiedPlan;
  // Zero or a negative size keeps the configuration's own default.
  if (clientData_->audioJitterBufferSize > 0)
    configuration.audioJitterBufferMaxPackets = clientData_->audioJitterBufferSize;
  // The engine gets only a weak reference to this wrapper as its delegate, so the connection held
  // in pc_ does not keep its owner alive in a cycle.
  auto created =
      factory->peerConnectionWithConfiguration(configuration, defaultPeerConnectionConstraints(), weak_from_this());
  std::lock_guard<std::mutex> l(mu_);
  pc_ = created;
  return created;
}

MCloudRTCMediaConstraints RtcJanusConnection::defaultPeerConnectionConstraints() const {
  std::map<std::string, std::string> optional;
  // Key exchange methods 2 and 3 switch the DTLS-SRTP agreement off; any other value leaves it on.
  bool sdes = clientData_->keyExchangeMethod == 2 || clientData_->keyExchangeMethod == 3;
  optional["DtlsSrtpKeyAgreement"] = sdes ? "false" : "true";
  if (clientData_->isEnableDataChannel) {
    optional["data"] = "true";
    // The conversation id matters only in signalling mode 2, and is left out when data channels
    // are disabled, whatever the mode.
    if (clientData_->signalChannelMode == 2) optional["kcpChannelConv"] = std::to_string(clientData_->kcpChannelConv);
  }
  return MCloudRTCMediaConstraints({}, std::move(optional));
}

bool RtcJanusConnection::enqueue(std::function<void()> block) {
  // Copied out first, so the queue is called without mu_ and stays alive for the call even if
  // setDispatchQ replaces it.
  auto queue = workQ();
  if (!queue) {
    RTCLogError("RtcJanusConnection has no queue, handlId:%lld", (long long)handleId());
    return false;
  }
  queue->asyncQueue(std::move(block));
  return true;
}

std::shared_ptr<MCloudRTCError> RtcJanusConnection::noConnectionError() {
  auto error = std::make_shared<MCloudRTCError>();
  error->code = -1;
  error->message = "no peer connection";
  return error;
}

// The four queued calls: the operation runs on workQ, the engine's completion comes back to workQ.
// A wrapper gone meanwhile runs neither. Without a peer connection the completion gets an error
// (after `failure`, the handler's leading arguments for that case).
template <typename Handler, typename Start, typename... Failure>
void RtcJanusConnection::queuedPeerCall(Handler completionHandler, Start start, Failure... failure) {
  // The failure pack fills the arguments before the error. Offers and answers pass one null
  // description, so their handler gets (null, error); the two description setters pass nothing, so
  // theirs gets (error) alone.
  auto fail = [completionHandler, failure...] {
    if (completionHandler) completionHandler(failure..., noConnectionError());
  };
  // The queued blocks hold the wrapper weakly, so pending work does not prolong its life; each
  // stage locks the reference again before going on.
  std::weak_ptr<RtcJanusConnection> weakSelf = weak_from_this();
  bool queued = enqueue([weakSelf, completionHandler, start, fail] {
    auto self = weakSelf.lock();
    if (!self) return;
    // Read when the block runs, not when the call was made: a close queued earlier has emptied pc_
    // by now, and the handler then gets the error.
    auto peer = self->pc();
    if (!peer) return fail();
    start(*peer, [weakSelf, completionHandler](auto... results) {
      auto self = weakSelf.lock();
      if (!self) return;
      // The engine may complete on a thread of its own, so the results are copied into a second
      // block that runs the handler on workQ.
      self->enqueue([weakSelf, completionHandler, results...] {
        if (weakSelf.lock() && completionHandler) completionHandler(results...);
      });
    });
  });
  // Without a queue the handler runs right here, on the caller's thread and before the call
  // returns, so a caller must not hold a lock that its handler also takes.
  if (!queued) fail();
}

void RtcJanusConnection::offerForConstraints(const MCloudRTCMediaConstraints& constraints,
                                             DescriptionHandler completionHandler) {
  queuedPeerCall(
      std::move(completionHandler),
      [constraints](MCloudRTCPeerConnection& peer, auto done) { peer.offerForConstraints(constraints, done); },
      std::shared_ptr<MCloudRTCSessionDescription>());
}

void RtcJanusConnection::answerForConstraints(const MCloudRTCMediaConstraints& constraints,
                                              DescriptionHandler completionHandler) {
  queuedPeerCall(
      std::move(completionHandler),
      [constraints](MCloudRTCPeerConnection& peer, auto done) { peer.answerForConstraints(constraints, done); },
      std::shared_ptr<MCloudRTCSessionDescription>());
}

void RtcJanusConnection::setRemoteDescription(std::shared_ptr<MCloudRTCSessionDescription> sdp,
                                              ErrorHandler completionHandler) {
  queuedPeerCall(std::move(completionHandler),
                 [sdp](MCloudRTCPeerConnection& peer, auto done) { peer.setRemoteDescription(sdp, done); });
}

void RtcJanusConnection::setLocalDescription(std::shared_ptr<MCloudRTCSessionDescription> sdp,
                                             ErrorHandler completionHandler) {
  queuedPeerCall(std::move(completionHandler),
                 [sdp](MCloudRTCPeerConnection& peer, auto done) { peer.setLocalDescription(sdp, done); });
}

// Must not be called from the destructor or on an object without a shared_ptr owner, as
// shared_from_this throws there. Without a queue the close runs on the calling thread.
void RtcJanusConnection::closeConnection() {
  // Held strongly: the close happens even when the owner drops the wrapper right after.
  auto self = shared_from_this();
  if (!enqueue([self] { self->closeConnectionInternal(); })) closeConnectionInternal();
}

// A second call finds the fields already empty and does nothing. Local channels are closed before
// the connection that carries them. Channels announced by the remote side are not touched here;
// closeDataChannel releases those.
void RtcJanusConnection::closeConnectionInternal() {
  Channels channels;
  std::shared_ptr<MCloudRTCPeerConnection> peer;
  {
    // Taken out first, so that late engine events no longer count as this connection's.
    std::lock_guard<std::mutex> l(mu_);
    channels = std::exchange(channels_, Channels{});
    peer = std::exchange(pc_, nullptr);
  }
  for (ChannelField field : {&Channels::dcPubClientP2P, &Channels::dcPubClientBroadcast, &Channels::dcPubClientUBroadcast,
                             &Channels::dcPubInnerBroadcast, &Channels::dcPubInnerP2P, &Channels::dcPubInnerCtrl,
                             &Channels::dcSubInnerCtrl, &Channels::dcSubClientUBroadcast,
                             &Channels::dcSubInnerUBroadcast}) {
    // Slots the role or mode never filled are null and are skipped.
    auto& c = channels.*field;
    if (!c) continue;
    c->close();
    c->setDelegate({});
    c.reset();
  }
  if (peer) {
    // The engine's close waits for its signalling thread, so no event of this connection is still
    // running when it returns.
    peer->close();
    peer->setDelegate({});
    peer.reset();
  }
}

// Both containers are swapped into locals, so the engine calls and the release of the last
// references happen after mu_ is unlocked. The channels are detached and dropped without a close()
// call.
void RtcJanusConnection::closeDataChannel() {
  std::map<std::string, std::shared_ptr<MCloudRTCDataChannel>> table;
  std::vector<std::shared_ptr<MCloudRTCDataChannel>> sameLabel;
  {
    std::lock_guard<std::mutex> l(mu_);
    table.swap(dataChannels_);
    sameLabel.swap(sameLabelChannels_);
  }
  for (auto& [label, c] : table) c->setDelegate({});
  for (auto& c : sameLabel) c->setDelegate({});
  table.clear();
  sameLabel.clear();
}

std::optional<std::string> RtcJanusConnection::getIceStateString(int64_t state) {
  static const char* const kNames[] = {
      "RTCIceConnectionStateNew",       "RTCIceConnectionStateChecking",     "RTCIceConnectionStateConnected",
      "RTCIceConnectionStateCompleted", "RTCIceConnectionStateFailed",       "RTCIceConnectionStateDisconnected",
      "RTCIceConnectionStateClosed",    "RTCIceConnectionStateCount",
  };
  // The bound has to match the table: 4 gives "RTCIceConnectionStateFailed", while -1 and 8 give
  // nullopt instead of reading outside it.
  if (state < 0 || state > 7) return std::nullopt;
  return std::string(kNames[state]);
}

void RtcJanusConnection::setMinBitrate(int minBitrate, int maxBitrate, int maxFramerate,
                                       const std::shared_ptr<MCloudRTCRtpSender>& sender) {
  // A maximum of zero or less means no change, not a limit of zero. The minimum is not tested and
  // is written as given.
  if (maxBitrate <= 0 || !sender) return;
  // This is a local copy; the edits reach the sender only through setParameters below. Each
  // encoding gets the full limits, not a share: 300 and 1500 become 300000 and 1500000 bit/s on
  // every one.
  auto parameters = sender->parameters();
  for (auto& encoding : parameters.encodings) {
    encoding.maxBitrateBps = KbpsToBps(maxBitrate);
    encoding.minBitrateBps = KbpsToBps(minBitrate);
    encoding.maxFramerate = maxFramerate;
  }
  RTCLogInfo("setMinBitrate %d-%d-%d", minBitrate, maxBitrate, maxFramerate);
  sender->setParameters(parameters);
}

// As setMinBitrate, but maxFramerate keeps the value it already had in each encoding.
void RtcJanusConnection::setMinBitrate2(int minBitrate, int maxBitrate,
                                        const std::shared_ptr<MCloudRTCRtpSender>& sender) {
  if (maxBitrate <= 0 || !sender) return;
  auto parameters = sender->parameters();
  for (auto& encoding : parameters.encodings) {
    encoding.maxBitrateBps = KbpsToBps(maxBitrate);
    encoding.minBitrateBps = KbpsToBps(minBitrate);
  }
  RTCLogInfo("setMinBitrate2 %d-%d", minBitrate, maxBitrate);
  sender->setParameters(parameters);
}
