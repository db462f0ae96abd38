/*
 * Tests how the receive side handles delay and loss: VCMTiming, the loss tracking of PacketBuffer,
 * NackRequester and VCMTimestampMap. Times are passed in as plain milliseconds, so no test has to
 * wait for real time to pass. The parts are mostly driven alone; in the retransmission test,
 * PacketBuffer measures how long missing packets take to arrive and hands the average to a
 * VCMTiming. These objects accumulate state, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include "engine/modules/video_coding/nack_requester.h"
#include "engine/modules/video_coding/packet_buffer.h"
#include "engine/modules/video_coding/timestamp_map.h"
#include "engine/modules/video_coding/timing.h"
#include "engine/rtc_base/field_trial.h"

namespace webrtc {
namespace {

// The destructor also runs when a failed ASSERT returns early, so the trials do not leak into
// other tests. It clears them instead of restoring earlier ones, so an inner scope would wipe the
// trials of an outer one.
class TrialScope {
 public:
  explicit TrialScope(const std::string& text) { field_trial::InitFieldTrialsFromString(text); }
  ~TrialScope() { field_trial::InitFieldTrialsFromString(""); }
};

TEST(VCMTiming, BaseDelayIsPhasedInByTwoMsPerFrameAfterThreeHundredFrames) {
  struct Case {
    const char* trial;
    std::vector<int32_t> applied;  // after each of four released frames
  };
  // The applied delay rises by 2 per update and stops once the configured value is reached or
  // passed: 5 gives 2, 4, 6, 6. 0x4 is read as hexadecimal, and text that is no number counts as
  // no delay.
  for (const Case& c : {Case{"", {0, 0, 0, 0}}, Case{"MRTC.Player.BaseDelay/0/", {0, 0, 0, 0}},
                        Case{"MRTC.Player.BaseDelay/5/", {2, 4, 6, 6}}, Case{"MRTC.Player.BaseDelay/0x4/", {2, 4, 4, 4}},
                        Case{"MRTC.Player.BaseDelay/abc/", {0, 0, 0, 0}}}) {
    TrialScope trial(c.trial);
    VCMTiming timing;
    // A StopDecodeTimer call counts as one frame. The update after 300 of them must still leave
    // the delay at 0; one more call makes 301, and the updates in the loop below start to raise
    // it.
    for (int i = 0; i < 300; ++i) timing.StopDecodeTimer(1);
    timing.UpdateCurrentDelay(1000, 900);
    EXPECT_EQ(timing.applied_base_delay_ms(), 0) << c.trial << ": not before frame 301";
    timing.StopDecodeTimer(1);
    for (int32_t expected : c.applied) {
      timing.UpdateCurrentDelay(1000, 900);
      EXPECT_EQ(timing.applied_base_delay_ms(), expected) << c.trial;
    }
  }
}

TEST(VCMTiming, RetransmissionDelayAddsToTheTargetAndNeverGoesNegative) {
  VCMTiming timing;
  const int base = timing.TargetVideoDelay();
  timing.SetRetransmissionDelay(120);
  EXPECT_EQ(timing.TargetVideoDelay(), base + 120);
  // The new value replaces the 120 and is clamped to 0, so the target returns to its base instead
  // of falling below it.
  timing.SetRetransmissionDelay(-30);
  EXPECT_EQ(timing.retransmission_delay_ms(), 0);
  EXPECT_EQ(timing.TargetVideoDelay(), base);
  EXPECT_EQ(timing.EndToEndDelay(), -1);
}

video_coding::ReceivedVideoPacket Packet(int64_t seq, uint32_t ts, bool marker, int64_t now, uint8_t h265_type = 0) {
  video_coding::ReceivedVideoPacket p;
  p.seq_num = seq;
  p.timestamp = ts;
  p.marker = marker;
  p.receive_time_ms = now;
  p.payload = {1, 2};
  // The H.265 branch does not set frame_type, so whether a frame is key has to come from the NAL
  // type. Type 0 cannot be built here, because 0 selects the generic codec.
  if (h265_type) {
    p.video_header.codec = kVideoCodecH265;
    RTPVideoHeaderH265 h;
    h.nalus[0].type = h265_type;
    h.nalus_length = 1;
    p.video_header.video_type_header = h;
  } else {
    p.video_header.codec = kVideoCodecGeneric;
    p.video_header.frame_type = VideoFrameType::kVideoFrameDelta;
  }
  return p;
}

TEST(PacketBufferRetransmission, AverageOfTenSamplesGoesToTheTiming) {
  struct Case {
    int64_t delay_ms;
    int holes;  // filled one by one, or all in one jump when `jump`
    bool jump;
    int32_t expected;
  };
  // Ten samples are needed before the timing hears of a delay: nine leave it at 0. The reported
  // value is capped, so 2500 becomes 2000.
  for (const Case& c : {Case{80, 10, false, 80}, Case{2500, 10, false, 2000}, Case{50, 9, false, 0},
                        Case{50, 11, true, 0}}) {
    VCMTiming timing;
    video_coding::PacketBuffer buffer;
    buffer.SetTiming(&timing);
    int64_t seq = 100;
    buffer.InsertPacket(Packet(seq, 0, true, 0));
    if (!c.jump) {
      for (int i = 0; i < c.holes; ++i) {
        // Time goes back to 0 for each hole, so each filled hole yields the same sample, delay_ms,
        // and the average equals it.
        buffer.InsertPacket(Packet(seq + 2, 0, true, 0));  // seq + 1 goes missing at 0
        buffer.InsertPacket(Packet(seq + 1, 0, true, c.delay_ms));
        seq += 2;
      }
    } else {
      // Eleven numbers missing at 0, all forgotten in one update 1000 numbers later.
      buffer.InsertPacket(Packet(seq + c.holes + 1, 0, true, 0));
      // Packet 112 left 101 to 111 missing. This one is 1123, more than 1000 past them all, so
      // they are dropped. Dropped numbers must not count as samples: eleven of 50 ms would be
      // enough to set the delay.
      buffer.InsertPacket(Packet(seq + c.holes + 1 + 1000 + c.holes, 0, true, c.delay_ms));
    }
    EXPECT_EQ(timing.retransmission_delay_ms(), c.expected) << c.delay_ms << "/" << c.holes;
  }
}

TEST(PacketBufferH265, IrapFramesAreKeyFramesAndDeltaFramesWaitForTheirPredecessors) {
  video_coding::PacketBuffer buffer;
  // Types 32, 33 and 34 are VPS, SPS and PPS, and 19 is an IDR slice. They share timestamp 0 and
  // form one frame, which completes with the marker on 13.
  buffer.InsertPacket(Packet(10, 0, false, 0, 32));
  buffer.InsertPacket(Packet(11, 0, false, 0, 33));
  buffer.InsertPacket(Packet(12, 0, false, 0, 34));
  auto key = buffer.InsertPacket(Packet(13, 0, true, 0, 19));
  ASSERT_EQ(key.frames.size(), 1u);
  EXPECT_TRUE(key.frames[0].is_key_frame);
  EXPECT_EQ(key.frames[0].packets.front().video_header.frame_type, VideoFrameType::kVideoFrameKey);
  // TRAIL_R (1) at 3000 after a lost 14: waits; complete once 14 arrives.
  EXPECT_TRUE(buffer.InsertPacket(Packet(15, 3000, true, 0, 1)).frames.empty());
  auto late = buffer.InsertPacket(Packet(14, 3000, false, 0, 1));
  ASSERT_EQ(late.frames.size(), 1u);
  EXPECT_FALSE(late.frames[0].is_key_frame);
  EXPECT_EQ(late.frames_found, 1);
}

TEST(PacketBufferGop, KeyFrameReportsTheLossesOfTheGroupItCloses) {
  video_coding::PacketBuffer buffer;
  buffer.InsertPacket(Packet(10, 0, true, 0, 19));
  buffer.InsertPacket(Packet(11, 3000, false, 0, 1));  // 12 lost
  buffer.InsertPacket(Packet(13, 3000, true, 0, 1));
  buffer.InsertPacket(Packet(14, 6000, false, 0, 1));  // 15 lost
  buffer.InsertPacket(Packet(16, 6000, true, 0, 1));
  auto key = buffer.InsertPacket(Packet(17, 9000, true, 0, 19));
  ASSERT_EQ(key.frames.size(), 1u);
  // The walk goes down from 16 to just above the oldest missing number (12).
  EXPECT_EQ(key.gop_stats.oldest_missing_seq, 12);
  // The walk covers 16, 15, 14 and 13: three received, one missed. The frame at 6000 lacks 15 and
  // is damaged. The frame at 3000 counts as completed, because the walk ends before reaching its
  // missing 12.
  EXPECT_EQ(key.gop_stats.frames, 2);
  EXPECT_EQ(key.gop_stats.completed_frames, 1);
  EXPECT_EQ(key.gop_stats.damaged_frames, 1);
  EXPECT_EQ(key.gop_stats.packets_received, 3);
  EXPECT_EQ(key.gop_stats.packets_missed, 1);
  EXPECT_EQ(buffer.missing_count(), 0u);  // forgotten after the statistics
}

TEST(NackRequester, EntriesExpireAfterTwoAndAHalfSecondsAndReportTheirState) {
  NackRequester nack;
  nack.OnReceivedPacket(100, true, false, 0);
  auto first = nack.OnReceivedPacket(103, false, false, 0);
  EXPECT_EQ(first.nack_now, (std::vector<uint16_t>{101, 102}));
  std::vector<uint16_t> renacked;
  EXPECT_EQ(nack.Process(150, &renacked).size(), 2u);
  EXPECT_EQ(renacked, (std::vector<uint16_t>{101, 102}));
  video_coding::NackInfo info;
  ASSERT_TRUE(nack.GetNackInfo(102, 200, &info));
  EXPECT_EQ(info.seq_num, 102);
  // The requests at 0 and at 150 make two, and the longest pause between them is 150. The elapsed
  // time runs from the first request.
  EXPECT_EQ(info.retries, 2);
  EXPECT_EQ(info.elapsed_ms, 200);
  EXPECT_EQ(info.max_nack_interval_ms, 150);
  ASSERT_TRUE(nack.GetNackInfo(999, 200, &info));  // unknown: the oldest entry
  EXPECT_EQ(info.seq_num, 101);
  EXPECT_EQ(nack.OnReceivedPacket(101, false, true, 210).times_nacked, 2);
  // 101 has arrived, so 102 is the entry left. It has been missing since 0 and is now just past
  // the 2500 ms limit.
  nack.Process(2501);
  EXPECT_EQ(nack.missing_count(), 0u);
}

TEST(NackRequester, RetriesWaitForTheRoundTripOrForHowLongResendsTakeToCome) {
  NackRequester nack;
  nack.UpdateRtt(5);  // the relay next door answers our reference times at once
  nack.OnReceivedPacket(100, true, false, 0);
  EXPECT_EQ(nack.OnReceivedPacket(102, false, false, 0).nack_now, (std::vector<uint16_t>{101}));
  EXPECT_EQ(nack.Process(5).size(), 1u);  // a round trip later
  // The resend comes 90 ms after the first NACK (from the sender behind the relay).
  nack.OnReceivedPacket(101, false, true, 90);
  // Measured from the first request at 0; counting from the repeat at 5 would give 85. From here
  // on the measured 90 sets the pace, not the round trip of 5.
  EXPECT_EQ(nack.ResendIntervalMs(), 90);
  EXPECT_EQ(nack.OnReceivedPacket(104, false, false, 100).nack_now, (std::vector<uint16_t>{103}));
  // Fifty milliseconds after the request for 103 is ten round trips, but still short of 90. At 190
  // exactly 90 have passed and the request is repeated, so the limit is inclusive.
  EXPECT_TRUE(nack.Process(150).empty());
  EXPECT_EQ(nack.Process(190), (std::vector<uint16_t>{103}));
}

TEST(VCMTimestampMap, SortedModePairsPresentationOrderWithRenderTimes) {
  VCMTimestampMap map(true);
  VCMFrameInformation infos[4];
  // The map keeps pointers to these objects and rewrites their render_time_ms, so they must stay
  // in place while they are listed.
  const int64_t pts[] = {40, 0, 80, 120};
  const int64_t render[] = {100, 133, 166, 200};
  for (int i = 0; i < 4; ++i) {
    infos[i].flv_pts_ms = pts[i];
    infos[i].render_time_ms = render[i];
    // Adding pts 0 after pts 40 hands the earlier render time, 100, to pts 0 and moves pts 40 to
    // 133. The entries for 80 and 120 arrive in order and keep their own times.
    map.Add(static_cast<uint32_t>(1000 + i * 3000), &infos[i]);
  }
  EXPECT_EQ(infos[1].render_time_ms, 100);  // pts 0
  EXPECT_EQ(infos[0].render_time_ms, 133);  // pts 40
  EXPECT_EQ(infos[2].render_time_ms, 166);
  EXPECT_EQ(infos[3].render_time_ms, 200);
  EXPECT_EQ(map.Pop(4000), &infos[1]);
  // A timestamp that is not listed removes at most one entry older than 180000 ticks.
  EXPECT_EQ(map.Pop(200000), nullptr);
  // The entries at 1000, 7000 and 10000 were all old enough to go, yet a single call takes out
  // just one.
  EXPECT_EQ(map.Size(), 2u);
}

TEST(VCMTimestampMap, RingModeDropsOlderEntriesOnPop) {
  VCMTimestampMap map(false);
  VCMFrameInformation infos[12];
  for (int i = 0; i < 12; ++i) map.Add(static_cast<uint32_t>(i * 3000), &infos[i]);
  // Twelve entries went in and the oldest three were overwritten, which leaves timestamps 9000 to
  // 33000.
  EXPECT_EQ(map.Size(), 9u);  // the ring keeps capacity - 1
  EXPECT_EQ(map.Pop(3000), nullptr);  // lost to the ring
  EXPECT_EQ(map.Pop(9000), &infos[3]);
  // The failed Pop removed nothing, and 9000 was the oldest entry left, so the count falls by one.
  EXPECT_EQ(map.Size(), 8u);
}

}  // namespace
}  // namespace webrtc
