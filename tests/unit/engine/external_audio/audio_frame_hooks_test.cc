/*
 * Feeds recorded and played blocks into the audio session and checks which frames reach a
 * delegate, in what format and on which thread. The frame type set on the session picks the path:
 * 1000 delivers recorded blocks, 1002 recorded and played ones, and 1003 mixes the two while
 * recording is on. Unmixed frames arrive during the call that supplies the block, whereas mixed
 * ones wait for the main queue, so those tests call runPending before looking. The session is a
 * shared singleton, which is why the fixture resets it around each test.
 */
#include "engine/sdk/MCloudRTCAudioFrameHooks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "engine/sdk/MCloudRTCAudioSession.h"
#include "engine/sdk/MCloudRTCAudioSessionConfiguration.h"
#include "platform/dispatch/run_loop.h"
#include "platform/media/audio_session.h"

namespace {

struct Frame {
  std::vector<uint8_t> data;
  int rate, channels, bitDepth, type;
  uint64_t ts;
  std::thread::id thread;
};

// Collects delivered frames together with the thread that delivered them. The mutex is needed
// because recorded blocks may arrive on a thread other than the test's.
struct FrameSink : MCloudRTCAudioSessionDelegate {
  std::mutex mutex;
  std::vector<Frame> frames;
  void audioSessionGetAudioData(MCloudRTCAudioSession&, const std::vector<uint8_t>& data, int rate, int channels,
                                int bitDepth, uint64_t ts, int type) override {
    std::lock_guard<std::mutex> lock(mutex);
    frames.push_back({data, rate, channels, bitDepth, type, ts, std::this_thread::get_id()});
  }
  // Empties the list as it reads it, so each call returns only the frames delivered since the
  // previous one.
  std::vector<Frame> take() {
    std::lock_guard<std::mutex> lock(mutex);
    return std::exchange(frames, {});
  }
};

// The offset is the index of the first sample, so blocks made with offsets 0, 480, 960 and so on
// join into one sine without a phase jump.
std::vector<int16_t> Tone(int n, int rate, double hz, int offset = 0, double amplitude = 10000) {
  std::vector<int16_t> s(n);
  for (int i = 0; i < n; ++i) s[i] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * (offset + i) / rate)));
  return s;
}

class AudioFrameHooksTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::media::AudioSession::sharedInstance().resetForTesting();
    session().resetForTesting();
    saved_ = MCloudRTCAudioSessionConfiguration::webRTCConfiguration();
    sink_ = std::make_shared<FrameSink>();
    session().addDelegate(sink_);
  }
  // Pending main-queue work runs before the session is reset, so a delivery queued by this test
  // cannot run during the next one.
  void TearDown() override {
    MCloudRTCAudioSessionConfiguration::setWebRTCConfiguration(saved_);
    platform::dispatch::RunLoop::runPending();
    session().resetForTesting();
    platform::media::AudioSession::sharedInstance().resetForTesting();
  }
  static MCloudRTCAudioSession& session() { return MCloudRTCAudioSession::sharedInstance(); }
  void ConfigureRecordFormat(double rate) {
    // Starts from the saved configuration and changes the rate alone. The new configuration has to
    // be installed before the session is configured, and configuring is done under the session's
    // lock.
    auto c = saved_;
    c.sampleRate = rate;
    MCloudRTCAudioSessionConfiguration::setWebRTCConfiguration(c);
    session().lockForConfiguration();
    ASSERT_TRUE(session().configureWebRTCSession(nullptr));
    session().unlockForConfiguration();
  }
  void Record(const std::vector<int16_t>& s, uint32_t rate = 48000, uint32_t channels = 1) {
    // Sizes are in bytes, two per sample. The fixed timestamps, 77 here and 88 for playout, let a
    // test tell that each value reaches the delegate unchanged.
    session().getRecordedData(s.data(), uint32_t(s.size() * 2), rate, channels, 2, 77);
  }
  void Play(const std::vector<int16_t>& s) { session().getPlayoutData(s.data(), uint32_t(s.size() * 2), 48000, 1, 2, 88); }

  MCloudRTCAudioSessionConfiguration saved_;
  std::shared_ptr<FrameSink> sink_;
};

