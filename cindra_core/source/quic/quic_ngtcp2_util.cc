/*
 * Supplies the clock, randomness, connection ids and crypto callbacks that the ngtcp2 engine
 * needs, with GnuTLS behind them.
 */
#include "cindra_core/source/quic/quic_ngtcp2_util.h"

#include <gnutls/crypto.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <time.h>

#include <cstring>

namespace cindra::quic {

// QUIC runs on TLS 1.3 alone and does not use its middlebox compatibility mode, so both are fixed
// here.
const char* const kPriority =
    "%DISABLE_TLS13_COMPAT_MODE:NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:"
    "+CHACHA20-POLY1305:-GROUP-ALL:+GROUP-SECP256R1:+GROUP-X25519:+GROUP-SECP384R1:+GROUP-SECP521R1";

// Unaffected by wall-clock changes. The cast comes before the multiplication, so it is done in 64
// bits: 12 s and 345 ns give 12,000,000,345.
ngtcp2_tstamp MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<ngtcp2_tstamp>(ts.tv_sec) * NGTCP2_SECONDS + static_cast<ngtcp2_tstamp>(ts.tv_nsec);
}

void RandCallback(uint8_t* dest, size_t destlen, const ngtcp2_rand_ctx*) {
  gnutls_rnd(GNUTLS_RND_RANDOM, dest, destlen);
}

// The engine chooses cidlen; a failed random call is reported so that no predictable id or reset
// token is used.
int NewConnectionIdCallback(ngtcp2_conn*, ngtcp2_cid* cid, uint8_t* token, size_t cidlen, void*) {
  if (gnutls_rnd(GNUTLS_RND_RANDOM, cid->data, cidlen) != 0) return NGTCP2_ERR_CALLBACK_FAILURE;
  cid->datalen = cidlen;
  if (gnutls_rnd(GNUTLS_RND_RANDOM, token, NGTCP2_STATELESS_RESET_TOKENLEN) != 0) return NGTCP2_ERR_CALLBACK_FAILURE;
  return 0;
}

// Clears the whole table first, so callers must add their own handlers afterwards, as Start does.
void FillCryptoCallbacks(ngtcp2_callbacks* cb, bool client) {
  memset(cb, 0, sizeof *cb);
  if (client) {
    cb->client_initial = ngtcp2_crypto_client_initial_cb;
    cb->recv_retry = ngtcp2_crypto_recv_retry_cb;
  } else {
    cb->recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
  }
  cb->recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
  cb->encrypt = ngtcp2_crypto_encrypt_cb;
  cb->decrypt = ngtcp2_crypto_decrypt_cb;
  cb->hp_mask = ngtcp2_crypto_hp_mask_cb;
  cb->update_key = ngtcp2_crypto_update_key_cb;
  cb->delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
  cb->delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
  cb->get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
  cb->version_negotiation = ngtcp2_crypto_version_negotiation_cb;
  cb->rand = RandCallback;
  cb->get_new_connection_id = NewConnectionIdCallback;
}

// len must not exceed NGTCP2_MAX_CIDLEN, the size of the id's array.
ngtcp2_cid RandomCid(size_t len) {
  ngtcp2_cid cid;
  cid.datalen = len;
  gnutls_rnd(GNUTLS_RND_RANDOM, cid.data, len);
  return cid;
}

// Two digits per byte, high half first: bytes 0x0a 0xff give "0aff", and a 17-byte id gives 34
// characters.
std::string CidHex(const ngtcp2_cid& cid) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < cid.datalen; ++i) s += {d[cid.data[i] >> 4], d[cid.data[i] & 15]};
  return s;
}

}  // namespace cindra::quic
