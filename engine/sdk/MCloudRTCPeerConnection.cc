#include "engine/sdk/MCloudRTCPeerConnection.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

using webrtc::PeerConnectionInterface;

std::shared_ptr<MCloudRTCError> ToError(const webrtc::RTCError& e) {
  if (e.ok()) return nullptr;
  auto err = std::make_shared<MCloudRTCError>();
  err->code = static_cast<int>(e.type());
  err->message = e.message();
  return err;
}

// Legacy OfferToReceiveAudio/Video: "true" or a count.
int OfferToReceive(const MCloudRTCMediaConstraints& c, const std::string& key) {
  auto v = c.valueForKey(key);
  if (!v) return PeerConnectionInterface::RTCOfferAnswerOptions::kUndefined;
  if (*v == "true") return 1;
  if (*v == "false") return 0;
  return std::atoi(v->c_str());
}

PeerConnectionInterface::RTCOfferAnswerOptions ToOptions(const MCloudRTCMediaConstraints& c) {
  PeerConnectionInterface::RTCOfferAnswerOptions o;
  o.offer_to_receive_audio = OfferToReceive(c, kMCloudRTCMediaConstraintsOfferToReceiveAudio);
  o.offer_to_receive_video = OfferToReceive(c, kMCloudRTCMediaConstraintsOfferToReceiveVideo);
  o.ice_restart = c.boolForKey(kMCloudRTCMediaConstraintsIceRestart, false);
  return o;
}

}  // namespace

std::shared_ptr<MCloudRTCPeerConnection> MCloudRTCPeerConnection::Create(
    webrtc::PeerConnectionFactory& factory, const MCloudRTCConfiguration& configuration,
    const MCloudRTCMediaConstraints& constraints, std::weak_ptr<MCloudRTCPeerConnectionDelegate> delegate,
    bool disableEncryption) {
  std::shared_ptr<MCloudRTCPeerConnection> pc(new MCloudRTCPeerConnection());
  pc->delegate_ = std::move(delegate);
  // "DtlsSrtpKeyAgreement" false: SDES keys; "data": a data section in every offer. "kcpChannelConv":
  // the data channels' KCP conversation (no effect on SDP).
  bool dtls = constraints.boolForKey("DtlsSrtpKeyAgreement", true);
  bool data = constraints.boolForKey("data", false);
  (void)disableEncryption;  // the factory's options carry it
  auto native_config = configuration.createNativeConfiguration();
  if (auto conv = constraints.valueForKey("kcpChannelConv")) native_config.kcp_channel_conv = std::atoi(conv->c_str());
  pc->native_ = factory.CreatePeerConnection(native_config, pc.get(), dtls, data);
  if (!pc->native_) return nullptr;
  return pc;
}

MCloudRTCPeerConnection::~MCloudRTCPeerConnection() {
  if (!native_) return;
  native_->ClearObserver();
  native_->Close();
}

std::shared_ptr<MCloudRTCPeerConnectionDelegate> MCloudRTCPeerConnection::delegate() const {
  std::lock_guard<std::mutex> l(mu_);
  return delegate_.lock();
}

void MCloudRTCPeerConnection::setDelegate(std::weak_ptr<MCloudRTCPeerConnectionDelegate> delegate) {
  std::lock_guard<std::mutex> l(mu_);
  delegate_ = std::move(delegate);
}

void MCloudRTCPeerConnection::offerForConstraints(const MCloudRTCMediaConstraints& constraints,
                                                  MCloudRTCCreateSessionDescriptionCompletionHandler handler) {
  native_->CreateOffer(ToOptions(constraints),
                       [handler](std::unique_ptr<webrtc::SessionDescriptionInterface> d, webrtc::RTCError e) {
                         if (!handler) return;
                         handler(d ? MCloudRTCSessionDescription::initWithNativeDescription(*d) : nullptr, ToError(e));
                       });
}

void MCloudRTCPeerConnection::answerForConstraints(const MCloudRTCMediaConstraints& constraints,
                                                   MCloudRTCCreateSessionDescriptionCompletionHandler handler) {
  native_->CreateAnswer(ToOptions(constraints),
                        [handler](std::unique_ptr<webrtc::SessionDescriptionInterface> d, webrtc::RTCError e) {
                          if (!handler) return;
                          handler(d ? MCloudRTCSessionDescription::initWithNativeDescription(*d) : nullptr, ToError(e));
                        });
}

