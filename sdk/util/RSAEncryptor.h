#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/util/RSAKeyStore.h"

// RSA encryption with a public key and decryption with a private key (PKCS#1 v1.5 padding, the
// input cut into blocks of key size - 11 bytes). Texts are UTF-8; encrypted text is Base64
// without line breaks. Every operation answers nullopt (or nullptr) on any failure. Keys come from
// the caller, as files or PEM text; PEM keys pass through the shared RSAKeyStore. Stateless apart
// from that store; safe from any thread.
class RSAEncryptor {
 public:
  using Bytes = std::vector<uint8_t>;

  // Public key of a DER certificate file.
  static std::optional<std::string> encryptStringPublicKeyWithContentsOfFile(
      const std::string& str, const std::string& path);
  static RSAKeyRef getPublicKeyRefWithContentsOfFile(const std::string& path);
  static std::optional<std::string> encryptString(const std::string& str, const RSAKeyRef& key);

  // Private key of the first identity of a PKCS#12 file; nullopt password counts as empty.
  static std::optional<std::string> decryptStringPrivateKeyWithContentsOfFile(
      const std::string& str, const std::string& path, const std::optional<std::string>& password);
  static RSAKeyRef getPrivateKeyRefWithContentsOfFile(const std::string& path,
                                                      const std::optional<std::string>& password);
  // The decrypted text ends at its first zero byte; nullopt when it is not UTF-8.
  static std::optional<std::string> decryptString(const std::string& str, const RSAKeyRef& key);

  // PEM keys: a public key ("PUBLIC KEY" or "RSA PUBLIC KEY") and a private key ("RSA PRIVATE
  // KEY" or "PRIVATE KEY"), or their bare Base64.
  static std::optional<std::string> encryptStringPublicKey(const std::string& str,
                                                           const std::string& pubKey);
  static std::optional<Bytes> encryptData(const Bytes& data, const std::string& pubKey);
  static RSAKeyRef addPublicKey(const std::string& key);
  static std::optional<std::string> decryptStringPrivateKey(const std::string& str,
                                                            const std::string& privKey);
  static std::optional<Bytes> decryptData(const Bytes& data, const std::string& privKey);
  static RSAKeyRef addPrivateKey(const std::string& key);

  // X.509 SubjectPublicKeyInfo of an RSA key to the bare PKCS#1 RSAPublicKey.
  static std::optional<Bytes> stripPublicKeyHeader(const Bytes& der);
  // PKCS#8 PrivateKeyInfo of an RSA key to the bare PKCS#1 RSAPrivateKey.
  static std::optional<Bytes> stripPrivateKeyHeader(const Bytes& der);

  static std::optional<Bytes> encryptData(const Bytes& data, const RSAKeyRef& key);
  // Every block's padding is checked; the result is the exact plaintext.
  static std::optional<Bytes> decryptData(const Bytes& data, const RSAKeyRef& key);

  // Key-store tags of the PEM keys.
  static constexpr const char* kPublicKeyTag = "RSAUtil_PubKey";
  static constexpr const char* kPrivateKeyTag = "RSAUtil_PrivKey";

  // Base64 helpers: standard alphabet with padding, no line breaks; decoding skips every
  // character outside the alphabet.
  static std::string base64Encode(const Bytes& data);
  static std::optional<Bytes> base64DecodeIgnoringUnknown(const std::string& text);
};
