/*
 * Follows an encoded frame through the sender's parts one at a time, from packetizing and header
 * extensions to packet history, pacing, resends and the handling of feedback. Time is passed in as
 * a number or read from a clock the test moves, so limits and windows can be checked to the
 * millisecond. Field trials are global state, and the tests that use them set them through a scope
 * object before they construct the object under test. The stream test joins the parts: frames go
 * out, a NACK comes back as RTCP bytes, and the transport notes what was sent again.
 */
#include <gtest/gtest.h>

#include "engine/media/engine/video_send_stream.h"
#include "engine/modules/congestion_controller/goog_cc/feedback_reorder_buffer.h"
#include "engine/modules/congestion_controller/goog_cc/send_side_bandwidth_estimation.h"
#include "engine/modules/pacing/paced_sender.h"
#include "engine/modules/rtp_rtcp/source/receive_statistics.h"
#include "engine/modules/rtp_rtcp/source/rtcp_packet/nack.h"
#include "engine/modules/rtp_rtcp/source/rtcp_packet/receiver_report.h"
#include "engine/modules/rtp_rtcp/source/rtp_packet_history.h"
#include "engine/modules/rtp_rtcp/source/rtp_sender_video.h"
#include "engine/modules/rtp_rtcp/source/sli_extension.h"
#include "engine/modules/video_coding/sei_timestamp_sync.h"
#include "engine/rtc_base/field_trial.h"

