// The pruned join's side of the forwarding unit: connections made from the client's summaries on
// the one shared media port, receive slots bound to feeds, and the room texts on the data channels.

#include <algorithm>
#include <cctype>
#include <map>
#include <tuple>

#include "engine/rtc_base/ssl_fingerprint.h"
#include "server/media/RoomdSfu.h"

namespace {

// A codec the pruned join names ("h264", "opus", ...) under the client's payload number.
std::optional<cricket::Codec> JoinCodec(const std::string& name, int pt) {
  static const std::map<std::string, std::tuple<const char*, int, int>> kCodecs = {
      {"h264", {"H264", 90000, 0}}, {"h265", {"H265", 90000, 0}}, {"h263", {"H263", 90000, 0}},
      {"jpeg", {"JPEG", 90000, 0}}, {"vp8", {"VP8", 90000, 0}},     {"opus", {"opus", 48000, 2}},
      {"pcmu", {"PCMU", 8000, 0}},  {"pcma", {"PCMA", 8000, 0}},    {"g722", {"G722", 8000, 0}},
      {"amr-wb", {"AMR-WB", 16000, 0}}};
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto it = kCodecs.find(lower);
  if (it == kCodecs.end() || pt < 0 || pt > 127) return std::nullopt;
  cricket::Codec codec;
  codec.id = pt;
  codec.name = std::get<0>(it->second);
  codec.clockrate = std::get<1>(it->second);
  codec.channels = std::get<2>(it->second);
  return codec;
}

// Our channels of a pruned connection: the server's events travel on them, and their opening tells
// the client's publisher that it is in the room.
constexpr const char* kServerChannels[] = {"MRTC_SERVER_P2P_EVENT", "MRTC_SERVER_BROADCAST_EVENT"};
constexpr size_t kMaxOutbox = 512;

}  // namespace

// Watches one data channel of a peer: its texts go to the signalling core, its opening flushes
// what waited for the client. Network thread.
class RoomdSfu::ChannelWatch : public webrtc::DataChannelObserver {
 public:
  ChannelWatch(RoomdSfu* sfu, Peer* peer, std::shared_ptr<webrtc::SctpDataChannel> channel)
      : sfu_(sfu), peer_(peer), channel_(std::move(channel)) {
    channel_->RegisterObserver(this);
  }
  ~ChannelWatch() override { channel_->UnregisterObserver(); }
  webrtc::SctpDataChannel& channel() { return *channel_; }
  void OnStateChange() override {
    if (channel_->state() == webrtc::DataState::kOpen) sfu_->onChannelOpen(*peer_);
  }
  void OnMessage(const webrtc::DataBuffer& buffer) override {
    std::string text(buffer.data.begin(), buffer.data.end());
    int64_t handle = peer_->handle;
    std::string label = channel_->label();
    sfu_->emit([&](const Events& e) {
      if (e.data) e.data(handle, label, text);
    });
  }

 private:
  RoomdSfu* sfu_;
  Peer* peer_;
  std::shared_ptr<webrtc::SctpDataChannel> channel_;
};

RoomdSfu::Peer::Peer() = default;

RoomdSfu::Peer::~Peer() {
  channels.clear();
  transport.reset();
  if (sharedPort && endpoint) sharedPort->Remove(endpoint);
}

rtc::SocketAddress RoomdSfu::mediaAddress() {
  return network_->BlockingCall([&] { return mediaPort_ ? mediaPort_->address() : rtc::SocketAddress(); });
}

