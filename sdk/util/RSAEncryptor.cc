/*
 * Encrypts and decrypts bytes and text with RSA and PKCS#1 v1.5 padding through OpenSSL, splitting
 * long input into blocks that fit the key. Keys come either from a certificate or PKCS#12 file,
 * which gives a key handle directly, or from PEM text, which is unwrapped to bare PKCS#1 bytes and
 * passed through the shared RSAKeyStore under one tag per key class. Importing PEM text therefore
 * replaces the key stored earlier under that tag. The string functions wrap the byte functions:
 * they encrypt and then Base64-encode, or decode, decrypt and check the result as UTF-8. Failures
 * are reported as nullopt or a null key.
 */
#include "sdk/util/RSAEncryptor.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

#include "sdk/util/RTCLogging.h"
#include "sdk/util/RTCStringEncode.h"

namespace {

using Bytes = RSAEncryptor::Bytes;

constexpr size_t kMaxInputFile = 1024 * 1024;
// PKCS#1 v1.5 encryption padding takes at least 11 bytes of each block: 0x00, 0x02, eight or more
// random nonzero bytes and a 0x00 separator.
constexpr size_t kPkcs1Overhead = 11;

// Old PKCS#12 files use ciphers that OpenSSL 3 keeps in its "legacy" provider. Loading any
// provider switches off the implicit default one, so load both.
void LoadProvidersOnce() {
  // Loaded for the rest of the process; held here so they stay reachable.
  static OSSL_PROVIDER* defaultProvider = nullptr;
  static OSSL_PROVIDER* legacyProvider = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    defaultProvider = OSSL_PROVIDER_load(nullptr, "default");
    legacyProvider = OSSL_PROVIDER_load(nullptr, "legacy");
    // A missing legacy provider is tolerated. Its error is cleared so that LastErrorCode does not
    // report it for a later, unrelated failure.
    if (!legacyProvider) ERR_clear_error();
  });
}

// Reads a whole file. An empty file gives an empty vector, not nullopt, so callers test for both.
std::optional<Bytes> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  Bytes bytes;
  char buf[4096];
  // The last read is usually short and sets the fail state, so gcount() is what keeps the tail of
  // the file from being lost.
  while (in.read(buf, sizeof(buf)) || in.gcount() > 0) {
    bytes.insert(bytes.end(), buf, buf + in.gcount());
    // Checked after each chunk: exactly 1 MiB passes, one byte more is refused.
    if (bytes.size() > kMaxInputFile) return std::nullopt;
  }
  return bytes;
}

// Returns the reason part of the newest OpenSSL error and empties this thread's error queue, so
// call it once per failure; a second call would give 0.
int LastErrorCode() {
  unsigned long e = ERR_peek_last_error();
  ERR_clear_error();
  return static_cast<int>(ERR_GET_REASON(e));
}

// The text between the armour lines "-----BEGIN <label>-----" and "-----END <label>-----",
// when both are present.
std::optional<std::string> BetweenArmour(const std::string& pem, const std::string& label) {
  const std::string begin = "-----BEGIN " + label + "-----";
  const std::string end = "-----END " + label + "-----";
  size_t b = pem.find(begin);
  if (b == std::string::npos) return std::nullopt;
  // The end line is searched for only after the begin line, so an earlier stray one is ignored.
  // The returned text still holds its line breaks.
  size_t e = pem.find(end, b + begin.size());
  if (e == std::string::npos) return std::nullopt;
  return pem.substr(b + begin.size(), e - b - begin.size());
}

std::string WithoutBlanks(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c != '\r' && c != '\n' && c != '\t' && c != ' ') out.push_back(c);
  }
  return out;
}

// Reads a DER length at data[*pos] (short form, or long form with 1..max_len_bytes bytes) and
// moves *pos past it.
std::optional<size_t> ReadLength(const Bytes& data, size_t* pos, size_t max_len_bytes) {
  // The length is returned without comparing it with the bytes that remain; a caller that uses it
  // must do that. Example: 82 01 22 has count 2 and gives 0x0122 = 290, leaving *pos three bytes
  // further on.
  if (*pos >= data.size()) return std::nullopt;
  uint8_t first = data[(*pos)++];
  if (first < 0x80) return first;
  size_t count = first & 0x7F;
  // A count of 0 is the indefinite form, which DER forbids. The sizeof(size_t) limit keeps the
  // shifts below from pushing out leading bytes.
  if (count == 0 || count > max_len_bytes || count > sizeof(size_t) || *pos + count > data.size()) {
    return std::nullopt;
  }
  size_t len = 0;
  for (size_t i = 0; i < count; ++i) len = (len << 8) | data[(*pos)++];
  return len;
}

