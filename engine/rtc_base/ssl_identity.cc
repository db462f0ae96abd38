/*
 * Holds a private key together with its matching certificate, either freshly generated as a
 * self-signed P-256 pair or loaded from PEM. Both factories return null on failure after releasing
 * what they had allocated. On success the key reference passes to the SSLIdentity, whose
 * destructor frees it.
 */
#include "engine/rtc_base/ssl_identity.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <string>

namespace rtc {
namespace {

// Each step runs only while `ok` holds, so the first failure skips the rest yet still reaches the
// cleanup. The caller keeps its key reference and owns the returned certificate.
X509* MakeSelfSigned(EVP_PKEY* key, std::string_view common_name, int lifetime_days) {
  X509* x509 = X509_new();
  if (!x509) return nullptr;
  bool ok = X509_set_version(x509, 2) == 1;
  // A random positive 63-bit serial.
  unsigned char serial_bytes[8];
  ok = ok && RAND_bytes(serial_bytes, sizeof(serial_bytes)) == 1;
  if (ok) {
    serial_bytes[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial_bytes, sizeof(serial_bytes), nullptr);
    ok = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x509)) != nullptr;
    BN_free(bn);
  }
  X509_NAME* name = X509_NAME_new();
  std::string cn(common_name);
  // The same name as subject and issuer, with a signature by the certificate's own key, makes it
  // self-signed. Both setters copy the name, so it is freed here in either case.
  ok = ok && name &&
       X509_NAME_add_entry_by_NID(name, NID_commonName, MBSTRING_UTF8,
                                  reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0) == 1 &&
       X509_set_subject_name(x509, name) == 1 && X509_set_issuer_name(x509, name) == 1;
  X509_NAME_free(name);
  // Validity starts one day in the past, so a peer whose clock runs a little behind still accepts
  // it. A lifetime of 30 days therefore spans 31 in total. Signing comes last because the
  // signature covers all the fields set before it.
  ok = ok && X509_gmtime_adj(X509_getm_notBefore(x509), -60L * 60 * 24) != nullptr &&
       X509_gmtime_adj(X509_getm_notAfter(x509), 60L * 60 * 24 * lifetime_days) != nullptr &&
       X509_set_pubkey(x509, key) == 1 && X509_sign(x509, key, EVP_sha256()) > 0;
  if (!ok) {
    X509_free(x509);
    return nullptr;
  }
  return x509;
}

}  // namespace

// Takes over the caller's reference to `key` without adding one, so the caller must not free it
// afterwards.
SSLIdentity::SSLIdentity(EVP_PKEY* key, std::unique_ptr<SSLCertificate> certificate)
    : key_(key), certificate_(std::move(certificate)) {}

SSLIdentity::~SSLIdentity() { EVP_PKEY_free(key_); }

std::unique_ptr<SSLIdentity> SSLIdentity::Create(std::string_view common_name, KeyType type,
                                                 int lifetime_days) {
  if (type != KeyType::kEcdsaP256 || lifetime_days <= 0) return nullptr;
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) return nullptr;
  X509* x509 = MakeSelfSigned(key, common_name, lifetime_days);
  if (!x509) {
    EVP_PKEY_free(key);
    return nullptr;
  }
  auto cert = std::make_unique<SSLCertificate>(x509);
  // The wrapper holds its own reference by now; this drops the one from MakeSelfSigned.
  X509_free(x509);
  return std::unique_ptr<SSLIdentity>(new SSLIdentity(key, std::move(cert)));
}

std::unique_ptr<SSLIdentity> SSLIdentity::FromPEMStrings(std::string_view private_key,
                                                         std::string_view certificate) {
  auto cert = SSLCertificate::FromPEMString(certificate);
  if (!cert) return nullptr;
  BIO* bio = BIO_new_mem_buf(private_key.data(), static_cast<int>(private_key.size()));
  if (!bio) return nullptr;
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!key) return nullptr;
  // Refuses a key that does not belong to the certificate, as a handshake could not succeed with
  // such a pair.
  if (X509_check_private_key(cert->x509(), key) != 1) {
    EVP_PKEY_free(key);
    return nullptr;
  }
  return std::unique_ptr<SSLIdentity>(new SSLIdentity(key, std::move(cert)));
}

std::unique_ptr<SSLIdentity> SSLIdentity::Clone() const {
  // The new identity will free the key as well, so it needs a reference of its own; the key itself
  // is shared, not duplicated.
  EVP_PKEY_up_ref(key_);
  return std::unique_ptr<SSLIdentity>(new SSLIdentity(key_, certificate_->Clone()));
}

}  // namespace rtc
