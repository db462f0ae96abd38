/*
 * Relays RTP from publishing connections to subscribing ones, copying each packet and rewriting
 * its header for each receiver. The maps of publishers, subscribers, aliases and modes belong to
 * the network_ thread; public calls reach them there through BlockingCall or PostTask, while the
 * event receiver is guarded by a mutex of its own. configure answers a publisher's offer and
 * stores its tracks; subscriberOffer then ties each requested stream to such a track, and
 * subscriberAnswer marks which streams may flow. From there onPublisherRtp and onPublisherRtcp
 * carry media outwards, and onSubscriberRtcp carries loss reports and key frame requests back. A
 * relay alias or a key exchange mode has to be set before the subscriber offer that should use it.
 */
#include "server/media/RoomdSfu.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

#include "engine/pc/webrtc_sdp.h"
#include "engine/rtc_base/crypto_random.h"
#include "engine/rtc_base/ip_address.h"
#include "engine/rtc_base/logging.h"
#include "engine/rtc_base/ssl_fingerprint.h"
#include "engine/rtc_base/ssl_identity.h"
#include "engine/rtc_base/time_utils.h"
#include "server/media/RoomdKcpSession.h"
#include "server/media/RoomdKeyFrame.h"
#include "server/media/RoomdRtcp.h"
#include "server/signal/RoomdMessageReader.h"

namespace {

// A connection's transport takes descriptors (its socket, the DTLS and SCTP ones): below this many
// free ones a new one is refused, so that the process keeps some for accepting, logging and
// answering.
constexpr size_t kDescriptorReserve = 32;

// Descriptors the process may still open; a large number when there is no limit.
size_t FreeDescriptors() {
  rlimit limit{};
  // A failed query counts as no limit, so it does not make newPeer refuse connections.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return 0;  // not even one left
  size_t open = 0;
  while (readdir(dir)) ++open;
  closedir(dir);
  open = open > 3 ? open - 3 : 0;  // ".", ".." and the directory's own descriptor
  // With a soft limit of 1024 and 103 entries read, open is 100 and 924 remain. The comparison
  // keeps the unsigned subtraction from wrapping when the limit was lowered beneath what is
  // already open.
  return limit.rlim_cur > open ? limit.rlim_cur - open : 0;
}

using R = RoomdMessageReader;

// Big-endian, as RTP and RTCP fields are on the wire. The caller must guarantee four readable
// bytes. Each byte is widened before the shift, since shifting a promoted int by 24 could run into
// its sign bit.
uint32_t Read32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void Write32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// The pointer refers into d and lives no longer than it does. It is null when there are no
// sections or each one is rejected.
const cricket::MediaSection* FirstAccepted(const cricket::SessionDescription& d) {
  for (const auto& m : d.sections) {
    if (!m.rejected()) return &m;
  }
  return nullptr;
}

// Remote ICE and DTLS parameters of a description; false when they are missing.
bool RemoteOf(const cricket::SessionDescription& d, webrtc::JsepTransport::RemoteParameters* out) {
  const cricket::MediaSection* m = FirstAccepted(d);
  if (!m) return false;
  cricket::TransportInfo t = d.EffectiveTransport(*m);
  if (t.ice_ufrag.empty() || t.ice_pwd.empty()) return false;
  out->ice = {t.ice_ufrag, t.ice_pwd};
  out->ice_role = cricket::ICEROLE_CONTROLLED;
  // A missing fingerprint is accepted here, because SDES and plain RTP have none; one that is
  // present but cannot be parsed fails the whole description.
  if (!t.fingerprint.empty()) {
    out->fingerprint = rtc::SSLFingerprint::Parse(t.fingerprint_algorithm + " " + t.fingerprint);
    if (!out->fingerprint) return false;
  }
  // Candidates are collected from each section, rejected ones included, and given the credentials
  // of the first accepted one. Those that do not convert are skipped without failing the
  // description.
  for (const auto& s : d.sections) {
    for (const auto& sc : s.candidates) {
      cricket::Candidate c;
      if (sc.ToCandidate(t.ice_ufrag, t.ice_pwd, &c)) out->candidates.push_back(c);
    }
  }
  return true;
}

// DTLS when the description carries a fingerprint, SDES when it carries keys, plain RTP otherwise.
webrtc::KeyExchange ModeOf(const cricket::SessionDescription& d) {
  const cricket::MediaSection* m = FirstAccepted(d);
  // With nothing accepted the answer is arbitrary: negotiate fails a step later, in RemoteOf.
  if (!m) return webrtc::KeyExchange::kDtls;
  // A fingerprint wins over keys when a description carries both.
  if (!d.EffectiveTransport(*m).fingerprint.empty()) return webrtc::KeyExchange::kDtls;
  for (const auto& s : d.sections) {
    if (!s.cryptos.empty()) return webrtc::KeyExchange::kSdes;
  }
  return webrtc::KeyExchange::kNone;
}

// The remote SDES key of our suite, from the first RTP section that has one.
std::optional<std::vector<uint8_t>> RemoteSdesKey(const cricket::SessionDescription& d) {
  for (const auto& m : d.sections) {
    if (m.rejected() || !m.IsRtp()) continue;
    for (const auto& c : m.cryptos) {
      // The first line with our suite decides; later ones are not tried.
      if (c.crypto_suite == roomd::kSdesSuite) return roomd::SdesKey(c);
    }
  }
  return std::nullopt;
}

// Draws again on 0, which means "no SSRC" in tracks and outs, and on kRoomdRtcpSsrc, which is
// reserved.
uint32_t NewSsrc() {
  uint32_t v = 0;
  while (v == 0 || v == roomd::kRoomdRtcpSsrc) v = rtc::CreateRandomId();
  return v;
}

}  // namespace