// Turns PEM text into a key handle by way of the key store. Text with neither pair of armour lines
// is taken as plain Base64, so a key without armour works too.
RSAKeyRef ImportPem(const std::string& pem, const char* label, const char* pkcs1_label,
                    RSAKeyStore::KeyClass keyClass, const char* tag) {
  std::string body = pem;
  if (auto inner = BetweenArmour(pem, label)) {
    body = *inner;
  } else if (auto inner1 = BetweenArmour(pem, pkcs1_label)) {
    body = *inner1;
  }
  auto der = RSAEncryptor::base64DecodeIgnoringUnknown(WithoutBlanks(body));
  if (!der || der->empty()) return nullptr;
  const bool isPublic = keyClass == RSAKeyStore::KeyClass::kPublic;
  // The format is decided by the bytes, not by the label that matched: first the wrapped form is
  // tried, then the bare one.
  std::optional<Bytes> bare = isPublic ? RSAEncryptor::stripPublicKeyHeader(*der)
                                       : RSAEncryptor::stripPrivateKeyHeader(*der);
  // Bytes that already are a bare PKCS#1 key (the "RSA ..." armour) are taken as they are.
  if (!bare && RSAKeyStore::keyFromPkcs1(*der, keyClass)) bare = *der;
  if (!bare) return nullptr;

  RSAKeyStore& store = RSAKeyStore::shared();
  // The old item goes first, so that copyKey below cannot hand back a previous key left under the
  // same tag.
  store.deleteItem(tag, keyClass);
  RSAKeyStore::Status status = store.addItem(tag, keyClass, *bare);
  // Any status other than kError continues to the lookup, whose result then decides.
  if (status == RSAKeyStore::Status::kError) return nullptr;
  return store.copyKey(tag, keyClass);
}

// Decrypted bytes as text: up to the first zero byte, and only when that is UTF-8.
std::optional<std::string> TextOf(const std::optional<Bytes>& plain) {
  if (!plain) return std::nullopt;
  std::string text(plain->begin(), plain->end());
  size_t zero = text.find('\0');
  // Cutting comes before the UTF-8 check, so bytes after the first zero cannot make the text
  // invalid.
  if (zero != std::string::npos) text.resize(zero);
  if (!RTCIsValidUtf8(text)) return std::nullopt;
  return text;
}

}  // namespace

