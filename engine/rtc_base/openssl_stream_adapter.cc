/*
 * Runs a DTLS 1.2 session over datagrams that the owner delivers and sends, and checks the peer by
 * certificate fingerprint. StartSSL needs an identity and begins the handshake; received datagrams
 * and timer expiries drive it on through in-memory queues, and FlushOutgoing hands what OpenSSL
 * produced to the send callback. The session becomes connected only when the handshake is finished
 * and the fingerprint matches, in whichever order the two arrive. Until then application data is
 * discarded and keying material is refused.
 */
#include "engine/rtc_base/openssl_stream_adapter.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <utility>

namespace rtc {
namespace {

// Records stay below a typical path MTU, whatever the certificate size.
constexpr long kLinkMtu = 1200;
constexpr unsigned int kMaxTimeoutUs = 60 * 1000 * 1000;
constexpr char kCipherList[] =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:"
    "ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-CHACHA20-POLY1305:"
    "ECDHE-ECDSA-AES128-SHA:ECDHE-RSA-AES128-SHA:ECDHE-ECDSA-AES256-SHA:ECDHE-RSA-AES256-SHA";

// Empties the calling thread's OpenSSL error queue, oldest entry first, so nothing is left to
// confuse a later SSL_get_error.
std::string OpenSslErrors() {
  std::string out;
  char buf[256];
  while (unsigned long e = ERR_get_error()) {
    ERR_error_string_n(e, buf, sizeof(buf));
    if (!out.empty()) out += "; ";
    out += buf;
  }
  return out;
}

}  // namespace

std::unique_ptr<SSLStreamAdapter> SSLStreamAdapter::Create() {
  return std::make_unique<OpenSSLStreamAdapter>();
}

OpenSSLStreamAdapter::OpenSSLStreamAdapter() = default;

// Runs before the members are destroyed, so `queues_` is still alive while the BIO that points to
// it is freed. Both calls accept null, which covers an adapter that was never started.
OpenSSLStreamAdapter::~OpenSSLStreamAdapter() {
  SSL_free(ssl_);  // frees the BIO too
  SSL_CTX_free(ctx_);
}

void OpenSSLStreamAdapter::SetIdentity(std::unique_ptr<SSLIdentity> identity) {
  identity_ = std::move(identity);
}

bool OpenSSLStreamAdapter::SetDtlsSrtpCryptoSuites(const std::vector<int>& crypto_suites) {
  // The suites are read once, when StartSSL builds the context, so later changes are refused. One
  // unknown suite rejects the whole list and leaves the previous one in place.
  if (state_ != SSLState::kNew) return false;
  for (int suite : crypto_suites) {
    if (SrtpCryptoSuiteToName(suite).empty()) return false;
  }
  srtp_suites_ = crypto_suites;
  return true;
}

void OpenSSLStreamAdapter::SetInitialRetransmissionTimeout(int timeout_ms) {
  // The limits keep the value positive and within range: 0 becomes 1 ms (1000 us), and 50 becomes
  // 50000 us.
  initial_timeout_us_ = static_cast<unsigned int>(std::clamp(timeout_ms, 1, 60 * 1000)) * 1000;
}

SSLPeerCertificateDigestError OpenSSLStreamAdapter::SetPeerCertificateDigest(std::string_view algorithm,
                                                                             const uint8_t* digest,
                                                                             size_t digest_length) {
  const EVP_MD* md = DigestForAlgorithm(algorithm);
  if (!md) return SSLPeerCertificateDigestError::kUnknownAlgorithm;
  if (digest_length != static_cast<size_t>(EVP_MD_get_size(md)))
    return SSLPeerCertificateDigestError::kInvalidLength;
  peer_digest_ = SSLFingerprint{std::string(algorithm), std::vector<uint8_t>(digest, digest + digest_length)};
  // While the handshake is still running, storing the digest is enough: VerifyCallback or
  // ContinueHandshake compares it later.
  if (!handshake_done_ || state_ != SSLState::kConnecting) return SSLPeerCertificateDigestError::kNone;
  // The handshake finished before the fingerprint arrived: verify now.
  if (!peer_certificate_ || !PeerCertificateMatches(*peer_certificate_)) {
    Fail("peer certificate does not match the fingerprint");
    FlushOutgoing();
    return SSLPeerCertificateDigestError::kVerificationFailed;
  }
  OnHandshakeDoneAndVerified();
  return SSLPeerCertificateDigestError::kNone;
}

bool OpenSSLStreamAdapter::SetupContext() {
  ctx_ = SSL_CTX_new(DTLS_method());
  if (!ctx_) return false;
  SSL_CTX_set_min_proto_version(ctx_, DTLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(ctx_, DTLS1_2_VERSION);
  // SSL_OP_NO_QUERY_MTU stops OpenSSL from asking the BIO for an MTU, so the link MTU given in
  // StartSSL is the one that counts.
  SSL_CTX_set_options(ctx_, SSL_OP_NO_TICKET | SSL_OP_NO_QUERY_MTU);
  SSL_CTX_set_read_ahead(ctx_, 1);
  if (SSL_CTX_set_cipher_list(ctx_, kCipherList) != 1) return false;
  if (SSL_CTX_use_certificate(ctx_, identity_->certificate().x509()) != 1 ||
      SSL_CTX_use_PrivateKey(ctx_, identity_->private_key()) != 1) {
    return false;
  }
  // Peers present self-signed certificates: the chain is not verified, the fingerprint is (RFC 8122).
  SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
  // Replaces OpenSSL's own chain verification, which a self-signed certificate would fail.
  SSL_CTX_set_cert_verify_callback(ctx_, &OpenSSLStreamAdapter::VerifyCallback, this);
  if (!srtp_suites_.empty()) {
    std::string profiles;
    for (int suite : srtp_suites_) {
      if (!profiles.empty()) profiles += ':';
      profiles += SrtpCryptoSuiteToName(suite);
    }
    // Returns 0 on success, unlike the rest of the API.
    if (SSL_CTX_set_tlsext_use_srtp(ctx_, profiles.c_str()) != 0) return false;
  }
  return true;
}

bool OpenSSLStreamAdapter::StartSSL() {
  // An adapter starts once: after this the state has left kNew, even when the setup fails.
  if (state_ != SSLState::kNew || !identity_) return false;
  ERR_clear_error();
  if (!SetupContext()) {
    Fail("context setup failed: " + OpenSslErrors());
    return false;
  }
  ssl_ = SSL_new(ctx_);
  BIO* bio = ssl_ ? CreateDatagramBio(&queues_) : nullptr;
  if (!bio) {
    Fail("SSL object setup failed");
    return false;
  }
  // One BIO serves both directions, and `ssl_` takes over its single reference.
  SSL_set_bio(ssl_, bio, bio);
  // TimerCallback gets the adapter from here, so this must be set before the handshake arms the
  // timer.
  SSL_set_app_data(ssl_, this);
  DTLS_set_link_mtu(ssl_, kLinkMtu);
  DTLS_set_timer_cb(ssl_, &OpenSSLStreamAdapter::TimerCallback);
  if (role_ == SSL_CLIENT) {
    SSL_set_connect_state(ssl_);
  } else {
    SSL_set_accept_state(ssl_);
  }
  SetState(SSLState::kConnecting);
  // For a client this first step queues the ClientHello, which the flush then sends. A server
  // finds no input and waits for OnPacketReceived.
  ContinueHandshake();
  FlushOutgoing();
  return state_ != SSLState::kFailed;
}

// The least length an encrypted record can have under the negotiated cipher, for example 24 bytes
// with AES-GCM. It is 0 until the handshake is done, so ShouldDropDatagram rejects nothing before
// then.
size_t OpenSSLStreamAdapter::MinimumCiphertextLength() const {
  const SSL_CIPHER* cipher = handshake_done_ ? SSL_get_current_cipher(ssl_) : nullptr;
  if (!cipher) return 0;
  switch (SSL_CIPHER_get_cipher_nid(cipher)) {
    case NID_aes_128_gcm:
    case NID_aes_256_gcm:
      return 8 + 16;  // explicit nonce and tag
    case NID_chacha20_poly1305:
      return 16;
    default:
      return 16 + 16;  // CBC: IV and one block
  }
}

bool OpenSSLStreamAdapter::ShouldDropDatagram(const uint8_t* data, size_t size) const {
  // DTLSPlaintext header (RFC 6347 section 4.1):
  //   type(1) version(2) epoch(2) sequence_number(6) length(2) fragment(length)
  // OpenSSL 3.0 stops reading for good on an encrypted record shorter than its cipher's overhead, so
  // such datagrams are dropped here, as DTLS drops any record it cannot decrypt.
  constexpr size_t kHeader = 13;
  size_t min_ciphertext = MinimumCiphertextLength();
  size_t offset = 0;
  // Steps from record to record: a record of length 20 occupies 33 bytes, so the next header is at
  // offset 33. Epoch 0 is unencrypted and exempt. With AES-GCM, a later-epoch record of length 23
  // drops the whole datagram, while 24 passes.
  while (offset + kHeader <= size) {
    const uint8_t* h = data + offset;
    uint16_t epoch = static_cast<uint16_t>(h[3] << 8 | h[4]);
    size_t length = static_cast<size_t>(h[11] << 8 | h[12]);
    if (epoch != 0 && length < min_ciphertext) return true;
    offset += kHeader + length;
  }
  return false;
}

void OpenSSLStreamAdapter::OnPacketReceived(const uint8_t* data, size_t size) {
  if (!ssl_ || state_ == SSLState::kFailed || state_ == SSLState::kClosed) return;
  if (ShouldDropDatagram(data, size)) return;
  queues_.incoming.emplace_back(data, data + size);
  // ContinueHandshake can set `handshake_done_`, which is why the next test is a separate `if` and
  // not an `else`.
  if (!handshake_done_) ContinueHandshake();
  // Also drains records that came with the last flight, and handshake retransmissions after it.
  if (handshake_done_) ReadApplicationData();
  // Whatever OpenSSL left unread is discarded, so it cannot be mistaken for input on a later call.
  queues_.incoming.clear();
  FlushOutgoing();
}

void OpenSSLStreamAdapter::ContinueHandshake() {
  ERR_clear_error();
  int r = SSL_do_handshake(ssl_);
  if (r == 1) {
    handshake_done_ = true;
    X509* peer = SSL_get0_peer_certificate(ssl_);
    if (!peer) {
      Fail("peer sent no certificate");
      return;
    }
    peer_certificate_ = std::make_unique<SSLCertificate>(peer);
    // OpenSSL is finished here but the state stays kConnecting; SetPeerCertificateDigest completes
    // the transition.
    if (!peer_digest_) return;  // stay connecting until the fingerprint is signalled
    if (!PeerCertificateMatches(*peer_certificate_)) {
      Fail("peer certificate does not match the fingerprint");
      return;
    }
    OnHandshakeDoneAndVerified();
    return;
  }
  int err = SSL_get_error(ssl_, r);
  if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) return;
  // The flag comes from VerifyCallback and gives a clear reason in place of OpenSSL's generic
  // verification error.
  if (fingerprint_mismatch_) {
    ERR_clear_error();
    Fail("peer certificate does not match the fingerprint");
    return;
  }
  Fail("handshake failed: " + OpenSslErrors());
}

void OpenSSLStreamAdapter::ReadApplicationData() {
  // 16384 bytes is the largest plaintext a TLS record may carry, so one read can take a full
  // record.
  uint8_t buf[16384];
  // The state is tested again on each pass because the data callback may close the adapter.
  while (state_ == SSLState::kConnecting || state_ == SSLState::kConnected) {
    // SSL_get_error also looks at the thread's error queue, so a stale entry would turn a harmless
    // retry into a failure.
    ERR_clear_error();
    int n = SSL_read(ssl_, buf, sizeof(buf));
    if (n > 0) {
      // Nothing reaches the application before the peer is verified.
      if (state_ == SSLState::kConnected && data_callback_) data_callback_(buf, static_cast<size_t>(n));
      continue;
    }
    int err = SSL_get_error(ssl_, n);
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) return;
    // A record too short to decrypt ends the read with no error queued; DTLS drops such records.
    if (err == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) return;
    // The peer sent close_notify. SSL_shutdown queues ours in reply, and the flush at the end of
    // OnPacketReceived sends it.
    if (err == SSL_ERROR_ZERO_RETURN) {
      SSL_shutdown(ssl_);
      SetState(SSLState::kClosed);
      return;
    }
    Fail("read failed (" + std::to_string(err) + "): " + OpenSslErrors());
    return;
  }
}