RoomdSfu::RoomdSfu(Options options) : options_(std::move(options)), network_(rtc::Thread::Create()) {
  roomd::InstallKcpSessions();
  network_->SetName("roomd-media");
  network_->Start();
  network_->BlockingCall([this] {
    auto ip = rtc::IPAddress::Parse(options_.address);
    // mediaPort_ stays null when the address does not parse, and newPeer then refuses shared
    // transports.
    if (ip) mediaPort_ = roomd::RoomdMediaPort::Create(network_.get(), rtc::SocketAddress(*ip, options_.mediaPort));
  });
  // Checks run four times per stall period within bounds: a stallMs of 2000 gives 500 ms, 100
  // gives 50 and 10000 gives 1000. checkStalls schedules its own successor, so this starts the
  // chain.
  network_->PostDelayedTask([this] { checkStalls(); }, std::clamp<int64_t>(options_.stallMs / 4, 50, 1000));
}

// Sends one block per SSRC received from the publisher and begins a new loss interval for each.
// The time is stored even when nothing is sent, so checkStalls waits another second either way.
void RoomdSfu::sendReceiverReport(Publisher& pub, int64_t nowMs) {
  pub.lastReportMs = nowMs;
  if (!pub.peer || !pub.peer->connected || pub.received.empty()) return;
  std::vector<roomd::RoomdRtcp::ReportBlock> blocks;
  for (auto& [ssrc, r] : pub.received) {
    roomd::RoomdRtcp::ReportBlock b;
    b.ssrc = ssrc;
    // The number of wraps goes above the 16-bit sequence number: one wrap and maxSeq 5 give 65541.
    // With baseSeq 65530, 12 packets were expected.
    b.extendedHighestSeq = (r.cycles << 16) | r.maxSeq;
    uint32_t expected = b.extendedHighestSeq - r.baseSeq + 1;
    // Signed, because duplicates are counted in packets and can push it past what was expected.
    b.cumulativeLost = static_cast<int32_t>(expected - r.packets);
    uint32_t expectedInterval = expected - r.expectedPrior, receivedInterval = r.packets - r.receivedPrior;
    r.expectedPrior = expected;
    r.receivedPrior = r.packets;
    // Lost share of the interval in 256ths: 100 expected and 75 received give 25 * 256 / 100 = 64.
    // The test avoids a division by zero and an unsigned wrap when duplicates arrive. Since
    // expected grows only when a packet comes in, at least one was received here and the result
    // stays below 256.
    if (expectedInterval > 0 && expectedInterval > receivedInterval)
      b.fractionLost = static_cast<uint8_t>(((expectedInterval - receivedInterval) << 8) / expectedInterval);
    b.lastSr = r.lastSr;
    // In units of 1/65536 second, so 500 ms becomes 32768. A lastSr of 0 means no sender report
    // has been noted yet.
    if (r.lastSr) b.delaySinceLastSr = static_cast<uint32_t>((nowMs - r.lastSrMs) * 65536 / 1000);
    blocks.push_back(b);
  }
  pub.peer->transport->SendRtcpPacket(roomd::RoomdRtcp::ReceiverReport(blocks));
}

void RoomdSfu::checkStalls() {
  int64_t now = rtc::TimeMillis();
  for (auto& [handle, pub] : publishers_) {
    // Receiver reports share this timer, so they leave at the first check that finds a second has
    // passed.
    if (now - pub.lastReportMs >= 1000) sendReceiverReport(pub, now);
    for (bool audio : {true, false}) {
      bool& seen = audio ? pub.audioSeen : pub.videoSeen;
      int64_t last = audio ? pub.audioLastMs : pub.videoLastMs;
      // A kind that has not been seen, or was already reported as stalled, is left alone. Clearing
      // seen makes this a single event and lets the next packet in onPublisherRtp announce the
      // media again.
      if (!seen || now - last < options_.stallMs) continue;
      seen = false;
      int64_t h = handle;
      emit([h, audio](const Events& e) {
        if (e.media) e.media(h, audio ? "audio" : "video", false);
      });
    }
  }
  network_->PostDelayedTask([this] { checkStalls(); }, std::clamp<int64_t>(options_.stallMs / 4, 50, 1000));
}

RoomdSfu::~RoomdSfu() {
  // Peers are destroyed on the thread their transports work on, and before mediaPort_, because
  // shared endpoints were added to that port.
  network_->BlockingCall([this] {
    subscribers_.clear();
    publishers_.clear();
    mediaPort_.reset();
  });
  // The pending checkStalls task captures this, so the thread has to stop before the members go
  // away.
  network_->Stop();
}

void RoomdSfu::setEvents(Events events) {
  std::lock_guard<std::mutex> lock(eventsMutex_);
  events_ = std::move(events);
}

// Under the lock, so that once setEvents({}) returns no call into the old receiver is under way.
// The receivers only post.
void RoomdSfu::emit(const std::function<void(const Events&)>& f) {
  // The mutex is held while f runs and is not recursive, so a receiver must not call setEvents
  // from inside an event.
  std::lock_guard<std::mutex> lock(eventsMutex_);
  f(events_);
}

