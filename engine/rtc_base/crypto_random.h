#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Cryptographically strong randomness (OpenSSL's RAND_bytes). Used for
// transaction ids, ICE credentials and tie-breakers.
namespace rtc {

// Fills `buf`; false when the generator fails.
bool CreateRandomData(void* buf, size_t len);
// `len` characters from [A-Za-z0-9+/], the ICE-char set of RFC 8445.
std::string CreateRandomString(size_t len);
// `len` characters drawn from `table`; false on failure or an empty table.
bool CreateRandomString(size_t len, const std::string& table, std::string* out);
uint32_t CreateRandomId();
uint64_t CreateRandomId64();
uint32_t CreateRandomNonZeroId();

}  // namespace rtc
