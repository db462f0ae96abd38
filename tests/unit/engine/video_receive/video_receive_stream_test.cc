/*
 * Checks which frames a video receive stream hands to its decoder, when it asks for a key frame,
 * and which delay, round trip and report values come out of its statistics. The fixture's
 * SendFrame packetizes a frame, delivers the serialized packets, runs the decode steps that are
 * due and then moves the clock on, so expected times follow from the number of frames sent. Clear
 * requests, the first-frame flag, the NTP offset and field trials are reached through global
 * functions rather than the stream, so tests put them back or set them in a fixed order. The last
 * two tests work without the fixture: one plays the RTCP sender by hand, the other fills the
 * statistics directly.
 */
#include "engine/media/engine/video_receive_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "engine/media/engine/video_legacy_stats.h"
#include "engine/modules/audio_coding/neteq/playout_values.h"
#include "engine/modules/rtp_rtcp/source/rtcp_packet/compound_packet.h"
#include "engine/modules/rtp_rtcp/source/rtp_sender_video.h"
#include "engine/rtc_base/field_trial.h"
#include "engine/rtc_base/native_setting.h"

// The receive path on hand-made H.264 frames: the sender's packetizer, bytes, the receive
// stream, and a decoder that only records what it was given. Time is the test's.
namespace webrtc {
namespace {

constexpr uint32_t kSsrc = 4242;

// Answers inside Decode itself: the callback gets its frame before Decode returns, so a decode
// step leaves nothing pending in the decoder.
class RecordingDecoder : public VideoDecoder {
 public:
  // The list is borrowed and must outlive the decoder. Null is allowed and means that nothing is
  // recorded.
  explicit RecordingDecoder(std::vector<EncodedImage>* decoded) : decoded_(decoded) {}
  int InitDecode(const VideoCodec&, int) override { return 0; }
  int Decode(const EncodedImage& image, bool, int64_t) override {
    if (decoded_) decoded_->push_back(image);
    if (callback_) {
      // Just the RTP timestamp is filled in; the frame has no picture.
      VideoFrame f;
      f.timestamp_rtp = image.Timestamp();
      callback_->Decoded(f);
    }
    return 0;
  }
  int RegisterDecodeCompleteCallback(DecodedImageCallback* cb) override {
    callback_ = cb;
    return 0;
  }
  int Release() override { return 0; }
  std::string ImplementationName() const override { return "recording"; }

