#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/pc/srtp_session.h"

namespace webrtc {

// SRTP and SRTCP for one RTP transport (RTCP multiplexed, RFC 5761): protects what is sent and
// unprotects what arrives. Keys come from DTLS (DtlsSrtpTransport) or from SDES. Lives on the network
// sequence; callbacks fire on it, synchronously from the call that caused them.
class SrtpTransport {
 public:
  // `rtcp` tells what the packet is; the callback returns false when it could not send.
  using PacketSender = std::function<bool(std::vector<uint8_t> packet, bool rtcp)>;
  using PacketReceiver = std::function<void(std::vector<uint8_t> packet)>;

  SrtpTransport();
  virtual ~SrtpTransport();

  // Keys are master key then salt. Replaces earlier keys. False, leaving SRTP inactive, on a bad
  // suite or key length.
  bool SetRtpParams(int send_crypto_suite, const uint8_t* send_key, size_t send_key_len,
                    int recv_crypto_suite, const uint8_t* recv_key, size_t recv_key_len);
  void ResetParams();
  bool IsSrtpActive() const;
  int send_crypto_suite() const { return send_crypto_suite_; }

  bool ProtectRtp(std::vector<uint8_t>& packet);
  bool ProtectRtcp(std::vector<uint8_t>& packet);
  bool UnprotectRtp(std::vector<uint8_t>& packet);
  bool UnprotectRtcp(std::vector<uint8_t>& packet);

  void SetPacketSender(PacketSender sender) { sender_ = std::move(sender); }
  void SetRtpPacketReceiver(PacketReceiver receiver) { rtp_receiver_ = std::move(receiver); }
  void SetRtcpPacketReceiver(PacketReceiver receiver) { rtcp_receiver_ = std::move(receiver); }

  // Protect and send; false when SRTP is inactive, protection fails or the sender refuses.
  bool SendRtpPacket(std::vector<uint8_t> packet);
  bool SendRtcpPacket(std::vector<uint8_t> packet);
  // An SRTP or SRTCP datagram from the wire. Packets that fail authentication are dropped.
  void OnPacketReceived(const uint8_t* data, size_t size);

  // Counters for statistics and tests.
  uint64_t unprotect_failures() const { return unprotect_failures_; }

 private:
  std::unique_ptr<cricket::SrtpSession> send_session_;
  std::unique_ptr<cricket::SrtpSession> recv_session_;
  int send_crypto_suite_ = 0;
  PacketSender sender_;
  PacketReceiver rtp_receiver_;
  PacketReceiver rtcp_receiver_;
  uint64_t unprotect_failures_ = 0;
};

}  // namespace webrtc