TEST_F(AudioFrameHooksTest, BothTypesDeliverOnTheCallingThread) {
  ConfigureRecordFormat(48000);
  session().setAudioFrameType(1002);
  auto block = Tone(480, 48000, 440);
  // Recording runs on its own thread, and join makes sure its frame is stored before the played
  // block arrives, which fixes the order of the two frames.
  std::thread([&] { Record(block); }).join();
  Play(block);
  auto frames = sink_->take();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].type, 1000);
  EXPECT_NE(frames[0].thread, std::this_thread::get_id());
  EXPECT_EQ(frames[0].data.size(), 960u);
  EXPECT_EQ(std::memcmp(frames[0].data.data(), block.data(), 960), 0);  // same format: unchanged
  EXPECT_EQ(frames[0].rate, 48000);
  EXPECT_EQ(frames[0].ts, 77u);
  EXPECT_EQ(frames[1].type, 1001);
  EXPECT_EQ(frames[1].thread, std::this_thread::get_id());
  EXPECT_EQ(frames[1].data.size(), 960u);
  EXPECT_EQ(frames[1].ts, 88u);
}

TEST_F(AudioFrameHooksTest, RecordedFramesAreConvertedToTheRecordRate) {
  ConfigureRecordFormat(16000);
  session().setAudioFrameType(1000);
  std::vector<int16_t> out;
  for (int b = 0; b < 20; ++b) {
    // The running offset keeps the tone continuous across blocks; restarting the phase would
    // disturb the amplitude measured below.
    Record(Tone(480, 48000, 1000, b * 480));
    Play(Tone(480, 48000, 1000));  // 1000: played blocks are not delivered
  }
  auto frames = sink_->take();
  ASSERT_EQ(frames.size(), 20u);
  for (const auto& f : frames) {
    // A block of 480 samples at 48 kHz lasts 10 ms, which is 160 samples at 16 kHz, or 320 bytes.
    ASSERT_EQ(f.data.size(), 320u);
    EXPECT_EQ(f.rate, 16000);
    EXPECT_EQ(f.channels, 1);
    EXPECT_EQ(f.type, 1000);
    const auto* s = reinterpret_cast<const int16_t*>(f.data.data());
    out.insert(out.end(), s, s + 160);
  }
  // After the resampler's lag, the output is the same 1 kHz tone: its projection on a 1 kHz
  // sine and cosine at 16 kHz carries the amplitude.
  double re = 0, im = 0;
  // Skips four blocks of 160 samples. The 3200 - 640 = 2560 left hold 160 whole periods of 16
  // samples, so the projection is not skewed by a partial period.
  const int from = 640, n = int(out.size()) - from;
  for (int i = 0; i < n; ++i) {
    re += out[from + i] * std::cos(2 * M_PI * 1000 * i / 16000.0);
    im += out[from + i] * std::sin(2 * M_PI * 1000 * i / 16000.0);
  }
  // Over whole periods a sine of amplitude A sums to A * n / 2 against its matching sine, hence
  // the factor 2 / n. The tolerance is 5 percent.
  EXPECT_NEAR(2 * std::hypot(re, im) / n, 10000, 500);
}