 private:
  std::vector<EncodedImage>* decoded_;
  DecodedImageCallback* callback_ = nullptr;
};

// Reports success for what it discards. Key frame requests are therefore counted through the
// stream's own plis_sent, not here.
class NullTransport : public Transport {
 public:
  bool SendRtp(std::span<const uint8_t>, const PacketOptions&) override { return true; }
  bool SendRtcp(std::span<const uint8_t>) override { return true; }
};

class VideoReceiveStreamPath : public ::testing::Test {
 protected:
  void SetUp() override { Make(); }
  void TearDown() override {
    // These two settings outlive the fixture; left in place, a clear request or an NTP offset
    // would carry over into the next test of the same process.
    NativeSetting::GetInstance()->DestroyVideoTransport();
    ResetNtpTimeOffsetForTesting();
  }
  // Tests call this again to get a second stream. The clock, the sender's numbering and decoded_
  // carry on across the call, so a test that counts frames from zero clears decoded_ itself.
  void Make() {
    // Destroyed before the new stream is built. Assigning over it would construct the new one
    // while the old one still lived.
    receiver_.reset();
    VideoReceiveStream::Config c;
    // The ids 5 and 6 must match those SendFrame writes with SetRawExtension.
    c.extensions.RegisterByType(5, kRtpExtensionDecodingTimestamp);
    c.extensions.RegisterByType(6, kRtpExtensionVideoCompositionTime);
    c.remote_ssrc = kSsrc;
    c.payload_type = 96;
    c.nack_enabled = false;
    c.transport_cc = false;
    c.clock = [this] { return now_; };
    c.transport = &transport_;
    c.wall_clock = [this] { return 1700000000000 + now_; };
    c.task_poster = [this](std::function<void()> task, int64_t delay_ms) {
      // The running number keeps steps with the same due time in posting order. It also keeps
      // their keys distinct, since emplace on a map drops an entry whose key is already there.
      tasks_.emplace(std::make_pair(now_ + delay_ms, task_seq_++), std::move(task));
    };
    receiver_ = std::make_unique<VideoReceiveStream>(std::move(c), std::make_unique<RecordingDecoder>(&decoded_));
  }
  // Runs the decode and render steps that are due by now.
  void RunDue() {
    // The step is moved out and erased before it runs, because it may post further steps into the
    // map. One posted with no delay runs in this same loop; one due later waits for a later call.
    while (!tasks_.empty() && tasks_.begin()->first.first <= now_) {
      auto task = std::move(tasks_.begin()->second);
      tasks_.erase(tasks_.begin());
      task();
    }
  }
  // One frame: SPS+PPS+IDR for a key frame, one slice otherwise.
  // `dts`/`cts`: the decoding time (4 bytes) and composition offset (3 bytes) for every packet.
  void SendFrame(bool key, uint32_t ts, std::vector<uint8_t> extra_nalu = {}, std::vector<uint8_t> dts = {},
                 std::vector<uint8_t> cts = {}) {
    EncodedImage image;
    std::vector<uint8_t> data;
    // Puts a four-byte Annex B start code before the NAL unit, so the units can be joined into one
    // buffer.
    auto add = [&](std::vector<uint8_t> n) {
      data.insert(data.end(), {0, 0, 0, 1});
      data.insert(data.end(), n.begin(), n.end());
    };
    if (!extra_nalu.empty()) add(extra_nalu);
    // The low five bits of a unit's first byte are its type: 0x67 gives 7 (SPS), 0x68 gives 8
    // (PPS), 0x65 gives 5 (IDR slice) and 0x41 gives 1 (non-IDR slice).
    if (key) {
      add({0x67, 0x42, 0xC0, 0x1F, 0x8C, 0x8D, 0x40});
      add({0x68, 0xCE, 0x3C, 0x80});
      add({0x65, 0x88, 0x84, 0x00, 0x10});
    } else {
      add({0x41, 0x9A, 0x02, 0x03, 0x04});
    }
    image.SetEncodedData(data);
    image.SetTimestamp(ts);
    image._frameType = key ? VideoFrameType::kVideoFrameKey : VideoFrameType::kVideoFrameDelta;
    RTPVideoHeader header;
    header.codec = kVideoCodecH264;
    header.frame_type = image._frameType;
    RTPVideoHeaderH264 h264;
    h264.packetization_mode = H264PacketizationMode::NonInterleaved;
    header.video_type_header = h264;
    for (auto& p : active_sender_->SendVideo(image, header, now_)) {
      // Has to happen before Serialize, which produces the bytes that are delivered. An empty
      // vector leaves the extension off, and a wrong length is passed on as it is, which the
      // B-frame test uses.
      if (!dts.empty()) p.SetRawExtension(5, dts);
      if (!cts.empty()) p.SetRawExtension(6, cts);
      const auto& bytes = p.Serialize();
      receiver_->DeliverRtp(bytes);
    }
    RunDue();
    // Moved on after delivery, so the first frame arrives at 1000, the second at 1033 and the
    // fifth at 1132. Steps of 3000 in the 90 kHz timestamps match this pace.
    now_ += 33;
  }
  size_t Decoded() const { return decoded_.size(); }

  // Counts for the current stream, so it starts again after Make.
  int Plis() const { return static_cast<int>(receiver_->GetStats().plis_sent); }

