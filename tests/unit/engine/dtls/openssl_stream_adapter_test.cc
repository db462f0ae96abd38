/*
 * Drives pairs of DTLS adapters through handshakes, data exchange, key export, loss, closing and
 * junk input. A DtlsPair holds a client and a server, each with its adapter, its own fingerprint
 * and a list of the payloads it received. The usual path is to give the sides each other's
 * fingerprints, call Start, then Pump, and only then look at states or send data. Settings that
 * shape the handshake, such as SRTP suites, the packet filter and timeouts, are made before Start.
 * Payloads sent by one side show up on the other only after another Pump.
 */
#include "engine/rtc_base/openssl_stream_adapter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/pc/dtls_srtp_transport.h"
#include "unit/engine/dtls/dtls_test_link.h"

namespace rtc {
namespace {

using dtls_test::DtlsPair;

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(OpenSSLStreamAdapter, HandshakeWithFingerprintsKnownUpFront) {
  DtlsPair p;
  p.ExchangeFingerprints();
  ASSERT_TRUE(p.Start());
  p.Pump();
  ASSERT_TRUE(p.BothConnected());
  EXPECT_FALSE(p.client.dtls->GetSslCipherSuiteName().empty());
  auto peer = p.client.dtls->GetPeerCertificate();
  ASSERT_TRUE(peer);
  // Hashing the certificate the client received must give the fingerprint the server announces,
  // which ties the peer certificate to the server's identity.
  EXPECT_EQ(SSLFingerprint::Create("sha-256", *peer), p.server.fingerprint());

  auto hello = Bytes("hello from client");
  auto reply = Bytes("and back");
  ASSERT_TRUE(p.client.dtls->SendData(hello.data(), hello.size()));
  ASSERT_TRUE(p.server.dtls->SendData(reply.data(), reply.size()));
  p.Pump();
  // One SendData call gives exactly one received entry, so message boundaries survive the trip.
  ASSERT_EQ(p.server.received_data.size(), 1u);
  EXPECT_EQ(p.server.received_data[0], hello);
  ASSERT_EQ(p.client.received_data.size(), 1u);
  EXPECT_EQ(p.client.received_data[0], reply);
}

TEST(OpenSSLStreamAdapter, MismatchedFingerprintFailsTheHandshake) {
  for (bool wrong_on_client : {true, false}) {
    DtlsPair p;
    p.ExchangeFingerprints();
    // A digest of the right algorithm and length that belongs to neither side, so only the
    // comparison with the peer's certificate can fail.
    auto stranger = *SSLFingerprint::Create("sha-256", SSLIdentity::Create("x")->certificate());
    SSLStreamAdapter& victim = wrong_on_client ? *p.client.dtls : *p.server.dtls;
    // Replaces the correct digest set by ExchangeFingerprints. It has to happen before Start, so
    // that the handshake itself meets the wrong value.
    victim.SetPeerCertificateDigest("sha-256", stranger.digest.data(), stranger.digest.size());
    p.Start();
    p.Pump();
    EXPECT_EQ(victim.state(), SSLState::kFailed) << wrong_on_client;
    // The side holding the correct digest must not reach kConnected either, and neither side may
    // send or receive application data.
    EXPECT_NE(p.client.dtls->state(), SSLState::kConnected);
    EXPECT_NE(p.server.dtls->state(), SSLState::kConnected);
    auto data = Bytes("secret");
    EXPECT_FALSE(p.client.dtls->SendData(data.data(), data.size()));
    EXPECT_FALSE(p.server.dtls->SendData(data.data(), data.size()));
    p.Pump();
    EXPECT_TRUE(p.client.received_data.empty());
    EXPECT_TRUE(p.server.received_data.empty());
  }
}

TEST(OpenSSLStreamAdapter, FingerprintArrivingAfterTheHandshakeIsStillChecked) {
  DtlsPair p;
  // Only the server learns its peer's digest here; the client is started without one.
  auto c = p.client.fingerprint();
  p.server.dtls->SetPeerCertificateDigest(c.algorithm, c.digest.data(), c.digest.size());
  ASSERT_TRUE(p.Start());
  p.Pump();
  // The client finished the handshake but holds back until it knows whom it talks to.
  EXPECT_EQ(p.client.dtls->state(), SSLState::kConnecting);
  ASSERT_EQ(p.server.dtls->state(), SSLState::kConnected);
  auto early = Bytes("too early");
  EXPECT_FALSE(p.client.dtls->SendData(early.data(), early.size()));
  // The server already knows its peer and may send, so this payload does leave. The client must
  // not hand it up while it cannot tell who sent it.
  ASSERT_TRUE(p.server.dtls->SendData(early.data(), early.size()));
  p.Pump();
  EXPECT_TRUE(p.client.received_data.empty());

  // The client's own fingerprint serves as the wrong one: well formed, but not the digest of the
  // server's certificate.
  auto wrong = p.client.fingerprint();
  // A late digest is checked inside this call: the error and the kFailed state are both there
  // without another Pump.
  EXPECT_EQ(p.client.dtls->SetPeerCertificateDigest(wrong.algorithm, wrong.digest.data(), wrong.digest.size()),
            SSLPeerCertificateDigestError::kVerificationFailed);
  EXPECT_EQ(p.client.dtls->state(), SSLState::kFailed);

  // The failed client cannot be used for the good case, so a second pair repeats the steps with
  // the server's real digest.
  DtlsPair q;
  // The pointer passed here stays valid for the call even if fingerprint() returns a temporary, as
  // temporaries live to the end of the full expression. 32 is the byte length of a SHA-256 digest.
  q.server.dtls->SetPeerCertificateDigest(q.client.fingerprint().algorithm,
                                          q.client.fingerprint().digest.data(), 32);
  ASSERT_TRUE(q.Start());
  q.Pump();
  auto s = q.server.fingerprint();
  EXPECT_EQ(q.client.dtls->SetPeerCertificateDigest(s.algorithm, s.digest.data(), s.digest.size()),
            SSLPeerCertificateDigestError::kNone);
  // No Pump comes between the digest and this check: accepting the digest alone moves the client
  // to kConnected.
  EXPECT_TRUE(q.BothConnected());
}

TEST(OpenSSLStreamAdapter, RejectsBadDigestArguments) {
  auto dtls = SSLStreamAdapter::Create();
  uint8_t digest[32] = {};
  // 16 bytes is the correct MD5 length, so the algorithm name is what gets refused. In the next
  // call the name is fine and 20 bytes is too short for SHA-256.
  EXPECT_EQ(dtls->SetPeerCertificateDigest("md5", digest, 16), SSLPeerCertificateDigestError::kUnknownAlgorithm);
  EXPECT_EQ(dtls->SetPeerCertificateDigest("sha-256", digest, 20), SSLPeerCertificateDigestError::kInvalidLength);
  EXPECT_FALSE(dtls->StartSSL());  // no identity
}

TEST(OpenSSLStreamAdapter, NegotiatesEachSrtpProfileAndBothSidesExportTheSameKeys) {
  struct Case {
    std::vector<int> client;
    std::vector<int> server;
    int expected;
  };
  // The rows cover one shared suite, a single offer against the defaults, defaults on both sides,
  // a client whose first choice the server lacks, and no suite in common.
  const Case cases[] = {
      {{kSrtpAes128CmSha1_80}, {kSrtpAes128CmSha1_80}, kSrtpAes128CmSha1_80},
      {{kSrtpAes128CmSha1_32}, GetDefaultSrtpCryptoSuites(), kSrtpAes128CmSha1_32},
      {GetDefaultSrtpCryptoSuites(), GetDefaultSrtpCryptoSuites(), kSrtpAeadAes128Gcm},
      {{kSrtpAes128CmSha1_80, kSrtpAeadAes128Gcm}, {kSrtpAeadAes128Gcm}, kSrtpAeadAes128Gcm},
      {{kSrtpAes128CmSha1_80}, {kSrtpAeadAes128Gcm}, kSrtpInvalidCryptoSuite},
  };
  for (const Case& c : cases) {
    DtlsPair p;
    ASSERT_TRUE(p.client.dtls->SetDtlsSrtpCryptoSuites(c.client));
    ASSERT_TRUE(p.server.dtls->SetDtlsSrtpCryptoSuites(c.server));
    p.ExchangeFingerprints();
    ASSERT_TRUE(p.Start());
    p.Pump();
    // Holds for the last row too: without a common SRTP suite the DTLS handshake still completes,
    // and only the suite and the keys are missing.
    ASSERT_TRUE(p.BothConnected());
    EXPECT_EQ(p.client.dtls->GetDtlsSrtpCryptoSuite(), c.expected);
    EXPECT_EQ(p.server.dtls->GetDtlsSrtpCryptoSuite(), c.expected);
    auto ck = webrtc::ExtractDtlsSrtpKeys(*p.client.dtls, SSL_CLIENT);
    auto sk = webrtc::ExtractDtlsSrtpKeys(*p.server.dtls, SSL_SERVER);
    if (c.expected == kSrtpInvalidCryptoSuite) {
      EXPECT_FALSE(ck);
      continue;
    }
    ASSERT_TRUE(ck && sk);
    int key_len = 0, salt_len = 0;
    ASSERT_TRUE(GetSrtpKeyAndSaltLengths(c.expected, &key_len, &salt_len));
    // Each exported key is the master key followed in size by its salt, for example 16 + 14 = 30
    // bytes for AES-128 CM.
    EXPECT_EQ(ck->send_key.size(), static_cast<size_t>(key_len + salt_len));
    // What one side sends with, the other must receive with. The two directions use different
    // keys, so a mix-up of roles would show here.
    EXPECT_EQ(ck->send_key, sk->recv_key);
    EXPECT_EQ(ck->recv_key, sk->send_key);
    EXPECT_NE(ck->send_key, ck->recv_key);
  }
}

TEST(OpenSSLStreamAdapter, RetransmitsALostFlight) {
  DtlsPair p;
  int from_client = 0;
  int from_server = 0;
  // Lose the ClientHello and the first datagram of the server's flight.
  p.filter = [&](bool client, const std::vector<uint8_t>&) {
    // The filter returns true to let a datagram through. The first one from each side counts as 1,
    // fails the test > 1 and is dropped; the second counts as 2 and passes.
    return client ? ++from_client > 1 : ++from_server > 1;
  };
  p.client.dtls->SetInitialRetransmissionTimeout(5);
  p.server.dtls->SetInitialRetransmissionTimeout(5);
  p.ExchangeFingerprints();
  ASSERT_TRUE(p.Start());
  // Gives up after 200 rounds of at least 2 ms each, so a handshake that never recovers fails the
  // test instead of hanging it.
  for (int i = 0; i < 200 && !p.BothConnected(); ++i) {
    p.Pump();
    for (auto* side : {&p.client, &p.server}) {
      auto t = side->dtls->GetTimeoutMs();
      // An empty value means no timer is running; zero or less means it has expired and the flight
      // is due to be sent again.
      if (t && *t <= 0) side->dtls->HandleTimeout();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // OpenSSL's timer runs on the wall clock
  }
  EXPECT_TRUE(p.BothConnected());
  // The counters include the dropped datagram, so more than 2 means that at least two more
  // followed the loss.
  EXPECT_GT(from_client, 2);
  EXPECT_GT(from_server, 2);
}

TEST(OpenSSLStreamAdapter, CloseNotifyClosesThePeer) {
  DtlsPair p;
  p.ExchangeFingerprints();
  ASSERT_TRUE(p.Start());
  p.Pump();
  ASSERT_TRUE(p.BothConnected());
  p.client.dtls->Close();
  // Close acts on the client alone; this Pump carries the notice that closes the server.
  p.Pump();
  EXPECT_EQ(p.client.dtls->state(), SSLState::kClosed);
  EXPECT_EQ(p.server.dtls->state(), SSLState::kClosed);
}

TEST(OpenSSLStreamAdapter, GarbageDatagramsDoNotBreakAnAssociation) {
  DtlsPair p;
  p.ExchangeFingerprints();
  ASSERT_TRUE(p.Start());
  p.Pump();
  ASSERT_TRUE(p.BothConnected());
  // Encrypted records of every short length, a forged one of full length, and cut-off headers.
  for (uint8_t len = 0; len < 40; ++len) {
    // The last header byte equals the number of body bytes added below, so the uncut record is
    // consistent in length and has to fail on its content.
    std::vector<uint8_t> junk = {23, 0xfe, 0xfd, 0, 1, 0, 0, 0, 0, 0, 9, 0, len};
    for (uint8_t i = 0; i < len; ++i) junk.push_back(i);
    p.server.dtls->OnPacketReceived(junk.data(), junk.size());
    // Half of 13 + len bytes: len 0 leaves 6, inside the header, while len 39 leaves 26, a full
    // header with a body cut short.
    junk.resize(junk.size() / 2);
    p.server.dtls->OnPacketReceived(junk.data(), junk.size());
  }
  EXPECT_EQ(p.server.dtls->state(), SSLState::kConnected)
      << static_cast<OpenSSLStreamAdapter&>(*p.server.dtls).last_error();
  auto data = Bytes("still fine");
  ASSERT_TRUE(p.client.dtls->SendData(data.data(), data.size()));
  p.Pump();
  // Exactly one entry: none of the junk was delivered as data, and the real message still got
  // through.
  ASSERT_EQ(p.server.received_data.size(), 1u);
}

}  // namespace
}  // namespace rtc