std::optional<RoomMediaPlane::PrunedServerSide> RoomdSfu::prunedConnection(int64_t handleId,
                                                                          const roomd::PrunedParticipant& p,
                                                                          std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  const webrtc::KeyExchange mode = p.encryptMode == "sdes"   ? webrtc::KeyExchange::kSdes
                                   : p.encryptMode == "none" ? webrtc::KeyExchange::kNone
                                                             : webrtc::KeyExchange::kDtls;
  return network_->BlockingCall([&]() -> std::optional<PrunedServerSide> {
    webrtc::JsepTransport::RemoteParameters remote;
    remote.ice = {p.iceUfrag, p.icePwd};
    // The client's subscriber answers an offer without "a=ice-lite" and so starts controlled: there we
    // are a full agent in the controlling role, so that no role conflict costs it a check interval.
    remote.ice_role = p.publisher ? cricket::ICEROLE_CONTROLLED : cricket::ICEROLE_CONTROLLING;
    webrtc::JsepTransport::NegotiatedParameters n;
    if (mode == webrtc::KeyExchange::kDtls) {
      remote.fingerprint = rtc::SSLFingerprint::Parse(p.dtlsHashing + " " + p.dtlsFingerprint);
      if (!remote.fingerprint) {
        *error = "DTLS fingerprint not usable";
        return std::nullopt;
      }
      // Our side says "passive" (the client's publisher offer is "actpass", its subscriber answer
      // "active"): the client starts the handshake.
      n.dtls_role = rtc::SSL_SERVER;
    }
    std::optional<std::vector<uint8_t>> clientKey;
    if (mode == webrtc::KeyExchange::kSdes) {
      // The client's synthesised descriptions answer with this one suite.
      if (p.sdesSuite != roomd::kSdesSuite) {
        *error = "SDES suite not supported";
        return std::nullopt;
      }
      clientKey = roomd::SdesKey({0, p.sdesSuite, "inline:" + p.sdesKeyInfo, ""});
      if (!clientKey) {
        *error = "SDES key not usable";
        return std::nullopt;
      }
    }
    auto peer = newPeer(handleId, mode, true, /*lite=*/p.publisher);
    if (!peer) {
      *error = "no media port";
      return std::nullopt;
    }
    if (clientKey) {
      n.sdes_suite = rtc::kSrtpAes128CmSha1_80;
      n.sdes_send_key = peer->sdesKey;
      n.sdes_recv_key = *clientKey;
      // The stream ids of the data channels: the offerer (the client for its publisher, we for
      // its subscriber) takes the even ones.
      n.dtls_role = p.publisher ? rtc::SSL_SERVER : rtc::SSL_CLIENT;
    }
    n.data = true;
    n.max_message_size = 262144;
    peer->transport->SetRemote(remote);
    peer->remoteSet = true;
    if (p.kcpConv) peer->transport->SetKcpChannelConv(*p.kcpConv);
    for (const char* label : kServerChannels) {
      if (auto channel = peer->transport->CreateDataChannel(label, webrtc::DataChannelInit())) {
        watchChannel(*peer, std::move(channel));
      }
    }
    if (!peer->transport->Negotiate(n)) {
      *error = "transport not negotiated";
      return std::nullopt;
    }
    PrunedServerSide side;
    side.iceUfrag = peer->local.ufrag;
    side.icePwd = peer->local.pwd;
    if (mode == webrtc::KeyExchange::kDtls) {
      side.dtlsRole = "passive";
      side.dtlsFingerprint = peer->local.fingerprint;
    } else if (mode == webrtc::KeyExchange::kSdes) {
      side.sdesKeyInfo = roomd::SdesCrypto(0, peer->sdesKey).key_params.substr(7);
    }
    side.ip = mediaPort_->address().ipaddr().ToString();
    side.port = mediaPort_->address().port();

    if (p.publisher) {
      Publisher& pub = publishers_[handleId];
      pub.peer = std::move(peer);
      pub.tracks.clear();
      for (const auto& s : p.streams) {
        if (s.type == "data") continue;
        roomd::PublishedTrack track;
        track.mid = s.mid;
        track.kind = s.type;
        if (auto codec = JoinCodec(s.codec, s.pt)) track.codecs.push_back(*codec);
        track.ssrc = s.ssrc;
        pub.tracks.push_back(std::move(track));
      }
      pub.peer->transport->SetRtpReceiver([this, handleId](std::vector<uint8_t> pkt) { onPublisherRtp(handleId, std::move(pkt)); });
      pub.peer->transport->SetRtcpReceiver([this, handleId](std::vector<uint8_t> pkt) { onPublisherRtcp(handleId, pkt); });
    } else {
      Subscriber& sub = subscribers_[handleId];
      sub.peer = std::move(peer);
      sub.outs.clear();
      for (const auto& s : p.streams) {
        Out out;
        out.mid = s.mid;
        out.kind = s.type;
        out.pt.fill(-1);
        if (s.type != "data") {
          if (auto codec = JoinCodec(s.codec, s.pt)) out.codecs.push_back(*codec);
          out.ssrc = s.ssrc;
        }
        // The client applies the offer it synthesised from the join: every slot is accepted.
        out.accepted = true;
        out.rebase.on = true;
        sub.outs.push_back(std::move(out));
      }
      sub.peer->transport->SetRtcpReceiver([this, handleId](std::vector<uint8_t> pkt) { onSubscriberRtcp(handleId, pkt); });
    }
    return side;
  });
}

