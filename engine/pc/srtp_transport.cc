/*
 * Pairs a send and a receive SrtpSession and moves packets between them and the registered
 * callbacks. SetRtpParams installs both sessions together and ResetParams drops both, so SRTP is
 * active in both directions or in neither. Outgoing packets are protected and then passed to the
 * sender; incoming ones are classified, unprotected and passed to the RTP or RTCP receiver.
 */
#include "engine/pc/srtp_transport.h"

#include "engine/pc/dtls_srtp_demux.h"

namespace webrtc {

SrtpTransport::SrtpTransport() = default;
SrtpTransport::~SrtpTransport() = default;

bool SrtpTransport::SetRtpParams(int send_crypto_suite, const uint8_t* send_key, size_t send_key_len,
                                 int recv_crypto_suite, const uint8_t* recv_key, size_t recv_key_len) {
  auto send = std::make_unique<cricket::SrtpSession>();
  auto recv = std::make_unique<cricket::SrtpSession>();
  if (!send->SetSend(send_crypto_suite, send_key, send_key_len) ||
      !recv->SetReceive(recv_crypto_suite, recv_key, recv_key_len)) {
    // Both sessions are built aside first, yet a failure also drops the keys in use, so traffic
    // stops instead of continuing under the earlier keys.
    ResetParams();
    return false;
  }
  send_session_ = std::move(send);
  recv_session_ = std::move(recv);
  send_crypto_suite_ = send_crypto_suite;
  return true;
}

void SrtpTransport::ResetParams() {
  send_session_.reset();
  recv_session_.reset();
  send_crypto_suite_ = 0;
}

bool SrtpTransport::IsSrtpActive() const { return send_session_ && recv_session_; }

bool SrtpTransport::ProtectRtp(std::vector<uint8_t>& packet) {
  return send_session_ && send_session_->ProtectRtp(packet);
}

bool SrtpTransport::ProtectRtcp(std::vector<uint8_t>& packet) {
  return send_session_ && send_session_->ProtectRtcp(packet);
}

bool SrtpTransport::UnprotectRtp(std::vector<uint8_t>& packet) {
  return recv_session_ && recv_session_->UnprotectRtp(packet);
}

bool SrtpTransport::UnprotectRtcp(std::vector<uint8_t>& packet) {
  return recv_session_ && recv_session_->UnprotectRtcp(packet);
}

// Taken by value because protection rewrites the buffer. Without a registered sender the result is
// false.
bool SrtpTransport::SendRtpPacket(std::vector<uint8_t> packet) {
  if (!IsSrtpActive() || !ProtectRtp(packet)) return false;
  return sender_ && sender_(std::move(packet), false);
}

bool SrtpTransport::SendRtcpPacket(std::vector<uint8_t> packet) {
  if (!IsSrtpActive() || !ProtectRtcp(packet)) return false;
  return sender_ && sender_(std::move(packet), true);
}

void SrtpTransport::OnPacketReceived(const uint8_t* data, size_t size) {
  if (!IsSrtpActive()) return;  // nothing in the clear gets through
  DemuxPacketKind kind = ClassifyPacket(data, size);
  if (kind != DemuxPacketKind::kRtp && kind != DemuxPacketKind::kRtcp) return;
  // Unprotecting works in place and `data` is const, so it runs on a copy.
  std::vector<uint8_t> packet(data, data + size);
  if (kind == DemuxPacketKind::kRtcp) {
    if (!UnprotectRtcp(packet)) {
      // Counts only packets that failed to unprotect; those dropped earlier, for inactive SRTP or
      // another packet kind, are not included.
      ++unprotect_failures_;
      return;
    }
    if (rtcp_receiver_) rtcp_receiver_(std::move(packet));
    return;
  }
  if (!UnprotectRtp(packet)) {
    ++unprotect_failures_;
    return;
  }
  if (rtp_receiver_) rtp_receiver_(std::move(packet));
}

}  // namespace webrtc