// Builds a connection with fresh credentials, keys and candidates, ready to be described in SDP.
// Null means failure, and the caller must then drop the map entry it wanted the peer for.
std::unique_ptr<RoomdSfu::Peer> RoomdSfu::newPeer(int64_t handle, webrtc::KeyExchange mode, bool shared, bool lite) {
  if (shared && !mediaPort_) return nullptr;
  if (FreeDescriptors() < kDescriptorReserve) {
    std::fprintf(stderr, "roomd: refusing a transport for handle %lld: too few free descriptors\n",
                 static_cast<long long>(handle));
    return nullptr;
  }
  auto peer = std::make_unique<Peer>();
  peer->handle = handle;
  peer->mode = mode;
  // ICE requires at least 4 characters for the fragment and 22 for the password.
  peer->local.ufrag = rtc::CreateRandomString(8);
  peer->local.pwd = rtc::CreateRandomString(24);
  std::unique_ptr<rtc::SSLIdentity> identity;
  if (mode == webrtc::KeyExchange::kDtls) {
    identity = rtc::SSLIdentity::Create("roomd");
    if (!identity) return nullptr;
    // The fingerprint has to be taken now, because the identity is moved into the transport
    // further down.
    auto fp = rtc::SSLFingerprint::Create("sha-256", identity->certificate());
    if (!fp) return nullptr;
    peer->local.fingerprintAlgorithm = fp->algorithm;
    peer->local.fingerprint = fp->GetRfc4572Fingerprint();
  } else if (mode == webrtc::KeyExchange::kSdes) {
    // The AES-128 counter mode suite set in negotiate takes a 16-byte master key followed by a
    // 14-byte salt.
    peer->sdesKey.resize(30);
    if (!rtc::CreateRandomData(peer->sdesKey.data(), peer->sdesKey.size())) return nullptr;
    peer->local.cryptos = {roomd::SdesCrypto(1, peer->sdesKey)};
    peer->local.rtpProtocol = "RTP/SAVPF";
  } else {
    peer->local.rtpProtocol = "RTP/AVPF";
  }
  webrtc::JsepTransport::Events ev;
  // The callbacks keep this plain pointer. It stays valid when the unique_ptr moves into a map
  // entry, since the Peer itself does not move, and the transport holding the callbacks is owned
  // by that Peer.
  Peer* raw = peer.get();
  ev.dtls_state = [this, handle, raw](webrtc::DtlsTransportState s) {
    // The flag keeps a repeated connected state from announcing the connection twice.
    if (s == webrtc::DtlsTransportState::kConnected && !raw->connected) {
      raw->connected = true;
      onPeerConnected(handle);
    } else if (s == webrtc::DtlsTransportState::kFailed || s == webrtc::DtlsTransportState::kClosed) {
      raw->connected = false;
      std::string reason = s == webrtc::DtlsTransportState::kFailed ? "DTLS failed" : "DTLS alert";
      emit([handle, reason](const Events& e) {
        if (e.hangup) e.hangup(handle, reason);
      });
    }
  };
  ev.ice_state = [this, handle, raw, mode](cricket::IceTransportState s) {
    if (s == cricket::IceTransportState::kConnected || s == cricket::IceTransportState::kDisconnected ||
        s == cricket::IceTransportState::kFailed) {
      bool alive = s == cricket::IceTransportState::kConnected;
      emit([handle, alive](const Events& e) {
        if (e.alive) e.alive(handle, alive);
      });
    }
    // Without DTLS the keys are in place once negotiated: the connection is up with ICE.
    if (mode != webrtc::KeyExchange::kDtls && s == cricket::IceTransportState::kConnected && !raw->connected) {
      // This handler does not clear the flag when ICE drops, so a reconnect reports alive again
      // but not a second webrtcUp.
      raw->connected = true;
      onPeerConnected(handle);
      return;
    }
    if (s != cricket::IceTransportState::kFailed) return;
    emit([handle](const Events& e) {
      if (e.hangup) e.hangup(handle, "ICE failed");
    });
  };
  // The client's channels are kept open for as long as its transport lives.
  ev.data_channel = [this, raw](std::shared_ptr<webrtc::SctpDataChannel> c) { watchChannel(*raw, std::move(c)); };
  cricket::IceConfig ice;
  ice.ice_lite = lite;
  peer->transport = std::make_unique<webrtc::JsepTransport>(network_.get(), mode,
                                                            cricket::IceParameters{peer->local.ufrag, peer->local.pwd},
                                                            std::move(identity), std::move(ev), ice);
  if (shared) {
    // The callback holds the transport as a plain pointer, so the endpoint must not deliver
    // packets after the transport is gone.
    webrtc::JsepTransport* transport = peer->transport.get();
    peer->endpoint = mediaPort_->Add(peer->local.ufrag, peer->local.pwd,
                                     [transport](cricket::Port* port, const char* d, size_t n,
                                                 const rtc::SocketAddress& from, int64_t t) {
                                       transport->OnSharedPortPacket(port, d, n, from, t);
                                     });
    if (!peer->endpoint) return nullptr;
    peer->sharedPort = mediaPort_.get();
    peer->transport->StartGatheringOn(peer->endpoint);
  } else {
    auto ip = rtc::IPAddress::Parse(options_.address);
    if (!ip) return nullptr;
    // Port 0 lets the system pick a free port for this connection's own socket.
    peer->transport->StartGathering({rtc::SocketAddress(*ip, 0)});
  }
  for (const auto& c : peer->transport->local_candidates()) {
    peer->local.candidates.push_back(cricket::SdpCandidate::FromCandidate(c));
  }
  // Without a candidate the far side would have no address to send to.
  if (peer->local.candidates.empty()) return nullptr;
  return peer;
}