void MCloudRTCPeerConnection::setLocalDescription(std::shared_ptr<MCloudRTCSessionDescription> sdp,
                                                  MCloudRTCSetSessionDescriptionCompletionHandler handler) {
  webrtc::SdpParseError error;
  auto native = sdp ? sdp->nativeDescription(&error) : nullptr;
  auto done = [handler](webrtc::RTCError e) {
    if (handler) handler(ToError(e));
  };
  if (!native) {
    native_->SetLocalDescription(nullptr, [done, error](webrtc::RTCError) {
      done(webrtc::RTCError(webrtc::RTCErrorType::SYNTAX_ERROR, "SDP parse error: " + error.description));
    });
    return;
  }
  native_->SetLocalDescription(std::move(native), done);
}

void MCloudRTCPeerConnection::setRemoteDescription(std::shared_ptr<MCloudRTCSessionDescription> sdp,
                                                   MCloudRTCSetSessionDescriptionCompletionHandler handler) {
  webrtc::SdpParseError error;
  auto native = sdp ? sdp->nativeDescription(&error) : nullptr;
  auto done = [handler](webrtc::RTCError e) {
    if (handler) handler(ToError(e));
  };
  if (!native) {
    native_->SetRemoteDescription(nullptr, [done, error](webrtc::RTCError) {
      done(webrtc::RTCError(webrtc::RTCErrorType::SYNTAX_ERROR, "SDP parse error: " + error.description));
    });
    return;
  }
  native_->SetRemoteDescription(std::move(native), done);
}

bool MCloudRTCPeerConnection::addIceCandidate(const MCloudRTCIceCandidate& candidate) {
  auto native = candidate.nativeCandidate();
  return native && native_->AddIceCandidate(native.get());
}

std::shared_ptr<MCloudRTCSessionDescription> MCloudRTCPeerConnection::localDescription() const {
  auto d = native_->local_description();
  return d ? MCloudRTCSessionDescription::initWithNativeDescription(*d) : nullptr;
}

std::shared_ptr<MCloudRTCSessionDescription> MCloudRTCPeerConnection::remoteDescription() const {
  auto d = native_->remote_description();
  return d ? MCloudRTCSessionDescription::initWithNativeDescription(*d) : nullptr;
}

MCloudRTCSignalingState MCloudRTCPeerConnection::signalingState() const {
  return static_cast<MCloudRTCSignalingState>(native_->signaling_state());
}
MCloudRTCIceConnectionState MCloudRTCPeerConnection::iceConnectionState() const {
  return static_cast<MCloudRTCIceConnectionState>(native_->ice_connection_state());
}
MCloudRTCPeerConnectionState MCloudRTCPeerConnection::connectionState() const {
  return static_cast<MCloudRTCPeerConnectionState>(native_->peer_connection_state());
}
MCloudRTCIceGatheringState MCloudRTCPeerConnection::iceGatheringState() const {
  return static_cast<MCloudRTCIceGatheringState>(native_->ice_gathering_state());
}

std::shared_ptr<MCloudRTCDataChannel> MCloudRTCPeerConnection::dataChannelForLabel(
    const std::string& label, const MCloudRTCDataChannelConfiguration& c) {
  webrtc::DataChannelInit init;
  init.ordered = c.isOrdered;
  if (c.maxRetransmits >= 0) init.maxRetransmits = c.maxRetransmits;
  if (c.maxPacketLifeTime >= 0) init.maxRetransmitTime = c.maxPacketLifeTime;
  init.negotiated = c.isNegotiated;
  init.id = c.channelId;
  init.protocol = c.protocol;
  auto native = native_->CreateDataChannel(label, init);
  return native ? std::make_shared<MCloudRTCDataChannel>(std::move(native)) : nullptr;
}

std::shared_ptr<MCloudRTCRtpTransceiver> MCloudRTCPeerConnection::Wrap(
    const std::shared_ptr<webrtc::RtpTransceiver>& t) const {
  if (!t) return nullptr;
  std::lock_guard<std::mutex> l(mu_);
  for (const auto& w : transceivers_)
    if (w->nativeRtpTransceiver() == t) return w;
  transceivers_.push_back(std::make_shared<MCloudRTCRtpTransceiver>(t));
  return transceivers_.back();
}

