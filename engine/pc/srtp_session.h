#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct srtp_ctx_t_;

namespace cricket {

// One direction of SRTP/SRTCP over libsrtp2: a send session protects, a receive session unprotects,
// for any SSRC. Owned by an SrtpTransport; use it from one sequence.
class SrtpSession {
 public:
  SrtpSession();
  ~SrtpSession();
  SrtpSession(const SrtpSession&) = delete;
  SrtpSession& operator=(const SrtpSession&) = delete;

  // `key` is master key followed by master salt, of the suite's lengths. False on a bad suite or key.
  bool SetSend(int crypto_suite, const uint8_t* key, size_t key_len);
  bool SetReceive(int crypto_suite, const uint8_t* key, size_t key_len);
  // Replaces the key of a running session (re-keying after a new DTLS handshake or SDES offer).
  bool UpdateSend(int crypto_suite, const uint8_t* key, size_t key_len);
  bool UpdateReceive(int crypto_suite, const uint8_t* key, size_t key_len);

  // In place. `packet` must have room for the trailer; protect grows it, unprotect shrinks it. False
  // on failure (bad packet, authentication failure, replay), leaving the packet unusable.
  bool ProtectRtp(std::vector<uint8_t>& packet);
  bool ProtectRtcp(std::vector<uint8_t>& packet);
  bool UnprotectRtp(std::vector<uint8_t>& packet);
  bool UnprotectRtcp(std::vector<uint8_t>& packet);

  bool is_active() const { return session_ != nullptr; }
  // Bytes protect adds at most.
  static size_t MaxOverhead();

 private:
  enum class Direction { kSend, kReceive };
  bool SetKey(Direction direction, int crypto_suite, const uint8_t* key, size_t key_len);

  srtp_ctx_t_* session_ = nullptr;
  bool send_ = false;
};

}  // namespace cricket