bool RoomdSfu::negotiate(Peer& peer, const cricket::SessionDescription& remote, bool remoteIsAnswer, bool data,
                         int remoteSctpPort, int maxMessageSize) {
  // The mode is fixed when the peer is created, so a later description that moves from DTLS to
  // SDES, for example, is refused before the transport is touched.
  if (ModeOf(remote) != peer.mode) return false;
  webrtc::JsepTransport::RemoteParameters params;
  if (!RemoteOf(remote, &params)) return false;
  // Later negotiations on the same peer come through here too, but the remote ICE and DTLS
  // parameters are handed over once.
  if (!peer.remoteSet) {
    peer.transport->SetRemote(params);
    peer.remoteSet = true;
  }
  webrtc::JsepTransport::NegotiatedParameters n;
  if (peer.mode == webrtc::KeyExchange::kDtls) {
    // Our answers say "passive"; to our offers ("actpass") the answer decides.
    const cricket::MediaSection* first = FirstAccepted(remote);
    // first cannot be null, because RemoteOf has already succeeded on the same description. Only
    // an answer saying "passive" makes us the DTLS client; when we answer an offer we are the
    // server.
    bool remotePassive = remoteIsAnswer && remote.EffectiveTransport(*first).setup == "passive";
    n.dtls_role = remotePassive ? rtc::SSL_CLIENT : rtc::SSL_SERVER;
  } else if (peer.mode == webrtc::KeyExchange::kSdes) {
    auto key = RemoteSdesKey(remote);
    if (!key) return false;
    n.sdes_suite = rtc::kSrtpAes128CmSha1_80;
    // Each side sends with the key it put in its own description, so we send with ours and receive
    // with the remote one.
    n.sdes_send_key = peer.sdesKey;
    n.sdes_recv_key = *key;
    // The data channels' stream ids: the offerer takes the even ones.
    n.dtls_role = remoteIsAnswer ? rtc::SSL_CLIENT : rtc::SSL_SERVER;
  }
  n.data = data;
  n.sctp_remote_port = remoteSctpPort;
  n.max_message_size = maxMessageSize;
  return peer.transport->Negotiate(n);
}

// A string other than "sdes" or "none" selects DTLS. The choice is read when subscriberOffer
// creates the peer, so setting it later leaves an existing connection as it is. Publishers do not
// use it: their mode follows from their offer.
void RoomdSfu::setKeyExchange(int64_t handleId, const std::string& mode) {
  webrtc::KeyExchange m = mode == "sdes" ? webrtc::KeyExchange::kSdes
                          : mode == "none" ? webrtc::KeyExchange::kNone
                                           : webrtc::KeyExchange::kDtls;
  network_->BlockingCall([&] { modes_[handleId] = m; });
}

// Nothing to prepare: the map entries appear on first use and handleLeft removes them.
void RoomdSfu::handleJoined(int64_t, int64_t, int64_t) {}

// The alias is resolved when an out is created, so outs that already exist keep their source.
void RoomdSfu::relay(int64_t relayHandle, int64_t sourceHandle) {
  network_->BlockingCall([&] { aliases_[relayHandle] = sourceHandle; });
}

// A handle may have any of these entries or none, and erasing a missing key does nothing. Outs of
// other subscribers may still name this handle as their source; the lookups in publishers_ then
// simply find nothing.
void RoomdSfu::handleLeft(int64_t, int64_t handleId) {
  network_->BlockingCall([&] {
    aliases_.erase(handleId);
    publishers_.erase(handleId);
    subscribers_.erase(handleId);
    modes_.erase(handleId);
  });
}

// Parses on the calling thread and does the rest on the network thread. nullopt is a plain
// failure, while an object with "error" carries the reason an offer was refused. A repeated call
// renegotiates on the same peer.
std::optional<Json::Value> RoomdSfu::configure(int64_t handleId, const Json::Value& body, const Json::Value& jsep) {
  auto offer = webrtc::SdpDeserialize(R::text(R::member(jsep, "sdp")));
  const std::string roomCodec = R::text(R::member(body, "videocodec"));
  if (!offer) return std::nullopt;
  return network_->BlockingCall([&]() -> std::optional<Json::Value> {
    Publisher& pub = publishers_[handleId];
    if (!pub.peer) {
      pub.peer = newPeer(handleId, ModeOf(*offer));
      if (!pub.peer) {
        // An entry without a peer would pass for an internal publisher in askKeyFrame, so it is
        // not left behind.
        publishers_.erase(handleId);
        return std::nullopt;
      }
      // The receivers capture the handle rather than the Publisher and look it up for each packet.
      pub.peer->transport->SetRtpReceiver([this, handleId](std::vector<uint8_t> p) { onPublisherRtp(handleId, std::move(p)); });
      pub.peer->transport->SetRtcpReceiver([this, handleId](std::vector<uint8_t> p) { onPublisherRtcp(handleId, p); });
    }
    std::string refusal;
    auto answer = roomd::AnswerPublisher(*offer, pub.peer->local, roomCodec, &refusal);
    if (!answer) {
      // Told to the publisher as an error of its request, never answered with media it cannot get.
      Json::Value out(Json::objectValue);
      out["error"] = refusal;
      return out;
    }
    if (!negotiate(*pub.peer, *offer, false, answer->data, answer->remoteSctpPort, answer->maxMessageSize))
      return std::nullopt;
    // Replaced only after negotiation succeeds, so a failed attempt leaves the earlier tracks in
    // use.
    pub.tracks = std::move(answer->tracks);
    Json::Value out(Json::objectValue);
    out["type"] = "answer";
    out["sdp"] = webrtc::SdpSerialize(answer->answer);
    for (const auto& refused : answer->refusedVideo) out["video_refused"].append(refused);
    return out;
  });
}

// Takes the transport, tracks and packet history, but leaves any mode, alias or subscriber entry
// of the same handle.
void RoomdSfu::unpublish(int64_t handleId) {
  network_->BlockingCall([&] { publishers_.erase(handleId); });
}

// Registers a source inside the process. It gets no peer, which is how askKeyFrame knows to use
// the callback instead of RTCP; its packets come through injectRtp and injectRtcp.
void RoomdSfu::addInternalPublisher(int64_t handleId, std::vector<roomd::PublishedTrack> tracks,
                                    std::function<void(uint32_t ssrc)> onKeyFrameRequest) {
  network_->BlockingCall([&] {
    Publisher& pub = publishers_[handleId];
    pub.tracks = std::move(tracks);
    pub.onKeyFrameRequest = std::move(onKeyFrameRequest);
  });
}

