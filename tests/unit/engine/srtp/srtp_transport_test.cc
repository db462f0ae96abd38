/*
 * Runs RTP and RTCP packets through SRTP protection, keyed either by a real DTLS handshake or by
 * keys given directly, and checks how incoming packets are told apart by their first bytes.
 * `KeyedPair` joins two transports in memory: what `a` sends is recorded on `wire` and handed at
 * once to `b`, whose receivers collect the decrypted packets. Tests can then replay or alter
 * recorded packets and read the failure count. Each suite must restore the exact packet, add its
 * own tag length and refuse anything that does not authenticate.
 */
#include "engine/pc/srtp_transport.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/pc/dtls_srtp_demux.h"
#include "engine/pc/dtls_srtp_transport.h"
#include "unit/engine/dtls/dtls_test_link.h"

namespace webrtc {
namespace {

// Builds a 12-byte header (version 2, payload type 96) followed by 160 payload bytes that depend
// on `seq`, so packets with neighbouring numbers differ throughout.
std::vector<uint8_t> RtpPacket(uint16_t seq, uint32_t ssrc = 0x11223344) {
  std::vector<uint8_t> p = {0x80, 96, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq),
                            0, 0, 0x10, 0x00,
                            static_cast<uint8_t>(ssrc >> 24), static_cast<uint8_t>(ssrc >> 16),
                            static_cast<uint8_t>(ssrc >> 8), static_cast<uint8_t>(ssrc)};
  for (int i = 0; i < 160; ++i) p.push_back(static_cast<uint8_t>(i * 7 + seq));
  return p;
}

std::vector<uint8_t> RtcpReceiverReport(uint32_t ssrc = 0x55667788) {
  // RR with no report blocks: V=2, PT=201, length 1.
  return {0x80, 201, 0, 1, static_cast<uint8_t>(ssrc >> 24), static_cast<uint8_t>(ssrc >> 16),
          static_cast<uint8_t>(ssrc >> 8), static_cast<uint8_t>(ssrc)};
}

// Both ends keyed through a real DTLS handshake that negotiated `suite`.
struct KeyedPair {
  explicit KeyedPair(int suite) {
    // Suites and fingerprints must be in place before the handshake starts, and the SRTP keys can
    // be drawn only after it completes. The opposite roles make the key one side sends with the
    // key the other receives with.
    dtls.client.dtls->SetDtlsSrtpCryptoSuites({suite});
    dtls.server.dtls->SetDtlsSrtpCryptoSuites({suite});
    dtls.ExchangeFingerprints();
    dtls.Start();
    dtls.Pump();
    ok = dtls.BothConnected() && a.SetupDtlsSrtp(*dtls.client.dtls, rtc::SSL_CLIENT) &&
         b.SetupDtlsSrtp(*dtls.server.dtls, rtc::SSL_SERVER);
    // The callbacks capture `this`, so the pair must stay where it was built. Delivery is
    // synchronous: when a send returns, `rtp` or `rtcp` is already filled.
    a.SetPacketSender([this](std::vector<uint8_t> p, bool) {
      wire.push_back(p);
      b.OnPacketReceived(p.data(), p.size());
      return true;
    });
    b.SetRtpPacketReceiver([this](std::vector<uint8_t> p) { rtp.push_back(std::move(p)); });
    b.SetRtcpPacketReceiver([this](std::vector<uint8_t> p) { rtcp.push_back(std::move(p)); });
  }
  rtc::dtls_test::DtlsPair dtls;
  DtlsSrtpTransport a;
  DtlsSrtpTransport b;
  bool ok = false;
  std::vector<std::vector<uint8_t>> wire, rtp, rtcp;
};

class SrtpTransportProfiles : public ::testing::TestWithParam<int> {};

TEST_P(SrtpTransportProfiles, RoundTripThroughDtlsKeysAndRejectsTamperingAndReplay) {
  KeyedPair p(GetParam());
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.a.send_crypto_suite(), GetParam());

