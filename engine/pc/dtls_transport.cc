/*
 * Runs a DTLS handshake over an ICE transport and sorts what arrives there: DTLS records go to the
 * SSL adapter, RTP and RTCP to the SRTP callback, the rest is dropped. The handshake starts once
 * identity, role and a writable ICE path are all present, in whatever order they come. Adapter
 * events come back through OnSslState, which updates the state that gates both send paths and
 * tells the listeners.
 */
#include "engine/pc/dtls_transport.h"

#include <cerrno>

#include "engine/pc/dtls_srtp_demux.h"
#include "engine/rtc_base/logging.h"
#include "engine/rtc_base/thread.h"

namespace webrtc {
namespace {
constexpr size_t kMaxEarlyPackets = 8;
}

DtlsTransport::DtlsTransport(rtc::PacketTransportInternal* ice_transport, rtc::Thread* network_thread)
    : ice_(ice_transport), network_thread_(network_thread) {
  dtls_->SetSendCallback([this](const uint8_t* d, size_t n) {
    ice_->SendPacket(reinterpret_cast<const char*>(d), n, rtc::PF_NORMAL);
  });
  dtls_->SetDataCallback([this](const uint8_t* d, size_t n) {
    NotifyPacketReceived(reinterpret_cast<const char*>(d), n, -1, rtc::PF_NORMAL);
  });
  dtls_->SetStateCallback([this](rtc::SSLState s) { OnSslState(s); });
  ice_->SetReceivedPacketCallback(
      [this](rtc::PacketTransportInternal*, const char* d, size_t n, int64_t t, int) { OnIcePacket(d, n, t); });
  // Starting comes first, then the notice: writable() depends on both ICE and DTLS, so listeners
  // have to ask again on either change.
  ice_->SetWritableStateCallback([this](rtc::PacketTransportInternal*) {
    MaybeStartDtls();
    NotifyWritableState();
  });
  ice_->SetReceivingStateCallback([this](rtc::PacketTransportInternal*) { NotifyReceivingState(); });
}

// The ICE transport outlives this object and its callbacks capture `this`, so they are cleared
// here. Timer tasks still queued are stopped by alive_ instead.
DtlsTransport::~DtlsTransport() {
  ice_->SetReceivedPacketCallback(nullptr);
  ice_->SetWritableStateCallback(nullptr);
  ice_->SetReceivingStateCallback(nullptr);
}

bool DtlsTransport::SetLocalCertificate(std::unique_ptr<rtc::SSLIdentity> identity) {
  if (started_ || !identity) return false;
  dtls_->SetIdentity(std::move(identity));
  have_identity_ = true;
  MaybeStartDtls();
  return true;
}

bool DtlsTransport::SetDtlsRole(rtc::SSLRole role) {
  // After the start, repeating the same role succeeds and changing it fails.
  if (started_) return role_ == role;
  role_ = role;
  dtls_->SetRole(role);
  MaybeStartDtls();
  return true;
}

bool DtlsTransport::SetSrtpCryptoSuites(const std::vector<int>& crypto_suites) {
  return !started_ && dtls_->SetDtlsSrtpCryptoSuites(crypto_suites);
}

bool DtlsTransport::SetRemoteFingerprint(const rtc::SSLFingerprint& fingerprint) {
  auto result = dtls_->SetPeerCertificateDigest(fingerprint.algorithm, fingerprint.digest.data(),
                                                fingerprint.digest.size());
  if (result != rtc::SSLPeerCertificateDigestError::kNone) {
    RTC_LOG(LS_WARNING) << "DTLS: remote fingerprint rejected (" << static_cast<int>(result) << ")";
    return false;
  }
  return true;
}

void DtlsTransport::MaybeStartDtls() {
  if (started_ || !have_identity_ || !role_) return;
  // Both wait for a working ICE pair, so that configuration can finish first; a ClientHello that
  // beats our own ICE to it waits in early_packets_.
  if (!ice_->writable()) return;
  // Set before StartSSL, so that a callback arriving from inside it cannot start the handshake
  // twice.
  started_ = true;
  if (!dtls_->StartSSL()) {
    SetState(DtlsTransportState::kFailed);
    return;
  }
  auto early = std::move(early_packets_);
  early_packets_.clear();
  // Replayed only after StartSSL, in arrival order, and before the timer is set, so that the
  // timeout reflects what they changed.
  for (auto& p : early) dtls_->OnPacketReceived(p.data(), p.size());
  ScheduleTimeout();
}

void DtlsTransport::OnIcePacket(const char* data, size_t len, int64_t /*packet_time_us*/) {
  auto bytes = reinterpret_cast<const uint8_t*>(data);
  switch (ClassifyPacket(bytes, len)) {
    case DemuxPacketKind::kDtls:
      if (!started_) {
        // The bytes are copied because they must outlast this call. A ninth packet is dropped;
        // DTLS retransmits lost handshake flights.
        if (early_packets_.size() < kMaxEarlyPackets) early_packets_.emplace_back(bytes, bytes + len);
        return;
      }
      dtls_->OnPacketReceived(bytes, len);
      ScheduleTimeout();
      return;
    case DemuxPacketKind::kRtp:
    case DemuxPacketKind::kRtcp:
      // Only keyed SRTP has a receiver; before DTLS is done these are dropped.
      if (state_ == DtlsTransportState::kConnected && srtp_callback_) srtp_callback_(bytes, len);
      return;
    default:
      return;
  }
}

void DtlsTransport::OnSslState(rtc::SSLState state) {
  switch (state) {
    case rtc::SSLState::kConnecting:
      SetState(DtlsTransportState::kConnecting);
      break;
    case rtc::SSLState::kConnected:
      RTC_LOG(LS_INFO) << "DTLS connected on " << transport_name();
      SetState(DtlsTransportState::kConnected);
      // After SetState, because writable() reads state_. State callbacks have therefore run, and
      // could install SRTP keys, before anyone hears that the path is writable.
      NotifyWritableState();
      break;
    case rtc::SSLState::kClosed:
      SetState(DtlsTransportState::kClosed);
      break;
    case rtc::SSLState::kFailed:
      RTC_LOG(LS_WARNING) << "DTLS failed on " << transport_name() << ": " << dtls_->last_error();
      SetState(DtlsTransportState::kFailed);
      break;
    default:
      break;
  }
}

void DtlsTransport::ScheduleTimeout() {
  auto timeout = dtls_->GetTimeoutMs();
  if (!timeout || !network_thread_) return;
  // Each new timer makes the older ones stale: if task 5 is pending when a packet schedules task
  // 6, task 5 finds a different generation and returns. The weak pointer is tested first, since
  // the generation can be read only while the object exists.
  uint64_t generation = ++timer_generation_;
  std::weak_ptr<int> alive = alive_;
  network_thread_->PostDelayedTask(
      [this, alive, generation] {
        if (!alive.lock() || generation != timer_generation_) return;
        dtls_->HandleTimeout();
        ScheduleTimeout();
      },
      std::max<int64_t>(*timeout, 1));
}

int DtlsTransport::SendPacket(const char* data, size_t len, int /*flags*/) {
  if (state_ != DtlsTransportState::kConnected) {
    error_ = ENOTCONN;
    return -1;
  }
  if (!dtls_->SendData(reinterpret_cast<const uint8_t*>(data), len)) {
    error_ = EIO;
    return -1;
  }
  return static_cast<int>(len);
}

int DtlsTransport::SendSrtpPacket(const uint8_t* data, size_t size) {
  if (state_ != DtlsTransportState::kConnected) {
    error_ = ENOTCONN;
    return -1;
  }
  return ice_->SendPacket(reinterpret_cast<const char*>(data), size, rtc::PF_NORMAL);
}

void DtlsTransport::Close() {
  dtls_->Close();
  ++timer_generation_;
}

void DtlsTransport::SetState(DtlsTransportState state) {
  if (state_ == state) return;
  state_ = state;
  // state_ is already updated when the callbacks run. A callback must not add another one here, as
  // growing the vector would invalidate this loop.
  for (auto& callback : state_callbacks_) callback(state);
}

}  // namespace webrtc
