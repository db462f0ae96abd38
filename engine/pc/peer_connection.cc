/*
 * Runs the offer/answer exchange of one peer connection and wires its results to transport, media
 * channels and observer. Negotiation state belongs to the signaling thread, while the transport
 * and demuxer are created, used and destroyed on the network thread; public calls hop over with
 * PostTask or BlockingCall, and transport events return through Post. A description passes through
 * ApplyLocal or ApplyRemote, and once an answer exists both sides meet in ApplyNegotiated, which
 * configures the transceivers and then the transport. Descriptions wait in pending_ members until
 * a final answer makes them current. An offer's remote transport parameters are held in
 * deferred_remote_ until the local answer is applied.
 */
#include "engine/pc/peer_connection.h"

#include "engine/pc/qlv_standard_signaling.h"
#include "engine/pc/rtp_demuxer.h"
#include "engine/media/engine/media_engine.h"

#include <openssl/evp.h>

#include <algorithm>

#include "engine/rtc_base/crypto_random.h"
#include "engine/rtc_base/logging.h"
#include "engine/rtc_base/thread.h"
#include "engine/rtc_base/time_utils.h"

namespace webrtc {
namespace {

using Interface = PeerConnectionInterface;

// Base64 needs four characters per started group of three bytes, and EVP_EncodeBlock also writes a
// terminating zero, hence the + 1. For 30 bytes the buffer is 4 * 10 + 1 = 41 and the result is
// cut to 40.
std::string Base64(const std::vector<uint8_t>& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// EVP_DecodeBlock counts padding as decoded zero bytes, so the number of '=' signs is taken off
// afterwards: "AQ==" decodes to n = 3, pad is 2, and one byte remains. The length test up front
// also makes it valid to look at the last two characters.
std::optional<std::vector<uint8_t>> Unbase64(const std::string& text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::vector<uint8_t> out(text.size() / 4 * 3);
  int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  size_t pad = (text.end()[-1] == '=') + (text.end()[-2] == '=');
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

// RFC 4568 6.1: "inline:" key||salt in base64, optional lifetime and MKI after '|'.
std::optional<std::vector<uint8_t>> SdesKey(const cricket::CryptoParams& c) {
  if (!c.key_params.starts_with("inline:")) return std::nullopt;
  std::string b64 = c.key_params.substr(7);
  // Without a '|' find returns npos, and substr then keeps the whole text.
  b64 = b64.substr(0, b64.find('|'));
  auto key = Unbase64(b64);
  // Both supported suites use a 16 byte key and a 14 byte salt, 30 bytes together; other lengths
  // are refused.
  if (!key || key->size() != 30) return std::nullopt;
  return key;
}

// 0 stands for an unknown suite. ApplyNegotiated relies on that twice: as an error, and as the
// mark that no suite has been chosen yet.
int SdesSuite(const std::string& name) {
  if (name == "AES_CM_128_HMAC_SHA1_80") return rtc::kSrtpAes128CmSha1_80;
  if (name == "AES_CM_128_HMAC_SHA1_32") return rtc::kSrtpAes128CmSha1_32;
  return 0;
}

std::vector<RtpCodecParameters> ToCodecParameters(const cricket::MediaSection& m) {
  std::vector<RtpCodecParameters> out;
  for (const auto& c : m.codecs) {
    RtpCodecParameters p;
    p.payload_type = c.id;
    p.name = c.name;
    p.kind = m.media;
    p.clock_rate = c.clockrate;
    // An audio codec without a channel count is mono, as in a=rtpmap where the count may be left
    // out.
    if (m.media == "audio") p.num_channels = c.channels ? c.channels : 1;
    for (const auto& [k, v] : c.params) p.parameters[k] = v;
    out.push_back(std::move(p));
  }
  return out;
}

Interface::IceConnectionState MapIce(cricket::IceTransportState s) {
  switch (s) {
    case cricket::IceTransportState::kNew: return Interface::kIceConnectionNew;
    case cricket::IceTransportState::kChecking: return Interface::kIceConnectionChecking;
    case cricket::IceTransportState::kConnected: return Interface::kIceConnectionConnected;
    case cricket::IceTransportState::kDisconnected: return Interface::kIceConnectionDisconnected;
    case cricket::IceTransportState::kFailed: return Interface::kIceConnectionFailed;
    case cricket::IceTransportState::kClosed: return Interface::kIceConnectionClosed;
  }
  return Interface::kIceConnectionNew;
}

}  // namespace

// The table is indexed by the enum value, so its order must follow the enum; a value outside the
// range gives an empty string.
const char* IceConnectionStateName(Interface::IceConnectionState s) {
  static const char* names[] = {"new", "checking", "connected", "completed", "failed", "disconnected", "closed", "max"};
  return s >= 0 && s <= Interface::kIceConnectionMax ? names[s] : "";
}

const char* SignalingStateName(Interface::SignalingState s) {
  static const char* names[] = {"stable", "have-local-offer", "have-local-pranswer", "have-remote-offer",
                                "have-remote-pranswer", "closed"};
  return s >= 0 && s <= Interface::kClosed ? names[s] : "";
}

// Construction takes two steps because Initialize calls weak_from_this, which yields a usable
// pointer only after a shared_ptr owns the object. Returns null for other SDP semantics, so
// callers must test the result.
std::shared_ptr<PeerConnection> PeerConnection::Create(const Interface::RTCConfiguration& config,
                                                       PeerConnectionDependencies deps, rtc::Thread* signaling,
                                                       rtc::Thread* network) {
  if (config.sdp_semantics != SdpSemantics::kUnifiedPlan) return nullptr;  // unified plan only
  std::shared_ptr<PeerConnection> pc(new PeerConnection(config, deps, signaling, network));
  pc->Initialize();
  return pc;
}

PeerConnection::PeerConnection(const Interface::RTCConfiguration& config, PeerConnectionDependencies deps,
                               rtc::Thread* signaling, rtc::Thread* network)
    : config_(config), deps_(deps), signaling_(signaling), network_(network) {}

void PeerConnection::Initialize() {
  local_ice_.ufrag = rtc::CreateRandomString(4);
  local_ice_.pwd = rtc::CreateRandomString(24);
  // Clearing the top bit keeps the id within a signed 64-bit number, for peers that parse it as
  // one.
  session_id_ = std::to_string(rtc::CreateRandomId64() & 0x7fffffffffffffffULL);
  cname_ = rtc::CreateRandomString(16);
  std::unique_ptr<rtc::SSLIdentity> identity;
  // Only one kind of key material is made. With DTLS the certificate's fingerprint goes into the
  // descriptions, and the identity itself moves into the transport below; with SDES the keys
  // travel in the descriptions.
  if (deps_.key_exchange == KeyExchange::kDtls) {
    identity = rtc::SSLIdentity::Create("WebRTC");
    auto fp = rtc::SSLFingerprint::Create("sha-256", identity->certificate());
    fingerprint_algorithm_ = fp->algorithm;
    fingerprint_ = fp->GetRfc4572Fingerprint();
  } else if (deps_.key_exchange == KeyExchange::kSdes) {
    // Two a=crypto entries with tags 1 and 2, each with its own 30 random bytes of key and salt.
    // ApplyNegotiated later finds the local key again by the suite name.
    int tag = 1;
    for (const char* suite : {"AES_CM_128_HMAC_SHA1_80", "AES_CM_128_HMAC_SHA1_32"}) {
      std::vector<uint8_t> key(30);
      rtc::CreateRandomData(key.data(), key.size());
      sdes_cryptos_.push_back({tag++, suite, "inline:" + Base64(key), ""});
    }
  }
  std::weak_ptr<PeerConnection> weak = weak_from_this();
  JsepTransport::Events ev;
  ev.candidate = [this, weak](const cricket::Candidate& c) {
    Post([c](PeerConnection& pc) { pc.local_candidates_.push_back(c); });
  };
  // The flag is set before the waiters run, so a WhenGathered call made from inside a waiter runs
  // at once instead of joining the list. Moving the list out leaves the member empty, so a waiter
  // is run one time.
  ev.gathering_done = [this] {
    Post([](PeerConnection& pc) {
      pc.gathered_ = true;
      auto waiters = std::move(pc.gather_waiters_);
      for (auto& w : waiters) w();
    });
  };
  ev.ice_state = [this](cricket::IceTransportState s) { Post([s](PeerConnection& pc) { pc.OnIceState(s); }); };
  ev.dtls_state = [this](DtlsTransportState s) { Post([s](PeerConnection& pc) { pc.OnDtlsState(s); }); };
  ev.data_channel = [this](std::shared_ptr<SctpDataChannel> c) {
    // Wrapped here, on the network thread, so that no message before the wrapper is lost.
    auto proxy = DataChannelProxy::Create(std::move(c), signaling_, network_);
    Post([proxy](PeerConnection& pc) {
      pc.data_channels_.push_back(proxy);
      if (pc.deps_.observer && !pc.closed_) pc.deps_.observer->OnDataChannel(proxy);
    });
  };
  ev.connect_session_created = [this](const std::string& text) {
    Post([text](PeerConnection& pc) { pc.OnConnectSessionCreated(text); });
  };
  ev.connect_check_mtu = [this](bool passed) {
    Post([passed](PeerConnection& pc) { pc.OnConnectCheckMtu(passed); });
  };
  // The transport is built on the thread that uses it. The call blocks, which lets the lambda
  // capture locals by reference and move from them. The conversation number and the demuxer are in
  // place before gathering starts.
  network_->BlockingCall([&] {
    transport_ = std::make_unique<JsepTransport>(network_, deps_.key_exchange, local_ice_, std::move(identity),
                                                 std::move(ev));
    transport_->SetKcpChannelConv(config_.kcp_channel_conv);
    demuxer_ = std::make_unique<RtpDemuxer>(transport_.get());
    transport_->StartGathering(config_.local_addresses);
  });
  signaling_->BlockingCall([this] { InitializeQlvSignaling(); });
}

// The blocking call finishes the network side before any member is destroyed. Channels are
// detached first because they still point at the transport. Event handlers that capture this go
// through Post, whose weak pointer can no longer be locked at this stage.
PeerConnection::~PeerConnection() {
  // Media channels may outlive us: they must not keep sending into the freed transport.
  network_->BlockingCall([this] {
    DetachAllChannels();
    transport_.reset();
  });
  for (auto& tr : transceivers_) tr->SetMediaChannel(nullptr);
}

// Runs f later on the signaling thread, and drops it if the connection is gone by then. The task
// holds a weak pointer, so queued work does not extend the connection's life; f gets the object as
// an argument and need not capture it.
void PeerConnection::Post(std::function<void(PeerConnection&)> f) {
  signaling_->PostTask([weak = weak_from_this(), f = std::move(f)] {
    if (auto pc = weak.lock()) f(*pc);
  });
}

// Runs f at once when gathering has finished, otherwise when it does. Must be called on the
// signaling thread, since gathered_ and the list have no lock.
void PeerConnection::WhenGathered(std::function<void()> f) {
  if (gathered_) {
    f();
  } else {
    gather_waiters_.push_back(std::move(f));
  }
}

// Collects what the description factory needs from the current state. It is not a pure read: each
// call uses up a session version, and an offer may also create transceivers and assign mids. Call
// it once per description, and after gathering, because the local candidates are copied in here.
MediaSessionOptions PeerConnection::BuildOptions(bool offer, const Interface::RTCOfferAnswerOptions& o) {
  MediaSessionOptions opts;
  opts.key_exchange = deps_.key_exchange;
  opts.transport.ice_ufrag = local_ice_.ufrag;
  opts.transport.ice_pwd = local_ice_.pwd;
  opts.transport.fingerprint_algorithm = fingerprint_algorithm_;
  opts.transport.fingerprint = fingerprint_;
  opts.cryptos = sdes_cryptos_;
  opts.session_id = session_id_;
  opts.session_version = std::to_string(session_version_++);
  // Holds the DTLS setup chosen by an earlier negotiation, so that a later answer can keep the
  // same role.
  opts.answer_setup = negotiated_setup_;
  if (deps_.media_engine) opts.video_codecs = deps_.media_engine->VideoCodecs();
  for (const auto& c : local_candidates_) opts.candidates.push_back(cricket::SdpCandidate::FromCandidate(c));
  if (offer) {
    // Legacy OfferToReceive*: a receive-only transceiver when none of the kind exists.
    for (const auto& wanted : {std::pair<std::string, int>{"audio", o.offer_to_receive_audio},
                               std::pair<std::string, int>{"video", o.offer_to_receive_video}}) {
      const std::string& kind = wanted.first;
      if (wanted.second <= 0) continue;
      bool have = std::any_of(transceivers_.begin(), transceivers_.end(),
                              [&](const auto& t) { return t->media_type() == kind && !t->stopped(); });
      if (!have) NewTransceiver(kind, RtpTransceiverDirection::kRecvOnly);
    }
    for (auto& t : transceivers_) {
      // New transceivers get their mid with the offer. Numbers already used by a negotiated
      // section are passed over, since the remote side may have chosen them: with "0" and "1"
      // taken and next_mid_ at 0, the transceiver gets "2" and next_mid_ becomes 3.
      if (!t->mid() && !t->stopped()) {
        while (std::find(mline_mids_.begin(), mline_mids_.end(), std::to_string(next_mid_)) != mline_mids_.end())
          ++next_mid_;
        t->set_mid(std::to_string(next_mid_++));
      }
    }
    // The data section appears once a channel exists or deps_.data asks for it. It needs a key
    // exchange, as CreateDataChannel does too. Once set, data_mid_ is reused by later offers.
    bool want_data = (!data_channels_.empty() || deps_.data) && deps_.key_exchange != KeyExchange::kNone;
    if (want_data && !data_mid_) {
      while (std::find(mline_mids_.begin(), mline_mids_.end(), std::to_string(next_mid_)) != mline_mids_.end())
        ++next_mid_;
      data_mid_ = std::to_string(next_mid_++);
    }
  }
  // Sections in the negotiated order first, then new ones.
  std::vector<std::string> order = mline_mids_;
  // A section must keep its position in later descriptions, so new mids are appended: negotiated
  // "0", "1" and a new "2" give "0", "1", "2". The search keeps a mid from being listed twice.
  for (auto& t : transceivers_)
    if (t->mid() && std::find(order.begin(), order.end(), *t->mid()) == order.end()) order.push_back(*t->mid());
  if (data_mid_ && std::find(order.begin(), order.end(), *data_mid_) == order.end()) order.push_back(*data_mid_);
  for (const auto& mid : order) {
    if (data_mid_ && mid == *data_mid_) {
      MediaDescriptionOptions d;
      d.media = "application";
      d.mid = mid;
      opts.sections.push_back(d);
      continue;
    }
    for (auto& t : transceivers_) {
      // An empty mid compares unequal to any string, so transceivers not yet tied to a section are
      // left out.
      if (t->mid() != mid) continue;
      MediaDescriptionOptions d;
      d.media = t->media_type();
      d.mid = mid;
      d.direction = t->direction();
      d.stopped = t->stopped();
      d.codec_preferences = t->codec_preferences();
      MediaSenderOptions s;
      // A sender without a track still needs an id for its msid, so its own id stands in.
      s.track_id = t->sender()->track() ? t->sender()->track()->id() : t->sender()->id();
      s.stream_ids = t->sender()->stream_ids();
      s.ssrc = t->sender()->ssrc();
      s.rtx_ssrc = t->sender()->rtx_ssrc();
      s.cname = cname_;
      d.sender = s;
      opts.sections.push_back(d);
    }
  }
  return opts;
}

// The work is posted and then waits for gathering, so the callback may come long after this
// returns. The offer carries all local candidates. If the connection is gone when the task runs,
// the callback is not called.
void PeerConnection::CreateOffer(const Interface::RTCOfferAnswerOptions& options,
                                 CreateSessionDescriptionCallback done) {
  signaling_->PostTask([weak = weak_from_this(), options, done = std::move(done)] {
    auto pc = weak.lock();
    if (!pc) return;
    if (pc->closed_) return done(nullptr, RTCError(RTCErrorType::INVALID_STATE, "closed"));
    pc->WhenGathered([pc, options, done] {
      auto desc = MediaSessionDescriptionFactory::CreateOffer(pc->BuildOptions(true, options));
      done(std::make_unique<SessionDescriptionInterface>(SdpType::kOffer, std::move(desc)), RTCError::OK());
    });
  });
}

void PeerConnection::CreateAnswer(const Interface::RTCOfferAnswerOptions& options,
                                  CreateSessionDescriptionCallback done) {
  signaling_->PostTask([weak = weak_from_this(), options, done = std::move(done)] {
    auto pc = weak.lock();
    if (!pc) return;
    if (pc->signaling_state_ != Interface::kHaveRemoteOffer || !pc->pending_remote_)
      return done(nullptr, RTCError(RTCErrorType::INVALID_STATE, "CreateAnswer needs a remote offer"));
    pc->WhenGathered([pc, options, done] {
      // The offer is tested a second time because a rollback may have removed it while the request
      // waited for gathering.
      if (!pc->pending_remote_) return done(nullptr, RTCError(RTCErrorType::INVALID_STATE, "No remote offer"));
      std::string error;
      auto desc = MediaSessionDescriptionFactory::CreateAnswer(pc->pending_remote_->description(),
                                                               pc->BuildOptions(false, options), &error);
      if (!desc) return done(nullptr, RTCError(RTCErrorType::INVALID_PARAMETER, error));
      done(std::make_unique<SessionDescriptionInterface>(SdpType::kAnswer, std::move(*desc)), RTCError::OK());
    });
  });
}

void PeerConnection::SetLocalDescription(std::unique_ptr<SessionDescriptionInterface> desc,
                                         SetSessionDescriptionCallback done) {
  // Shared ownership keeps the lambda copyable, which a captured unique_ptr would prevent.
  std::shared_ptr<SessionDescriptionInterface> d(std::move(desc));
  signaling_->PostTask([weak = weak_from_this(), d, done = std::move(done)] {
    auto pc = weak.lock();
    if (!pc) return;
    if (!d) return done(RTCError(RTCErrorType::INVALID_PARAMETER, "No description"));
    RTCError e = pc->closed_ ? RTCError(RTCErrorType::INVALID_STATE, "closed") : pc->ApplyLocal(*d);
    done(e);
    pc->OnLocalDescriptionSet(*d);
  });
}

void PeerConnection::SetRemoteDescription(std::unique_ptr<SessionDescriptionInterface> desc,
                                          SetSessionDescriptionCallback done) {
  std::shared_ptr<SessionDescriptionInterface> d(std::move(desc));
  signaling_->PostTask([weak = weak_from_this(), d, done = std::move(done)] {
    auto pc = weak.lock();
    if (!pc) return;
    if (!d) return done(RTCError(RTCErrorType::INVALID_PARAMETER, "No description"));
    RTCError e = pc->closed_ ? RTCError(RTCErrorType::INVALID_STATE, "closed") : pc->ApplyRemote(*d);
    done(e);
  });
}

// Applies a local description on the signaling thread. An offer is merely stored, as nothing is
// agreed yet; an answer completes a remote offer and configures transceivers and transport; the
// remaining type, rollback, drops a pending local offer and does nothing in other states.
RTCError PeerConnection::ApplyLocal(const SessionDescriptionInterface& desc) {
  SdpType type = desc.GetType();
  if (type == SdpType::kOffer) {
    if (signaling_state_ != Interface::kStable && signaling_state_ != Interface::kHaveLocalOffer)
      return RTCError(RTCErrorType::INVALID_STATE, "Offer in the wrong state");
    pending_local_ = desc.Clone();
    // The first description fixes the order of the sections. BuildOptions starts from this list
    // and appends later sections.
    if (mline_mids_.empty())
      for (const auto& m : desc.description().sections) mline_mids_.push_back(m.mid);
    SetSignalingState(Interface::kHaveLocalOffer);
  } else if (type == SdpType::kAnswer || type == SdpType::kPrAnswer) {
    if (signaling_state_ != Interface::kHaveRemoteOffer && signaling_state_ != Interface::kHaveLocalPrAnswer)
      return RTCError(RTCErrorType::INVALID_STATE, "Answer in the wrong state");
    // Both accepted states imply a pending remote offer: a provisional answer leaves it in place,
    // and only the final one moves it to current_remote_. A failure here returns before the
    // descriptions and the signaling state change.
    RTCError e = ApplyNegotiated(desc.description(), pending_remote_->description(), true);
    if (!e.ok()) return e;
    if (type == SdpType::kAnswer) {
      current_local_ = desc.Clone();
      current_remote_ = std::move(pending_remote_);
      SetSignalingState(Interface::kStable);
    } else {
      pending_local_ = desc.Clone();
      SetSignalingState(Interface::kHaveLocalPrAnswer);
    }
    // The remote parameters from the offer reach the transport only now, after Negotiate has run.
    // Candidates that arrived in between were added to this same set by AddIceCandidate.
    if (deferred_remote_) {
      network_->BlockingCall([&] { transport_->SetRemote(*deferred_remote_); });
      deferred_remote_.reset();
    }
  } else {
    if (signaling_state_ == Interface::kHaveLocalOffer) {
      pending_local_.reset();
      SetSignalingState(Interface::kStable);
    }
    return RTCError::OK();
  }
  // Gathering started in Initialize, before any description, but the observer expects it to follow
  // the first local one. So the candidates found so far are reported here in one run, between
  // "gathering" and "complete", under the first section, which carries the bundled transport.
  if (gathering_state_ == Interface::kIceGatheringNew && deps_.observer) {
    gathering_state_ = Interface::kIceGatheringComplete;
    deps_.observer->OnIceGatheringChange(Interface::kIceGatheringGathering);
    int index = 0;
    const auto& sections = desc.description().sections;
    for (const auto& c : local_candidates_) {
      IceCandidateInterface ic(sections.empty() ? "" : sections[0].mid, index,
                               cricket::SdpCandidate::FromCandidate(c));
      deps_.observer->OnIceCandidate(&ic);
    }
    deps_.observer->OnIceGatheringChange(Interface::kIceGatheringComplete);
  }
  gathering_state_ = Interface::kIceGatheringComplete;
  return RTCError::OK();
}

// Applies a remote description on the signaling thread. Checks come first, and until they have
// passed no member is changed, so a refused description leaves the connection as it was. An offer
// then prepares transceivers and waits for the local answer, while an answer is negotiated at
// once.
RTCError PeerConnection::ApplyRemote(const SessionDescriptionInterface& desc) {
  SdpType type = desc.GetType();
  const cricket::SessionDescription& d = desc.description();
  if (type == SdpType::kRollback) {
    if (signaling_state_ == Interface::kHaveRemoteOffer) {
      pending_remote_.reset();
      deferred_remote_.reset();
      SetSignalingState(Interface::kStable);
    }
    return RTCError::OK();
  }
  // The transport comes from the first accepted section (bundled with the rest).
  const cricket::MediaSection* transport_section = nullptr;
  for (const auto& m : d.sections) {
    if (!m.rejected()) {
      transport_section = &m;
      break;
    }
  }
  // Every section rejected (a server whose subscriber has nothing left to receive): the tracks go,
  // the transport stays as it is for a later description.
  cricket::TransportInfo t;
  if (transport_section) {
    t = d.EffectiveTransport(*transport_section);
    if (t.ice_ufrag.empty() || t.ice_pwd.empty())
      return RTCError(RTCErrorType::INVALID_PARAMETER, "No ICE credentials");
    if (deps_.key_exchange == KeyExchange::kDtls && t.fingerprint.empty())
      return RTCError(RTCErrorType::INVALID_PARAMETER, "No fingerprint in the remote description");
  } else if (d.sections.empty()) {
    return RTCError(RTCErrorType::INVALID_PARAMETER, "No accepted section");
  }

  if (type == SdpType::kOffer) {
    if (signaling_state_ != Interface::kStable && signaling_state_ != Interface::kHaveRemoteOffer)
      return RTCError(RTCErrorType::INVALID_STATE, "Offer in the wrong state");
  } else if (signaling_state_ != Interface::kHaveLocalOffer && signaling_state_ != Interface::kHaveRemotePrAnswer) {
    return RTCError(RTCErrorType::INVALID_STATE, "Answer in the wrong state");
  }

  JsepTransport::RemoteParameters remote;
  remote.ice = {t.ice_ufrag, t.ice_pwd};
  remote.remote_ice_lite = d.ice_lite;
  // This is the local role: the side that made the offer controls ICE, so receiving an offer makes
  // this side controlled.
  remote.ice_role = type == SdpType::kOffer ? cricket::ICEROLE_CONTROLLED : cricket::ICEROLE_CONTROLLING;
  if (!t.fingerprint.empty())
    remote.fingerprint = rtc::SSLFingerprint::Parse(t.fingerprint_algorithm + " " + t.fingerprint);
  for (const auto& m : d.sections) {
    if (m.rejected()) continue;
    for (const auto& sc : m.candidates) {
      cricket::Candidate c;
      if (!sc.ToCandidate(t.ice_ufrag, t.ice_pwd, &c)) continue;  // mDNS names are not resolved here
      StampRemoteCandidate(&c);
      // Bundled sections often repeat the same candidates, and the transport needs one copy of
      // each.
      bool dup = std::any_of(remote.candidates.begin(), remote.candidates.end(),
                             [&](const cricket::Candidate& o) { return o.IsEquivalent(c); });
      if (!dup) remote.candidates.push_back(c);
    }
  }
  if (!transport_section) {
    // nothing to hand the transport
  } else if (type == SdpType::kOffer) {
    deferred_remote_ = remote;
  } else {
    network_->BlockingCall([&] { transport_->SetRemote(remote); });
  }

  if (type == SdpType::kOffer) {
    if (mline_mids_.empty())
      for (const auto& m : d.sections) mline_mids_.push_back(m.mid);
    for (const auto& m : d.sections) {
      if (m.IsData()) {
        if (!m.rejected()) data_mid_ = m.mid;
        continue;
      }
      if (!m.IsRtp()) continue;
      // Finds the transceiver for the section in three steps: the one already tied to this mid,
      // else the first free one of the same kind, else a new receive-only one. The second step
      // lets a track added locally before the offer use the section the remote side opened.
      std::shared_ptr<RtpTransceiver> tr;
      for (auto& x : transceivers_)
        if (x->mid() == m.mid) tr = x;
      if (!tr) {
        for (auto& x : transceivers_) {
          if (!x->mid() && !x->stopped() && x->media_type() == m.media) {
            tr = x;
            break;
          }
        }
      }
      if (!tr) tr = NewTransceiver(m.media, RtpTransceiverDirection::kRecvOnly);
      tr->set_mid(m.mid);
      UpdateRemoteTrack(tr, m);
    }
    pending_remote_ = desc.Clone();
    SetSignalingState(Interface::kHaveRemoteOffer);
    return RTCError::OK();
  }

  // pending_local_ is set in both states that accept an answer, since a provisional answer does
  // not clear it.
  RTCError e = ApplyNegotiated(pending_local_->description(), d, false);
  if (!e.ok()) return e;
  // Remote tracks are updated after the negotiation succeeded, so a failed answer reports none.
  // For an offer this already happened when the offer was applied.
  for (const auto& m : d.sections) {
    for (auto& tr : transceivers_)
      if (tr->mid() == m.mid) UpdateRemoteTrack(tr, m);
  }
  if (type == SdpType::kAnswer) {
    current_local_ = std::move(pending_local_);
    current_remote_ = desc.Clone();
    SetSignalingState(Interface::kStable);
  } else {
    pending_remote_ = desc.Clone();
    SetSignalingState(Interface::kHaveRemotePrAnswer);
  }
  return RTCError::OK();
}

// The remote track comes with the first remote description that sends on the section (OnTrack, then
// OnAddTrack with its streams) and goes when one stops sending (OnRemoveTrack); a renegotiation that
// changes neither reports nothing.
void PeerConnection::UpdateRemoteTrack(const std::shared_ptr<RtpTransceiver>& tr, const cricket::MediaSection& m) {
  const bool sending = !m.rejected() && cricket::DirectionHasSend(m.GetDirection());
  // Streams and SSRCs are refreshed on each sending description, even when the track is already
  // known and no event follows.
  if (sending) {
    std::vector<std::string> streams;
    for (const auto& ms : m.msids) streams.push_back(ms.stream_id);
    tr->receiver()->SetStreams(streams);
    tr->receiver()->SetSsrcs(m.Ssrcs());
  }
  const bool was = tr->receiver()->remote_sending();
  if (sending == was) return;
  tr->receiver()->set_remote_sending(sending);
  // Posted so that the observer is called outside the negotiation and may call back into the
  // connection. The lambda keeps the transceiver alive until then.
  Post([tr, sending](PeerConnection& pc) {
    if (!pc.deps_.observer || pc.closed_) return;
    if (sending) {
      pc.deps_.observer->OnTrack(tr);
      pc.deps_.observer->OnAddTrack(tr->receiver(), tr->receiver()->streams());
    } else {
      pc.deps_.observer->OnRemoveTrack(tr->receiver());
    }
  });
}

// Configures everything the two descriptions agree on. The answer decides which sections live,
// which codecs are used and who is the DTLS client; local_is_answer tells which of the two it is.
// One parameter set is filled across all sections and handed to the transport once at the end,
// because the sections share one transport.
RTCError PeerConnection::ApplyNegotiated(const cricket::SessionDescription& local,
                                         const cricket::SessionDescription& remote, bool local_is_answer) {
  JsepTransport::NegotiatedParameters p;
  const cricket::SessionDescription& answer = local_is_answer ? local : remote;
  bool accepted = false;
  for (const auto& am : answer.sections) {
    if (am.rejected()) {
      for (auto& tr : transceivers_) {
        if (tr->mid() != am.mid) continue;
        DestroyChannel(tr);
        tr->set_current_direction(RtpTransceiverDirection::kInactive);  // negotiated: carries nothing
      }
      continue;
    }
    accepted = true;
    const cricket::MediaSection* lm = local.FindSection(am.mid);
    const cricket::MediaSection* rm = remote.FindSection(am.mid);
    if (!lm || !rm) continue;
    // The first accepted section settles the role for the shared transport. A local answer of
    // "active" makes this side the client; the same word in a remote answer makes it the server,
    // and negotiated_setup_ then becomes "passive". A missing setup counts as "active".
    if (deps_.key_exchange == KeyExchange::kDtls && !p.dtls_role) {
      std::string setup = answer.EffectiveTransport(am).setup;
      // The answer's setup decides (RFC 8842 5): "active" is the DTLS client.
      bool answerer_client = setup != "passive";
      bool we_client = local_is_answer ? answerer_client : !answerer_client;
      p.dtls_role = we_client ? rtc::SSL_CLIENT : rtc::SSL_SERVER;
      if (local_is_answer) negotiated_setup_ = setup.empty() ? "active" : setup;
      else negotiated_setup_ = we_client ? "active" : "passive";
    }
    if (deps_.key_exchange == KeyExchange::kSdes && am.IsRtp() && p.sdes_suite == 0) {
      if (lm->cryptos.empty() || rm->cryptos.empty())
        return RTCError(RTCErrorType::INVALID_PARAMETER, "SDES needs a=crypto on both sides");
      // The answer's first entry names the chosen suite. The list cannot be empty, because the
      // answer is one of the two sides just tested. Each side sends with its own key, so the
      // matching entry is looked up on both: the local one encrypts, the remote one decrypts.
      const cricket::CryptoParams& chosen = am.cryptos.front();
      const cricket::CryptoParams* mine = nullptr;
      for (const auto& c : lm->cryptos)
        if (c.crypto_suite == chosen.crypto_suite) mine = &c;
      const cricket::CryptoParams* theirs = nullptr;
      for (const auto& c : rm->cryptos)
        if (c.crypto_suite == chosen.crypto_suite) theirs = &c;
      auto send = mine ? SdesKey(*mine) : std::nullopt;
      auto recv = theirs ? SdesKey(*theirs) : std::nullopt;
      p.sdes_suite = SdesSuite(chosen.crypto_suite);
      if (!send || !recv || !p.sdes_suite) return RTCError(RTCErrorType::INVALID_PARAMETER, "Unusable SDES keys");
      p.sdes_send_key = *send;
      p.sdes_recv_key = *recv;
    }
    if (am.IsData()) {
      p.data = true;
      // SDES has no DTLS role to pick the stream ids: the offerer, whose channels come first, takes
      // the even ones, so that stream 0 (where the KCP mode delivers) is one of them.
      if (deps_.key_exchange == KeyExchange::kSdes) p.dtls_role = local_is_answer ? rtc::SSL_SERVER : rtc::SSL_CLIENT;
      // Missing attributes fall back to port 5000 and 65536 bytes. The peer's limit is also
      // capped: a peer announcing 1000000 gets messages of at most 262144 bytes, and one
      // announcing nothing at most 65536.
      p.sctp_local_port = lm->sctp_port.value_or(5000);
      p.sctp_remote_port = rm->sctp_port.value_or(5000);
      p.max_message_size = std::min(rm->max_message_size.value_or(65536), 262144);
    }
    if (am.IsRtp()) {
      for (auto& tr : transceivers_) {
        if (tr->mid() != am.mid) continue;
        // The direction is stored from the local point of view, so a remote answer's direction
        // must be turned round: its "sendonly" is "recvonly" here.
        tr->set_current_direction(local_is_answer ? lm->GetDirection() : cricket::ReverseDirection(rm->GetDirection()));
        std::vector<RtpHeaderExtensionParameters> exts;
        for (const auto& e : am.extensions) exts.push_back({e.uri, e.id});
        // The sender takes its codecs and extensions from the answer, whichever side wrote it.
        // This comes before ConnectChannel, which receives the same transceiver.
        tr->sender()->SetNegotiated(am.mid, ToCodecParameters(am), exts, am.rtcp_rsize);
        ConnectChannel(tr, *lm, *rm, am);
      }
    }
  }
  UpdateLipSync(remote);
  if (!accepted) return RTCError::OK();  // the transport keeps what it has
  // This waits for the network thread, so p can be passed by reference and the result reported to
  // the caller.
  bool ok = network_->BlockingCall([&] { return transport_->Negotiate(p); });
  if (!ok) return RTCError(RTCErrorType::INTERNAL_ERROR, "Transport negotiation failed");
  return RTCError::OK();
}

// The state changes at once, so that the next check sees it, while the observer hears of it in a
// later task. The new value is captured, so two quick changes are reported as two values and not
// twice as the last one.
void PeerConnection::SetSignalingState(SignalingState s) {
  if (s == signaling_state_) return;
  signaling_state_ = s;
  Post([s](PeerConnection& pc) {
    if (pc.deps_.observer) pc.deps_.observer->OnSignalingChange(s);
  });
}

void PeerConnection::OnIceState(cricket::IceTransportState s) {
  if (closed_) return;
  IceConnectionState mapped = MapIce(s);
  // The two ICE callbacks fire on a change only, but the combined state is worked out again in
  // either case.
  if (mapped != ice_state_) {
    ice_state_ = mapped;
    if (deps_.observer) {
      deps_.observer->OnIceConnectionChange(mapped);
      deps_.observer->OnStandardizedIceConnectionChange(mapped);
    }
  }
  UpdateConnectionState();
}

void PeerConnection::OnDtlsState(DtlsTransportState s) {
  if (closed_) return;
  dtls_state_ = s;
  UpdateConnectionState();
}

// Combines ICE and DTLS into one state; the order of the tests is the order of precedence, and a
// failure of either side beats the rest. With DTLS, ICE connected while the handshake still runs
// gives connecting. Without DTLS, ICE alone decides, so the same ICE state gives connected. An
// unchanged result is not reported.
void PeerConnection::UpdateConnectionState() {
  PeerConnectionState s = PeerConnectionState::kNew;
  bool dtls = deps_.key_exchange == KeyExchange::kDtls;
  if (closed_) {
    s = PeerConnectionState::kClosed;
  } else if (ice_state_ == Interface::kIceConnectionFailed || dtls_state_ == DtlsTransportState::kFailed) {
    s = PeerConnectionState::kFailed;
  } else if (ice_state_ == Interface::kIceConnectionDisconnected) {
    s = PeerConnectionState::kDisconnected;
  } else if ((ice_state_ == Interface::kIceConnectionConnected || ice_state_ == Interface::kIceConnectionCompleted) &&
             (!dtls || dtls_state_ == DtlsTransportState::kConnected)) {
    s = PeerConnectionState::kConnected;
  } else if (ice_state_ != Interface::kIceConnectionNew || dtls_state_ == DtlsTransportState::kConnecting) {
    s = PeerConnectionState::kConnecting;
  }
  if (s == connection_state_) return;
  connection_state_ = s;
  if (deps_.observer) deps_.observer->OnConnectionChange(s);
}

// Creates both halves and picks the SSRCs up front, so they stay the same over later descriptions.
// Audio gets 0 for RTX, meaning none. The mid stays empty until an offer assigns or matches one.
std::shared_ptr<RtpTransceiver> PeerConnection::NewTransceiver(const std::string& kind, RtpTransceiverDirection d) {
  uint32_t ssrc = rtc::CreateRandomNonZeroId();
  uint32_t rtx = kind == "video" ? rtc::CreateRandomNonZeroId() : 0;
  auto sender = std::make_shared<RtpSender>(kind, rtc::CreateRandomString(12), ssrc, rtx);
  auto receiver = std::make_shared<RtpReceiver>(kind, rtc::CreateRandomString(12));
  auto t = std::make_shared<RtpTransceiver>(sender, receiver, d);
  // A stopped transceiver's channel goes at once, not at the next negotiation.
  std::weak_ptr<RtpTransceiver> weak_t = t;
  // The hook is stored in the transceiver, so both pointers are weak: a strong one to the
  // transceiver would keep it alive by itself. The work is posted to the signaling thread because
  // Stop may be called elsewhere, and it is skipped after Close, which removes the channels
  // itself.
  t->SetStopHook([weak_pc = weak_from_this(), weak_t] {
    if (auto pc = weak_pc.lock()) {
      pc->Post([weak_t](PeerConnection& p) {
        if (auto tr = weak_t.lock(); tr && !p.closed_) p.DestroyChannel(tr);
      });
    }
  });
  transceivers_.push_back(t);
  return t;
}

std::shared_ptr<RtpTransceiver> PeerConnection::AddTransceiver(const std::string& kind, const RtpTransceiverInit& init) {
  if (kind != "audio" && kind != "video") return nullptr;
  return signaling_->BlockingCall([&]() -> std::shared_ptr<RtpTransceiver> {
    if (closed_) return nullptr;
    auto t = NewTransceiver(kind, init.direction);
    t->sender()->SetStreams(init.stream_ids);
    if (!init.send_encodings.empty()) {
      RtpParameters p = t->sender()->GetParameters();
      for (size_t i = 0; i < p.encodings.size() && i < init.send_encodings.size(); ++i) {
        // Settings from the caller replace the sender's, but the SSRC is put back, because it was
        // chosen in NewTransceiver and is what the descriptions announce. Extra encodings beyond
        // those the sender has are ignored.
        auto ssrc = p.encodings[i].ssrc;
        p.encodings[i] = init.send_encodings[i];
        p.encodings[i].ssrc = ssrc;
      }
      t->sender()->SetParameters(p);
    }
    Post([](PeerConnection& pc) {
      if (pc.deps_.observer) pc.deps_.observer->OnRenegotiationNeeded();
    });
    return t;
  });
}

std::shared_ptr<RtpTransceiver> PeerConnection::AddTransceiver(std::shared_ptr<MediaStreamTrackInterface> track,
                                                               const RtpTransceiverInit& init) {
  if (!track) return nullptr;
  // The kind is read before the track is moved into the sender. Null comes back for an unsupported
  // kind or a closed connection.
  auto t = AddTransceiver(track->kind(), init);
  if (t) t->sender()->SetTrack(std::move(track));
  return t;
}

std::shared_ptr<RtpSender> PeerConnection::AddTrack(std::shared_ptr<MediaStreamTrackInterface> track,
                                                    const std::vector<std::string>& stream_ids) {
  if (!track) return nullptr;
  auto reused = signaling_->BlockingCall([&]() -> std::shared_ptr<RtpSender> {
    // A transceiver the remote side made, not yet sending, takes the track (RFC 8829 5.2.2's reuse).
    for (auto& t : transceivers_) {
      // The mid must be set: it shows that the transceiver already belongs to a section. A stopped
      // one, one that has a track, or one whose direction already sends is left alone.
      if (t->media_type() == track->kind() && !t->stopped() && !t->sender()->track() &&
          !cricket::DirectionHasSend(t->direction()) && t->mid()) {
        t->sender()->SetTrack(track);
        t->sender()->SetStreams(stream_ids);
        // Adds sending and keeps the receiving half, so "recvonly" becomes "sendrecv" and
        // "inactive" becomes "sendonly".
        t->SetDirection(cricket::MakeDirection(true, cricket::DirectionHasRecv(t->direction())));
        return t->sender();
      }
    }
    return nullptr;
  });
  if (reused) return reused;
  RtpTransceiverInit init;
  init.stream_ids = stream_ids;
  auto t = AddTransceiver(track, init);
  return t ? t->sender() : nullptr;
}

// Takes the track away and stops sending but keeps the transceiver and its section, so "sendrecv"
// becomes "recvonly". Returns false when the sender does not belong to this connection.
bool PeerConnection::RemoveTrack(const std::shared_ptr<RtpSender>& sender) {
  return signaling_->BlockingCall([&] {
    for (auto& t : transceivers_) {
      if (t->sender() != sender) continue;
      sender->SetTrack(nullptr);
      t->SetDirection(cricket::MakeDirection(false, cricket::DirectionHasRecv(t->direction())));
      return true;
    }
    return false;
  });
}

std::vector<std::shared_ptr<RtpTransceiver>> PeerConnection::GetTransceivers() const {
  // Returns a copy of the list made on the signaling thread, so callers can walk it while
  // transceivers are being added.
  return signaling_->BlockingCall([&] { return transceivers_; });
}

std::vector<std::shared_ptr<RtpSender>> PeerConnection::GetSenders() const {
  std::vector<std::shared_ptr<RtpSender>> out;
  for (auto& t : GetTransceivers()) out.push_back(t->sender());
  return out;
}

std::vector<std::shared_ptr<RtpReceiver>> PeerConnection::GetReceivers() const {
  std::vector<std::shared_ptr<RtpReceiver>> out;
  for (auto& t : GetTransceivers()) out.push_back(t->receiver());
  return out;
}

// Blocks through both threads: the signaling thread guards the list, and the network thread owns
// the transport. Returns null after Close, without a key exchange, or when the transport refuses.
std::shared_ptr<DataChannelProxy> PeerConnection::CreateDataChannel(const std::string& label,
                                                                    const DataChannelInit& init) {
  return signaling_->BlockingCall([&]() -> std::shared_ptr<DataChannelProxy> {
    if (closed_ || deps_.key_exchange == KeyExchange::kNone) return nullptr;
    auto channel = network_->BlockingCall([&] { return transport_->CreateDataChannel(label, init); });
    if (!channel) return nullptr;
    auto proxy = DataChannelProxy::Create(std::move(channel), signaling_, network_);
    // Must be worked out before the push below. Only the first channel needs a new section and
    // thus a new offer; later ones share the existing data section.
    bool first = data_channels_.empty() && !data_mid_;
    data_channels_.push_back(proxy);
    if (first) {
      Post([](PeerConnection& pc) {
        if (pc.deps_.observer) pc.deps_.observer->OnRenegotiationNeeded();
      });
    }
    return proxy;
  });
}

// Returns false when there is no remote description yet, because the candidate takes its ICE user
// name and password from there. A pending description is preferred to the current one, as it holds
// the newer credentials.
bool PeerConnection::AddIceCandidate(const IceCandidateInterface* candidate) {
  if (!candidate) return false;
  return signaling_->BlockingCall([&] {
    const SessionDescriptionInterface* remote = pending_remote_ ? pending_remote_.get() : current_remote_.get();
    if (closed_ || !remote || remote->description().sections.empty()) return false;
    auto t = remote->description().EffectiveTransport(remote->description().sections.front());
    cricket::Candidate c;
    if (!candidate->candidate().ToCandidate(t.ice_ufrag, t.ice_pwd, &c)) return false;
    StampRemoteCandidate(&c);
    // While an offer waits for its answer, the candidate joins the stored parameters and reaches
    // the transport together with them.
    if (deferred_remote_) {
      deferred_remote_->candidates.push_back(c);
    } else {
      network_->BlockingCall([&] { transport_->AddRemoteCandidate(c); });
    }
    return true;
  });
}

// Prefers a description still under negotiation to the settled one, and returns a copy that the
// caller owns, or null when neither exists.
std::unique_ptr<SessionDescriptionInterface> PeerConnection::local_description() const {
  return signaling_->BlockingCall([&]() -> std::unique_ptr<SessionDescriptionInterface> {
    const auto& d = pending_local_ ? pending_local_ : current_local_;
    return d ? d->Clone() : nullptr;
  });
}

std::unique_ptr<SessionDescriptionInterface> PeerConnection::remote_description() const {
  return signaling_->BlockingCall([&]() -> std::unique_ptr<SessionDescriptionInterface> {
    const auto& d = pending_remote_ ? pending_remote_ : current_remote_;
    return d ? d->Clone() : nullptr;
  });
}

// Transport and channel figures are read in one visit to the network thread and carry the same
// timestamp. After Close the transport is gone and its part is empty. The callback runs on the
// signaling thread.
void PeerConnection::GetStats(StatsCallback done) {
  signaling_->PostTask([weak = weak_from_this(), done = std::move(done)] {
    auto pc = weak.lock();
    if (!pc) return;
    double now = static_cast<double>(rtc::TimeMillis());
    StatsReports reports = pc->network_->BlockingCall([&] {
      StatsReports out = pc->transport_ ? pc->transport_->GetStats(now) : StatsReports();
      for (auto& r : pc->ChannelStats(now)) out.push_back(std::move(r));
      return out;
    });
    done(reports);
  });
}

// A borrowed pointer, null once Close has released the transport; it must not be kept beyond that.
RtpPacketTransport* PeerConnection::rtp_transport() const { return transport_.get(); }

PeerConnection::SignalingState PeerConnection::signaling_state() const {
  return signaling_->BlockingCall([&] { return signaling_state_; });
}
PeerConnection::IceConnectionState PeerConnection::ice_connection_state() const {
  return signaling_->BlockingCall([&] { return ice_state_; });
}
PeerConnection::IceGatheringState PeerConnection::ice_gathering_state() const {
  return signaling_->BlockingCall([&] { return gathering_state_; });
}
PeerConnection::PeerConnectionState PeerConnection::peer_connection_state() const {
  return signaling_->BlockingCall([&] { return connection_state_; });
}

// The flag is changed on the signaling thread, while the media engine is called on the caller's
// own thread afterwards.
void PeerConnection::SetAudioRecording(bool recording) {
  signaling_->BlockingCall([&] { audio_recording_ = recording; });
  if (deps_.media_engine) deps_.media_engine->SetRecording(recording);
}
bool PeerConnection::audio_recording() const {
  return signaling_->BlockingCall([&] { return audio_recording_; });
}

// Shuts everything down before it returns; a second call does nothing. closed_ is set first so
// that tasks already queued, and the stop hooks triggered below, find it and leave. Channels let
// go of the transport before it is destroyed, and the data channel proxies are told once it is
// gone.
void PeerConnection::Close() {
  signaling_->BlockingCall([&] {
    if (closed_) return;
    closed_ = true;
    qlv_signaling_.reset();
    for (auto& t : transceivers_) t->Stop();
    network_->BlockingCall([&] {
      DetachAllChannels();
      transport_.reset();
    });
    for (auto& t : transceivers_) t->SetMediaChannel(nullptr);
    for (auto& d : data_channels_) d->OnTransportGone();
    // The three states are set directly and reported by one task, which keeps the callbacks
    // together and in a fixed order. The signaling thread is not held up by observer code during
    // the shutdown.
    ice_state_ = Interface::kIceConnectionClosed;
    signaling_state_ = Interface::kClosed;
    connection_state_ = PeerConnectionState::kClosed;
    Post([](PeerConnection& pc) {
      if (!pc.deps_.observer) return;
      pc.deps_.observer->OnIceConnectionChange(Interface::kIceConnectionClosed);
      pc.deps_.observer->OnConnectionChange(PeerConnectionState::kClosed);
      pc.deps_.observer->OnSignalingChange(Interface::kClosed);
    });
  });
}

}  // namespace webrtc

namespace webrtc {

// The observer pointer is read on the signaling thread, so clearing it there needs no lock. Called
// from another thread, this waits for a callback in progress, and tasks still queued then find
// null and skip the call.
void PeerConnection::ClearObserver() {
  signaling_->BlockingCall([&] { deps_.observer = nullptr; });
}

}  // namespace webrtc