  auto rtp = RtpPacket(1);
  ASSERT_TRUE(p.a.SendRtpPacket(rtp));
  ASSERT_EQ(p.rtp.size(), 1u);
  EXPECT_EQ(p.rtp[0], rtp);
  EXPECT_GT(p.wire[0].size(), rtp.size());
  // The payload is not on the wire in the clear.
  EXPECT_NE(std::vector<uint8_t>(p.wire[0].begin() + 12, p.wire[0].begin() + 40),
            std::vector<uint8_t>(rtp.begin() + 12, rtp.begin() + 40));

  auto rtcp = RtcpReceiverReport();
  ASSERT_TRUE(p.a.SendRtcpPacket(rtcp));
  ASSERT_EQ(p.rtcp.size(), 1u);
  EXPECT_EQ(p.rtcp[0], rtcp);

  // A replayed packet, then a tampered one (payload, header, tag), none get through.
  auto replay = p.wire[0];
  // Packet 1 is intact and would authenticate, so only the record of sequence numbers already seen
  // can refuse it.
  p.b.OnPacketReceived(replay.data(), replay.size());
  ASSERT_TRUE(p.a.SendRtpPacket(RtpPacket(2)));
  auto original = p.wire.back();
  // Offset 20 is in the payload, 3 is the low byte of the sequence number and the last byte
  // belongs to the tag. Flipping bit 0 at offset 3 turns number 2 into 3, which `b` has not seen,
  // so there only authentication can refuse the packet.
  for (size_t at : {size_t{20}, size_t{3}, original.size() - 1}) {
    auto tampered = original;
    tampered[at] ^= 0x01;
    p.b.OnPacketReceived(tampered.data(), tampered.size());
  }
  // The report was the second packet sent. It is 8 bytes long, so byte 9 lies in what protection
  // appended to it.
  auto tampered_rtcp = p.wire[1];
  tampered_rtcp[9] ^= 0x80;
  p.b.OnPacketReceived(tampered_rtcp.data(), tampered_rtcp.size());
  // One replay, three altered RTP packets and one altered RTCP packet make five.
  EXPECT_EQ(p.b.unprotect_failures(), 5u);
  EXPECT_EQ(p.rtp.size(), 2u);  // packet 1 and packet 2 only
  EXPECT_EQ(p.rtcp.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(AllProfiles, SrtpTransportProfiles,
                         ::testing::Values(rtc::kSrtpAes128CmSha1_80, rtc::kSrtpAes128CmSha1_32,
                                           rtc::kSrtpAeadAes128Gcm));

TEST(SrtpTransport, SdesKeysAndTagLengths) {
  struct Case {
    int suite;
    // Master key and salt together: 16 + 14 bytes for the AES-CM suites, 16 + 12 for GCM.
    size_t key_len;
    // The authentication tag is all that is added to an RTP packet: 80 bits are 10 bytes, 32 bits
    // are 4, and GCM uses 16.
    size_t rtp_overhead;
  };
  const Case cases[] = {{rtc::kSrtpAes128CmSha1_80, 30, 10},
                        {rtc::kSrtpAes128CmSha1_32, 30, 4},
                        {rtc::kSrtpAeadAes128Gcm, 28, 16}};
  for (const Case& c : cases) {
    std::vector<uint8_t> k1(c.key_len), k2(c.key_len);
    for (size_t i = 0; i < c.key_len; ++i) {
      k1[i] = static_cast<uint8_t>(i);
      k2[i] = static_cast<uint8_t>(0xa0 + i);
    }
    SrtpTransport a, b;
    ASSERT_TRUE(a.SetRtpParams(c.suite, k1.data(), k1.size(), c.suite, k2.data(), k2.size()));
    // The send key comes first and the receive key second, so `b` takes the two in swapped order.
    ASSERT_TRUE(b.SetRtpParams(c.suite, k2.data(), k2.size(), c.suite, k1.data(), k1.size()));
    auto pkt = RtpPacket(7);
    auto protected_pkt = pkt;
    // Works in place and grows the vector by the tag; `UnprotectRtp` shortens it again.
    ASSERT_TRUE(a.ProtectRtp(protected_pkt));
    EXPECT_EQ(protected_pkt.size(), pkt.size() + c.rtp_overhead);
    ASSERT_TRUE(b.UnprotectRtp(protected_pkt));
    EXPECT_EQ(protected_pkt, pkt);

    // The wrong key fails authentication.
    SrtpTransport c2;
    // `a` sends with `k1`, but this transport expects `k2` on receipt.
    ASSERT_TRUE(c2.SetRtpParams(c.suite, k2.data(), k2.size(), c.suite, k2.data(), k2.size()));
    auto again = RtpPacket(8);
    ASSERT_TRUE(a.ProtectRtp(again));
    EXPECT_FALSE(c2.UnprotectRtp(again));

    // A key of the wrong length leaves SRTP inactive.
    SrtpTransport d;
    // Only the send key is one byte short, yet the whole call fails and neither direction becomes
    // active.
    EXPECT_FALSE(d.SetRtpParams(c.suite, k1.data(), k1.size() - 1, c.suite, k2.data(), k2.size()));
    EXPECT_FALSE(d.IsSrtpActive());
    EXPECT_FALSE(d.SendRtpPacket(RtpPacket(1)));
  }
}

TEST(SrtpTransport, DropsEverythingUntilKeyed) {
  SrtpTransport t;
  int got = 0;
  t.SetRtpPacketReceiver([&](std::vector<uint8_t>) { ++got; });
  auto pkt = RtpPacket(1);
  // Without keys the packet is dropped before the receiver; it is not passed on undecrypted.
  t.OnPacketReceived(pkt.data(), pkt.size());
  EXPECT_EQ(got, 0);
}

TEST(DtlsSrtpDemux, ClassifiesByFirstByte) {
  struct Case {
    std::vector<uint8_t> bytes;
    DemuxPacketKind kind;
  };
  // Twelve zero bytes are the smallest RTP header. Second byte 111 marks this one as RTP, while
  // 200 below marks RTCP, which is accepted at only four bytes.
  std::vector<uint8_t> rtp(12, 0);
  rtp[0] = 0x80;
  rtp[1] = 111;
  std::vector<uint8_t> rtcp = {0x81, 200, 0, 6};
  std::vector<uint8_t> short_rtp = {0x80, 96, 0, 1};
  // The values sit at the edges of the ranges: 3 and 4 around the end of STUN, 63 and 64 between
  // DTLS and TURN channels, 79 and 80 at the end of those. 0xc0 has version bits 3, so it is not
  // RTP.
  const Case cases[] = {
      {{}, DemuxPacketKind::kUnknown},       {{0x00, 0x01}, DemuxPacketKind::kStun},
      {{0x03}, DemuxPacketKind::kStun},      {{0x04}, DemuxPacketKind::kUnknown},
      {{16}, DemuxPacketKind::kZrtp},        {{20}, DemuxPacketKind::kDtls},
      {{22, 0xfe, 0xfd}, DemuxPacketKind::kDtls}, {{63}, DemuxPacketKind::kDtls},
      {{64}, DemuxPacketKind::kTurnChannel}, {{79}, DemuxPacketKind::kTurnChannel},
      {{80}, DemuxPacketKind::kUnknown},     {rtp, DemuxPacketKind::kRtp},
      {rtcp, DemuxPacketKind::kRtcp},        {short_rtp, DemuxPacketKind::kUnknown},
      {{0xc0, 96}, DemuxPacketKind::kUnknown}, {{0xff}, DemuxPacketKind::kUnknown},
  };
  for (const Case& c : cases) {
    // The empty case passes size 0 with a pointer that may be null, so the size must be checked
    // before the first byte is read.
    EXPECT_EQ(ClassifyPacket(c.bytes.data(), c.bytes.size()), c.kind)
        << (c.bytes.empty() ? -1 : c.bytes[0]);
  }
}

}  // namespace
}  // namespace webrtc
