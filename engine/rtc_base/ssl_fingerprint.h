#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/rtc_base/ssl_certificate.h"

namespace rtc {

// A certificate fingerprint as signalled in SDP (RFC 8122): "sha-256 AB:CD:...".
struct SSLFingerprint {
  static std::optional<SSLFingerprint> Create(std::string_view algorithm, const SSLCertificate& cert);
  // `fingerprint` is the colon-separated hex form; case-insensitive.
  static std::optional<SSLFingerprint> CreateFromRfc4572(std::string_view algorithm,
                                                         std::string_view fingerprint);
  // The whole attribute value: "<algorithm> <hex>".
  static std::optional<SSLFingerprint> Parse(std::string_view attribute_value);

  // Upper-case hex pairs joined by ':'.
  std::string GetRfc4572Fingerprint() const;
  std::string ToString() const { return algorithm + " " + GetRfc4572Fingerprint(); }

  bool operator==(const SSLFingerprint& other) const = default;

  std::string algorithm;
  std::vector<uint8_t> digest;
};

}  // namespace rtc
