/*
 * Builds and drives the transport stack of a connection over one ICE channel. The key-exchange
 * mode fixes the wiring in the constructor: DTLS sits between ICE and both SRTP and SCTP, SDES
 * puts SRTP and SCTP directly on ICE, and without keys RTP goes out as it is and there are no data
 * channels. SetRemote feeds ICE and the fingerprint, Negotiate supplies role, keys and SCTP
 * settings. SCTP starts at whichever event completes its conditions, so several methods try to
 * start it and sctp_started_ keeps it to one success.
 */
#include "engine/pc/jsep_transport.h"

#include "engine/pc/dtls_srtp_demux.h"
#include "engine/rtc_base/logging.h"
#include "engine/rtc_base/thread.h"

namespace webrtc {

JsepTransport::JsepTransport(rtc::Thread* network, KeyExchange mode, const cricket::IceParameters& local_ice,
                             std::unique_ptr<rtc::SSLIdentity> identity, Events events,
                             const cricket::IceConfig& ice_config)
    : network_(network), mode_(mode), events_(std::move(events)), ice_("0", 1, network, ice_config) {
  ice_.SetIceParameters(local_ice);
  ice_.SetCandidateGatheredCallback([this](cricket::P2PTransportChannel*, const cricket::Candidate& c) {
    if (events_.candidate) events_.candidate(c);
  });
  ice_.SignalConnectSessionCreated = [this](const std::string& text) {
    if (events_.connect_session_created) events_.connect_session_created(text);
  };
  ice_.SignalConnectCheckMtu = [this](bool passed) {
    if (events_.connect_check_mtu) events_.connect_check_mtu(passed);
  };
  ice_.SetGatheringDoneCallback([this](cricket::P2PTransportChannel*) {
    if (events_.gathering_done) events_.gathering_done();
  });
  ice_.SetIceStateCallback([this](cricket::P2PTransportChannel*, cricket::IceTransportState s) {
    // With SDES no DTLS event marks the path as up, so ICE connecting is one of the triggers for
    // SCTP; installing the keys in Negotiate is the other.
    if (mode_ == KeyExchange::kSdes && s == cricket::IceTransportState::kConnected) MaybeStartSctp();
    if (events_.ice_state) events_.ice_state(s);
  });
  // Made in every mode and before the DTLS transport, whose callbacks use it.
  srtp_ = std::make_unique<DtlsSrtpTransport>();
  srtp_->SetRtpPacketReceiver([this](std::vector<uint8_t> p) { DeliverRtp(std::move(p)); });
  srtp_->SetRtcpPacketReceiver([this](std::vector<uint8_t> p) { DeliverRtcp(std::move(p)); });
  if (mode_ == KeyExchange::kDtls) {
    // The DTLS transport takes over ICE's receive callback in its constructor, so this branch sets
    // none, unlike the one below.
    dtls_ = std::make_unique<DtlsTransport>(&ice_, network_);
    dtls_->SetLocalCertificate(std::move(identity));
    // Accepted only before the handshake starts. That holds here, because no role has been set yet
    // and the handshake needs one.
    dtls_->SetSrtpCryptoSuites({rtc::kSrtpAeadAes128Gcm, rtc::kSrtpAes128CmSha1_80, rtc::kSrtpAes128CmSha1_32});
    dtls_->AddDtlsStateCallback([this](DtlsTransportState s) { OnDtlsState(s); });
    dtls_->SetSrtpPacketCallback([this](const uint8_t* d, size_t n) { srtp_->OnPacketReceived(d, n); });
    srtp_->SetPacketSender([this](std::vector<uint8_t> p, bool) {
      return dtls_->SendSrtpPacket(p.data(), p.size()) >= 0;
    });
    // The thread form also gives the transport delayed tasks (its KCP timer).
    sctp_ = std::make_unique<cricket::SctpTransport>(network);
    sctp_->SetDtlsTransport(dtls_.get());
    data_ = std::make_unique<DataChannelController>(sctp_.get());
    data_->SetOnDataChannel([this](std::shared_ptr<SctpDataChannel> c) {
      if (events_.data_channel) events_.data_channel(std::move(c));
    });
  } else {
    srtp_->SetPacketSender([this](std::vector<uint8_t> p, bool) {
      return ice_.SendPacket(reinterpret_cast<const char*>(p.data()), p.size(), 0) >= 0;
    });
    ice_.SetReceivedPacketCallback(
        [this](rtc::PacketTransportInternal*, const char* d, size_t n, int64_t, int) { OnPlainPacket(d, n); });
    if (mode_ == KeyExchange::kSdes) {
      // Without DTLS the SCTP packets travel on ICE itself, encrypted with the SDES keys.
      sctp_ = std::make_unique<cricket::SctpTransport>(network);
      sctp_->SetPacketSender([this](const uint8_t* d, size_t n) {
        ice_.SendPacket(reinterpret_cast<const char*>(d), n, 0);
      });
      data_ = std::make_unique<DataChannelController>(sctp_.get());
      data_->SetOnDataChannel([this](std::shared_ptr<SctpDataChannel> c) {
        if (events_.data_channel) events_.data_channel(std::move(c));
      });
    }
  }
}

JsepTransport::~JsepTransport() {
  // The peer learns at once that we are gone (close_notify), while ICE can still carry it.
  if (dtls_ && dtls_->dtls_state() == DtlsTransportState::kConnected) dtls_->Close();
  // Torn down from the top: the controller holds a pointer to the SCTP transport, which in turn
  // holds one to the DTLS transport.
  data_.reset();
  sctp_.reset();
  if (dtls_) {
    dtls_->SetSrtpPacketCallback(nullptr);
  }
  dtls_.reset();
  // srtp_ is declared after ice_ and so is destroyed before it. Without the callbacks cleared, an
  // event from ICE during its own destruction could reach members that are already gone.
  ice_.SetReceivedPacketCallback(nullptr);
  ice_.SetIceStateCallback(nullptr);
  ice_.SetCandidateGatheredCallback(nullptr);
  ice_.SetGatheringDoneCallback(nullptr);
}

void JsepTransport::StartGathering(const std::vector<rtc::SocketAddress>& addresses) {
  ice_.MaybeStartGathering(addresses);
}

void JsepTransport::SetRemote(const RemoteParameters& remote) {
  // The role is the first negotiation's; a later re-offer from either side keeps it (RFC 8445 7.1).
  if (!ice_role_set_) {
    // A lite peer cannot control, so we do, whatever was asked: ice_role CONTROLLED with
    // remote_ice_lite set still gives CONTROLLING.
    ice_.SetIceRole(remote.remote_ice_lite ? cricket::ICEROLE_CONTROLLING : remote.ice_role);
    ice_role_set_ = true;
  }
  ice_.SetRemoteIceLite(remote.remote_ice_lite);
  ice_.SetRemoteIceParameters(remote.ice);
  for (const auto& c : remote.candidates) ice_.AddRemoteCandidate(c);
  // A description without a fingerprint leaves DTLS as an earlier call set it.
  if (dtls_ && remote.fingerprint) dtls_->SetRemoteFingerprint(*remote.fingerprint);
}

void JsepTransport::AddRemoteCandidate(const cricket::Candidate& candidate) { ice_.AddRemoteCandidate(candidate); }

// Returns false when DTLS refuses the role or SRTP refuses the keys; the SCTP settings of that
// call are then not stored.
bool JsepTransport::Negotiate(const NegotiatedParameters& p) {
  if (mode_ == KeyExchange::kDtls) {
    if (p.dtls_role && !dtls_role_) {
      // Stored before SetDtlsRole, which can start the handshake at once if ICE is already
      // writable; OnDtlsState needs the role to set up SRTP.
      dtls_role_ = p.dtls_role;
      if (!dtls_->SetDtlsRole(*p.dtls_role)) return false;
      data_->SetSslRole(*p.dtls_role);
    }
    // Wanting SCTP is sticky: a later negotiation without data, or one that follows
    // CreateDataChannel, does not take it back.
    sctp_wanted_ = sctp_wanted_ || p.data;
    sctp_local_port_ = p.sctp_local_port;
    sctp_remote_port_ = p.sctp_remote_port;
    max_message_size_ = p.max_message_size;
    // Covers data first negotiated after DTLS has connected, when OnDtlsState has already run and
    // will not start SCTP.
    if (sctp_wanted_ && !sctp_started_ && dtls_->dtls_state() == DtlsTransportState::kConnected) {
      sctp_started_ = sctp_->Start(sctp_local_port_, sctp_remote_port_, max_message_size_);
    }
  } else if (mode_ == KeyExchange::kSdes) {
    // While SRTP is active, keys in a later negotiation are ignored, for media and for SCTP alike.
    if (!srtp_->IsSrtpActive()) {
      if (!srtp_->SetRtpParams(p.sdes_suite, p.sdes_send_key.data(), p.sdes_send_key.size(), p.sdes_suite,
                               p.sdes_recv_key.data(), p.sdes_recv_key.size())) {
        RTC_LOG(LS_WARNING) << "SDES keys rejected by SRTP";
        return false;
      }
      // The same key material (key then salt) encrypts the data channels' SCTP packets.
      if (sctp_) {
        sctp_->SetSdesKeys(std::string(p.sdes_send_key.begin(), p.sdes_send_key.end()),
                           std::string(p.sdes_recv_key.begin(), p.sdes_recv_key.end()));
      }
    }
    // Only the first role counts, because the stream ids of existing channels were picked by it.
    if (data_ && p.dtls_role && !sctp_role_set_) {
      data_->SetSslRole(*p.dtls_role);
      sctp_role_set_ = true;
    }
    sctp_wanted_ = sctp_wanted_ || p.data;
    sctp_local_port_ = p.sctp_local_port;
    sctp_remote_port_ = p.sctp_remote_port;
    max_message_size_ = p.max_message_size;
    // Ports and message size are stored first, since Start reads them. Changes that come after a
    // successful start have no effect on the running association.
    MaybeStartSctp();
  }
  return true;
}

void JsepTransport::MaybeStartSctp() {
  if (!sctp_ || !sctp_wanted_ || sctp_started_) return;
  bool up = mode_ == KeyExchange::kDtls ? dtls_->dtls_state() == DtlsTransportState::kConnected
                                        : srtp_->IsSrtpActive() && ice_.GetState() == cricket::IceTransportState::kConnected;
  // If Start fails, the flag stays false and the next trigger tries again.
  if (up) sctp_started_ = sctp_->Start(sctp_local_port_, sctp_remote_port_, max_message_size_);
}

void JsepTransport::OnDtlsState(DtlsTransportState state) {
  if (state == DtlsTransportState::kConnected && dtls_role_) {
    // SRTP is keyed before SCTP starts and before the event goes out, so a listener that sends
    // media on hearing kConnected finds the keys already set up.
    srtp_->SetupDtlsSrtp(*dtls_->ssl(), *dtls_role_);
    if (sctp_wanted_ && !sctp_started_)
      sctp_started_ = sctp_->Start(sctp_local_port_, sctp_remote_port_, max_message_size_);
  } else if (state == DtlsTransportState::kFailed || state == DtlsTransportState::kClosed) {
    srtp_->ResetParams();
  }
  if (events_.dtls_state) events_.dtls_state(state);
}

void JsepTransport::OnPlainPacket(const char* data, size_t len) {
  auto* bytes = reinterpret_cast<const uint8_t*>(data);
  if (mode_ == KeyExchange::kSdes) {
    // KCP datagrams are ours by their conversation id; SRTP and SRTCP start with RTP version 2
    // (RFC 7983); the rest are the data channels' encrypted SCTP packets.
    DemuxPacketKind kind = ClassifyPacket(bytes, len);
    // The conversation id is checked as well as the first byte, because a KCP datagram may begin
    // with a byte in 128..191 and would otherwise be taken for RTP or RTCP.
    if (sctp_ && (sctp_->IsKcpPacket(bytes, len) || (kind != DemuxPacketKind::kRtp && kind != DemuxPacketKind::kRtcp))) {
      sctp_->OnPacketRead(bytes, len);
      return;
    }
    srtp_->OnPacketReceived(bytes, len);
    return;
  }
  // No keys in this mode: RTP and RTCP skip SRTP and go straight to the receivers, each in a copy
  // of its own. Other kinds are dropped.
  DemuxPacketKind kind = ClassifyPacket(bytes, len);
  if (kind == DemuxPacketKind::kRtp) DeliverRtp(std::vector<uint8_t>(bytes, bytes + len));
  if (kind == DemuxPacketKind::kRtcp) DeliverRtcp(std::vector<uint8_t>(bytes, bytes + len));
}

std::shared_ptr<SctpDataChannel> JsepTransport::CreateDataChannel(const std::string& label,
                                                                  const DataChannelInit& init) {
  if (!data_) return nullptr;
  // Wanting SCTP here lets a channel be created before any negotiation with data. If the path is
  // not up yet, the start is left to a later trigger; the ports are 5000 until Negotiate sets
  // others.
  sctp_wanted_ = true;
  auto channel = data_->CreateDataChannel(label, init);
  MaybeStartSctp();
  return channel;
}

std::optional<DtlsTransportState> JsepTransport::dtls_state() const {
  if (!dtls_) return std::nullopt;
  return dtls_->dtls_state();
}

bool JsepTransport::SendRtpPacket(std::vector<uint8_t> packet) {
  // Without keys the SRTP layer is bypassed, as it would have nothing to protect the packet with.
  if (mode_ == KeyExchange::kNone) {
    return ice_.SendPacket(reinterpret_cast<const char*>(packet.data()), packet.size(), 0) >= 0;
  }
  return srtp_->SendRtpPacket(std::move(packet));
}

bool JsepTransport::SendRtcpPacket(std::vector<uint8_t> packet) {
  if (mode_ == KeyExchange::kNone) {
    return ice_.SendPacket(reinterpret_cast<const char*>(packet.data()), packet.size(), 0) >= 0;
  }
  return srtp_->SendRtcpPacket(std::move(packet));
}

bool JsepTransport::IsReadyToSend() const {
  // A writable ICE path is enough for plain RTP; the other modes also need SRTP keys installed.
  if (!ice_.writable()) return false;
  return mode_ == KeyExchange::kNone || srtp_->IsSrtpActive();
}

// One transport report followed by one for each ICE connection. With two connections the ids are
// Channel-0-1, Conn-0-1-0 and Conn-0-1-1. The numbers are positions in the current list, so an id
// may name another pair in a later call.
StatsReports JsepTransport::GetStats(double now_ms) const {
  StatsReports out;
  const cricket::Connection* selected = ice_.selected_connection();
  StatsReport t;
  t.id = "Channel-0-1";
  t.type = "googTransport";
  t.timestamp_ms = now_ms;
  t.values["googComponent"] = "1";
  t.values["googTransportName"] = ice_.transport_name();
  if (dtls_ && dtls_->dtls_state() == DtlsTransportState::kConnected) {
    // ssl() is not a const method, hence the cast in this const one; only getters are called
    // through it.
    t.values["dtlsCipher"] = const_cast<DtlsTransport&>(*dtls_).ssl()->GetSslCipherSuiteName();
    t.values["srtpCipher"] = rtc::SrtpCryptoSuiteToName(const_cast<DtlsTransport&>(*dtls_).ssl()->GetDtlsSrtpCryptoSuite());
  } else if (mode_ == KeyExchange::kSdes && srtp_->IsSrtpActive()) {
    t.values["srtpCipher"] = rtc::SrtpCryptoSuiteToName(srtp_->send_crypto_suite());
  }
  int index = 0;
  for (const cricket::Connection* c : ice_.agent().connections()) {
    StatsReport r;
    r.id = "Conn-0-1-" + std::to_string(index++);
    r.type = "googCandidatePair";
    r.timestamp_ms = now_ms;
    r.values["googActiveConnection"] = c == selected ? "true" : "false";
    r.values["googLocalAddress"] = c->local_candidate().address().ToString();
    r.values["googRemoteAddress"] = c->remote_candidate().address().ToString();
    // Host candidates are reported as "local"; other types keep their own name.
    r.values["googLocalCandidateType"] = c->local_candidate().type() == "host" ? "local" : c->local_candidate().type();
    r.values["googRemoteCandidateType"] =
        c->remote_candidate().type() == "host" ? "local" : c->remote_candidate().type();
    r.values["googTransportType"] = c->local_candidate().protocol();
    r.values["googChannelId"] = t.id;
    r.values["googRtt"] = std::to_string(c->rtt_ms());
    r.values["googWritable"] = c->writable() ? "true" : "false";
    r.values["googNominated"] = c->nominated() ? "true" : "false";
    // The transport report is filled in during the loop and moved to the front afterwards. With no
    // selected connection this value is absent.
    if (c == selected) t.values["selectedCandidatePairId"] = r.id;
    out.push_back(std::move(r));
  }
  out.insert(out.begin(), std::move(t));
  return out;
}

}  // namespace webrtc