// Posted rather than waited for, so the caller is not held up by forwarding. A packet for an
// unknown handle is dropped in onPublisherRtp.
void RoomdSfu::injectRtp(int64_t publisherHandle, std::vector<uint8_t> packet) {
  network_->PostTask([this, publisherHandle, p = std::move(packet)]() mutable { onPublisherRtp(publisherHandle, std::move(p)); });
}

void RoomdSfu::injectRtcp(int64_t publisherHandle, std::vector<uint8_t> packet) {
  network_->PostTask([this, publisherHandle, p = std::move(packet)] { onPublisherRtcp(publisherHandle, p); });
}

// The pointer refers into the publisher's track list, so use it on the network thread and before
// configure or addInternalPublisher replaces that list.
roomd::PublishedTrack* RoomdSfu::trackOf(int64_t publisherHandle, const std::string& mid) {
  auto it = publishers_.find(publisherHandle);
  if (it == publishers_.end()) return nullptr;
  for (auto& t : it->second.tracks) {
    if (t.mid == mid) return &t;
  }
  return nullptr;
}

// Describes the full list of streams in each offer. Outs whose mid is missing from the list are
// dropped, and those whose mid is known carry over.
std::optional<Json::Value> RoomdSfu::subscriberOffer(int64_t handleId, const std::vector<SubscribedStream>& streams) {
  return network_->BlockingCall([&]() -> std::optional<Json::Value> {
    Subscriber& sub = subscribers_[handleId];
    if (!sub.peer) {
      auto asked = modes_.find(handleId);
      sub.peer = newPeer(handleId, asked == modes_.end() ? webrtc::KeyExchange::kDtls : asked->second);
      if (!sub.peer) {
        // The forwarding loops dereference sub.peer without a check, so a subscriber without a
        // peer must not stay in the map.
        subscribers_.erase(handleId);
        return std::nullopt;
      }
      sub.peer->transport->SetRtcpReceiver([this, handleId](std::vector<uint8_t> p) { onSubscriberRtcp(handleId, p); });
    }
    std::vector<Out> outs;
    for (const auto& s : streams) {
      auto old = std::find_if(sub.outs.begin(), sub.outs.end(), [&](const Out& o) { return o.mid == s.mid; });
      Out out;
      if (old != sub.outs.end()) {
        // Keeps the SSRCs, payload types, rebase and acceptance, so the receiver sees the same
        // stream continue after renegotiation.
        out = *old;
      } else {
        out.feedHandle = s.feedHandle;
        auto alias = aliases_.find(s.feedHandle);
        out.source = alias == aliases_.end() ? s.feedHandle : alias->second;
        out.feedMid = s.feedMid;
        out.mid = s.mid;
        out.kind = s.type;
        // Indexed by the publisher's payload type and holding the one this subscriber gets; -1
        // means not forwarded. If 96 maps to 102, pt[96] is 102 and onPublisherRtp writes 102 into
        // the packet.
        out.pt.fill(-1);
        if (auto* track = trackOf(out.source, s.feedMid)) {
          out.codecs = track->codecs;
          for (const auto& [from, to] : roomd::MapPayloadTypes(out.codecs, sub.payloadTypes)) {
            if (from >= 0 && from < 128) out.pt[from] = static_cast<int16_t>(to);
          }
          // Still 0 when the publisher signalled no SSRC; onPublisherRtp fills it in with the
          // first matching packet.
          out.sourceSsrc = track->ssrc;
          bool rtx = std::any_of(track->codecs.begin(), track->codecs.end(), [](const auto& c) { return c.Is("rtx"); });
          out.ssrc = NewSsrc();
          out.rtxSsrc = rtx ? NewSsrc() : 0;
        }
      }
      // Media without known codecs is offered as inactive, while data needs none.
      out.active = s.active && (out.kind == "data" || !out.codecs.empty());
      // A stream that comes back has to be accepted by a new answer, and that change is what
      // triggers its key frame request.
      if (!out.active) out.accepted = false;
      outs.push_back(std::move(out));
    }
    std::vector<roomd::OfferedStream> offered;
    // outs received exactly one entry per stream, in order, so the same index fits both lists.
    // Feed 7 with video section "1" gets the track id "video7-1".
    for (size_t i = 0; i < outs.size(); ++i) {
      const Out& o = outs[i];
      roomd::OfferedStream s;
      s.mid = o.mid;
      s.kind = o.kind;
      s.codecs = o.codecs;
      s.ssrc = o.ssrc;
      s.rtxSsrc = o.rtxSsrc;
      s.streamId = "feed" + std::to_string(streams[i].feedId);
      s.trackId = o.kind + std::to_string(streams[i].feedId) + "-" + o.feedMid;
      s.active = o.active;
      offered.push_back(std::move(s));
    }
    sub.outs = std::move(outs);
    auto offer = roomd::OfferSubscriber(offered, sub.peer->local, ++sub.version);
    Json::Value jsep(Json::objectValue);
    jsep["type"] = "offer";
    jsep["sdp"] = webrtc::SdpSerialize(offer);
    return jsep;
  });
}