namespace webrtc {
namespace {

// Trials are process-wide, so the destructor initialises them again and the text does not leak
// into the next test or loop pass. Scopes do not nest: the end of an inner one does not bring back
// the outer text.
class TrialScope {
 public:
  explicit TrialScope(const std::string& text) { field_trial::InitFieldTrialsFromString(text); }
  ~TrialScope() { field_trial::InitFieldTrialsFromString(""); }
};

int64_t OffsetKnown() { return 5000; }

// The bytes are one H.264 unit behind a start code, and 0x41 is a non-IDR slice (type 1) even when
// key is true. Only _frameType tells the sender that a frame is a key frame.
EncodedImage Frame(bool key, uint32_t ts) {
  EncodedImage image;
  image.SetEncodedData(std::vector<uint8_t>{0, 0, 0, 1, 0x41, 0x9A, 1, 2, 3});
  image.SetTimestamp(ts);
  image._frameType = key ? VideoFrameType::kVideoFrameKey : VideoFrameType::kVideoFrameDelta;
  return image;
}

RTPVideoHeader H264Header() {
  RTPVideoHeader h;
  h.codec = kVideoCodecH264;
  h.video_type_header = RTPVideoHeaderH264{};
  return h;
}

TEST(RtpSenderVideoSei, TheSeiPacketGoesFirstWithTheFramesTimestamp) {
  RtpSenderVideo::Config config;
  config.ssrc = 7;
  config.initial_sequence_number = 1000;
  config.wall_clock = [] { return int64_t{1700000000000}; };
  config.ntp_offset_ms = &OffsetKnown;
  RtpSenderVideo sender(config);
  sender.SetEncodeTimeMs(12);
  int with_sei = 0;
  for (int i = 1; i <= 60; ++i) {
    auto packets = sender.SendVideo(Frame(false, i * 3000), H264Header(), 0);
    if (packets.size() == 2) {
      ++with_sei;
      EXPECT_EQ(i, 60);  // the 30th fetched the offset
      EXPECT_EQ(packets[0].Timestamp(), packets[1].Timestamp());
      // The subtraction is done in int, so the cast is what makes it survive a wrap: 0 - 65535 is
      // -65535, which becomes 1 in 16 bits.
      EXPECT_EQ(static_cast<uint16_t>(packets[1].SequenceNumber() - packets[0].SequenceNumber()), 1);
      EXPECT_FALSE(packets[0].Marker());
      EXPECT_TRUE(packets[0].is_first_packet_of_frame);
      ASSERT_EQ(packets[0].payload().size(), 28u);
      // An RTP payload carries the bare unit, while the parser reads Annex B, so a start code goes
      // in front. 4 + 28 bytes make only 32, a length the parser still refuses as too short, hence
      // the padding to 40.
      std::vector<uint8_t> annexb{0, 0, 0, 1};
      annexb.insert(annexb.end(), packets[0].payload().begin(), packets[0].payload().end());
      annexb.resize(40, 0);
      // Wall clock plus offset minus encode time: 1700000000000 + 5000 - 12.
      EXPECT_EQ(ParseSeiNtpTimestamp(kVideoCodecH264, annexb), 1700000004988);
    }
  }
  // Without this count the test would also pass if no frame ever had a second packet, since the
  // checks above sit inside the if.
  EXPECT_EQ(with_sei, 1);
  RTPVideoHeader vp8;
  vp8.codec = kVideoCodecVP8;
  for (int i = 0; i < 60; ++i) EXPECT_LE(sender.SendVideo(Frame(false, i), vp8, 0).size(), 1u);
}

TEST(RtpSenderVideoSli, EveryPacketCarriesThePhoneValuesWhenTheTrialIsOn) {
  for (bool on : {false, true}) {
    TrialScope trial(on ? "MRTC.Extension.Sli/Enabled/" : "");
    RtpHeaderExtensionMap map;
    map.RegisterByType(kSliExtensionId, kRtpExtensionSli);
    RtpSenderVideo::Config config;
    config.extensions = &map;
    RtpSenderVideo sender(config);
    sender.SetSliPhoneMetric(70000);
    sender.SetSliRttMs(42);
    auto packets = sender.SendVideo(Frame(true, 0), H264Header(), 0);
    ASSERT_FALSE(packets.empty());
    RtpPacket parsed(&map);
    // The packet is serialized and parsed again, so the check covers the bytes on the wire and not
    // just the sender's own object. With the trial off the element must be missing even though the
    // extension is registered and both values were set.
    ASSERT_TRUE(parsed.Parse(packets.back().Serialize()));
    auto element = parsed.FindExtension(kSliExtensionId);
    if (!on) {
      EXPECT_TRUE(element.empty());
      continue;
    }
    SliRecord record;
    ASSERT_TRUE(SliExtension::Parse(element, &record));
    EXPECT_EQ(record.phone[0], 4464);  // 70000 cut to 16 bits
    EXPECT_EQ(record.phone[1], 42);
    EXPECT_EQ(record.source, 0);
  }
}

TEST(StreamStatisticianSli, KeepsTheLastRecordAndResetsOnBadOrMissingElements) {
  TrialScope trial("MRTC.Extension.Sli/Enabled/");
  StreamStatistician stats(1);
  SliRecord r;
  r.source = 1;
  r.ffdelay = 300;
  uint8_t element[24];
  SliExtension::Write(element, r);
  stats.OnSliExtension(element);
  EXPECT_EQ(stats.last_sli(), r);
  for (size_t size : {23u, 25u, 0u}) {
    // A good element goes in before each bad one. Otherwise the record would still be empty from
    // the previous pass and the reset could not be seen.
    stats.OnSliExtension(element);
    std::vector<uint8_t> bad(size, 1);
    stats.OnSliExtension(bad);
    EXPECT_EQ(stats.last_sli(), SliRecord{}) << size;
  }
}

RtpPacketToSend StoredPacket(uint16_t seq) {
  RtpPacketToSend p(nullptr);
  p.SetSequenceNumber(seq);
  return p;
}

TEST(RtpPacketHistoryNetMode, ResendSpacingAndNackAge) {
  struct Case {
    const char* trial;
    int64_t since_last_send_ms;
    bool resent;
  };
  // The small values are the gap since the last resend: 5 ms is too soon and 25 ms is enough, but
  // mode 1 lets 5 ms through while mode 2 does not. The 3000 ms rows ask for a packet that was
  // never resent and is simply too old, which mode 1 does not change.
  for (const Case& c : {Case{"", 5, false}, Case{"", 25, true}, Case{"MRTC.Network.Detection.Mode/1/", 5, true},
                        Case{"MRTC.Network.Detection.Mode/2/", 5, false}, Case{"", 3000, false},
                        Case{"MRTC.Network.Detection.Mode/1/", 3000, false}}) {
    TrialScope trial(c.trial);
    RtpPacketHistory history;
    history.PutRtpPacket(StoredPacket(10), 0);
    int64_t sent_at = 0;
    if (c.since_last_send_ms < 1000) {  // one resend before, 100 ms in
      ASSERT_TRUE(history.GetPacketAndMarkAsPending(10, 100, 50));
      EXPECT_FALSE(history.GetPacketAndMarkAsPending(10, 100, 50)) << "pending";
      // Marking the packet as sent ends its pending state and starts the spacing: a gap of 25
      // means a request at 125 after a resend at 100.
      history.MarkPacketAsSent(10, 100);
      sent_at = 100;
    }
    EXPECT_EQ(history.GetPacketAndMarkAsPending(10, sent_at + c.since_last_send_ms, 50).has_value(), c.resent)
        << c.trial << " " << c.since_last_send_ms;
  }
}

TEST(NetworkDetectionMode, PacingBudgetAndRetransmissionLimit) {
  {
    PacedSender pacer([](RtpPacketToSend) {});
    pacer.SetPacingRate(300000);
    // Rates below 384 kbit/s are lifted to that floor before the factor is applied: 300000 gives 5
    // x 384000 = 1920000, while 1000000 is above the floor and gives 5000000.
    EXPECT_EQ(pacer.pacing_bps(), 5u * 384 * 1000);
    pacer.SetPacingRate(1000000);
    EXPECT_EQ(pacer.pacing_bps(), 5u * 1000 * 1000);
    // The limit is three times the rate but at least 1 Mibit/s: 3 x 300000 = 900000 is lifted to
    // 1048576. In mode "1" the factor is 5, and 1500000 needs no lifting.
    EXPECT_EQ(RetransmissionLimitBps("0", 300000), 1048576u);
    EXPECT_EQ(RetransmissionLimitBps("0", 1000000), 3000000u);
  }
  TrialScope trial("MRTC.Network.Detection.Mode/1/");
  PacedSender pacer([](RtpPacketToSend) {});
  pacer.SetPacingRate(300000);
  EXPECT_EQ(pacer.pacing_bps(), 25u * 384 * 1000);
  EXPECT_EQ(RetransmissionLimitBps("1", 300000), 1500000u);
}

// What a send stream puts on the wire: the original sequence number of every resend.
class RtxTransport : public Transport {
 public:
  bool SendRtp(std::span<const uint8_t> packet, const PacketOptions& options) override {
    // An RTX payload starts with the original sequence number, high byte first. Reading it at
    // offset 12 holds only for a plain 12-byte header, so this stream must be configured without
    // header extensions.
    if (options.is_retransmission && packet.size() >= 14) resent.push_back(static_cast<uint16_t>((packet[12] << 8) | packet[13]));
    if (!options.is_retransmission) ++media;
    return true;
  }
  bool SendRtcp(std::span<const uint8_t>) override { return true; }
  std::vector<uint16_t> resent;
  int media = 0;
};

TEST(VideoSendStreamRetransmission, AResendRefusedByTheRateLimitCanBeAskedForAgain) {
  RtxTransport transport;
  int64_t now = 10000;
  VideoSendStream::Config c;
  c.ssrc = 11;
  c.rtx_ssrc = 12;
  c.start_bitrate_bps = 300000;  // the limit is then 1 Mibit/s
  c.use_pacer = false;
  c.transport = &transport;
  c.clock = [&] { return now; };
  VideoSendStream stream(c, nullptr);
  // 150 packets of about 1.1 kB: more than the 1 Mibit/s the resends may use in a second.
  EncodedImage image;
  std::vector<uint8_t> slice = {0, 0, 0, 1};
  slice.resize(1100, 0x41);
  image.SetEncodedData(slice);
  CodecSpecificInfo info;
  info.codecType = kVideoCodecGeneric;
  for (int i = 0; i < 150; ++i) {
    image.SetTimestamp(static_cast<uint32_t>(i * 3000));
    image._frameType = i == 0 ? VideoFrameType::kVideoFrameKey : VideoFrameType::kVideoFrameDelta;
    ASSERT_TRUE(stream.OnEncodedImage(image, info));
  }
  // One packet per frame, sent before OnEncodedImage returns because the pacer is off. Resending
  // them all would take about 150 x 1100 x 8 = 1.32 Mbit, more than the 1048576 bits allowed.
  ASSERT_EQ(transport.media, 150);
  now += 100;
  auto nack = [&](std::vector<uint16_t> seqs) {
    rtcp::Nack n;
    n.sender_ssrc = 99;
    n.media_ssrc = 11;
    n.packet_ids = std::move(seqs);
    std::vector<uint8_t> out;
    // The report is built into the buffer first because a compound RTCP packet has to start with
    // one; the NACK is appended behind it.
    rtcp::ReceiverReport rr;
    rr.sender_ssrc = 99;
    rr.Build(&out);
    n.Build(&out);
    stream.DeliverRtcp(out);
  };
  std::vector<uint16_t> all;
  for (uint16_t s = 11; s < 11 + 150; ++s) all.push_back(s);  // the sender starts at its SSRC's number
  nack(all);
  ASSERT_GT(transport.resent.size(), 0u);
  ASSERT_LT(transport.resent.size(), 150u);
  // Resends follow the order of the request, so the ones that went out are the first in the list.
  // If 100 were sent, they were 11 to 110 and the first one refused is 111.
  const uint16_t refused = static_cast<uint16_t>(11 + transport.resent.size());
  // A second later the limit has room again: the packet refused then is sent now.
  now += 1000;
  transport.resent.clear();
  nack({refused});
  // This fails if a refused resend leaves its packet marked as pending in the history, because the
  // second request would then be turned down as well.
  EXPECT_EQ(transport.resent, (std::vector<uint16_t>{refused}));
}

}  // namespace
}  // namespace webrtc

