/*
 * Drives FrameBuffer through render-time smoothing, period statistics and the switch that turns
 * smoothing on. The smoothing tests call UpdateSmoothRender directly: the first call records the
 * time, and a later one may replace the render time, depending on the wait, the number of buffered
 * frames and the audio position. The other tests go through Chain, which inserts linked frames and
 * drains them at once.
 */
#include <gtest/gtest.h>

#include "engine/modules/audio_coding/neteq/playout_values.h"
#include "engine/modules/video_coding/frame_buffer.h"
#include "engine/rtc_base/field_trial.h"

namespace webrtc::video_coding {
namespace {

// The timing's waiting time is render - now - decode (0) - render delay (10).
class FrameBufferSmoothRender : public ::testing::Test {
 protected:
  // The audio position is global and outlives the fixture, so a value left by the sync test would
  // reach later tests.
  void TearDown() override { AudioPlayoutPtsMs().store(0); }
  AssembledFrame Frame(int64_t id, bool bframe = false, int64_t dts = 0) {
    AssembledFrame f;
    f.id = f.first_seq_num = id;
    f.has_flv_timestamps = bframe;
    f.flv_pts_ms = bframe ? dts + 40 : 0;
    f.flv_dts_ms = dts;
    return f;
  }
  // UpdateSmoothRender changes the time in place; render is a copy here, so the result has to be
  // returned.
  int64_t Smooth(const AssembledFrame& f, int64_t render, int64_t now, size_t buffered) {
    buffer_.UpdateSmoothRender(f, &render, now, buffered);
    return render;
  }
  VCMTiming timing_;
  FrameBuffer buffer_{&timing_};
};

TEST_F(FrameBufferSmoothRender, FirstCallOnlyRecordsAndAPictureIsSmoothedOnce) {
  EXPECT_EQ(Smooth(Frame(1), 5000, 1000, 25), 5000);  // records the time only
  EXPECT_EQ(Smooth(Frame(2), 5000, 1100, 25), 1100 + 200);  // far ahead, 25 buffered: re-paced
  EXPECT_EQ(Smooth(Frame(2), 5000, 1200, 25), 5000);  // same picture: untouched
}

TEST_F(FrameBufferSmoothRender, OnTimeFramesKeepTheirRenderTimeUnlessTheBufferIsFull) {
  struct Case {
    int64_t wait;  // render - now - 10
    size_t buffered;
    int64_t expected_step;  // -1: unchanged
  };
  // With 5 buffered, waits of 50 and -100 leave the time alone. With 25 buffered, the same wait of
  // 50 moves it from 1160 to 1166. At 250 ms late, 860 is replaced by 1140, which lies ahead of
  // now again.
  for (const Case& c : {Case{50, 5, -1}, Case{50, 25, 66}, Case{-100, 5, -1}, Case{-250, 5, 40}}) {
    // Each case needs new objects, because the buffer remembers the time and the picture of its
    // last call.
    VCMTiming timing;
    FrameBuffer buffer(&timing);
    int64_t r = 0;
    buffer.UpdateSmoothRender(Frame(1), &r, 1000, c.buffered);
    int64_t render = 1100 + c.wait + 10;
    const int64_t before = render;
    buffer.UpdateSmoothRender(Frame(2), &render, 1100, c.buffered);
    EXPECT_EQ(render, c.expected_step < 0 ? before : 1100 + c.expected_step) << c.wait << "/" << c.buffered;
  }
}

TEST_F(FrameBufferSmoothRender, AudioVideoSyncSpeedsUpOrSlowsDownVideo) {
  // Audio being ahead is not enough to shorten the step: with 8 frames buffered the 200 stays,
  // with 12 it drops to 40.
  struct Case {
    int64_t audio_pts;
    size_t buffered;
    int64_t expected;
  };
  // Video dts 1000: audio at 1250 is 250 ahead, at 750 is 250 behind. The paced step is 200.
  for (const Case& c : {Case{1250, 8, 1100 + 200}, Case{1250, 12, 1100 + 40}, Case{750, 3, 1100 + 160}}) {
    VCMTiming timing;
    FrameBuffer buffer(&timing);
    int64_t r = 0;
    buffer.UpdateSmoothRender(Frame(1), &r, 1000, c.buffered);
    AudioPlayoutPtsMs().store(c.audio_pts);
    int64_t render = 1100 + 500;  // wait 490 with 100 ms since the last decision
    buffer.UpdateSmoothRender(Frame(2, true, 1000), &render, 1100, c.buffered);
    EXPECT_EQ(render, c.expected) << c.audio_pts << "/" << c.buffered;
  }
}

// A chain of frames, each released as soon as it is inserted.
struct Chain {
  // Must stay declared before the buffer, which takes its address: it is then constructed first
  // and destroyed last.
  VCMTiming timing;
  FrameBuffer buffer{&timing, [] { return int64_t{1700000000000}; }};
  void Insert(AssembledFrame f, int64_t now) {
    f.id = f.first_seq_num = f.last_seq_num;
    // A delta frame refers to the number just before its own, so callers have to insert
    // consecutive sequence numbers.
    if (!f.is_key_frame) f.references = {f.id - 1};
    buffer.InsertFrame(std::move(f), now);
    while (buffer.NextFrame(now, nullptr)) {
    }
  }
};

TEST(FrameBufferStats, PeriodClosesAtTheNextKeyFrameAndCountsFreezes) {
  Chain chain;
  auto frame = [](int64_t seq, uint32_t ts, bool key, int64_t received) {
    AssembledFrame f;
    f.last_seq_num = seq;
    f.timestamp = ts;
    f.is_key_frame = key;
    f.first_receive_time_ms = f.last_receive_time_ms = received;
    f.gop_stats.frames = key ? 7 : 0;
    return f;
  };
  chain.Insert(frame(1, 0, true, 1000), 1000);
  EXPECT_EQ(chain.buffer.stats().first_key_frame_time_ms, 1700000000000);
  chain.Insert(frame(2, 3000, false, 1033), 1040);
  chain.Insert(frame(3, 90000, false, 2000), 2000);  // 1 s later: a frozen render gap
  EXPECT_GE(chain.buffer.frozen_ms(), 500);
  chain.Insert(frame(4, 93000, true, 2033), 2033);
  EXPECT_EQ(chain.buffer.stats().gop_stats.frames, 7);
  // The interval is taken between insert times, 2000 - 1040. Receive times would give 2000 - 1033
  // = 967.
  EXPECT_EQ(chain.buffer.stats().max_insert_interval_ms, 960);
  EXPECT_GT(chain.buffer.stats().frozen_ratio, 0);
  // Integer division makes this 2. Counting the closing key frame as well would give 7 / 4, which
  // is 1, so the period covers the three frames before it.
  EXPECT_EQ(chain.buffer.stats().avg_assemble_delay_ms, (0 + 7 + 0) / 3);
}

TEST(FrameBufferNack, FrequentRetransmissionsSwitchSmoothRenderOn) {
  Chain chain;
  EXPECT_FALSE(chain.buffer.smooth_render_enabled());
  for (int i = 0; i < 20; ++i) {
    AssembledFrame f;
    f.last_seq_num = i + 1;
    f.timestamp = static_cast<uint32_t>(i * 3000);
    f.is_key_frame = i == 0;
    f.nacked_packets = 5;
    chain.Insert(std::move(f), i * 33);
  }
  EXPECT_DOUBLE_EQ(chain.buffer.avg_nack_count(), 5.0);
  EXPECT_TRUE(chain.buffer.smooth_render_enabled());
}

}  // namespace
}  // namespace webrtc::video_coding