bool OpenSSLStreamAdapter::PeerCertificateMatches(const SSLCertificate& cert) const {
  if (!peer_digest_) return false;
  auto digest = cert.ComputeDigest(peer_digest_->algorithm);
  return digest && *digest == peer_digest_->digest;
}

int OpenSSLStreamAdapter::VerifyCallback(X509_STORE_CTX* store, void* arg) {
  auto* self = static_cast<OpenSSLStreamAdapter*>(arg);
  X509* leaf = X509_STORE_CTX_get0_cert(store);
  if (!leaf) return 0;
  // With the fingerprint already known, a mismatch aborts the handshake with an alert. Without it the
  // handshake may finish, and the check runs when the fingerprint arrives.
  if (self->peer_digest_ && !self->PeerCertificateMatches(SSLCertificate(leaf))) {
    self->fingerprint_mismatch_ = true;
    X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
    return 0;
  }
  return 1;
}

// OpenSSL passes 0 when it arms the timer for the first time. From 50 ms the delays run 50, 100,
// 200 ms and so on up to 60 s; the cap also keeps the doubling from overflowing.
unsigned int OpenSSLStreamAdapter::TimerCallback(SSL* ssl, unsigned int previous_us) {
  auto* self = static_cast<OpenSSLStreamAdapter*>(SSL_get_app_data(ssl));
  if (previous_us == 0) return self->initial_timeout_us_;
  return std::min(previous_us * 2, kMaxTimeoutUs);
}

