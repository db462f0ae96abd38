#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rtc {

// An X.509 certificate (shared reference to an OpenSSL X509). Immutable; safe to use from any thread.
class SSLCertificate {
 public:
  // Takes a new reference to `x509`.
  explicit SSLCertificate(X509* x509);
  ~SSLCertificate();
  SSLCertificate(const SSLCertificate&) = delete;
  SSLCertificate& operator=(const SSLCertificate&) = delete;

  static std::unique_ptr<SSLCertificate> FromPEMString(std::string_view pem);
  std::unique_ptr<SSLCertificate> Clone() const;

  std::string ToPEMString() const;
  std::vector<uint8_t> ToDER() const;

  // Digest of the DER encoding; `algorithm` is an SDP hash name ("sha-256", "sha-1", ...).
  std::optional<std::vector<uint8_t>> ComputeDigest(std::string_view algorithm) const;

  X509* x509() const { return x509_; }

 private:
  X509* x509_;
};

// Maps an SDP hash function name to its OpenSSL digest; null when unsupported.
const EVP_MD* DigestForAlgorithm(std::string_view algorithm);

}  // namespace rtc
