// Key text and DER wrappers given to the RSA encryptor.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sdk/util/RSAEncryptor.h"

// The strippers get the raw bytes, while the decoder and both key imports get the same bytes as
// text, embedded NULs included. Results are dropped; only a crash counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const RSAEncryptor::Bytes bytes(data, data + size);
  RSAEncryptor::stripPublicKeyHeader(bytes);
  RSAEncryptor::stripPrivateKeyHeader(bytes);
  const std::string text(reinterpret_cast<const char*>(data), size);
  RSAEncryptor::base64DecodeIgnoringUnknown(text);
  RSAEncryptor::addPublicKey(text);
  RSAEncryptor::addPrivateKey(text);
  return 0;
}