void OpenSSLStreamAdapter::OnHandshakeDoneAndVerified() {
  // Records read before this point were dropped unread: nothing passes before the peer is verified.
  SetState(SSLState::kConnected);
}

bool OpenSSLStreamAdapter::SendData(const uint8_t* data, size_t size) {
  if (state_ != SSLState::kConnected || size == 0) return false;
  ERR_clear_error();
  int n = SSL_write(ssl_, data, static_cast<int>(size));
  bool ok = n == static_cast<int>(size);
  // A want-read or want-write result returns false but keeps the session alive; other errors end
  // it.
  if (n <= 0) {
    int err = SSL_get_error(ssl_, n);
    if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) Fail("write failed: " + OpenSslErrors());
  }
  FlushOutgoing();
  return ok;
}

void OpenSSLStreamAdapter::Close() {
  if (ssl_ && (state_ == SSLState::kConnecting || state_ == SSLState::kConnected)) {
    ERR_clear_error();
    // Queues close_notify, which has to be flushed before the state callback reports the close. A
    // failed session stays kFailed.
    SSL_shutdown(ssl_);
    FlushOutgoing();
  }
  if (state_ != SSLState::kFailed) SetState(SSLState::kClosed);
}

std::optional<int64_t> OpenSSLStreamAdapter::GetTimeoutMs() {
  if (!ssl_ || state_ == SSLState::kFailed || state_ == SSLState::kClosed) return std::nullopt;
  timeval tv{};
  if (DTLSv1_get_timeout(ssl_, &tv) != 1) return std::nullopt;
  // Rounds up to whole milliseconds: 1500 us left gives 2, since waking after 1 ms would find the
  // timer not yet expired.
  return static_cast<int64_t>(tv.tv_sec) * 1000 + (tv.tv_usec + 999) / 1000;
}

