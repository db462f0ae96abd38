#pragma once

#include <openssl/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "engine/rtc_base/ssl_certificate.h"

namespace rtc {

enum class KeyType { kEcdsaP256 };

// A private key with its self-signed certificate: what one DTLS endpoint presents. Immutable once made.
class SSLIdentity {
 public:
  ~SSLIdentity();
  SSLIdentity(const SSLIdentity&) = delete;
  SSLIdentity& operator=(const SSLIdentity&) = delete;

  // A fresh key and a certificate valid from a day ago for `lifetime_days`.
  static std::unique_ptr<SSLIdentity> Create(std::string_view common_name,
                                             KeyType type = KeyType::kEcdsaP256,
                                             int lifetime_days = 30);
  // Key and certificate in PEM; null when they are unreadable or do not belong together.
  static std::unique_ptr<SSLIdentity> FromPEMStrings(std::string_view private_key,
                                                     std::string_view certificate);

  std::unique_ptr<SSLIdentity> Clone() const;

  const SSLCertificate& certificate() const { return *certificate_; }
  EVP_PKEY* private_key() const { return key_; }

 private:
  SSLIdentity(EVP_PKEY* key, std::unique_ptr<SSLCertificate> certificate);

  EVP_PKEY* key_;
  std::unique_ptr<SSLCertificate> certificate_;
};

}  // namespace rtc