// Needs an earlier subscriberOffer; without one there is no entry and the answer is refused.
bool RoomdSfu::subscriberAnswer(int64_t handleId, const Json::Value& jsep) {
  auto answer = webrtc::SdpDeserialize(R::text(R::member(jsep, "sdp")));
  if (!answer) return false;
  return network_->BlockingCall([&] {
    auto it = subscribers_.find(handleId);
    if (it == subscribers_.end()) return false;
    Subscriber& sub = it->second;
    // Everything goes out on one transport: an answer that takes sections out of the group cannot
    // be served (RFC 8843), and is refused rather than left without media.
    if (!roomd::AnswerKeepsTheBundle(*answer)) {
      RTC_LOG(LS_WARNING) << "subscriber " << handleId << " answer without the BUNDLE group refused";
      return false;
    }
    // Handled before negotiate, which would fail for lack of an accepted section.
    if (!FirstAccepted(*answer)) {
      // Everything closed: nothing left to carry.
      for (auto& o : sub.outs) o.accepted = false;
      return true;
    }
    bool data = false;
    int sctpPort = 5000, maxMessage = 65536;
    for (const auto& m : answer->sections) {
      if (m.IsData() && !m.rejected()) {
        data = true;
        sctpPort = m.sctp_port.value_or(5000);
        // What the subscriber says it can take is capped: 1000000 becomes 262144, and 65536
        // applies when it says nothing.
        maxMessage = std::min(m.max_message_size.value_or(65536), 262144);
      }
    }
    if (!negotiate(*sub.peer, *answer, true, data, sctpPort, maxMessage)) return false;
    for (auto& o : sub.outs) {
      const cricket::MediaSection* m = answer->FindSection(o.mid);
      bool was = o.accepted;
      // Audio and video must also be answered with a direction that receives; a data section only
      // has to be open.
      o.accepted = o.active && m && !m->rejected() &&
                   (o.kind == "data" || cricket::DirectionHasRecv(m->GetDirection()));
      // Asks only when a stream becomes accepted. If the transport is not up yet, onPeerConnected
      // asks later.
      if (o.accepted && !was && o.kind == "video" && sub.peer->connected) requestKeyFrame(o.source, o.sourceSsrc);
    }
    return true;
  });
}

void RoomdSfu::setReceive(int64_t handleId, const std::string& mid, bool receive) {
  network_->BlockingCall([&] {
    auto it = subscribers_.find(handleId);
    if (it == subscribers_.end()) return;
    for (auto& o : it->second.outs) {
      if (o.mid != mid) continue;
      // The packets skipped during a pause are missing for the decoder, so video resumes from a
      // key frame.
      if (receive && !o.receive && o.kind == "video") requestKeyFrame(o.source, o.sourceSsrc);
      o.receive = receive;
    }
  });
}

// A kind switched off here is still counted for receiver reports but not forwarded. Its last
// arrival time stops moving too, so checkStalls reports it as stopped after stallMs.
void RoomdSfu::setForwarding(int64_t handleId, bool audio, bool video) {
  network_->BlockingCall([&] {
    auto it = publishers_.find(handleId);
    if (it == publishers_.end()) return;
    it->second.audio = audio;
    it->second.video = video;
  });
}

void RoomdSfu::onPeerConnected(int64_t handle) {
  emit([handle](const Events& e) {
    if (e.webrtcUp) e.webrtcUp(handle, "127.0.0.1");
  });
  // A publisher normally has no entry here and is done after the event. For a subscriber, streams
  // accepted before the transport came up now get their key frames.
  auto it = subscribers_.find(handle);
  if (it == subscribers_.end()) return;
  for (const auto& o : it->second.outs) {
    if (o.accepted && o.kind == "video") requestKeyFrame(o.source, o.sourceSsrc);
  }
}

// Many subscribers asking at once (a room joining) make one key frame, not one each; a subscriber
// that starts after the last key frame went out gets one of its own.
bool RoomdSfu::askKeyFrame(Publisher& pub, uint32_t ssrc, bool starting,
                           const roomd::RoomdRtcp::FeedbackBlock* feedback) {
  const bool internal = !pub.peer;
  // An ssrc of 0 has not been learned yet, so there is nothing to address.
  if (ssrc == 0 || (internal ? !pub.onKeyFrameRequest : !pub.peer->connected)) return false;
  const int64_t now = options_.rateLimitClock ? options_.rateLimitClock() : rtc::TimeMillis();
  auto& request = pub.keyFrameRequests[ssrc];
  const bool recent = request.lastMs != 0 && now - request.lastMs < kKeyFrameRequestGapMs;
  // Say the gap is longer than 60 ms and a request goes out at 1000. A viewer starting at 1010 is
  // covered by it, since the key frame is still pending. The frame passes at 1050 and clears
  // pending, so a viewer starting at 1060 causes a new request, while ordinary feedback at 1060 is
  // dropped.
  if (recent && (!starting || request.pending)) return false;
  request.lastMs = now;
  request.pending = true;
  if (internal) {
    pub.onKeyFrameRequest(ssrc);
  } else {
    // A subscriber's own feedback is passed on, addressed to the publisher's SSRC; without one a
    // PLI is made.
    pub.peer->transport->SendRtcpPacket(feedback ? roomd::RoomdRtcp::Retarget(*feedback, ssrc)
                                                 : roomd::RoomdRtcp::Pli(ssrc));
  }
  ++counters_.rtcpToPublishers;
  return true;
}

// Passes starting as true because its callers act for streams that begin or resume.
void RoomdSfu::requestKeyFrame(int64_t publisherHandle, uint32_t ssrc) {
  auto it = publishers_.find(publisherHandle);
  if (it != publishers_.end()) askKeyFrame(it->second, ssrc, true, nullptr);
}

