#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/api/stats_types.h"
#include "engine/media/sctp/sctp_transport.h"
#include "engine/p2p/base/p2p_transport_channel.h"
#include "engine/pc/data_channel_controller.h"
#include "engine/pc/dtls_srtp_transport.h"
#include "engine/pc/dtls_transport.h"
#include "engine/pc/media_session.h"
#include "engine/pc/rtp_packet_transport.h"
#include "engine/rtc_base/ssl_fingerprint.h"
#include "engine/rtc_base/ssl_identity.h"

namespace webrtc {

// The one bundled transport of a peer connection: ICE, then by key-exchange mode DTLS with SRTP and
// SCTP (DTLS), SRTP keyed from SDES, or plain RTP, and the data channels. Lives on the network
// thread: made, called and destroyed there; every event callback fires there.
class JsepTransport : public RtpPacketTransport {
 public:
  struct Events {
    std::function<void(const cricket::Candidate&)> candidate;
    std::function<void()> gathering_done;
    std::function<void(cricket::IceTransportState)> ice_state;
    std::function<void(DtlsTransportState)> dtls_state;
    std::function<void(std::shared_ptr<SctpDataChannel>)> data_channel;
    // Network thread: the media server's connect-session text and the MTU probe verdict.
    std::function<void(const std::string& text)> connect_session_created;
    std::function<void(bool passed)> connect_check_mtu;
  };

  struct RemoteParameters {
    cricket::IceParameters ice;
    std::vector<cricket::Candidate> candidates;
    cricket::IceRole ice_role = cricket::ICEROLE_CONTROLLING;
    bool remote_ice_lite = false;
    std::optional<rtc::SSLFingerprint> fingerprint;
  };

  struct NegotiatedParameters {
    // DTLS: our role. SDES, which has none: the role that picks the data channels' stream ids.
    std::optional<rtc::SSLRole> dtls_role;
    // SDES: suite and the keys (master key then salt) of each direction.
    int sdes_suite = 0;
    std::vector<uint8_t> sdes_send_key;
    std::vector<uint8_t> sdes_recv_key;
    bool data = false;
    int sctp_local_port = 5000;
    int sctp_remote_port = 5000;
    int max_message_size = 262144;
  };

  JsepTransport(rtc::Thread* network, KeyExchange mode, const cricket::IceParameters& local_ice,
                std::unique_ptr<rtc::SSLIdentity> identity, Events events,
                const cricket::IceConfig& ice_config = cricket::IceConfig());
  ~JsepTransport() override;

  void StartGathering(const std::vector<rtc::SocketAddress>& addresses);
  // On a port shared with other transports (see P2PTransportChannel::StartGatheringOn).
  void StartGatheringOn(cricket::Port* port) { ice_.StartGatheringOn(port); }
  void OnSharedPortPacket(cricket::Port* port, const char* data, size_t len, const rtc::SocketAddress& from,
                          int64_t packet_time_us) {
    ice_.OnExternalPortPacket(port, data, len, from, packet_time_us);
  }
  const std::vector<cricket::Candidate>& local_candidates() const { return ice_.local_candidates(); }
  void SetRemote(const RemoteParameters& remote);
  void AddRemoteCandidate(const cricket::Candidate& candidate);
  // Once per negotiation; the DTLS role and the SDES keys take effect the first time.
  bool Negotiate(const NegotiatedParameters& params);
  // The configured "kcpChannelConv" for every data stream of the connection.
  void SetKcpChannelConv(std::optional<int> conv) {
    if (data_ && conv) data_->SetKcpConversation(*conv);
  }

  // The data channels' messages travel on KCP (a conversation was set, or learnt from the peer).
  bool kcp_active() const { return sctp_ && sctp_->kcp_active(); }
  std::shared_ptr<SctpDataChannel> CreateDataChannel(const std::string& label, const DataChannelInit& init);

  cricket::IceTransportState ice_state() const { return ice_.GetState(); }
  std::optional<DtlsTransportState> dtls_state() const;
  StatsReports GetStats(double now_ms) const;

  // RtpPacketTransport
  bool SendRtpPacket(std::vector<uint8_t> packet) override;
  bool SendRtcpPacket(std::vector<uint8_t> packet) override;
  bool IsReadyToSend() const override;

 private:
  void OnDtlsState(DtlsTransportState state);
  void OnPlainPacket(const char* data, size_t len);
  // SCTP starts once it is wanted and its path is up (DTLS connected, or ICE with SDES keys).
  void MaybeStartSctp();

  rtc::Thread* network_;
  KeyExchange mode_;
  Events events_;
  cricket::P2PTransportChannel ice_;
  std::unique_ptr<DtlsTransport> dtls_;
  std::unique_ptr<cricket::SctpTransport> sctp_;
  std::unique_ptr<DataChannelController> data_;
  std::unique_ptr<DtlsSrtpTransport> srtp_;
  std::optional<rtc::SSLRole> dtls_role_;
  bool ice_role_set_ = false;
  bool sctp_role_set_ = false;
  bool sctp_wanted_ = false;
  bool sctp_started_ = false;
  int sctp_local_port_ = 5000, sctp_remote_port_ = 5000, max_message_size_ = 262144;
};

}  // namespace webrtc