void OpenSSLStreamAdapter::HandleTimeout() {
  if (!ssl_ || state_ == SSLState::kFailed || state_ == SSLState::kClosed) return;
  ERR_clear_error();
  if (DTLSv1_handle_timeout(ssl_) < 0) {
    Fail("retransmission limit reached: " + OpenSslErrors());
  } else if (!handshake_done_) {
    ContinueHandshake();
  }
  FlushOutgoing();
}

int OpenSSLStreamAdapter::GetDtlsSrtpCryptoSuite() const {
  if (!ssl_ || !handshake_done_) return kSrtpInvalidCryptoSuite;
  const SRTP_PROTECTION_PROFILE* profile = SSL_get_selected_srtp_profile(ssl_);
  return profile ? static_cast<int>(profile->id) : kSrtpInvalidCryptoSuite;
}

std::string OpenSSLStreamAdapter::GetSslCipherSuiteName() const {
  if (!ssl_ || !handshake_done_) return {};
  const SSL_CIPHER* cipher = SSL_get_current_cipher(ssl_);
  return cipher ? SSL_CIPHER_standard_name(cipher) : "";
}

std::unique_ptr<SSLCertificate> OpenSSLStreamAdapter::GetPeerCertificate() const {
  return peer_certificate_ ? peer_certificate_->Clone() : nullptr;
}

bool OpenSSLStreamAdapter::ExportKeyingMaterial(std::string_view label, const uint8_t* context,
                                                size_t context_len, bool use_context, uint8_t* result,
                                                size_t result_len) {
  // Requires kConnected and not just a finished handshake, so no keys are derived for a peer whose
  // fingerprint is still unchecked.
  if (state_ != SSLState::kConnected) return false;
  std::string l(label);
  return SSL_export_keying_material(ssl_, result, result_len, l.c_str(), l.size(), context, context_len,
                                    use_context ? 1 : 0) == 1;
}

void OpenSSLStreamAdapter::Fail(std::string reason) {
  // Stored before the state changes, so the reason is already in place when the state callback
  // runs.
  last_error_ = std::move(reason);
  SetState(SSLState::kFailed);
}

void OpenSSLStreamAdapter::SetState(SSLState state) {
  if (state_ == state) return;
  // Assigned before the callback, so a re-entrant call sees the new state. Setting the same state
  // again notifies nobody.
  state_ = state;
  if (state_callback_) state_callback_(state);
}

void OpenSSLStreamAdapter::FlushOutgoing() {
  if (flushing_) return;  // a callback re-entered us; the outer loop sends what it queues
  flushing_ = true;
  while (!queues_.outgoing.empty()) {
    std::vector<std::vector<uint8_t>> out;
    // Sends from a local batch because a send callback may re-enter and append to the queue, which
    // would invalidate iteration over it. The outer loop then picks up the additions, in order.
    out.swap(queues_.outgoing);
    for (const auto& datagram : out) {
      if (send_callback_) send_callback_(datagram.data(), datagram.size());
    }
  }
  flushing_ = false;
}

}  // namespace rtc
