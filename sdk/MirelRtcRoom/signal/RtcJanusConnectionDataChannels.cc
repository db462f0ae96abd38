// RtcJanusConnection: the data channels, the framing of sent texts and the engine's events.
#include "sdk/MirelRtcRoom/signal/RtcJanusConnection.h"

#include "sdk/util/RTCLogging.h"

// Nothing is set, so the delivery guarantees are the defaults of the engine's configuration type.
MCloudRTCDataChannelConfiguration RtcJanusConnection::reliableConfiguration() { return {}; }

// Messages may arrive out of order, so a lost one does not hold up those behind it, and one is
// given up after 10 retransmissions.
MCloudRTCDataChannelConfiguration RtcJanusConnection::unreliableConfiguration() {
  MCloudRTCDataChannelConfiguration c;
  c.isOrdered = false;
  c.maxRetransmits = 10;
  return c;
}

std::shared_ptr<MCloudRTCDataChannel> RtcJanusConnection::channel(ChannelField field) const {
  std::lock_guard<std::mutex> l(mu_);
  // Returns a counted copy, so the channel outlives the lock even if closeConnectionInternal
  // empties the slot right after.
  return channels_.*field;
}

std::map<std::string, std::shared_ptr<MCloudRTCDataChannel>> RtcJanusConnection::dataChannels() const {
  std::lock_guard<std::mutex> l(mu_);
  // A snapshot: channels announced later do not appear in the returned map.
  return dataChannels_;
}

std::shared_ptr<MCloudRTCDataChannel> RtcJanusConnection::createDataChannel(
    const std::string& label, const MCloudRTCDataChannelConfiguration& config) {
  auto peer = pc();
  if (!peer) return nullptr;
  auto c = peer->dataChannelForLabel(label, config);
  // Makes messages and state changes of a locally created channel arrive at the same two callbacks
  // as those of a remote one.
  if (c) c->setDelegate(weak_from_this());
  return c;
}

// Call after createPeerConnection: without a connection createDataChannel returns null and the
// planned slots are set to null. A publisher gets no channels when data channels are disabled,
// three when enabled and six with enablePruneSignal as well; a subscriber gets its three whatever
// those settings are.
void RtcJanusConnection::createDataChannels() {
  struct Planned {
    const char* label;
    bool reliable;
    ChannelField field;
  };
  static const Planned kPublisher[] = {
      {"MRTC_CLIENT_P2P_MESSAGE", true, &Channels::dcPubClientP2P},
      {"MRTC_CLIENT_MESSAGE", true, &Channels::dcPubClientBroadcast},
      {"MRTC_CLIENT_UNRELIABLE_MESSAGE", false, &Channels::dcPubClientUBroadcast},
  };
  static const Planned kPublisherPruned[] = {
      {"MRTC_CLIENT_BROADCAST_EVENT", false, &Channels::dcPubInnerBroadcast},
      {"MRTC_CLIENT_SIGNAL", true, &Channels::dcPubInnerCtrl},
      {"MRTC_CLIENT_P2P_EVENT", true, &Channels::dcPubInnerP2P},
  };
  // The labels repeat those of the publisher, but the slots differ, so routeFor can tell the two
  // roles apart by field.
  static const Planned kSubscriber[] = {
      {"MRTC_CLIENT_SIGNAL", true, &Channels::dcSubInnerCtrl},
      {"MRTC_CLIENT_UNRELIABLE_MESSAGE", false, &Channels::dcSubClientUBroadcast},
      {"MRTC_CLIENT_BROADCAST_EVENT", false, &Channels::dcSubInnerUBroadcast},
  };
  std::vector<Planned> plan;
  if (isPublisher_) {
    if (clientData_->isEnableDataChannel) {
      plan.insert(plan.end(), std::begin(kPublisher), std::end(kPublisher));
      if (clientData_->enablePruneSignal) plan.insert(plan.end(), std::begin(kPublisherPruned), std::end(kPublisherPruned));
    }
  } else {
    plan.assign(std::begin(kSubscriber), std::end(kSubscriber));
  }
  for (const auto& p : plan) {
    auto c = createDataChannel(p.label, p.reliable ? reliableConfiguration() : unreliableConfiguration());
    // Locked only after the channel exists: createDataChannel takes mu_ itself through pc(), and
    // the mutex is not recursive, so locking earlier would deadlock.
    std::lock_guard<std::mutex> l(mu_);
    channels_.*(p.field) = std::move(c);
  }
}