std::shared_ptr<MCloudRTCRtpSender> MCloudRTCPeerConnection::addTrack(std::shared_ptr<MCloudRTCMediaStreamTrack> track,
                                                                      const std::vector<std::string>& streamIds) {
  if (!track) return nullptr;
  auto sender = native_->AddTrack(track->nativeTrack(), streamIds);
  if (!sender) return nullptr;
  for (const auto& t : transceivers())
    if (t->sender()->nativeRtpSender() == sender) return t->sender();
  return std::make_shared<MCloudRTCRtpSender>(sender);
}

bool MCloudRTCPeerConnection::removeTrack(const std::shared_ptr<MCloudRTCRtpSender>& sender) {
  return sender && native_->RemoveTrack(sender->nativeRtpSender());
}

namespace {
webrtc::RtpTransceiverInit ToNativeInit(const MCloudRTCRtpTransceiverInit& init) {
  webrtc::RtpTransceiverInit n;
  n.direction = init.direction == MCloudRTCRtpTransceiverDirectionStopped
                    ? webrtc::RtpTransceiverDirection::kInactive
                    : static_cast<webrtc::RtpTransceiverDirection>(init.direction);
  n.stream_ids = init.streamIds;
  MCloudRTCRtpParameters p;
  p.encodings = init.sendEncodings;
  n.send_encodings = p.ToNative({}).encodings;
  return n;
}
}  // namespace

std::shared_ptr<MCloudRTCRtpTransceiver> MCloudRTCPeerConnection::addTransceiverWithTrack(
    std::shared_ptr<MCloudRTCMediaStreamTrack> track, const MCloudRTCRtpTransceiverInit& init) {
  if (!track) return nullptr;
  return Wrap(native_->AddTransceiver(track->nativeTrack(), ToNativeInit(init)));
}

std::shared_ptr<MCloudRTCRtpTransceiver> MCloudRTCPeerConnection::addTransceiverOfType(
    MCloudRTCRtpMediaType mediaType, const MCloudRTCRtpTransceiverInit& init) {
  if (mediaType == MCloudRTCRtpMediaTypeData) return nullptr;
  return Wrap(native_->AddTransceiver(mediaType == MCloudRTCRtpMediaTypeAudio ? "audio" : "video", ToNativeInit(init)));
}

std::vector<std::shared_ptr<MCloudRTCRtpTransceiver>> MCloudRTCPeerConnection::transceivers() const {
  std::vector<std::shared_ptr<MCloudRTCRtpTransceiver>> out;
  for (const auto& t : native_->GetTransceivers()) out.push_back(Wrap(t));
  return out;
}

std::vector<std::shared_ptr<MCloudRTCRtpSender>> MCloudRTCPeerConnection::senders() const {
  std::vector<std::shared_ptr<MCloudRTCRtpSender>> out;
  for (const auto& t : transceivers()) out.push_back(t->sender());
  return out;
}

std::vector<std::shared_ptr<MCloudRTCRtpReceiver>> MCloudRTCPeerConnection::receivers() const {
  std::vector<std::shared_ptr<MCloudRTCRtpReceiver>> out;
  for (const auto& t : transceivers()) out.push_back(t->receiver());
  return out;
}

void MCloudRTCPeerConnection::statsWithCompletionHandler(
    std::function<void(std::vector<MCloudRTCLegacyStatsReport>)> handler) {
  statsForTrack(nullptr, MCloudRTCStatsOutputLevelStandard, std::move(handler));
}

