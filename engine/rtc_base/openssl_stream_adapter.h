/*
 * Declares a DTLS endpoint that has no socket, thread or timer of its own: its owner feeds it
 * datagrams and timer expiries, and outgoing packets, decrypted data and state changes leave
 * through three callbacks. The setters supply identity, role, SRTP suites and the expected peer
 * digest, which StartSSL and the handshake then work from. Progress is held in a few flags and one
 * state value, with no lock among the members, so calls must not overlap.
 */
#pragma once

#include <openssl/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/rtc_base/openssl_datagram_bio.h"
#include "engine/rtc_base/ssl_fingerprint.h"
#include "engine/rtc_base/ssl_stream_adapter.h"

namespace rtc {

// DTLS 1.2 on OpenSSL (see SSLStreamAdapter). Owned by its DTLS transport, used on that transport's
// sequence. OpenSSL keeps the retransmission timer against the wall clock; GetTimeoutMs reads it.
class OpenSSLStreamAdapter : public SSLStreamAdapter {
 public:
  OpenSSLStreamAdapter();
  ~OpenSSLStreamAdapter() override;

  void SetIdentity(std::unique_ptr<SSLIdentity> identity) override;
  // Only stores the role; nothing is passed on to an existing ssl_ object here.
  void SetRole(SSLRole role) override { role_ = role; }
  bool SetDtlsSrtpCryptoSuites(const std::vector<int>& crypto_suites) override;
  void SetInitialRetransmissionTimeout(int timeout_ms) override;
  SSLPeerCertificateDigestError SetPeerCertificateDigest(std::string_view algorithm,
                                                         const uint8_t* digest,
                                                         size_t digest_length) override;

  // Each callback setter replaces the previous function, so a single receiver is held per kind of
  // event.
  void SetSendCallback(PacketCallback callback) override { send_callback_ = std::move(callback); }
  void SetDataCallback(PacketCallback callback) override { data_callback_ = std::move(callback); }
  void SetStateCallback(StateCallback callback) override { state_callback_ = std::move(callback); }

  bool StartSSL() override;
  void OnPacketReceived(const uint8_t* data, size_t size) override;
  bool SendData(const uint8_t* data, size_t size) override;
  void Close() override;

  std::optional<int64_t> GetTimeoutMs() override;
  void HandleTimeout() override;

  SSLState state() const override { return state_; }
  int GetDtlsSrtpCryptoSuite() const override;
  std::string GetSslCipherSuiteName() const override;
  std::unique_ptr<SSLCertificate> GetPeerCertificate() const override;
  bool ExportKeyingMaterial(std::string_view label, const uint8_t* context, size_t context_len,
                            bool use_context, uint8_t* result, size_t result_len) override;

  // A reference into this object: copy the text if it has to outlive the adapter or a later change
  // of the error.
  const std::string& last_error() const override { return last_error_; }

 private:
  // Static because OpenSSL takes plain C function pointers; an instance can only be reached
  // through the arguments.
  static int VerifyCallback(X509_STORE_CTX* store, void* arg);
  static unsigned int TimerCallback(SSL* ssl, unsigned int previous_us);

  bool SetupContext();
  size_t MinimumCiphertextLength() const;
  bool ShouldDropDatagram(const uint8_t* data, size_t size) const;
  void ContinueHandshake();
  void ReadApplicationData();
  // True when the peer certificate we hold matches the signalled digest.
  bool PeerCertificateMatches(const SSLCertificate& cert) const;
  void OnHandshakeDoneAndVerified();
  void Fail(std::string reason);
  void SetState(SSLState state);
  void FlushOutgoing();

  SSLRole role_ = SSL_CLIENT;
  SSLState state_ = SSLState::kNew;
  std::unique_ptr<SSLIdentity> identity_;
  std::vector<int> srtp_suites_;
  // In microseconds, the unit of OpenSSL's DTLS timer callback, whereas the public setter takes
  // milliseconds: 50 * 1000 is 50 ms.
  unsigned int initial_timeout_us_ = 50 * 1000;
  std::optional<SSLFingerprint> peer_digest_;
  std::unique_ptr<SSLCertificate> peer_certificate_;
  bool handshake_done_ = false;
  bool fingerprint_mismatch_ = false;
  bool flushing_ = false;

  // Raw OpenSSL handles: unlike the unique_ptr members they are not released by member destruction
  // and need explicit free calls.
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  DatagramQueues queues_;

  PacketCallback send_callback_;
  PacketCallback data_callback_;
  StateCallback state_callback_;
  std::string last_error_;
};

}  // namespace rtc