namespace webrtc {
namespace {

TEST(FeedbackReorderBuffer, HoldsAnEntryUntilItsPredecessorArrivesOrTheWindowEnds) {
  FeedbackReorderBuffer buffer;
  buffer.Insert({10, 100, 150}, 1000);
  buffer.Insert({12, 120, 170}, 1000);
  auto out = buffer.Release(1000, 50);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].sequence_number, 10);
  EXPECT_TRUE(buffer.Release(1600, 50).empty());  // 600 ms is not yet past the window
  // 11 arrives only 300 ms after 12 was inserted, so it is the closed gap that frees 12 here and
  // not the end of the window.
  buffer.Insert({11, 110, 160}, 1300);
  out = buffer.Release(1300, 50);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].sequence_number, 12);
  // 14 without 13: passed once the window (3 x RTT with a 300 ms RTT) is over.
  buffer.Insert({14, 140, 190}, 2000);
  EXPECT_TRUE(buffer.Release(2900, 300).empty());
  // The window is three times the RTT but at least 600 ms, and it has to be exceeded: with 300 ms
  // it is 900, so 2900 is still inside and 2901 is out. An RTT of 50 would give 150, which is why
  // 600 ms was not enough above.
  EXPECT_EQ(buffer.Release(2901, 300).size(), 1u);
}