void MCloudRTCPeerConnection::statsForTrack(const std::shared_ptr<MCloudRTCMediaStreamTrack>& track,
                                            MCloudRTCStatsOutputLevel,
                                            std::function<void(std::vector<MCloudRTCLegacyStatsReport>)> handler) {
  // The SSRCs of the track's senders and receivers; other streams' reports are left out.
  std::optional<std::vector<std::string>> only;
  if (track) {
    only.emplace();
    for (const auto& t : native_->GetTransceivers()) {
      if (t->sender()->track() == track->nativeTrack()) only->push_back(std::to_string(t->sender()->ssrc()));
      if (t->receiver()->track() == track->nativeTrack())
        for (uint32_t ssrc : t->receiver()->ssrcs()) only->push_back(std::to_string(ssrc));
    }
  }
  native_->GetStats([handler, only](const webrtc::StatsReports& reports) {
    std::vector<MCloudRTCLegacyStatsReport> out;
    for (const auto& r : reports) {
      if (only && r.type == "ssrc") {
        const std::string* ssrc = r.Find("ssrc");
        if (!ssrc || std::find(only->begin(), only->end(), *ssrc) == only->end()) continue;
      }
      MCloudRTCLegacyStatsReport x;
      x.type = r.type;
      x.reportId = r.id;
      x.timestamp = r.timestamp_ms;
      x.values = r.values;
      out.push_back(std::move(x));
    }
    if (handler) handler(out);
  });
}

void MCloudRTCPeerConnection::setAudioRecording(bool recording) { native_->SetAudioRecording(recording); }

void MCloudRTCPeerConnection::setStreamUrl(const std::string& url) { native_->SetStreamUrl(url); }

void MCloudRTCPeerConnection::close() { native_->Close(); }

void MCloudRTCPeerConnection::OnSignalingChange(PeerConnectionInterface::SignalingState s) {
  if (auto d = delegate()) d->peerConnection(this, static_cast<MCloudRTCSignalingState>(s));
}
void MCloudRTCPeerConnection::OnDataChannel(std::shared_ptr<webrtc::DataChannelProxy> c) {
  if (auto d = delegate()) d->peerConnection(this, std::make_shared<MCloudRTCDataChannel>(std::move(c)));
}
void MCloudRTCPeerConnection::OnRenegotiationNeeded() {
  if (auto d = delegate()) d->peerConnectionShouldNegotiate(this);
}
void MCloudRTCPeerConnection::OnIceConnectionChange(PeerConnectionInterface::IceConnectionState s) {
  if (auto d = delegate()) d->peerConnection(this, static_cast<MCloudRTCIceConnectionState>(s));
}
void MCloudRTCPeerConnection::OnStandardizedIceConnectionChange(PeerConnectionInterface::IceConnectionState s) {
  if (auto d = delegate())
    d->peerConnectionDidChangeStandardizedIceConnectionState(this, static_cast<MCloudRTCIceConnectionState>(s));
}
void MCloudRTCPeerConnection::OnConnectionChange(PeerConnectionInterface::PeerConnectionState s) {
  if (auto d = delegate()) d->peerConnection(this, static_cast<MCloudRTCPeerConnectionState>(s));
}
void MCloudRTCPeerConnection::OnIceGatheringChange(PeerConnectionInterface::IceGatheringState s) {
  if (auto d = delegate()) d->peerConnection(this, static_cast<MCloudRTCIceGatheringState>(s));
}
void MCloudRTCPeerConnection::OnIceCandidate(const webrtc::IceCandidateInterface* c) {
  if (auto d = delegate(); d && c) d->peerConnection(this, MCloudRTCIceCandidate::initWithNativeCandidate(*c));
}
void MCloudRTCPeerConnection::OnAddTrack(std::shared_ptr<webrtc::RtpReceiver> receiver,
                                         const std::vector<std::shared_ptr<webrtc::MediaStreamInterface>>& streams) {
  auto d = delegate();
  if (!d) return;
  std::shared_ptr<MCloudRTCRtpReceiver> wrapped;
  for (const auto& t : transceivers())
    if (t->receiver()->nativeRtpReceiver() == receiver) wrapped = t->receiver();
  if (!wrapped) wrapped = std::make_shared<MCloudRTCRtpReceiver>(receiver);
  std::vector<std::string> ids;
  for (const auto& s : streams) ids.push_back(s->id());
  d->peerConnection(this, wrapped, ids);
}
void MCloudRTCPeerConnection::OnTrack(std::shared_ptr<webrtc::RtpTransceiver> t) {
  if (auto d = delegate()) d->peerConnection(this, Wrap(t));
}
void MCloudRTCPeerConnection::OnRemoveTrack(std::shared_ptr<webrtc::RtpReceiver> receiver) {
  if (auto d = delegate()) d->peerConnection(this, std::make_shared<MCloudRTCRtpReceiver>(std::move(receiver)));
}
