/*
 * Checks how packets arriving on one shared transport are handed out to the per-section transports
 * a demuxer returns, and that sends on those go back to the shared one. Helpers build small RTP
 * and RTCP packets byte by byte, the fixture registers three sections whose receivers count
 * deliveries by mid, and the tests inject packets into the fake transport and compare the counts.
 * The demuxer keeps what it learns between packets, so the order of injections within a test
 * matters.
 */
#include "engine/pc/rtp_demuxer.h"

#include <gtest/gtest.h>

#include <map>

namespace webrtc {
namespace {

// The bundled transport of the tests: records what is sent, delivers what the test injects.
class FakeBundled : public RtpPacketTransport {
 public:
  bool SendRtpPacket(std::vector<uint8_t> p) override {
    sent.push_back(std::move(p));
    return true;
  }
  bool SendRtcpPacket(std::vector<uint8_t> p) override {
    sent.push_back(std::move(p));
    return true;
  }
  bool IsReadyToSend() const override { return true; }
  void InjectRtp(std::vector<uint8_t> p) { DeliverRtp(std::move(p)); }
  void InjectRtcp(std::vector<uint8_t> p) { DeliverRtcp(std::move(p)); }
  std::vector<std::vector<uint8_t>> sent;
};

// Appends `x` in network byte order, highest byte first: 0x01020304 becomes 1, 2, 3, 4.
void Put32(std::vector<uint8_t>* v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v->push_back(static_cast<uint8_t>(x >> s));
}

// An RTP packet with, when `mid` is given, a one-byte-header mid extension of id 4.
std::vector<uint8_t> Rtp(uint8_t pt, uint32_t ssrc, const std::string& mid = "") {
  std::vector<uint8_t> p = {static_cast<uint8_t>(mid.empty() ? 0x80 : 0x90), pt, 0, 1, 0, 0, 0, 0};
  Put32(&p, ssrc);
  if (!mid.empty()) {
    // Extension length in 32-bit words, rounded up: one element header byte plus the mid. "abc"
    // gives (1 + 3 + 3) / 4 = 1 word, so no padding follows; "2" also gives 1 and needs two zero
    // bytes.
    size_t words = (1 + mid.size() + 3) / 4;
    p.insert(p.end(), {0xBE, 0xDE, 0, static_cast<uint8_t>(words)});
    // The element header holds the id in the high four bits and the length minus one in the low
    // four, so "abc" yields 0x42. That form only works for a mid of 1 to 16 characters.
    p.push_back(static_cast<uint8_t>(4 << 4 | (mid.size() - 1)));
    p.insert(p.end(), mid.begin(), mid.end());
    while ((p.size() - 16) % 4) p.push_back(0);
  }
  p.insert(p.end(), {1, 2, 3});
  return p;
}

// RR from `sender` with one report block about `source`.
std::vector<uint8_t> ReceiverReport(uint32_t sender, uint32_t source) {
  // The RTCP length field counts 32-bit words minus one: 7 stands for 32 bytes, made of the 4-byte
  // header, two SSRCs and 20 zero bytes that finish the report block.
  std::vector<uint8_t> p = {0x81, 201, 0, 7};
  Put32(&p, sender);
  Put32(&p, source);
  p.resize(p.size() + 20, 0);
  return p;
}

// PLI from `sender` about `media`.
std::vector<uint8_t> Pli(uint32_t sender, uint32_t media) {
  std::vector<uint8_t> p = {0x81, 206, 0, 2};
  Put32(&p, sender);
  Put32(&p, media);
  return p;
}

class RtpDemuxerTest : public testing::Test {
 protected:
  // Section "2" signals no remote SSRC, so a packet reaches it only through its mid or through an
  // SSRC learned from one. Payload types 96 and 97 belong to both video sections and can't decide
  // alone.
  void SetUp() override {
    demuxer_ = std::make_unique<RtpDemuxer>(&bundled_);
    // Audio "0": opus 111, remote SSRC 100, ours 1000. Two video sections share payload type 96.
    Add({"0", 4, {100}, {1000}, {111}});
    Add({"1", 4, {200, 201}, {2000, 2001}, {96, 97}});
    Add({"2", 4, {}, {3000}, {96, 97}});
  }
  void Add(const RtpDemuxer::SinkCriteria& c) {
    RtpPacketTransport* t = demuxer_->AddOrUpdateSink(c);
    // The receivers outlive the criteria passed in, which is often a temporary, so they capture a
    // copy of the mid.
    const std::string mid = c.mid;
    t->SetRtpReceiver([this, mid](std::vector<uint8_t>) { ++rtp_[mid]; });
    t->SetRtcpReceiver([this, mid](std::vector<uint8_t>) { ++rtcp_[mid]; });
    transports_[mid] = t;
  }
  // Declared before demuxer_ so that it is destroyed after it; the demuxer was given a pointer to
  // this object.
  FakeBundled bundled_;
  std::unique_ptr<RtpDemuxer> demuxer_;
  std::map<std::string, RtpPacketTransport*> transports_;
  std::map<std::string, int> rtp_, rtcp_;
};

TEST_F(RtpDemuxerTest, RoutesByMidThenSsrcThenUniquePayloadType) {
  struct Case {
    const char* what;
    std::vector<uint8_t> packet;
    const char* to;  // "" : dropped
  };
  // All cases run in this order on one demuxer. The packet with SSRC 300 and no mid reaches "2"
  // only because the case before it tied that SSRC to the mid.
  const Case cases[] = {
      {"signalled SSRC", Rtp(111, 100), "0"},
      {"signalled RTX SSRC", Rtp(97, 201), "1"},
      {"mid beats a signalled SSRC", Rtp(96, 100, "2"), "2"},
      {"unsignalled SSRC with a mid", Rtp(96, 300, "2"), "2"},
      {"the SSRC a mid taught, without the mid", Rtp(96, 300), "2"},
      {"payload type of one section only", Rtp(111, 400), "0"},
      {"payload type two sections share", Rtp(96, 500), ""},
      {"unknown mid, unknown SSRC, unknown payload type", Rtp(50, 600, "9"), ""},
      {"too short", {0x80, 96, 0, 1}, ""},
      {"not version 2", {0x40, 96, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}, ""},
  };
  for (const auto& c : cases) {
    rtp_.clear();
    bundled_.InjectRtp(c.packet);
    // The total catches a packet that is delivered to a second section as well as to the expected
    // one.
    int total = 0;
    for (auto& [mid, n] : rtp_) total += n;
    if (*c.to) {
      EXPECT_EQ(rtp_[c.to], 1) << c.what;
      EXPECT_EQ(total, 1) << c.what;
    } else {
      EXPECT_EQ(total, 0) << c.what;
    }
  }
}

TEST_F(RtpDemuxerTest, RtcpGoesToEverySectionThatOwnsANamedSsrc) {
  bundled_.InjectRtcp(Pli(100, 2000));  // remote audio SSRC asks for our video key frame
  EXPECT_EQ(rtcp_["0"], 1);
  EXPECT_EQ(rtcp_["1"], 1);
  EXPECT_EQ(rtcp_["2"], 0);
  rtcp_.clear();
  // The sender 200 is a remote SSRC of "1" and the reported source 3000 is one that "2" sends, so
  // both sides of the match count.
  auto compound = ReceiverReport(200, 3000);
  bundled_.InjectRtcp(compound);
  EXPECT_EQ(rtcp_["1"], 1);
  EXPECT_EQ(rtcp_["2"], 1);
  EXPECT_EQ(rtcp_["0"], 0);
  rtcp_.clear();
  bundled_.InjectRtcp(ReceiverReport(77, 78));  // names nobody's SSRC: everyone
  EXPECT_EQ(rtcp_["0"] + rtcp_["1"] + rtcp_["2"], 3);
}

TEST_F(RtpDemuxerTest, RtcpSsrcsReadsEveryKindWithoutReadingPastTheEnd) {
  auto rr = ReceiverReport(1, 2);
  auto pli = Pli(3, 4);
  std::vector<uint8_t> compound = rr;
  compound.insert(compound.end(), pli.begin(), pli.end());
  EXPECT_EQ(RtpDemuxer::RtcpSsrcs(compound), (std::vector<uint32_t>{1, 2, 3, 4}));
  // A length that claims more than is there stops the walk.
  compound[3] = 40;
  // The first packet now claims 41 words, or 164 bytes, while the whole compound has 44. Not even
  // the SSRCs at its start are reported.
  EXPECT_TRUE(RtpDemuxer::RtcpSsrcs(compound).empty());
  // Tries each prefix from empty to one byte short. The results are ignored; the calls only have
  // to return.
  for (size_t n = 0; n < rr.size(); ++n) RtpDemuxer::RtcpSsrcs(std::span<const uint8_t>(rr.data(), n));
  auto rtp = Rtp(96, 9, "abc");
  for (size_t n = 0; n < rtp.size(); ++n) RtpDemuxer::ParseRtp(std::span<const uint8_t>(rtp.data(), n), {4});
  auto parsed = RtpDemuxer::ParseRtp(rtp, {4});
  ASSERT_TRUE(parsed && parsed->mid);
  EXPECT_EQ(*parsed->mid, "abc");
}

TEST_F(RtpDemuxerTest, RemovedSectionGetsNothingAndSendsGoThroughTheBundle) {
  // SSRC 1000 is our own sending SSRC for "0". The send happens while the section is still
  // registered.
  transports_["0"]->SendRtpPacket(Rtp(111, 1000));
  EXPECT_EQ(bundled_.sent.size(), 1u);
  demuxer_->RemoveSink("0");
  bundled_.InjectRtp(Rtp(111, 100));
  EXPECT_EQ(rtp_["0"], 0);
  EXPECT_EQ(demuxer_->sink_count(), 2u);
}

}  // namespace
}  // namespace webrtc
