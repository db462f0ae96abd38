/*
 * Wraps OpenSSL's reference-counted X509 object and converts it to and from PEM, to DER and to
 * digests. Each wrapper owns exactly one reference, taken in the constructor and dropped in the
 * destructor, so clones share the same underlying certificate.
 */
#include "engine/rtc_base/ssl_certificate.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace rtc {

// Matches the lower-case names exactly; a caller with mixed-case input has to lower it first, as
// SSLFingerprint does.
const EVP_MD* DigestForAlgorithm(std::string_view algorithm) {
  if (algorithm == "sha-1") return EVP_sha1();
  if (algorithm == "sha-224") return EVP_sha224();
  if (algorithm == "sha-256") return EVP_sha256();
  if (algorithm == "sha-384") return EVP_sha384();
  if (algorithm == "sha-512") return EVP_sha512();
  return nullptr;
}

SSLCertificate::SSLCertificate(X509* x509) : x509_(x509) { X509_up_ref(x509_); }

SSLCertificate::~SSLCertificate() { X509_free(x509_); }

std::unique_ptr<SSLCertificate> SSLCertificate::FromPEMString(std::string_view pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return nullptr;
  X509* x509 = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!x509) return nullptr;
  auto cert = std::make_unique<SSLCertificate>(x509);
  // The constructor took its own reference, so the one returned by the PEM reader is dropped here;
  // otherwise the certificate would leak.
  X509_free(x509);
  return cert;
}

std::unique_ptr<SSLCertificate> SSLCertificate::Clone() const {
  return std::make_unique<SSLCertificate>(x509_);
}

std::string SSLCertificate::ToPEMString() const {
  BIO* bio = BIO_new(BIO_s_mem());
  if (!bio) return {};
  std::string out;
  if (PEM_write_bio_X509(bio, x509_) == 1) {
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    // The bytes belong to the BIO, so they are copied out before it is freed.
    out.assign(data, static_cast<size_t>(len));
  }
  BIO_free(bio);
  return out;
}

std::vector<uint8_t> SSLCertificate::ToDER() const {
  // The first call only measures the length; the second writes the bytes and advances `p`, which
  // is why a separate pointer is passed.
  int len = i2d_X509(x509_, nullptr);
  if (len <= 0) return {};
  std::vector<uint8_t> der(static_cast<size_t>(len));
  unsigned char* p = der.data();
  i2d_X509(x509_, &p);
  return der;
}

std::optional<std::vector<uint8_t>> SSLCertificate::ComputeDigest(std::string_view algorithm) const {
  const EVP_MD* md = DigestForAlgorithm(algorithm);
  if (!md) return std::nullopt;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (X509_digest(x509_, md, digest, &len) != 1) return std::nullopt;
  return std::vector<uint8_t>(digest, digest + len);
}

}  // namespace rtc
