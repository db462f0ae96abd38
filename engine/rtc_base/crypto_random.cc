/*
 * Draws random bytes from OpenSSL and shapes them into strings and integers. The functions
 * returning bool report a generator failure, while those returning a value end the process through
 * RTC_CHECK, so a caller never gets a predictable id.
 */
#include "engine/rtc_base/crypto_random.h"

#include <openssl/rand.h>

#include <climits>

#include "engine/rtc_base/checks.h"

namespace rtc {
namespace {
constexpr char kIceChars[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

bool CreateRandomData(void* buf, size_t len) {
  if (len == 0) return true;
  // RAND_bytes takes its length as an int.
  if (len > INT_MAX) return false;
  return RAND_bytes(static_cast<unsigned char*>(buf), static_cast<int>(len)) == 1;
}

bool CreateRandomString(size_t len, const std::string& table, std::string* out) {
  out->clear();
  // One random byte picks each character, so a table longer than 256 could not be covered.
  if (table.empty() || table.size() > 256) return false;
  // Rejection sampling keeps every character equally likely.
  const unsigned limit = 256 - (256 % table.size());
  out->reserve(len);
  unsigned char bytes[64];
  while (out->size() < len) {
    if (!CreateRandomData(bytes, sizeof(bytes))) return false;
    for (unsigned char b : bytes) {
      // With 62 characters the limit is 248: bytes 248 to 255 are dropped, as they would favour
      // the first 8 characters. With 64 the limit is 256 and nothing is dropped.
      if (b >= limit) continue;
      out->push_back(table[b % table.size()]);
      if (out->size() == len) break;
    }
  }
  return true;
}

std::string CreateRandomString(size_t len) {
  std::string out;
  RTC_CHECK(CreateRandomString(len, kIceChars, &out));
  return out;
}

uint32_t CreateRandomId() {
  uint32_t id = 0;
  RTC_CHECK(CreateRandomData(&id, sizeof(id)));
  return id;
}

uint64_t CreateRandomId64() {
  uint64_t id = 0;
  RTC_CHECK(CreateRandomData(&id, sizeof(id)));
  return id;
}

uint32_t CreateRandomNonZeroId() {
  uint32_t id;
  do {
    id = CreateRandomId();
  } while (id == 0);
  return id;
}

}  // namespace rtc
