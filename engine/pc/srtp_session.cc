/*
 * Wraps one libsrtp context that either protects or unprotects packets in place. The four key
 * setters all end in SetKey, which validates the key, builds a policy and creates the context;
 * until that has succeeded, the packet methods return false. `send_` records the direction of the
 * latest key, and packet calls for the other direction are refused.
 */
#include "engine/pc/srtp_session.h"

#include <srtp2/srtp.h>

#include "engine/rtc_base/ssl_stream_adapter.h"

namespace cricket {
namespace {

// libsrtp's global state: initialised once per process, with the first session, and kept (an
// init costs tens of ms, and sessions come and go with every connection).
bool AcquireLibSrtp() {
  // A function-local static runs its initialiser once, even with concurrent first callers. The
  // result is kept too, so a failed init is not tried again.
  static const bool ok = srtp_init() == srtp_err_status_ok;
  return ok;
}

bool SetPolicies(int crypto_suite, srtp_policy_t* policy) {
  switch (crypto_suite) {
    case rtc::kSrtpAes128CmSha1_80:
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy->rtp);
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy->rtcp);
      return true;
    case rtc::kSrtpAes128CmSha1_32:
      // RFC 5764 4.1.2: SRTCP keeps the 80-bit tag with this profile.
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32(&policy->rtp);
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy->rtcp);
      return true;
    case rtc::kSrtpAeadAes128Gcm:
      srtp_crypto_policy_set_aes_gcm_128_16_auth(&policy->rtp);
      srtp_crypto_policy_set_aes_gcm_128_16_auth(&policy->rtcp);
      return true;
    default:
      return false;
  }
}

}  // namespace

SrtpSession::SrtpSession() = default;

SrtpSession::~SrtpSession() {
  if (session_) {
    srtp_dealloc(session_);
  }
}

size_t SrtpSession::MaxOverhead() { return SRTP_MAX_TRAILER_LEN + 4; }

// Works only for the first key; once a session exists, a new key has to go through UpdateSend.
bool SrtpSession::SetSend(int crypto_suite, const uint8_t* key, size_t key_len) {
  return !session_ && SetKey(Direction::kSend, crypto_suite, key, key_len);
}

bool SrtpSession::SetReceive(int crypto_suite, const uint8_t* key, size_t key_len) {
  return !session_ && SetKey(Direction::kReceive, crypto_suite, key, key_len);
}

bool SrtpSession::UpdateSend(int crypto_suite, const uint8_t* key, size_t key_len) {
  return SetKey(Direction::kSend, crypto_suite, key, key_len);
}

bool SrtpSession::UpdateReceive(int crypto_suite, const uint8_t* key, size_t key_len) {
  return SetKey(Direction::kReceive, crypto_suite, key, key_len);
}

bool SrtpSession::SetKey(Direction direction, int crypto_suite, const uint8_t* key, size_t key_len) {
  int key_length = 0;
  int salt_length = 0;
  // The length must match exactly: an AES-CM 128 suite takes a 16-byte key and a 14-byte salt, so
  // 30 bytes.
  if (!rtc::GetSrtpKeyAndSaltLengths(crypto_suite, &key_length, &salt_length) ||
      key_len != static_cast<size_t>(key_length + salt_length) || !key) {
    return false;
  }
  srtp_policy_t policy{};
  if (!SetPolicies(crypto_suite, &policy)) return false;
  // A wildcard policy covers every SSRC in this direction, so streams need not be announced
  // beforehand; the SSRC value is not used with it.
  policy.ssrc.type = direction == Direction::kSend ? ssrc_any_outbound : ssrc_any_inbound;
  policy.ssrc.value = 0;
  // libsrtp copies the key into the session.
  policy.key = const_cast<unsigned char*>(key);
  policy.window_size = 1024;  // RTP retransmissions may arrive well behind the newest packet
  // Lets a send session protect a sequence number it has already used, as when a packet is sent
  // again; otherwise libsrtp reports a replay error.
  policy.allow_repeat_tx = 1;
  policy.next = nullptr;

  if (!AcquireLibSrtp()) return false;
  srtp_t created = nullptr;
  if (srtp_create(&created, &policy) != srtp_err_status_ok) return false;
  // The old context is released only after the new one exists, so a failed update leaves the
  // running session and its key in use.
  if (session_) srtp_dealloc(session_);
  session_ = created;
  send_ = direction == Direction::kSend;
  return true;
}

bool SrtpSession::ProtectRtp(std::vector<uint8_t>& packet) {
  if (!session_ || !send_ || packet.size() < 12) return false;
  int len = static_cast<int>(packet.size());
  // libsrtp appends the tag in the same buffer, so room is made first and data() is taken after
  // the resize, which may reallocate. `len` goes in as the plain size and comes back as the
  // protected one: 100 bytes with an 80-bit tag become 110.
  packet.resize(packet.size() + SRTP_MAX_TRAILER_LEN);
  bool ok = srtp_protect(session_, packet.data(), &len) == srtp_err_status_ok;
  packet.resize(ok ? static_cast<size_t>(len) : 0);
  return ok;
}

bool SrtpSession::ProtectRtcp(std::vector<uint8_t>& packet) {
  if (!session_ || !send_ || packet.size() < 8) return false;
  int len = static_cast<int>(packet.size());
  packet.resize(packet.size() + SRTP_MAX_TRAILER_LEN + 4);  // tag, E flag and index
  bool ok = srtp_protect_rtcp(session_, packet.data(), &len) == srtp_err_status_ok;
  // A libsrtp failure empties the packet, so half-processed bytes cannot be sent by mistake.
  packet.resize(ok ? static_cast<size_t>(len) : 0);
  return ok;
}

bool SrtpSession::UnprotectRtp(std::vector<uint8_t>& packet) {
  if (!session_ || send_ || packet.size() < 12) return false;
  int len = static_cast<int>(packet.size());
  bool ok = srtp_unprotect(session_, packet.data(), &len) == srtp_err_status_ok;
  // Cuts off the tag, which libsrtp has already excluded from `len`.
  packet.resize(ok ? static_cast<size_t>(len) : 0);
  return ok;
}

bool SrtpSession::UnprotectRtcp(std::vector<uint8_t>& packet) {
  // Eight bytes are the fixed RTCP header with the sender's SSRC.
  if (!session_ || send_ || packet.size() < 8) return false;
  int len = static_cast<int>(packet.size());
  bool ok = srtp_unprotect_rtcp(session_, packet.data(), &len) == srtp_err_status_ok;
  packet.resize(ok ? static_cast<size_t>(len) : 0);
  return ok;
}

}  // namespace cricket