  int64_t now_ = 1000;
  NullTransport transport_;
  RtpSenderVideo sender_{RtpSenderVideo::Config{kSsrc, std::nullopt, 96, 97, "", 1200, nullptr, 100, 0}};
  // Borrowed. A test that points it at a local sender must not call SendFrame once that sender is
  // gone.
  RtpSenderVideo* active_sender_ = &sender_;
  std::vector<EncodedImage> decoded_;
  std::map<std::pair<int64_t, uint64_t>, std::function<void()>> tasks_;  // (due, order) -> step
  uint64_t task_seq_ = 0;
  // Declared last and so destroyed first, while the transport, the decoded list and the task map
  // that it reaches through its config and decoder still exist.
  std::unique_ptr<VideoReceiveStream> receiver_;
};

TEST_F(VideoReceiveStreamPath, DeltaFramesBeforeTheFirstKeyFrameAreDropped) {
  SendFrame(false, 0);
  SendFrame(false, 3000);
  EXPECT_EQ(Decoded(), 0u);
  SendFrame(true, 6000);
  ASSERT_EQ(Decoded(), 1u);
  EXPECT_EQ(decoded_[0]._frameType, VideoFrameType::kVideoFrameKey);
  SendFrame(false, 9000);
  EXPECT_EQ(Decoded(), 2u);
}

// A stream that starts at a delta frame asks for a key frame with its first packet, and again
// every 200 ms until one comes; one that starts at a key frame asks nothing.
TEST_F(VideoReceiveStreamPath, KeyFrameIsAskedForAtOnceWhenTheStreamStartsWithoutOne) {
  SendFrame(true, 0);
  SendFrame(false, 3000);
  receiver_->Process();
  EXPECT_EQ(Plis(), 0);

  Make();
  decoded_.clear();
  SendFrame(false, 0);
  // Process has not run on this stream yet, so the request came from delivering the frame.
  EXPECT_EQ(Plis(), 1);
  SendFrame(false, 3000);
  // The clock is at 1132, 66 ms after the request at 1066, so a repeat is not due. The 200 ms
  // added below make it 266.
  receiver_->Process();
  EXPECT_EQ(Plis(), 1);
  now_ += 200;
  receiver_->Process();
  EXPECT_EQ(Plis(), 2);
  SendFrame(true, 6000);
  // Twice the repeat interval, so a request still pending would show up in the count.
  now_ += 400;
  receiver_->Process();
  EXPECT_EQ(Plis(), 2);
  EXPECT_EQ(Decoded(), 1u);

  // The same after a clear: the other feed starts at a delta frame.
  NativeSetting::GetInstance()->ClearVideoTransport(kSsrc);
  SendFrame(false, 9000);
  EXPECT_EQ(Plis(), 3);
}

TEST_F(VideoReceiveStreamPath, ListedSsrcClearsOnceAndDropsUntilTheNextKeyFrame) {
  SendFrame(true, 0);
  SendFrame(false, 3000);
  ASSERT_EQ(Decoded(), 2u);
  NativeSetting::GetInstance()->ClearVideoTransport(kSsrc);
  SendFrame(false, 6000);  // clears, then is dropped
  SendFrame(false, 9000);
  EXPECT_EQ(Decoded(), 2u);
  EXPECT_FALSE(NativeSetting::GetInstance()->TakeClearVideoTransport(kSsrc));  // taken once
  SendFrame(true, 12000);
  SendFrame(false, 15000);
  // Two frames from before the clear, plus the key frame at 12000 and the delta frame after it.
  EXPECT_EQ(Decoded(), 4u);
}

TEST_F(VideoReceiveStreamPath, AfterTheClearAnotherFeedsNumberingIsAccepted) {
  SendFrame(true, 0);
  SendFrame(false, 3000);
  NativeSetting::GetInstance()->ClearVideoTransport(kSsrc);
  // The other feed's sequence numbers and timestamps lie behind this one's.
  RtpSenderVideo other(RtpSenderVideo::Config{kSsrc, std::nullopt, 96, 97, "", 1200, nullptr, 40, 0});
  active_sender_ = &other;
  SendFrame(true, 90);
  SendFrame(false, 3090);
  EXPECT_EQ(Decoded(), 4u);
}

// The packet that triggers the clear must itself survive it: were it thrown away with the old
// state, this key frame would be lost.
TEST_F(VideoReceiveStreamPath, KeyFrameRightAfterTheClearIsKept) {
  SendFrame(true, 0);
  NativeSetting::GetInstance()->ClearVideoTransport(kSsrc);
  SendFrame(true, 3000);
  EXPECT_EQ(Decoded(), 2u);
}

TEST_F(VideoReceiveStreamPath, FirstVideoFrameFlagFollowsStreamsAndFrames) {
  SendFrame(true, 0);
  EXPECT_TRUE(FirstVideoFrameFlag().load());
  Make();  // another stream: the flag goes down until its next frame
  EXPECT_FALSE(FirstVideoFrameFlag().load());
  SendFrame(true, 3000);
  EXPECT_TRUE(FirstVideoFrameFlag().load());
}

TEST_F(VideoReceiveStreamPath, EndToEndDelayFromTheSeiOnceTheOffsetIsCached) {
  // Sender time 1 700 000 000 500 in an SEI in front of delta frames; local NTP is wall + 0.
  const std::vector<uint8_t> sei = BuildSeiTimestampSyncNalu(kVideoCodecH264, 1700000000500);
  SendFrame(true, 0);                // t 1000
  SendFrame(false, 3000, sei);       // t 1033: offset unknown, nothing measured
  EXPECT_EQ(receiver_->GetStats().end_to_end_delay_ms, -1);
  // A delay that was not measured leaves the name out of the report instead of showing -1.
  EXPECT_EQ(MakeVideoReceiverReport(receiver_->GetStats(), 0).Find("googEndToEndTime"), nullptr);
  SetNtpTimeOffsetForTesting(0);
  SendFrame(false, 6000, sei);       // t 1066: the offset is fetched into the cache
  EXPECT_EQ(receiver_->GetStats().end_to_end_delay_ms, -1);
  SendFrame(false, 9000);            // no SEI: unchanged
  EXPECT_EQ(receiver_->GetStats().end_to_end_delay_ms, -1);
  SendFrame(false, 12000, sei);      // t 1132, rendered later than now: no render offset
  // The wall clock reads 1700000001132 at this frame and the SEI says 1700000000500, hence 632 ms.
  EXPECT_EQ(receiver_->GetStats().end_to_end_delay_ms, 1132 - 500);
  EXPECT_EQ(*MakeVideoReceiverReport(receiver_->GetStats(), 0).Find("googEndToEndTime"), "632");
}

// The DTS bytes 0x03E8 are 1000 ms, which is 90000 at 90 kHz, and the composition offset of 40
// makes the presentation time 1040. With the trial on but a three-byte DTS, the RTP timestamp
// stays 3000 and flv_pts_ms shows that same number; with the trial off it stays 0.
TEST_F(VideoReceiveStreamPath, BFrameTimesReplaceTheTimestampOnlyWithTheTrialAndValidExtensions) {
  struct Case {
    const char* trial;
    std::vector<uint8_t> dts;  // 1000 ms when 4 bytes
    uint32_t expected_ts;
    int64_t expected_pts;
    bool flv;
  };
  const std::vector<uint8_t> dts_1000 = {0, 0, 0x03, 0xE8};
  for (const Case& c : {Case{"", dts_1000, 3000, 0, false},
                        Case{"MRTC.Player.BFrame/Enabled/", dts_1000, 90000, 1040, true},
                        Case{"MRTC.Player.BFrame/Enabled/", {0, 0x03, 0xE8}, 3000, 3000, false}}) {
    // Set before Make, so the trial is in force both when the stream is built and when the frame
    // arrives.
    field_trial::InitFieldTrialsFromString(c.trial);
    decoded_.clear();
    Make();
    SendFrame(true, 3000, {}, c.dts, {0, 0, 40});
    // Reset before the assertions, since a failing ASSERT leaves the test at once and would keep
    // the trial on for later ones.
    field_trial::InitFieldTrialsFromString("");
    ASSERT_EQ(Decoded(), 1u) << c.trial;
    EXPECT_EQ(decoded_[0].Timestamp(), c.expected_ts) << c.trial;
    EXPECT_EQ(decoded_[0].flv_pts_ms, c.expected_pts) << c.trial;
    EXPECT_EQ(decoded_[0].has_flv_timestamps, c.flv) << c.trial;
  }
}

// RTCP the stream sends, kept whole.
class RtcpRecorder : public Transport {
 public:
  bool SendRtp(std::span<const uint8_t>, const PacketOptions&) override { return true; }
  bool SendRtcp(std::span<const uint8_t> packet) override {
    // Copied, because a span does not own its bytes and the packet is parsed long after this call.
    sent.emplace_back(packet.begin(), packet.end());
    return true;
  }
  std::vector<std::vector<uint8_t>> sent;
};

TEST(VideoReceiveStreamRtt, TheSendersAnswerToOurReferenceTimeGivesTheRoundTrip) {
  RtcpRecorder transport;
  int64_t now = 5000;
  VideoReceiveStream::Config c;
  c.remote_ssrc = kSsrc;
  c.local_ssrc = 77;
  c.transport = &transport;
  c.clock = [&] { return now; };
  // Drops the posted steps, so none of them runs; the test needs just the RTCP exchange.
  c.task_poster = [](std::function<void()>, int64_t) {};
  VideoReceiveStream stream(c, std::make_unique<RecordingDecoder>(nullptr));
  RtpSenderVideo sender(RtpSenderVideo::Config{kSsrc, std::nullopt, 96, 97, "", 1200, nullptr, 100, 0});
  EncodedImage image;
  image.SetEncodedData(std::vector<uint8_t>{0, 0, 0, 1, 0x65, 0x88});
  image._frameType = VideoFrameType::kVideoFrameKey;
  RTPVideoHeader header;
  header.codec = kVideoCodecH264;
  header.video_type_header = RTPVideoHeaderH264{};
  for (auto& p : sender.SendVideo(image, header, now)) stream.DeliverRtp(p.Serialize());
  stream.Process();  // the receiver report, with a reference time
  std::optional<uint64_t> rrtr;
  for (const auto& packet : transport.sent) {
    auto compound = rtcp::CompoundPacket::Parse(packet);
    if (!compound) continue;
    for (const auto& xr : compound->extended_reports) {
      // Takes the reference time from a block sent under our own SSRC; if several were sent, the
      // last one counts.
      if (xr.rrtr_ntp && xr.sender_ssrc == 77) rrtr = xr.rrtr_ntp;
    }
  }
  ASSERT_TRUE(rrtr);
  // The sender held it 20 ms and its answer arrives 80 ms after we sent it: 60 ms of travel.
  now += 80;
  rtcp::ExtendedReports answer;
  answer.sender_ssrc = kSsrc;
  // The answer quotes the middle 32 bits of the 64-bit NTP time: the shift drops the low 16 bits
  // and the cast the high 16. The delay is in units of 1/65536 s, so 20 ms becomes 1310 after
  // integer division, slightly under 20 ms, which the tolerance of 1 below absorbs.
  answer.dlrr.push_back({77, static_cast<uint32_t>(*rrtr >> 16), 20 * 65536 / 1000});
  std::vector<uint8_t> out;
  answer.Build(&out);
  stream.DeliverRtcp(out);
  EXPECT_NEAR(stream.GetStats().avg_rtt_ms, 60, 1);
  EXPECT_EQ(*MakeVideoReceiverReport(stream.GetStats(), 0).Find("AvgRttMs"),
            std::to_string(stream.GetStats().avg_rtt_ms));
}

// With source 0 the service-level values read "0" although the fields are filled; source 1 lets
// them through. The end-to-end delay does not depend on the source.
TEST(VideoLegacyStats, ServiceLevelValuesOnlyFromServerRecords) {
  VideoReceiveStream::Stats s;
  s.sli.source = 0;
  s.sli.ffdelay = 50;
  s.sli.phone[0] = 12;
  s.end_to_end_delay_ms = 120;
  auto client = MakeVideoReceiverReport(s, 0);
  EXPECT_EQ(*client.Find("watchFfPlay"), "0");
  EXPECT_EQ(*client.Find("phoneEncodeCost"), "0");
  EXPECT_EQ(*client.Find("googEndToEndTime"), "120");
  s.sli.source = 1;
  auto server = MakeVideoReceiverReport(s, 0);
  EXPECT_EQ(*server.Find("watchSource"), "1");
  EXPECT_EQ(*server.Find("watchFfPlay"), "50");
  EXPECT_EQ(*server.Find("phoneEncodeCost"), "12");
  // These names must be present even though their statistics were left at the defaults here.
  for (const char* name : {"googVideoFrameAssembleDelay", "googVideoFrameFrozenPercent", "jbGopDroppedFrames",
                           "jbNackSeqNum", "firstVideoPacketRecvTs", "firstVideoFrameRecvTs", "networkDownLevel",
                           "AvgRttMs", "AvPtsDiff"}) {
    EXPECT_NE(server.Find(name), nullptr) << name;
  }
}

}  // namespace
}  // namespace webrtc