void RoomdSfu::onPublisherRtp(int64_t handle, std::vector<uint8_t> packet) {
  // Twelve bytes is the fixed RTP header; the reads and rewrites below rely on it being there. The
  // top two bits must say version 2.
  if (packet.size() < 12 || (packet[0] >> 6) != 2) return;
  auto pubIt = publishers_.find(handle);
  if (pubIt == publishers_.end()) return;
  Publisher& pub = pubIt->second;
  ++counters_.rtpIn;
  uint32_t ssrc = Read32(&packet[8]);
  int pt = packet[1] & 0x7f;
  roomd::PublishedTrack* track = nullptr;
  bool rtx = false;
  for (auto& t : pub.tracks) {
    if (t.ssrc == ssrc) track = &t;
    if (t.rtxSsrc && t.rtxSsrc == ssrc) {
      track = &t;
      rtx = true;
    }
  }
  if (!track) {
    // No SSRC signalled: the first unclaimed section carrying this payload type takes it.
    for (auto& t : pub.tracks) {
      if (!t.HasPayloadType(pt)) continue;
      rtx = t.IsRtxPayloadType(pt);
      uint32_t& slot = rtx ? t.rtxSsrc : t.ssrc;
      // Already claimed by another SSRC, so a later section with the same payload type may take
      // this one.
      if (slot != 0) continue;
      slot = ssrc;
      track = &t;
      for (auto& [id, sub] : subscribers_) {
        for (auto& o : sub.outs) {
          // Outs offered before the SSRC was known get it now; key frame requests, sender reports
          // and NACKs depend on it. The retransmission SSRC is not kept there.
          if (o.source == handle && o.feedMid == t.mid && !rtx) o.sourceSsrc = ssrc;
        }
      }
      break;
    }
    if (!track) return;
  }
  {
    uint16_t seq = static_cast<uint16_t>(packet[2] << 8 | packet[3]);
    auto [it, fresh] = pub.received.try_emplace(ssrc);
    Publisher::Received& r = it->second;
    if (fresh) {
      r.baseSeq = r.maxSeq = seq;
    } else if (static_cast<int16_t>(seq - r.maxSeq) > 0) {
      if (seq < r.maxSeq) ++r.cycles;
      r.maxSeq = seq;
    }
    ++r.packets;
  }
  bool audio = track->kind == "audio";
  if ((audio && !pub.audio) || (!audio && !pub.video)) return;
  bool& seen = audio ? pub.audioSeen : pub.videoSeen;
  (audio ? pub.audioLastMs : pub.videoLastMs) = rtc::TimeMillis();
  // First packet of this kind, or the first after checkStalls reported it stopped.
  if (!seen) {
    seen = true;
    std::string kind = track->kind;
    emit([handle, kind](const Events& e) {
      if (e.media) e.media(handle, kind, true);
    });
  }
  if (!audio && !rtx) {
    if (auto request = pub.keyFrameRequests.find(ssrc);
        request != pub.keyFrameRequests.end() && request->second.pending) {
      // How a key frame is recognised depends on the codec, so the payload type is matched to its
      // name first.
      for (const auto& c : track->codecs) {
        if (c.id == pt && roomd::RtpCarriesKeyFrame(c.name, packet)) request->second.pending = false;
      }
    }
    auto& slots = pub.history[ssrc];
    if (slots.empty()) slots.resize(kHistorySlots);
    // Stored as the publisher sent it, since each subscriber may have its own numbering. A packet
    // kHistorySlots later overwrites it, which is why onSubscriberRtcp compares the sequence
    // number again.
    slots[(packet[2] << 8 | packet[3]) % kHistorySlots] = packet;
  }
  const std::string mid = track->mid;
  for (auto& [id, sub] : subscribers_) {
    if (!sub.peer->connected) continue;
    for (auto& o : sub.outs) {
      if (o.source != handle || o.feedMid != mid || !o.accepted || !o.receive) continue;
      uint32_t out = rtx ? o.rtxSsrc : o.ssrc;
      // Skipped when this out has no retransmission SSRC, or when the payload type was not mapped
      // for the subscriber.
      if (out == 0 || o.pt[pt] < 0) continue;
      std::vector<uint8_t> copy = packet;
      Rewrite(o, copy, out, o.pt[pt], true);
      // The tap sees the packet as rewritten for this subscriber, before the transport takes it.
      if (tap_) tap_(id, copy);
      if (sub.peer->transport->SendRtpPacket(std::move(copy))) ++counters_.rtpOut;
    }
  }
}

// Patches a publisher's packet in place for one out. fresh is false for a packet resent from
// history: it uses the current offsets but neither sets them nor moves the last position.
void RoomdSfu::Rewrite(Out& o, std::vector<uint8_t>& packet, uint32_t ssrc, int pt, bool fresh) {
  Write32(&packet[8], ssrc);
  // The top bit is the marker and has to survive the change of payload type.
  packet[1] = static_cast<uint8_t>((packet[1] & 0x80) | pt);
  Out::Rebase& r = o.rebase;
  if (!r.on) return;
  uint16_t seq = static_cast<uint16_t>(packet[2] << 8 | packet[3]);
  uint32_t ts = Read32(&packet[4]);
  int64_t now = rtc::TimeMillis();
  if (r.pending && fresh) {
    // The new feed goes on one packet and the time that passed after the last one.
    const int clockKhz = o.codecs.empty() ? 90 : std::max(1, o.codecs.front().clockrate / 1000);
    // With lastSeq 500 and a new feed starting at 40, the delta is 461 and the packet leaves as
    // 501. Unsigned arithmetic makes this work across a wrap as well. Before anything was sent
    // there is nothing to continue, so the delta is 0.
    r.seqDelta = r.sent ? static_cast<uint16_t>(r.lastSeq + 1 - seq) : 0;
    // At 90 kHz, 100 ms after a last timestamp of 90000, the packet leaves with 99000. At least
    // one millisecond is added, so the timestamp advances even when the feeds change within the
    // same one.
    r.tsDelta = r.sent ? r.lastTs + static_cast<uint32_t>(std::max<int64_t>(1, now - r.lastMs) * clockKhz) - ts : 0;
    r.pending = false;
  }
  if (r.pending) return;
  uint16_t outSeq = static_cast<uint16_t>(seq + r.seqDelta);
  uint32_t outTs = ts + r.tsDelta;
  packet[2] = static_cast<uint8_t>(outSeq >> 8);
  packet[3] = static_cast<uint8_t>(outSeq);
  Write32(&packet[4], outTs);
  // A reordered older packet must not move the position back, or the next feed would reuse numbers
  // already sent.
  if (fresh && (!r.sent || static_cast<int16_t>(outSeq - r.lastSeq) > 0)) {
    r.lastSeq = outSeq;
    r.lastTs = outTs;
    r.lastMs = now;
    r.sent = true;
  }
}

