#pragma once

// Bits of ngtcp2 + GnuTLS plumbing shared by the client connection (and test peers).

#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2.h>

#include <cstdint>
#include <string>

namespace cindra::quic {

// CLOCK_MONOTONIC in nanoseconds: the clock ngtcp2 is driven with.
ngtcp2_tstamp MonotonicNs();
// ngtcp2 callbacks that only need randomness.
void RandCallback(uint8_t* dest, size_t destlen, const ngtcp2_rand_ctx* ctx);
int NewConnectionIdCallback(ngtcp2_conn* conn, ngtcp2_cid* cid, uint8_t* token, size_t cidlen, void* user);
// Fills the callbacks every endpoint takes from the crypto helper library.
void FillCryptoCallbacks(ngtcp2_callbacks* cb, bool client);
// A random connection id of `len` bytes.
ngtcp2_cid RandomCid(size_t len);
// TLS 1.3 with the three AEADs and four groups the socket offers.
extern const char* const kPriority;
// Hex of a connection id, for log lines and events.
std::string CidHex(const ngtcp2_cid& cid);

}  // namespace cindra::quic