TEST(FeedbackReorderBuffer, AnEntrySentBeforeTheLastPassedOneIsDropped) {
  FeedbackReorderBuffer buffer;
  buffer.Insert({1, 100, 150}, 0);
  buffer.Insert({2, 90, 160}, 0);  // sent earlier than 1
  buffer.Insert({3, 120, 170}, 0);
  auto out = buffer.Release(0, 0);
  ASSERT_EQ(out.size(), 1u);  // 3 waits: 2 was dropped, not passed
  EXPECT_EQ(buffer.size(), 1u);
  EXPECT_EQ(buffer.Release(601, 0).size(), 1u);
}

TEST(SendSideBandwidthEstimationNetMode, HighLossModeMayGoToTwiceTheUpperLimit) {
  for (const char* trial : {"", "MRTC.Network.Detection.Mode/1/"}) {
    TrialScope scope(trial);
    // The start rate of 4000000 lies between the limit of 2500000 and its double, 5000000. It is
    // therefore cut in the normal case and kept in mode 1.
    SendSideBandwidthEstimation bwe(4000000, 100000, 2500000);
    EXPECT_EQ(bwe.target_bps(), std::string(trial).empty() ? 2500000u : 4000000u) << trial;
  }
}

}  // namespace
}  // namespace webrtc