std::string RSAEncryptor::base64Encode(const Bytes& data) {
  if (data.empty()) return std::string();
  // Four characters for every started group of three bytes: 5 bytes give 4 * ((5 + 2) / 3) = 8.
  // EVP_EncodeBlock also writes a terminating zero, which lands on the string's own terminator.
  std::string out(4 * ((data.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(),
                          static_cast<int>(data.size()));
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

// Characters outside the standard alphabet, including '=' and line breaks, are skipped, so padding
// is optional. Empty text gives empty bytes, not nullopt.
std::optional<Bytes> RSAEncryptor::base64DecodeIgnoringUnknown(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  Bytes out;
  out.reserve(text.size() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  size_t symbols = 0;
  for (char c : text) {
    int v = value(c);
    if (v < 0) continue;
    // Only the low bits still pending matter; older ones fall off the top of the unsigned
    // accumulator. Example: "TWE=" has three symbols, 18 bits, which give the two bytes of "Ma"
    // and leave 2 bits that are dropped.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    ++symbols;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>((acc >> bits) & 0xFF));
    }
  }
  // One symbol left over cannot carry a byte.
  if (symbols % 4 == 1) return std::nullopt;
  return out;
}

// Returns what follows the header, up to the end of the input. For a usual 2048-bit key the header
// is 4 + 15 + 4 + 1 = 24 bytes, so 294 bytes become 270. Both lengths are only stepped over, not
// compared with the data.
std::optional<Bytes> RSAEncryptor::stripPublicKeyHeader(const Bytes& der) {
  // SEQUENCE { SEQUENCE { OID rsaEncryption, NULL }, BIT STRING { 0x00, RSAPublicKey } }
  static const uint8_t kRsaAlgorithm[15] = {0x30, 0x0d, 0x06, 0x09, 0x2a, 0x86, 0x48, 0x86,
                                            0xf7, 0x0d, 0x01, 0x01, 0x01, 0x05, 0x00};
  size_t pos = 0;
  if (der.empty() || der[pos++] != 0x30) return std::nullopt;
  if (!ReadLength(der, &pos, 2)) return std::nullopt;
  if (pos + sizeof(kRsaAlgorithm) > der.size()) return std::nullopt;
  for (size_t i = 0; i < sizeof(kRsaAlgorithm); ++i) {
    if (der[pos + i] != kRsaAlgorithm[i]) return std::nullopt;
  }
  pos += sizeof(kRsaAlgorithm);
  if (pos >= der.size() || der[pos++] != 0x03) return std::nullopt;
  if (!ReadLength(der, &pos, 2)) return std::nullopt;
  // The first content byte of a BIT STRING counts its unused bits, which is 0 for whole bytes.
  if (pos >= der.size() || der[pos++] != 0x00) return std::nullopt;
  return Bytes(der.begin() + static_cast<long>(pos), der.end());
}

std::optional<Bytes> RSAEncryptor::stripPrivateKeyHeader(const Bytes& der) {
  // PrivateKeyInfo with a two-byte outer length: the OCTET STRING holding RSAPrivateKey starts
  // at offset 22.
  size_t pos = 22;
  // Offset 22 is the outer tag and length (4 bytes), the version (3) and the RSA algorithm
  // identifier (15). The size test also guarantees a first length byte after the 0x04 tag.
  if (der.size() <= pos + 1 || der[pos++] != 0x04) return std::nullopt;
  auto len = ReadLength(der, &pos, 127);
  // pos is within the data here, so the subtraction cannot wrap, whereas adding a huge length to
  // pos could.
  if (!len || *len > der.size() - pos) return std::nullopt;
  return Bytes(der.begin() + static_cast<long>(pos), der.begin() + static_cast<long>(pos + *len));
}

// Encrypts block by block; each block of output is as long as the key's modulus. Empty input gives
// empty output, and a failing block discards the whole result.
std::optional<RSAEncryptor::Bytes> RSAEncryptor::encryptData(const Bytes& data,
                                                             const RSAKeyRef& key) {
  if (!key) return std::nullopt;
  const int size = EVP_PKEY_get_size(key.get());
  if (size <= static_cast<int>(kPkcs1Overhead)) return std::nullopt;
  // A 2048-bit key has size 256 and takes 245 bytes per block, so 300 bytes go as 245 and 55 and
  // come out as 512.
  const size_t blockInput = static_cast<size_t>(size) - kPkcs1Overhead;
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
      EVP_PKEY_CTX_new(key.get(), nullptr), EVP_PKEY_CTX_free);
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0) {
    RTCLogError("SecKeyEncrypt fail. Error Code: %d", LastErrorCode());
    return std::nullopt;
  }
  Bytes out;
  for (size_t at = 0; at < data.size(); at += blockInput) {
    const size_t n = std::min(blockInput, data.size() - at);
    Bytes block(static_cast<size_t>(size));
    // Passed in as the room available and set by OpenSSL to the bytes written, so it must be reset
    // for each block.
    size_t outLen = block.size();
    if (EVP_PKEY_encrypt(ctx.get(), block.data(), &outLen, data.data() + at, n) <= 0) {
      RTCLogError("SecKeyEncrypt fail. Error Code: %d", LastErrorCode());
      return std::nullopt;
    }
    out.insert(out.end(), block.begin(), block.begin() + static_cast<long>(outLen));
  }
  return out;
}

std::optional<RSAEncryptor::Bytes> RSAEncryptor::decryptData(const Bytes& data,
                                                             const RSAKeyRef& key) {
  if (!key) return std::nullopt;
  const int size = EVP_PKEY_get_size(key.get());
  // Ciphertext must be a whole number of modulus-sized blocks. Empty data passes this test and
  // decrypts to empty bytes.
  if (size <= 0 || data.size() % static_cast<size_t>(size) != 0) {
    RTCLogError("SecKeyEncrypt fail. Error Code: %d", -1);
    return std::nullopt;
  }
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
      EVP_PKEY_CTX_new(key.get(), nullptr), EVP_PKEY_CTX_free);
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0) {
    RTCLogError("SecKeyEncrypt fail. Error Code: %d", LastErrorCode());
    return std::nullopt;
  }
  Bytes out;
  for (size_t at = 0; at < data.size(); at += static_cast<size_t>(size)) {
    Bytes block(static_cast<size_t>(size));
    size_t outLen = block.size();
    if (EVP_PKEY_decrypt(ctx.get(), block.data(), &outLen, data.data() + at,
                         static_cast<size_t>(size)) <= 0) {
      RTCLogError("SecKeyEncrypt fail. Error Code: %d", LastErrorCode());
      return std::nullopt;
    }
    // Decrypted blocks are shorter than the buffer because the padding is gone; outLen keeps the
    // unused tail out of the joined result.
    out.insert(out.end(), block.begin(), block.begin() + static_cast<long>(outLen));
  }
  return out;
}

// Expects a DER certificate, not PEM text, and returns its public key if that is RSA.
RSAKeyRef RSAEncryptor::getPublicKeyRefWithContentsOfFile(const std::string& path) {
  auto der = ReadFile(path);
  if (!der || der->empty()) return nullptr;
  // d2i_X509 moves the pointer it is given, hence the separate variable.
  const unsigned char* p = der->data();
  X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der->size()));
  if (!cert) {
    ERR_clear_error();
    return nullptr;
  }
  EVP_PKEY* key = X509_get_pubkey(cert);
  // X509_get_pubkey returned its own reference, so the key outlives the certificate.
  X509_free(cert);
  if (!key) return nullptr;
  if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
    EVP_PKEY_free(key);
    return nullptr;
  }
  return RSAKeyRef(key, EVP_PKEY_free);
}

