#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/p2p/base/packet_transport_internal.h"
#include "engine/rtc_base/ssl_fingerprint.h"
#include "engine/rtc_base/ssl_identity.h"
#include "engine/rtc_base/ssl_stream_adapter.h"

namespace rtc {
class Thread;
}

namespace webrtc {

enum class DtlsTransportState { kNew, kConnecting, kConnected, kClosed, kFailed };

// DTLS on top of an ICE packet transport (RFC 5764, RFC 8842). To the layer above (SCTP) it is itself a
// packet transport carrying DTLS application data; SRTP and SRTCP pass beside DTLS, told apart by
// their first byte (RFC 7983), through the SRTP callback and SendSrtpPacket. Lives on the network
// thread, like the ICE transport under it, which must outlive it; every callback fires there.
class DtlsTransport : public rtc::PacketTransportInternal {
 public:
  using StateCallback = std::function<void(DtlsTransportState state)>;
  using SrtpPacketCallback = std::function<void(const uint8_t* data, size_t size)>;

  DtlsTransport(rtc::PacketTransportInternal* ice_transport, rtc::Thread* network_thread);
  ~DtlsTransport() override;

  // Configuration; before the handshake starts.
  bool SetLocalCertificate(std::unique_ptr<rtc::SSLIdentity> identity);
  bool SetDtlsRole(rtc::SSLRole role);
  bool SetSrtpCryptoSuites(const std::vector<int>& crypto_suites);
  // The fingerprint from the remote description. Arriving after the handshake, it is checked at once:
  // false (and the transport failed) on a mismatch.
  bool SetRemoteFingerprint(const rtc::SSLFingerprint& fingerprint);

  // Every callback added hears every state change, in the order they were added.
  void AddDtlsStateCallback(StateCallback callback) { state_callbacks_.push_back(std::move(callback)); }
  void SetSrtpPacketCallback(SrtpPacketCallback callback) { srtp_callback_ = std::move(callback); }

  // An already protected RTP or RTCP packet, straight onto ICE; only once DTLS is connected.
  int SendSrtpPacket(const uint8_t* data, size_t size);
  void Close();

  DtlsTransportState dtls_state() const { return state_; }
  std::optional<rtc::SSLRole> dtls_role() const { return role_; }
  rtc::SSLStreamAdapter* ssl() { return dtls_.get(); }
  rtc::PacketTransportInternal* ice_transport() { return ice_; }

  // rtc::PacketTransportInternal: DTLS application data.
  const std::string& transport_name() const override { return ice_->transport_name(); }
  bool writable() const override { return state_ == DtlsTransportState::kConnected && ice_->writable(); }
  bool receiving() const override { return ice_->receiving(); }
  int SendPacket(const char* data, size_t len, int flags) override;
  int GetError() override { return error_; }

 private:
  void MaybeStartDtls();
  void OnIcePacket(const char* data, size_t len, int64_t packet_time_us);
  void OnSslState(rtc::SSLState state);
  void ScheduleTimeout();
  void SetState(DtlsTransportState state);

  rtc::PacketTransportInternal* ice_;
  rtc::Thread* network_thread_;
  std::unique_ptr<rtc::SSLStreamAdapter> dtls_ = rtc::SSLStreamAdapter::Create();
  bool have_identity_ = false;
  std::optional<rtc::SSLRole> role_;
  bool started_ = false;
  DtlsTransportState state_ = DtlsTransportState::kNew;
  // DTLS datagrams that came before the handshake could start (a ClientHello racing ICE).
  std::deque<std::vector<uint8_t>> early_packets_;
  uint64_t timer_generation_ = 0;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::vector<StateCallback> state_callbacks_;
  SrtpPacketCallback srtp_callback_;
  int error_ = 0;
};

}  // namespace webrtc