void RoomdSfu::bindSlot(int64_t subscriberHandle, const std::string& slotMid, int64_t feedHandle,
                        const std::string& feedMid) {
  network_->BlockingCall([&] {
    auto it = subscribers_.find(subscriberHandle);
    if (it == subscribers_.end()) return;
    Subscriber& sub = it->second;
    for (auto& o : sub.outs) {
      if (o.mid != slotMid || o.kind == "data") continue;
      o.pt.fill(-1);
      o.feedHandle = feedHandle;
      auto alias = aliases_.find(feedHandle);
      o.source = alias == aliases_.end() ? feedHandle : alias->second;
      o.feedMid = feedMid;
      o.sourceSsrc = 0;
      o.rebase.pending = true;
      roomd::PublishedTrack* track = feedHandle ? trackOf(o.source, feedMid) : nullptr;
      if (!track || o.codecs.empty()) {
        o.feedHandle = o.source = 0;
        continue;
      }
      // The slot's one codec, under its number, for every payload type of the feed naming it.
      for (const auto& c : track->codecs) {
        if (c.id >= 0 && c.id < 128 && c.Is(o.codecs.front().name)) o.pt[c.id] = static_cast<int16_t>(o.codecs.front().id);
      }
      o.sourceSsrc = track->ssrc;
      if (o.kind == "video" && sub.peer && sub.peer->connected) requestKeyFrame(o.source, o.sourceSsrc);
    }
  });
}

RoomdSfu::Peer* RoomdSfu::peerOf(int64_t handle) {
  auto sub = subscribers_.find(handle);
  if (sub != subscribers_.end()) return sub->second.peer.get();
  auto pub = publishers_.find(handle);
  if (pub != publishers_.end()) return pub->second.peer.get();
  return nullptr;
}

void RoomdSfu::watchChannel(Peer& peer, std::shared_ptr<webrtc::SctpDataChannel> channel) {
  auto watch = std::make_unique<ChannelWatch>(this, &peer, std::move(channel));
  bool open = watch->channel().state() == webrtc::DataState::kOpen;
  peer.channels.push_back(std::move(watch));
  if (open) onChannelOpen(peer);
}

void RoomdSfu::onChannelOpen(Peer& peer) {
  while (!peer.outbox.empty()) {
    if (!sendOn(peer, peer.outbox.front().first, peer.outbox.front().second)) break;
    peer.outbox.pop_front();
  }
}

// On the channel of that label when it is open, else on one of ours, else on any open one. With
// the data channels on KCP every text goes the one KCP way, after the two bytes the client skips.
bool RoomdSfu::sendOn(Peer& peer, const std::string& label, const std::string& text) {
  webrtc::SctpDataChannel* chosen = nullptr;
  int rank = 0;
  for (auto& watch : peer.channels) {
    webrtc::SctpDataChannel& c = watch->channel();
    if (c.state() != webrtc::DataState::kOpen) continue;
    int r = c.label() == label ? 3 : c.label().rfind("MRTC_SERVER_", 0) == 0 ? 2 : 1;
    if (r > rank) {
      rank = r;
      chosen = &c;
    }
  }
  if (!chosen) return false;
  std::string payload = peer.transport->kcp_active() ? std::string("\0\x01", 2) + text : text;
  return chosen->Send(webrtc::DataBuffer(std::vector<uint8_t>(payload.begin(), payload.end()), true));
}

void RoomdSfu::sendData(int64_t handleId, const std::string& label, const std::string& text) {
  network_->PostTask([this, handleId, label, text] {
    Peer* peer = peerOf(handleId);
    if (!peer) return;
    if (peer->outbox.empty() && sendOn(*peer, label, text)) return;
    if (peer->outbox.size() >= kMaxOutbox) peer->outbox.pop_front();
    peer->outbox.emplace_back(label, text);
  });
}