RSAKeyRef RSAEncryptor::getPrivateKeyRefWithContentsOfFile(
    const std::string& path, const std::optional<std::string>& password) {
  // Must run before the file is parsed, since decrypting an old PKCS#12 file needs the legacy
  // ciphers.
  LoadProvidersOnce();
  auto der = ReadFile(path);
  if (!der || der->empty()) return nullptr;
  const unsigned char* p = der->data();
  PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(der->size()));
  if (!p12) {
    ERR_clear_error();
    return nullptr;
  }
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* ca = nullptr;
  const std::string pass = password.value_or("");
  int ok = PKCS12_parse(p12, pass.c_str(), &key, &cert, &ca);
  PKCS12_free(p12);
  // Only the private key is kept. Both free calls accept null, so they also serve a failed parse
  // or a file without certificates.
  X509_free(cert);
  sk_X509_pop_free(ca, X509_free);
  if (!ok || !key) {
    ERR_clear_error();
    EVP_PKEY_free(key);
    return nullptr;
  }
  if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
    EVP_PKEY_free(key);
    return nullptr;
  }
  // The handle owns the key from here and frees it with its last copy.
  return RSAKeyRef(key, EVP_PKEY_free);
}

std::optional<std::string> RSAEncryptor::encryptString(const std::string& str,
                                                       const RSAKeyRef& key) {
  auto data = encryptData(Bytes(str.begin(), str.end()), key);
  if (!data) return std::nullopt;
  return base64Encode(*data);
}

// The file is read again on every call, and the key store is not touched.
std::optional<std::string> RSAEncryptor::encryptStringPublicKeyWithContentsOfFile(
    const std::string& str, const std::string& path) {
  RSAKeyRef key = getPublicKeyRefWithContentsOfFile(path);
  if (!key) return std::nullopt;
  return encryptString(str, key);
}

std::optional<std::string> RSAEncryptor::decryptString(const std::string& str,
                                                       const RSAKeyRef& key) {
  auto data = base64DecodeIgnoringUnknown(str);
  if (!data) return std::nullopt;
  // TextOf takes the optional as it is, so a failed decryption passes through as nullopt.
  return TextOf(decryptData(*data, key));
}

std::optional<std::string> RSAEncryptor::decryptStringPrivateKeyWithContentsOfFile(
    const std::string& str, const std::string& path, const std::optional<std::string>& password) {
  RSAKeyRef key = getPrivateKeyRefWithContentsOfFile(path, password);
  if (!key) return std::nullopt;
  return decryptString(str, key);
}

RSAKeyRef RSAEncryptor::addPublicKey(const std::string& key) {
  return ImportPem(key, "PUBLIC KEY", "RSA PUBLIC KEY", RSAKeyStore::KeyClass::kPublic,
                   kPublicKeyTag);
}

RSAKeyRef RSAEncryptor::addPrivateKey(const std::string& key) {
  // The labels are tried in the opposite order to addPublicKey. That makes no difference to the
  // result for a single key, because the full armour lines differ and ImportPem detects the format
  // from the bytes.
  return ImportPem(key, "RSA PRIVATE KEY", "PRIVATE KEY", RSAKeyStore::KeyClass::kPrivate,
                   kPrivateKeyTag);
}

std::optional<RSAEncryptor::Bytes> RSAEncryptor::encryptData(const Bytes& data,
                                                             const std::string& pubKey) {
  // The PEM text is imported anew on each call, replacing the stored public key.
  RSAKeyRef key = addPublicKey(pubKey);
  if (!key) return std::nullopt;
  return encryptData(data, key);
}

std::optional<std::string> RSAEncryptor::encryptStringPublicKey(const std::string& str,
                                                                const std::string& pubKey) {
  auto data = encryptData(Bytes(str.begin(), str.end()), pubKey);
  if (!data) return std::nullopt;
  return base64Encode(*data);
}

std::optional<RSAEncryptor::Bytes> RSAEncryptor::decryptData(const Bytes& data,
                                                             const std::string& privKey) {
  RSAKeyRef key = addPrivateKey(privKey);
  if (!key) return std::nullopt;
  return decryptData(data, key);
}

std::optional<std::string> RSAEncryptor::decryptStringPrivateKey(const std::string& str,
                                                                 const std::string& privKey) {
  // Decoding comes first, so malformed Base64 returns before the private key is imported and
  // leaves the stored one as it was.
  auto data = base64DecodeIgnoringUnknown(str);
  if (!data) return std::nullopt;
  return TextOf(decryptData(*data, privKey));
}