//  direction 0: type 0 P2P message (code 3), 1 message (7), 2 unreliable message (8),
//               3 broadcast event (1), 4 signal (5), 5 P2P event (3),
//               6 broadcast event (10), in the UDP signalling mode only
//  any other direction: the subscriber's signal channel (5)
std::optional<RtcJanusConnection::Route> RtcJanusConnection::routeFor(int direction, int type,
                                                                      int64_t signalChannelMode) {
  // The type is ignored for any direction but 0.
  if (direction != 0) return Route{&Channels::dcSubInnerCtrl, 5};
  switch (type) {
    case 0: return Route{&Channels::dcPubClientP2P, 3};
    case 1: return Route{&Channels::dcPubClientBroadcast, 7};
    case 2: return Route{&Channels::dcPubClientUBroadcast, 8};
    case 3: return Route{&Channels::dcPubInnerBroadcast, 1};
    case 4: return Route{&Channels::dcPubInnerCtrl, 5};
    case 5: return Route{&Channels::dcPubInnerP2P, 3};
    case 6:
      // Shares its channel with type 3, so the code, 10 against 1, is what tells the two apart.
      // Types 0 and 5 are the reverse: the same code 3 on different channels.
      if (signalChannelMode == 2) return Route{&Channels::dcPubInnerBroadcast, 10};
      return std::nullopt;
    default: return std::nullopt;
  }
}

std::shared_ptr<MCloudRTCDataChannel> RtcJanusConnection::findDataChannelByType(int type) const {
  // Type 6 is refused even in mode 2, where routeFor would resolve it to the channel of type 3.
  if (type < 0 || type > 5) return nullptr;
  auto route = routeFor(0, type, clientData_->signalChannelMode);
  return route ? channel(route->field) : nullptr;
}

std::vector<uint8_t> RtcJanusConnection::framedPayload(int64_t signalChannelMode, int code,
                                                       const std::string& message) {
  std::vector<uint8_t> payload;
  payload.reserve(message.size() + 2);
  // In mode 2 the text "hi" with code 7 becomes the bytes 00 07 68 69; in other modes it is just
  // 68 69. The code takes one byte, so it has to stay below 256.
  if (signalChannelMode == 2) {
    payload.push_back(0x00);
    payload.push_back(static_cast<uint8_t>(code));
  }
  payload.insert(payload.end(), message.begin(), message.end());
  return payload;
}

// The answer holds only for this moment, as the channel may close before a send. A type without a
// route and a slot without a channel both give false.
bool RtcJanusConnection::canSendMessage(int direction, int type) const {
  auto route = routeFor(direction, type, clientData_->signalChannelMode);
  auto c = route ? channel(route->field) : nullptr;
  return c && c->readyState() == MCloudRTCDataChannelStateOpen;
}

void RtcJanusConnection::onSendMessage(int direction, int type, const std::string& message) {
  // The text may be a user's message: only its size reaches the log.
  RTCLogInfo("onSendMessage direction:%d, type:%d, length:%zu", direction, type, message.size());
  // Read once, so that the route and the framing follow the same mode. With no route or no channel
  // the text is dropped without telling the caller; canSendMessage is the way to ask first.
  int64_t mode = clientData_->signalChannelMode;
  auto route = routeFor(direction, type, mode);
  if (!route) return;
  auto c = channel(route->field);
  if (!c) return;
  c->sendData(MCloudRTCDataBuffer::initWithData(framedPayload(mode, route->code, message), true));
}