void RoomdSfu::onPublisherRtcp(int64_t handle, const std::vector<uint8_t>& packet) {
  auto pubIt = publishers_.find(handle);
  for (const auto& sr : roomd::RoomdRtcp::SenderReports(packet)) {
    if (pubIt != publishers_.end()) {
      auto r = pubIt->second.received.find(sr.ssrc);
      if (r != pubIt->second.received.end()) {
        // The middle 32 bits of the NTP time.
        r->second.lastSr = (uint32_t{sr.info[2]} << 24) | (uint32_t{sr.info[3]} << 16) | (uint32_t{sr.info[4]} << 8) |
                           sr.info[5];
        // Arrival time, from which sendReceiverReport works out the delay since this report.
        r->second.lastSrMs = rtc::TimeMillis();
      }
    }
    for (auto& [id, sub] : subscribers_) {
      if (!sub.peer->connected) continue;
      for (const auto& o : sub.outs) {
        if (o.source != handle || o.sourceSsrc != sr.ssrc || !o.accepted || !o.receive) continue;
        roomd::RoomdRtcp::SenderInfo shifted = sr;
        if (o.rebase.on) {
          if (o.rebase.pending) continue;  // the feed's timeline is not known yet
          // The RTP timestamp follows the 8-byte NTP time. It must move by the same delta as the
          // packets, or the receiver would match media to the wrong wall clock time.
          uint32_t ts = Read32(&shifted.info[8]) + o.rebase.tsDelta;
          Write32(&shifted.info[8], ts);
        }
        sub.peer->transport->SendRtcpPacket(roomd::RoomdRtcp::SenderReport(o.ssrc, shifted));
        ++counters_.rtcpToSubscribers;
      }
    }
  }
}

void RoomdSfu::onSubscriberRtcp(int64_t handle, const std::vector<uint8_t>& packet) {
  auto it = subscribers_.find(handle);
  if (it == subscribers_.end()) return;
  Subscriber& sub = it->second;
  // A receiver asks for its round trip to us: answered at once.
  for (const auto& t : roomd::RoomdRtcp::ReferenceTimes(packet)) {
    sub.peer->transport->SendRtcpPacket(roomd::RoomdRtcp::Dlrr(t, 0));
  }
  for (auto& f : roomd::RoomdRtcp::Feedback(packet)) {
    for (auto& o : sub.outs) {
      // The subscriber names the SSRC we send it; sourceSsrc is the publisher's SSRC behind it.
      if (o.ssrc != f.mediaSsrc || o.sourceSsrc == 0) continue;
      auto pubIt = publishers_.find(o.source);
      if (pubIt == publishers_.end()) continue;
      Publisher& pub = pubIt->second;
      auto nacked = roomd::RoomdRtcp::NackedSequences(f);
      if (!nacked.empty()) {
        // What the history holds is sent again at once; only the rest goes to the publisher.
        std::vector<uint16_t> missing;
        auto slots = pub.history.find(o.sourceSsrc);
        for (uint16_t asked : nacked) {
          // What the subscriber numbers is the publisher's number moved by the out's rebase.
          uint16_t seq = o.rebase.on ? static_cast<uint16_t>(asked - o.rebase.seqDelta) : asked;
          const std::vector<uint8_t>* kept = nullptr;
          if (slots != pub.history.end()) {
            const auto& p = slots->second[seq % kHistorySlots];
            // The slot may be empty or hold a packet a multiple of kHistorySlots away, so both
            // size and number are checked.
            if (p.size() >= 12 && static_cast<uint16_t>(p[2] << 8 | p[3]) == seq) kept = &p;
          }
          if (!kept) {
            missing.push_back(seq);
            continue;
          }
          std::vector<uint8_t> copy = *kept;
          int pt = copy[1] & 0x7f;
          // The history keeps the publisher's payload type, so it is mapped again here. While a
          // rebase is pending the offsets for the current feed are not known, and nothing is
          // resent.
          if (o.pt[pt] < 0 || (o.rebase.on && o.rebase.pending)) continue;
          Rewrite(o, copy, o.ssrc, o.pt[pt], false);
          if (sub.peer->transport->SendRtpPacket(std::move(copy))) ++counters_.retransmitted;
        }
        // An internal publisher has no peer, so what the history lacks is not asked for again.
        if (!missing.empty() && pub.peer && pub.peer->connected) {
          pub.peer->transport->SendRtcpPacket(roomd::RoomdRtcp::Nack(o.sourceSsrc, missing));
          ++counters_.rtcpToPublishers;
        }
        continue;
      }
      // Feedback that names no sequences is treated as a key frame request. It does not count as
      // starting, so repeats within the gap are dropped.
      askKeyFrame(pub, o.sourceSsrc, false, &f);
    }
  }
}

RoomdSfu::Counters RoomdSfu::counters() {
  // Copied on the thread that updates them, so the values belong to one moment.
  return network_->BlockingCall([&] { return counters_; });
}

size_t RoomdSfu::transportCount() {
  return network_->BlockingCall([&] {
    size_t n = 0;
    // Internal publishers have no transport and are not counted; a subscriber entry is kept only
    // with a peer, so the map size is enough.
    for (const auto& [id, p] : publishers_) n += p.peer ? 1 : 0;
    return n + subscribers_.size();
  });
}

void RoomdSfu::setForwardTap(ForwardTap tap) {
  // Swapped on the network thread so that it cannot change while onPublisherRtp is calling it.
  network_->BlockingCall([&] { tap_ = std::move(tap); });
}
