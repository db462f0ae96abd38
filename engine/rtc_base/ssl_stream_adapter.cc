/*
 * Maps the negotiable SRTP profiles between numbers and names and gives their key sizes. The two
 * name functions share one table, the switch in SrtpCryptoSuiteToName, which the reverse lookup
 * searches.
 */
#include "engine/rtc_base/ssl_stream_adapter.h"

namespace rtc {

std::string SrtpCryptoSuiteToName(int crypto_suite) {
  switch (crypto_suite) {
    case kSrtpAes128CmSha1_80:
      return "SRTP_AES128_CM_SHA1_80";
    case kSrtpAes128CmSha1_32:
      return "SRTP_AES128_CM_SHA1_32";
    case kSrtpAeadAes128Gcm:
      return "SRTP_AEAD_AES_128_GCM";
    default:
      return {};
  }
}

int SrtpCryptoSuiteFromName(std::string_view name) {
  for (int suite : {kSrtpAes128CmSha1_80, kSrtpAes128CmSha1_32, kSrtpAeadAes128Gcm}) {
    if (SrtpCryptoSuiteToName(suite) == name) return suite;
  }
  return kSrtpInvalidCryptoSuite;
}

// On an unknown suite the outputs are left unwritten, so check the result first. Lengths are in
// bytes: AES-CM takes 16 + 14 = 30 for each direction.
bool GetSrtpKeyAndSaltLengths(int crypto_suite, int* key_length, int* salt_length) {
  switch (crypto_suite) {
    case kSrtpAes128CmSha1_80:
    case kSrtpAes128CmSha1_32:
      *key_length = 16;
      *salt_length = 14;
      return true;
    case kSrtpAeadAes128Gcm:
      *key_length = 16;
      *salt_length = 12;
      return true;
    default:
      return false;
  }
}

std::vector<int> GetDefaultSrtpCryptoSuites() {
  return {kSrtpAeadAes128Gcm, kSrtpAes128CmSha1_80, kSrtpAes128CmSha1_32};
}

}  // namespace rtc
