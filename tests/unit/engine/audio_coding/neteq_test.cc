// NetEq fed through a simulated network (loss, jitter, reordering) on a simulated clock.
#include "engine/modules/audio_coding/neteq/neteq_impl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "engine/api/audio_codecs/builtin_audio_codec_factories.h"
#include "engine/modules/audio_coding/neteq/accelerate.h"
#include "engine/modules/audio_coding/neteq/playout_values.h"
#include "engine/rtc_base/field_trial.h"

namespace webrtc {
namespace {

// The late_ fields cover only the last three seconds, after the delay has had time to settle.
// `accelerated` counts samples, not milliseconds.
struct SimResult {
  int max_concealed_run_ms = 0;
  int silent_frames_after_start = 0;
  double concealed_ratio = 0;
  double late_mean_level_ms = 0;
  double late_level_spread_ms = 0;
  int target_ms = 0;
  uint64_t accelerated = 0;
};

// Sender, network and receiver share one loop of 10 ms ticks, and all chance comes from `seed`, so
// a run can be repeated. `seconds` must be at least 3 for the late window to fit, and loss is a
// probability from 0 to 1.
SimResult Simulate(const SdpAudioFormat& format, double loss, int jitter_ms, int seconds, uint32_t seed) {
  auto enc = CreateBuiltinAudioEncoderFactory()->MakeAudioEncoder(100, format);
  EXPECT_TRUE(enc);
  NetEqImpl neteq(NetEqImpl::Config{}, CreateBuiltinAudioDecoderFactory());
  EXPECT_TRUE(neteq.RegisterPayloadType(100, format));
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  const int rate = enc->SampleRateHz();
  const size_t block = size_t(rate / 100);
  // Keyed by arrival time, which turns jitter into reordering: a packet sent at 0 with 45 ms of
  // jitter arrives at 65, one sent at 20 with 5 ms arrives at 45 and is delivered first. A
  // multimap is needed because two packets may arrive in the same millisecond.
  std::multimap<int64_t, std::tuple<uint16_t, uint32_t, std::vector<uint8_t>>> in_flight;
  uint16_t seq = 0;
  uint32_t ts = 0;
  double phase = 0;
  SimResult run;
  int concealed_run = 0, frames = 0;
  std::vector<int> late_levels;
  AudioFrame frame;
  for (int64_t now = 0; now < seconds * 1000; now += 10) {
    // Sender: 10 ms of a tone per tick; a packet leaves when the encoder has one.
    std::vector<int16_t> pcm(block);
    for (auto& s : pcm) {
      s = int16_t(8000 * std::sin(phase));
      // The phase runs on from block to block, so the tone has no jumps at block borders.
      phase += 2 * M_PI * 440 / rate;
    }
    std::vector<uint8_t> packet;
    auto info = enc->Encode(ts, pcm, &packet);
    ts += uint32_t(enc->RtpTimestampRateHz() / 100);
    if (info.encoded_bytes > 0) {
      // The draw lies in [0, 1), so a loss of 0 never drops a packet.
      if (u(rng) >= loss) {
        int64_t arrival = now + 20 + int64_t(u(rng) * jitter_ms);
        // `ts` has already moved past the block just encoded, so the packet's own timestamp is
        // taken from `info`.
        in_flight.emplace(arrival, std::make_tuple(seq, info.encoded_timestamp, packet));
      }
      // Lost packets use up a number too; that gap is how the receiver can tell that something is
      // missing.
      ++seq;
    }
    // Receiver.
    while (!in_flight.empty() && in_flight.begin()->first <= now) {
      auto& [s, t, p] = in_flight.begin()->second;
      // The exact arrival time is passed, not the tick: a packet due at 63 is handed over at tick
      // 70 but stamped 63, so the jitter is not rounded to 10 ms.
      neteq.InsertPacket(s, t, 100, p, in_flight.begin()->first);
      // s, t and p refer into this entry, so it may go only after the insert.
      in_flight.erase(in_flight.begin());
    }
    // Ticks before playout is possible count neither as frames nor as concealment.
    if (neteq.GetAudio(&frame) != 0) continue;
    ++frames;
    if (frame.speech_type_ == AudioFrame::kPLC) {
      concealed_run += 10;
      run.max_concealed_run_ms = std::max(run.max_concealed_run_ms, concealed_run);
    } else {
      // Any frame that is not concealment ends the run, so the maximum measures unbroken
      // stretches.
      concealed_run = 0;
    }
    if (now > 500 && frame.IsSilent()) ++run.silent_frames_after_start;
    // For a 20 s run this samples from 17000 ms on, up to 300 values.
    if (now >= (seconds - 3) * 1000) late_levels.push_back(neteq.NetworkStatistics().current_buffer_size_ms);
  }
  auto stats = neteq.GetLifetimeStatistics();
  run.concealed_ratio = double(stats.concealed_samples) / double(stats.total_samples_received);
  double sum = 0, sq = 0;
  for (int l : late_levels) sum += l;
  run.late_mean_level_ms = sum / late_levels.size();
  // The spread is the standard deviation, which needs the finished mean, hence the second pass.
  for (int l : late_levels) sq += (l - run.late_mean_level_ms) * (l - run.late_mean_level_ms);
  run.late_level_spread_ms = std::sqrt(sq / late_levels.size());
  run.target_ms = neteq.TargetDelayMs();
  run.accelerated = stats.removed_samples_for_acceleration;
  return run;
}

struct CodecCase {
  const char* label;
  SdpAudioFormat format;
};

class NetEqNetworkTest : public testing::TestWithParam<CodecCase> {};

TEST_P(NetEqNetworkTest, CleanNetworkPlaysWithoutConcealmentAtLowDelay) {
  SimResult r = Simulate(GetParam().format, 0.0, 0, 5, 1);
  EXPECT_EQ(r.max_concealed_run_ms, 0);
  EXPECT_EQ(r.silent_frames_after_start, 0);
  // With no jitter at all the target should stay within three 20 ms packets.
  EXPECT_LE(r.target_ms, 60);
  EXPECT_LE(r.late_mean_level_ms, 80);
}

TEST_P(NetEqNetworkTest, TenPercentLossAndFiftyMsJitterAreConcealedAndTheDelaySettles) {
  // Every tenth packet is lost on average, and the rest take 20 to 70 ms to arrive.
  SimResult r = Simulate(GetParam().format, 0.10, 50, 20, 7);
  // Gaps are filled: no silence, no concealment run longer than the fade-out allows.
  EXPECT_EQ(r.silent_frames_after_start, 0);
  EXPECT_LT(r.max_concealed_run_ms, Expand::kMuteAfterMs);
  EXPECT_LT(r.concealed_ratio, 0.2);
  // The lower bound shows that the loss really reached the receiver: with a tenth of the packets
  // gone, a ratio near zero would mean concealment is not being counted.
  EXPECT_GT(r.concealed_ratio, 0.05);
  // The buffer holds the jitter and no more, and stays there.
  EXPECT_GE(r.target_ms, 50);
  EXPECT_LE(r.target_ms, 140);
  EXPECT_LE(r.late_mean_level_ms, r.target_ms + 60);
  EXPECT_LT(r.late_level_spread_ms, 40);
}

INSTANTIATE_TEST_SUITE_P(Codecs, NetEqNetworkTest,
                         testing::Values(CodecCase{"Opus", SdpAudioFormat("opus", 48000, 2)},
                                         CodecCase{"Pcmu", SdpAudioFormat("PCMU", 8000, 1)},
                                         CodecCase{"G722", SdpAudioFormat("G722", 8000, 1)}),
                         [](const auto& info) { return std::string(info.param.label); });

// Raising the minimum delay must stretch silence, never the tone. The test charges every stretched
// sample to the frame it came out in, and also checks that the extra delay was not gained by
// concealment.
TEST(NetEqMinimumDelay, TheBufferGrowsToTheMinimumInSilenceOnly) {
  const SdpAudioFormat pcmu("PCMU", 8000, 1);
  auto enc = CreateBuiltinAudioEncoderFactory()->MakeAudioEncoder(0, pcmu);
  ASSERT_TRUE(enc);
  NetEqImpl neteq(NetEqImpl::Config{}, CreateBuiltinAudioDecoderFactory());
  ASSERT_TRUE(neteq.RegisterPayloadType(0, pcmu));
  uint16_t seq = 0;
  uint32_t ts = 0;
  double phase = 0;
  AudioFrame frame;
  int level_before = 0;
  uint64_t inserted_in_tone = 0;
  for (int64_t now = 0; now < 6000; now += 10) {
    // A 100 ms tone every second, silence between; a clean network 20 ms away.
    const bool tone = now % 1000 < 100;
    std::vector<int16_t> pcm(80);
    for (auto& v : pcm) {
      v = tone ? int16_t(8000 * std::sin(phase)) : 0;
      phase += 2 * M_PI * 440 / 8000;
    }
    std::vector<uint8_t> packet;
    auto info = enc->Encode(ts, pcm, &packet);
    ts += 80;
    if (info.encoded_bytes > 0) neteq.InsertPacket(seq++, info.encoded_timestamp, 0, packet, now);
    // 1500 ms lies in the silent part of its second, 400 ms after the tone ended. The level is
    // read first, so that it shows the buffer before the new minimum acts.
    if (now == 1500) {
      level_before = neteq.NetworkStatistics().current_buffer_size_ms;
      neteq.SetMinimumDelay(200);
    }
    // The counter runs over the whole lifetime, so its value before GetAudio is needed to find
    // what this one call added.
    const uint64_t inserted = neteq.GetLifetimeStatistics().inserted_samples_for_deceleration;
    neteq.GetAudio(&frame);
    if (!frame.IsSilent()) inserted_in_tone += neteq.GetLifetimeStatistics().inserted_samples_for_deceleration - inserted;
  }
  // A low level beforehand makes the 170 ms below attributable to the new minimum.
  EXPECT_LT(level_before, 100);
  EXPECT_GE(neteq.NetworkStatistics().current_buffer_size_ms, 170);
  EXPECT_GE(neteq.TargetDelayMs(), 200);
  EXPECT_EQ(inserted_in_tone, 0u);
  EXPECT_EQ(neteq.GetLifetimeStatistics().concealed_samples, 0u);
}

TEST(NetEqPacketBuffer, OrdersDropsDuplicatesAndLatePackets) {
  PacketBuffer buffer(3);
  // The first value is the RTP timestamp and the second the sequence number. The packets go in
  // newest first to show that the buffer sorts them.
  EXPECT_EQ(buffer.Insert(Packet{1920, 3, 0, {1}, 0}, std::nullopt), PacketBuffer::InsertResult::kOk);
  EXPECT_EQ(buffer.Insert(Packet{960, 2, 0, {1}, 0}, std::nullopt), PacketBuffer::InsertResult::kOk);
  EXPECT_EQ(buffer.Insert(Packet{960, 2, 0, {1}, 0}, std::nullopt), PacketBuffer::InsertResult::kDuplicate);
  // The second argument is the timestamp already played out. A packet exactly at it is too old,
  // not just one before it.
  EXPECT_EQ(buffer.Insert(Packet{0, 1, 0, {1}, 0}, uint32_t(0)), PacketBuffer::InsertResult::kTooOld);
  EXPECT_EQ(buffer.PeekNext()->sequence_number, 2);
  // Across the 32-bit wrap, order is by RTP arithmetic.
  PacketBuffer wrap(10);
  wrap.Insert(Packet{100, 2, 0, {1}, 0}, std::nullopt);
  // 0xFFFFFF00 is 256 ticks before the wrap, so it comes 356 ticks before timestamp 100 although
  // it is the larger number.
  wrap.Insert(Packet{0xFFFFFF00u, 1, 0, {1}, 0}, std::nullopt);
  EXPECT_EQ(wrap.PeekNext()->sequence_number, 1);
  EXPECT_EQ(buffer.Insert(Packet{2880, 4, 0, {1}, 0}, std::nullopt), PacketBuffer::InsertResult::kOk);
  // The buffer holds three and is full by now. The fourth packet empties it and is then stored
  // alone, so the count is 1, not 0.
  EXPECT_EQ(buffer.Insert(Packet{3840, 5, 0, {1}, 0}, std::nullopt), PacketBuffer::InsertResult::kFlushed);
  EXPECT_EQ(buffer.NumPackets(), 1u);
}

TEST(NetEqDelayManager, FieldTrialsSetBucketsAndCeiling) {
  ASSERT_TRUE(field_trial::InitFieldTrialsFromString("MRTC.NeteqMaxDelayBucket/10/"));
  // The bucket count is taken from the trial when the manager is created.
  EXPECT_EQ(DelayManager::Create(200, 0)->num_buckets(), 10u);
  ASSERT_TRUE(field_trial::InitFieldTrialsFromString(""));
  auto dm = DelayManager::Create(200, 0);
  EXPECT_EQ(dm->num_buckets(), 100u);
  // Packets that arrive up to 300 ms late push the target up.
  for (int i = 0; i < 500; ++i) dm->Update(uint32_t(i * 960), 48000, i * 20 + (i % 2 ? 300 : 0));
  EXPECT_GT(dm->TargetLevelMs(), 250);
  // The ceiling, in contrast, acts on the manager that already exists: its level is above 250 ms,
  // and the reported delay becomes 150.
  ASSERT_TRUE(field_trial::InitFieldTrialsFromString("MRTC.NeteqMaxDelay/150/"));
  EXPECT_EQ(dm->TargetDelayMs(), 150);
  ASSERT_TRUE(field_trial::InitFieldTrialsFromString(""));
}

TEST(NetEqAccelerate, RemovesOnePitchPeriodOfAPeriodicSignal) {
  std::vector<int16_t> audio(48000 * 40 / 1000);
  // The steepest step between neighbours is 10000 * 2 * pi * 200 / 48000, about 262. The limit of
  // 600 below allows for that and still catches a joint that is out of phase.
  for (size_t i = 0; i < audio.size(); ++i) audio[i] = int16_t(10000 * std::sin(2 * M_PI * 200 * i / 48000.0));
  size_t before = audio.size();
  size_t removed = Accelerate::Process(48000, 1, &audio);
  EXPECT_EQ(removed, 240u);  // 5 ms: one period of 200 Hz
  EXPECT_EQ(audio.size(), before - removed);
  // Still the same tone, no jump at the joint.
  for (size_t i = 1; i < 480; ++i) EXPECT_LT(std::abs(audio[i] - audio[i - 1]), 600) << i;
}

TEST(NetEqPlayoutValues, ConstructionResetsThePlayoutTime) {
  // The playout time is shared by the whole process; a value other than 0 is stored first so that
  // the reset can be seen.
  AudioPlayoutPtsMs().store(1234);
  NetEqImpl neteq(NetEqImpl::Config{}, CreateBuiltinAudioDecoderFactory());
  EXPECT_EQ(AudioPlayoutPtsMs().load(), 0);
  AudioFrame frame;
  // Even on failure the frame is filled in as silence.
  EXPECT_EQ(neteq.GetAudio(&frame), -1);  // nothing registered, nothing received
  EXPECT_TRUE(frame.IsSilent());
}

// A player instance holds its audio back until the first video frame or 30 packets, dropping
// what it would have played meanwhile: when it opens, playout is at the live edge, not 30
// packets (600 ms) behind. An ordinary instance never holds.
TEST(NetEqPlayerHold, OpensAtTheFirstVideoFrameAtTheLiveEdge) {
  const SdpAudioFormat opus("opus", 48000, 2);
  for (const bool player : {true, false}) {
    field_trial::InitFieldTrialsFromString(player ? "MRTC.Instance.Player/Enabled/" : "");
    // The flag outlives each NetEqImpl, so it is cleared before one is built.
    FirstVideoFrameFlag().store(false);
    auto enc = CreateBuiltinAudioEncoderFactory()->MakeAudioEncoder(100, opus);
    ASSERT_TRUE(enc);
    NetEqImpl neteq(NetEqImpl::Config{}, CreateBuiltinAudioDecoderFactory());
    ASSERT_TRUE(neteq.RegisterPayloadType(100, opus));
    const size_t block = size_t(enc->SampleRateHz() / 100);
    uint16_t seq = 0;
    uint32_t ts = 0, newest = 0;
    int held = 0, played = 0;
    double phase = 0;
    AudioFrame frame;
    for (int64_t now = 0; now < 3000; now += 10) {
      std::vector<int16_t> pcm(block);
      for (auto& s : pcm) s = int16_t(8000 * std::sin(phase += 2 * M_PI * 440 / 48000));
      std::vector<uint8_t> packet;
      auto info = enc->Encode(ts, pcm, &packet);
      ts += 480;
      if (info.encoded_bytes > 0) {
        neteq.InsertPacket(seq++, info.encoded_timestamp, 100, packet, now);
        newest = info.encoded_timestamp;
      }
      // Set before GetAudio in the same tick, so ticks 0 to 1490 are held, which is 150, and ticks
      // 1500 to 2990 are played, another 150.
      if (now == 1500) FirstVideoFrameFlag().store(true);
      if (neteq.GetAudio(&frame) != 0) {
        ++held;
        continue;
      }
      ++played;
    }
    FirstVideoFrameFlag().store(false);
    // A second at the end: what is played lags what arrived by no more than the jitter buffer.
    const int64_t lag_ms = int64_t(int32_t(newest - frame.timestamp_)) / 48;
    // Had the held audio been kept, playout would trail by about 1500 ms. The limit of 200 ms
    // therefore proves that it was dropped.
    if (player) {
      EXPECT_EQ(held, 150) << "held until the video flag";
      EXPECT_LT(lag_ms, 200) << "playout starts at the live edge";
      EXPECT_EQ(played, 150);
    } else {
      // An ordinary instance only misses the first ticks, while the encoder is still filling its
      // first 20 ms packet.
      EXPECT_LE(held, 3);
      EXPECT_LT(lag_ms, 200);
    }
  }
  field_trial::InitFieldTrialsFromString("");
}

// Without video, 30 packets arriving at once open the hold for good.
TEST(NetEqPlayerHold, ThirtyBufferedPacketsOpenIt) {
  field_trial::InitFieldTrialsFromString("MRTC.Instance.Player/Enabled/");
  FirstVideoFrameFlag().store(false);
  const SdpAudioFormat opus("opus", 48000, 2);
  auto enc = CreateBuiltinAudioEncoderFactory()->MakeAudioEncoder(100, opus);
  NetEqImpl neteq(NetEqImpl::Config{}, CreateBuiltinAudioDecoderFactory());
  ASSERT_TRUE(neteq.RegisterPayloadType(100, opus));
  std::vector<int16_t> pcm(480, 0);
  uint16_t seq = 0;
  uint32_t ts = 0;
  auto insert = [&](int packets) {
    // One packet takes two 10 ms blocks. All are inserted with arrival time 0, as a single burst.
    for (int i = 0; i < packets * 2; ++i) {
      std::vector<uint8_t> packet;
      auto info = enc->Encode(ts, pcm, &packet);
      ts += 480;
      if (info.encoded_bytes > 0) neteq.InsertPacket(seq++, info.encoded_timestamp, 100, packet, 0);
    }
  };
  AudioFrame frame;
  insert(29);
  EXPECT_EQ(neteq.GetAudio(&frame), -1);
  // This makes 31 packets in all, past the threshold that 29 did not reach. The second GetAudio
  // checks that the hold does not close again after the first frame.
  insert(2);
  EXPECT_EQ(neteq.GetAudio(&frame), 0);
  EXPECT_EQ(neteq.GetAudio(&frame), 0);
  field_trial::InitFieldTrialsFromString("");
}

}  // namespace
}  // namespace webrtc
