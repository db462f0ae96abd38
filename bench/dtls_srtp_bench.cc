// SRTP protect/unprotect throughput per profile, and the time of a whole in-memory DTLS handshake
// (both ends, key generation excluded).
#include <benchmark/benchmark.h>

#include <deque>
#include <vector>

#include "engine/pc/srtp_transport.h"
#include "engine/rtc_base/ssl_fingerprint.h"
#include "engine/rtc_base/ssl_stream_adapter.h"

namespace {

// Builds a 12-byte RTP header (version 2, payload type 96, timestamp 0) and a constant payload.
// The sequence number goes in high byte first: 258 is written as 1, 2.
std::vector<uint8_t> RtpPacket(size_t payload, uint16_t seq) {
  std::vector<uint8_t> p = {0x80, 96, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq), 0, 0, 0, 0,
                            1, 2, 3, 4};
  p.resize(12 + payload, 0xab);
  return p;
}

// The two keys are crossed: what one end uses for sending, the other uses for receiving. Without
// the swap `b` could not open the packets that `a` protects.
void KeyPair(int suite, webrtc::SrtpTransport& a, webrtc::SrtpTransport& b) {
  int key_len = 0, salt_len = 0;
  rtc::GetSrtpKeyAndSaltLengths(suite, &key_len, &salt_len);
  // Key and salt lie in one buffer, key first, so its length depends on the profile: 16 + 14 = 30
  // bytes for the AES-CM suites, 16 + 12 = 28 for AES-GCM.
  std::vector<uint8_t> k1(static_cast<size_t>(key_len + salt_len), 1), k2(k1.size(), 2);
  a.SetRtpParams(suite, k1.data(), k1.size(), suite, k2.data(), k2.size());
  b.SetRtpParams(suite, k2.data(), k2.size(), suite, k1.data(), k1.size());
}

void BM_SrtpProtect(benchmark::State& state) {
  webrtc::SrtpTransport a, b;
  KeyPair(static_cast<int>(state.range(0)), a, b);
  uint16_t seq = 0;
  for (auto _ : state) {
    auto p = RtpPacket(1200, ++seq);
    benchmark::DoNotOptimize(a.ProtectRtp(p));
  }
  // 1212 is the 12-byte header plus 1200 bytes of payload; what SRTP adds to the packet is not
  // counted.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1212);
}

void BM_SrtpUnprotect(benchmark::State& state) {
  webrtc::SrtpTransport a, b;
  KeyPair(static_cast<int>(state.range(0)), a, b);
  uint16_t seq = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each round needs a newly protected packet with the next number, since SRTP's replay check
    // refuses a packet it has already accepted. Making it is kept off the clock.
    auto p = RtpPacket(1200, ++seq);
    a.ProtectRtp(p);
    state.ResumeTiming();
    benchmark::DoNotOptimize(b.UnprotectRtp(p));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1212);
}

BENCHMARK(BM_SrtpProtect)->Arg(rtc::kSrtpAes128CmSha1_80)->Arg(rtc::kSrtpAes128CmSha1_32)->Arg(rtc::kSrtpAeadAes128Gcm);
BENCHMARK(BM_SrtpUnprotect)->Arg(rtc::kSrtpAes128CmSha1_80)->Arg(rtc::kSrtpAes128CmSha1_32)->Arg(rtc::kSrtpAeadAes128Gcm);

void BM_DtlsHandshake(benchmark::State& state) {
  auto client_id = rtc::SSLIdentity::Create("c");
  auto server_id = rtc::SSLIdentity::Create("s");
  auto cf = *rtc::SSLFingerprint::Create("sha-256", client_id->certificate());
  auto sf = *rtc::SSLFingerprint::Create("sha-256", server_id->certificate());
  for (auto _ : state) {
    auto client = rtc::SSLStreamAdapter::Create();
    auto server = rtc::SSLStreamAdapter::Create();
    std::deque<std::vector<uint8_t>> to_client, to_server;
    client->SetIdentity(client_id->Clone());
    server->SetIdentity(server_id->Clone());
    client->SetRole(rtc::SSL_CLIENT);
    server->SetRole(rtc::SSL_SERVER);
    client->SetDtlsSrtpCryptoSuites(rtc::GetDefaultSrtpCryptoSuites());
    server->SetDtlsSrtpCryptoSuites(rtc::GetDefaultSrtpCryptoSuites());
    // Each end is given the digest of the other's certificate. The certificates are made here with
    // no authority behind them, so the digest is what ties a peer to its identity.
    client->SetPeerCertificateDigest(sf.algorithm, sf.digest.data(), sf.digest.size());
    server->SetPeerCertificateDigest(cf.algorithm, cf.digest.data(), cf.digest.size());
    // The callbacks only copy the datagram into a queue. Neither end is called from within the
    // other's processing, and nothing arrives before both have started.
    client->SetSendCallback([&](const uint8_t* d, size_t n) { to_server.emplace_back(d, d + n); });
    server->SetSendCallback([&](const uint8_t* d, size_t n) { to_client.emplace_back(d, d + n); });
    server->StartSSL();
    client->StartSSL();
    // Passes datagrams back and forth until neither end has more to say. Nothing is lost in
    // memory, so no retransmission timer is driven here.
    while (!to_client.empty() || !to_server.empty()) {
      while (!to_server.empty()) {
        auto d = std::move(to_server.front());
        to_server.pop_front();
        server->OnPacketReceived(d.data(), d.size());
      }
      while (!to_client.empty()) {
        auto d = std::move(to_client.front());
        to_client.pop_front();
        client->OnPacketReceived(d.data(), d.size());
      }
    }
    // A stalled handshake also leaves both queues empty and ends the loop, so the state has to be
    // checked to tell it from a finished one.
    if (client->state() != rtc::SSLState::kConnected) state.SkipWithError("handshake failed");
  }
}
BENCHMARK(BM_DtlsHandshake)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
