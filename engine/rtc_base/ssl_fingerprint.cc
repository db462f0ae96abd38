/*
 * Creates certificate fingerprints, either by hashing a certificate or by reading the hex text
 * from signalling, and formats them back to text. Both routes lower-case the algorithm name and
 * store raw digest bytes, so results can be compared with plain equality whatever the case of the
 * input.
 */
#include "engine/rtc_base/ssl_fingerprint.h"

#include <openssl/evp.h>

#include <cctype>

namespace rtc {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::optional<SSLFingerprint> SSLFingerprint::Create(std::string_view algorithm,
                                                     const SSLCertificate& cert) {
  std::string alg = Lower(algorithm);
  auto digest = cert.ComputeDigest(alg);
  if (!digest) return std::nullopt;
  return SSLFingerprint{std::move(alg), std::move(*digest)};
}

std::optional<SSLFingerprint> SSLFingerprint::CreateFromRfc4572(std::string_view algorithm,
                                                                std::string_view fingerprint) {
  std::string alg = Lower(algorithm);
  const EVP_MD* md = DigestForAlgorithm(alg);
  if (!md || fingerprint.empty()) return std::nullopt;
  // Pairs of hex digits separated by single colons.
  if ((fingerprint.size() + 1) % 3 != 0) return std::nullopt;
  std::vector<uint8_t> digest;
  for (size_t i = 0; i < fingerprint.size(); i += 3) {
    int hi = HexValue(fingerprint[i]);
    int lo = HexValue(fingerprint[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    if (i + 2 < fingerprint.size() && fingerprint[i + 2] != ':') return std::nullopt;
    // "AB" gives 10 and 11, hence 10 * 16 + 11 = 171.
    digest.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  // Well-formed hex of the wrong length is refused too: sha-256 needs exactly 32 bytes, which is
  // 95 characters.
  if (digest.size() != static_cast<size_t>(EVP_MD_get_size(md))) return std::nullopt;
  return SSLFingerprint{std::move(alg), std::move(digest)};
}

// Splits at the first space and ignores trailing spaces. A second space after the algorithm stays
// in the hex part and makes it fail.
std::optional<SSLFingerprint> SSLFingerprint::Parse(std::string_view value) {
  size_t space = value.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  std::string_view hex = value.substr(space + 1);
  while (!hex.empty() && hex.back() == ' ') hex.remove_suffix(1);
  return CreateFromRfc4572(value.substr(0, space), hex);
}

std::string SSLFingerprint::GetRfc4572Fingerprint() const {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < digest.size(); ++i) {
    // The separator goes before every pair but the first, so none trails; an empty digest gives an
    // empty string.
    if (i) out.push_back(':');
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0xf]);
  }
  return out;
}

}  // namespace rtc
