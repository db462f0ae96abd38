#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/rtc_base/ssl_certificate.h"
#include "engine/rtc_base/ssl_identity.h"

namespace rtc {

enum SSLRole { SSL_CLIENT, SSL_SERVER };

// DTLS-SRTP protection profiles, by their IANA numbers (RFC 5764, RFC 7714).
constexpr int kSrtpInvalidCryptoSuite = 0;
constexpr int kSrtpAes128CmSha1_80 = 0x0001;
constexpr int kSrtpAes128CmSha1_32 = 0x0002;
constexpr int kSrtpAeadAes128Gcm = 0x0007;

// OpenSSL's profile name ("SRTP_AES128_CM_SHA1_80", ...), empty when unknown.
std::string SrtpCryptoSuiteToName(int crypto_suite);
int SrtpCryptoSuiteFromName(std::string_view name);
// Master key and salt lengths of a suite; false when unknown.
bool GetSrtpKeyAndSaltLengths(int crypto_suite, int* key_length, int* salt_length);
// The profiles we offer, strongest first.
std::vector<int> GetDefaultSrtpCryptoSuites();

enum class SSLState {
  kNew,          // not started
  kConnecting,   // handshake running, or done and waiting for the peer's fingerprint
  kConnected,    // handshake done and the peer certificate matched the signalled fingerprint
  kClosed,       // closed by either side
  kFailed,       // handshake failure, fingerprint mismatch or protocol error
};

enum class SSLPeerCertificateDigestError { kNone, kUnknownAlgorithm, kInvalidLength, kVerificationFailed };

// A DTLS 1.2 endpoint as a protocol core: datagrams in through OnPacketReceived, datagrams out through
// the send callback, application data through SendData and the data callback. It owns no socket and no
// thread; the owner calls HandleTimeout when GetTimeoutMs says a retransmission is due. Not thread-safe:
// use it from one sequence. Callbacks fire synchronously from the call that caused them; they may call
// back into the adapter.
class SSLStreamAdapter {
 public:
  using PacketCallback = std::function<void(const uint8_t* data, size_t size)>;
  using StateCallback = std::function<void(SSLState state)>;

  static std::unique_ptr<SSLStreamAdapter> Create();
  virtual ~SSLStreamAdapter() = default;

  virtual void SetIdentity(std::unique_ptr<SSLIdentity> identity) = 0;
  virtual void SetRole(SSLRole role) = 0;
  // Profiles to negotiate through use_srtp; empty for none. Before StartSSL.
  virtual bool SetDtlsSrtpCryptoSuites(const std::vector<int>& crypto_suites) = 0;
  // First retransmission delay of a handshake flight; it doubles up to 60 s.
  virtual void SetInitialRetransmissionTimeout(int timeout_ms) = 0;
  // The signalled fingerprint of the peer's certificate. May come before or after the handshake; the
  // adapter reports kConnected only once the peer certificate matched it.
  virtual SSLPeerCertificateDigestError SetPeerCertificateDigest(std::string_view algorithm,
                                                                 const uint8_t* digest,
                                                                 size_t digest_length) = 0;

  virtual void SetSendCallback(PacketCallback callback) = 0;
  virtual void SetDataCallback(PacketCallback callback) = 0;
  virtual void SetStateCallback(StateCallback callback) = 0;

  virtual bool StartSSL() = 0;
  virtual void OnPacketReceived(const uint8_t* data, size_t size) = 0;
  // Application data; false unless connected.
  virtual bool SendData(const uint8_t* data, size_t size) = 0;
  // Sends close_notify.
  virtual void Close() = 0;

  // Milliseconds until HandleTimeout is due; empty when no timer runs.
  virtual std::optional<int64_t> GetTimeoutMs() = 0;
  virtual void HandleTimeout() = 0;

  virtual SSLState state() const = 0;
  virtual int GetDtlsSrtpCryptoSuite() const = 0;  // kSrtpInvalidCryptoSuite before or without one
  virtual std::string GetSslCipherSuiteName() const = 0;
  virtual std::unique_ptr<SSLCertificate> GetPeerCertificate() const = 0;
  // Why the adapter failed, for diagnostics; never holds key material.
  virtual const std::string& last_error() const = 0;
  // RFC 5705 exporter; only when connected.
  virtual bool ExportKeyingMaterial(std::string_view label, const uint8_t* context, size_t context_len,
                                    bool use_context, uint8_t* result, size_t result_len) = 0;
};

}  // namespace rtc