TEST_F(AudioFrameHooksTest, MixedFramesComeOnTheMainQueueWhileRecording) {
  session().setAudioFrameType(1003);
  session().changeRecording(true);
  session().changePlaying(true);
  // 1000 + 1000 mixes to 1969 (2000 - 30.5, truncated toward zero).
  std::vector<int16_t> rec(480, 1000), play(480, 1000);
  for (int i = 0; i < 4; ++i) {
    Play(play);
    Record(rec);
  }
  EXPECT_TRUE(sink_->take().empty());  // played blocks are gathered, not delivered
  Play(play);
  Record(rec);  // 2400 recorded samples: the first frame
  EXPECT_TRUE(sink_->take().empty());
  // The mixed frame was queued by Record and is delivered only when the main queue runs, as the
  // empty result just before shows.
  platform::dispatch::RunLoop::runPending();
  auto frames = sink_->take();
  ASSERT_EQ(frames.size(), 1u);
  // 2048 bytes are 1024 samples; the checks on s[0] and s[1023] cover both ends of the frame.
  EXPECT_EQ(frames[0].data.size(), 2048u);
  EXPECT_EQ(frames[0].type, 1000);
  EXPECT_EQ(frames[0].rate, 48000);
  const auto* s = reinterpret_cast<const int16_t*>(frames[0].data.data());
  EXPECT_EQ(s[0], 1969);
  EXPECT_EQ(s[1023], 1969);

  // With the playout ring empty the recorded samples go out alone.
  session().resetRecording();
  for (int i = 0; i < 5; ++i) Record(rec);
  platform::dispatch::RunLoop::runPending();
  frames = sink_->take();
  ASSERT_EQ(frames.size(), 1u);
  // A value of 1000 instead of 1969 shows that no played samples were mixed in.
  EXPECT_EQ(reinterpret_cast<const int16_t*>(frames[0].data.data())[5], 1000);
}

TEST_F(AudioFrameHooksTest, MixTypeWithoutRecordingDeliversPlayoutOnly) {
  // Recording is never switched on, so the recorded blocks produce nothing and each of the six
  // played blocks arrives as its own frame of type 1001.
  session().setAudioFrameType(1003);
  session().changePlaying(true);
  for (int i = 0; i < 6; ++i) {
    Record(Tone(480, 48000, 440));
    Play(Tone(480, 48000, 440));
  }
  platform::dispatch::RunLoop::runPending();
  auto frames = sink_->take();
  ASSERT_EQ(frames.size(), 6u);
  for (const auto& f : frames) EXPECT_EQ(f.type, 1001);
}

TEST_F(AudioFrameHooksTest, OtherTypesDeliverNothing) {
  for (int type : {0, 1004}) {
    session().setAudioFrameType(type);
    Record(Tone(480, 48000, 440));
    Play(Tone(480, 48000, 440));
  }
  platform::dispatch::RunLoop::runPending();
  EXPECT_TRUE(sink_->take().empty());
}

TEST_F(AudioFrameHooksTest, RingsKeepTheNewest200Ms) {
  session().setAudioFrameType(1003);
  session().changeRecording(true);
  // 48 kHz, one output channel: at most 9600 samples.
  for (int i = 0; i < 30; ++i) {
    std::vector<int16_t> block(480);
    // Each sample holds its own running index. The highest is 14399, so the cast to 16 bits does
    // not wrap.
    for (int k = 0; k < 480; ++k) block[k] = int16_t(i * 480 + k);
    Play(block);
  }
  auto held = session().frameHooks().playoutBuffer().contents();
  ASSERT_EQ(held.size(), 9600u);
  // Of 14400 samples written the first 4800 are gone, so the contents start at 4800 and run in
  // order to 14399.
  for (size_t k = 0; k < held.size(); ++k) ASSERT_EQ(held[k], int16_t(30 * 480 - 9600 + k));
}

// Two full-scale negative samples: -65536 + 32769.00003 truncates to -32766.
TEST(MCloudRTCMixAudioTest, StaysWithinSixteenBits) {
  struct Case {
    int16_t a, b, out;
  } cases[] = {{32767, -32768, 32767}, {1000, 1000, 1969}, {-32768, -32768, -32766}, {32767, 32767, 32767}, {0, 5, 5}};
  for (const auto& c : cases) {
    int16_t out = 0;
    MCloudRTCMixAudio(&c.a, &c.b, &out, 1);
    EXPECT_EQ(out, c.out) << c.a << " " << c.b;
  }
}

}  // namespace