void RtcJanusConnection::peerConnection(MCloudRTCPeerConnection* peerConnection, MCloudRTCIceConnectionState state) {
  RTCLogInfo("didChangeIceConnectionState, current:%s, is_publisher:%d",
             getIceStateString(state).value_or("").c_str(), isPublisher_ ? 1 : 0);
  if (!isCurrent(peerConnection)) return;
  auto signaling = peerConnection->signalingState();
  if (signaling != MCloudRTCSignalingStateStable) {
    RTCLogInfo("didChangeIceConnectionState current state :%d, disConnected", static_cast<int>(signaling));
    // Only the latest state is kept: if 3 and then 2 arrive during a negotiation, 2 replaces 3.
    heldIceState_.store(static_cast<int64_t>(state));
    return;
  }
  // Drops an older held state, which would otherwise be reported after this newer one at the next
  // stable signalling state.
  heldIceState_.store(-1);
  // Stored before the delegate is called, so a delegate that reads peerConnecStates() sees the
  // state it is being told about.
  peerConnecStates_.store(state);
  if (auto d = delegate()) d->rtcConnection(this, static_cast<int64_t>(state));
}

void RtcJanusConnection::peerConnection(MCloudRTCPeerConnection* peerConnection, MCloudRTCSignalingState state) {
  if (state != MCloudRTCSignalingStateStable || !isCurrent(peerConnection)) return;
  // Taken and cleared in one step, so a held state is reported at most once. If 2 was passed on
  // last and 2 is held again, the test below drops it; a held 4 goes out.
  const int64_t held = heldIceState_.exchange(-1);
  // Only a state that differs from the one passed on last is news.
  if (held < 0 || held == peerConnecStates_.load()) return;
  RTCLogInfo("didChangeIceConnectionState after negotiation, current:%s, is_publisher:%d",
             getIceStateString(held).value_or("").c_str(), isPublisher_ ? 1 : 0);
  peerConnecStates_.store(held);
  if (auto d = delegate()) d->rtcConnection(this, held);
}

void RtcJanusConnection::peerConnection(MCloudRTCPeerConnection*, MCloudRTCIceGatheringState state) {
  RTCLogInfo("got ice gathering state %ld", static_cast<long>(state));
}

void RtcJanusConnection::peerConnection(MCloudRTCPeerConnection* peerConnection,
                                        std::shared_ptr<MCloudRTCDataChannel> dataChannel) {
  if (!dataChannel || !isCurrent(peerConnection)) return;
  // Set before the label is checked, so that a second channel with a known label also delivers its
  // messages.
  dataChannel->setDelegate(weak_from_this());
  const std::string label = dataChannel->label();
  {
    std::lock_guard<std::mutex> l(mu_);
    // emplace leaves an existing entry alone, so the first channel keeps the label and later ones
    // go to the side list without raising the event. After closeDataChannel has emptied the map,
    // the same label counts as new again.
    if (!dataChannels_.emplace(label, dataChannel).second) {
      sameLabelChannels_.push_back(dataChannel);
      return;
    }
  }
  RTCLogInfo("%s opened %s ", isPublisher_ ? "publisher" : "subscriber", label.c_str());
  if (isPublisher_) {
    // Called after mu_ is released, so the media channel may call back into this wrapper.
    if (auto media = mediaChannel_.lock()) media->broadcastEvent(0);
  }
}

void RtcJanusConnection::peerConnection(MCloudRTCPeerConnection* peerConnection,
                                        std::shared_ptr<MCloudRTCRtpTransceiver> transceiver) {
  if (!isCurrent(peerConnection)) return;
  if (auto d = delegate()) d->rtcConnection(this, std::move(transceiver));
}

void RtcJanusConnection::peerConnection(MCloudRTCPeerConnection*, std::shared_ptr<MCloudRTCRtpReceiver> receiver,
                                        const std::vector<std::string>& streamIds) {
  RTCLogInfo("didAddReceiver %s %lu", receiver ? receiver->receiverId().c_str() : "",
             static_cast<unsigned long>(streamIds.size()));
}

void RtcJanusConnection::dataChannelDidChangeState(MCloudRTCDataChannel* dataChannel) {
  RTCLogInfo("dataChannelDidChangeState label:%s, state:%ld", dataChannel->label().c_str(),
             static_cast<long>(dataChannel->readyState()));
}

void RtcJanusConnection::dataChannel(MCloudRTCDataChannel* dataChannel, const MCloudRTCDataBuffer& buffer) {
  // The callback names no peer connection, so isCurrent cannot be used; the test is only that some
  // connection exists.
  if (!pc()) return;  // closed: nothing reaches the session any more
  if (auto d = delegate()) d->rtcConnection(this, dataChannel, buffer);
}
