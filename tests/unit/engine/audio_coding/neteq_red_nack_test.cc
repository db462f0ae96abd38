// RED splitting (ordinary and stream-player numbering) and the NACK tracker's recovery timing.
#include <gtest/gtest.h>

#include "engine/api/audio_codecs/builtin_audio_codec_factories.h"
#include "engine/modules/audio_coding/neteq/nack_tracker.h"
#include "engine/modules/audio_coding/neteq/neteq_impl.h"
#include "engine/modules/audio_coding/neteq/red_payload_splitter.h"
#include "engine/rtc_base/field_trial.h"
#include "engine/rtc_base/time_utils.h"

namespace webrtc {
namespace {

// RFC 2198: one redundant block `offset` samples earlier, then the primary block.
Packet RedPacket(uint16_t seq, uint32_t ts, uint32_t offset, std::vector<uint8_t> redundant,
                 std::vector<uint8_t> primary, uint8_t pt = 111) {
  Packet p;
  p.sequence_number = seq;
  p.timestamp = ts;
  p.payload_type = 63;
  p.payload = {uint8_t(0x80 | pt), uint8_t(offset >> 6), uint8_t(((offset & 0x3F) << 2) | (redundant.size() >> 8)),
               uint8_t(redundant.size() & 0xFF), pt};
  p.payload.insert(p.payload.end(), redundant.begin(), redundant.end());
  p.payload.insert(p.payload.end(), primary.begin(), primary.end());
  return p;
}

class ScopedTrials {
 public:
  explicit ScopedTrials(const char* trials) { EXPECT_TRUE(field_trial::InitFieldTrialsFromString(trials)); }
  ~ScopedTrials() { field_trial::InitFieldTrialsFromString(""); }
};

TEST(NetEqRedPayloadSplitter, SplitsBlocksAndNumbersThemInAPlayer) {
  struct Case {
    const char* trials;
    uint16_t redundant_seq;
  } cases[] = {{"", 500}, {"MRTC.Instance.Player/Enabled/", 499}};
  for (const auto& c : cases) {
    ScopedTrials trials(c.trials);
    RedPayloadSplitter splitter;
    std::vector<Packet> out;
    ASSERT_TRUE(splitter.SplitRed(RedPacket(500, 96000, 960, {1, 2, 3}, {4, 5}), &out)) << c.trials;
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].timestamp, 95040u);
    EXPECT_EQ(out[0].sequence_number, c.redundant_seq) << c.trials;
    EXPECT_EQ(out[0].payload, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(out[1].timestamp, 96000u);
    EXPECT_EQ(out[1].sequence_number, 500);
    EXPECT_EQ(out[1].payload, (std::vector<uint8_t>{4, 5}));
    EXPECT_EQ(out[1].payload_type, 111);
  }
}

TEST(NetEqRedPayloadSplitter, RefusesMalformedPayloads) {
  RedPayloadSplitter splitter;
  Packet p = RedPacket(1, 960, 960, {1, 2, 3}, {4});
  std::vector<Packet> out;
  for (size_t cut : {size_t(0), size_t(2), size_t(6)}) {  // no header, short header, short block
    Packet q = p;
    q.payload.resize(cut);
    EXPECT_FALSE(splitter.SplitRed(q, &out)) << cut;
  }
  std::vector<uint8_t> headers(40 * 4, 0x80);  // more blocks than any sender puts in one packet
  Packet many = p;
  many.payload = headers;
  EXPECT_FALSE(splitter.SplitRed(many, &out));
  EXPECT_TRUE(out.empty());
  splitter.SetTimestampInterval(0);
  EXPECT_EQ(splitter.timestamp_interval(), 960u);
  splitter.SetTimestampInterval(480);
  EXPECT_EQ(splitter.timestamp_interval(), 480u);
}

TEST(NetEqRed, RedundancyFillsALostPacketWithItsOwnAudio) {
  auto encoder_factory = CreateBuiltinAudioEncoderFactory();
  SdpAudioFormat opus("opus", 48000, 2, {{"minptime", "10"}, {"useinbandfec", "1"}});
  auto enc = encoder_factory->MakeAudioEncoder(111, opus);
  ASSERT_TRUE(enc);
  NetEqImpl neteq(NetEqImpl::Config{}, CreateBuiltinAudioDecoderFactory());
  ASSERT_TRUE(neteq.RegisterPayloadType(111, opus));
  ASSERT_TRUE(neteq.RegisterPayloadType(63, SdpAudioFormat("red", 48000, 2)));
  std::vector<std::vector<uint8_t>> encoded;
  uint32_t ts = 0;
  std::vector<int16_t> pcm(480 * size_t(enc->NumChannels()), 3000);
  while (encoded.size() < 6) {
    std::vector<uint8_t> out;
    auto info = enc->Encode(ts, pcm, &out);
    ts += 480;
    if (info.encoded_bytes > 0) encoded.push_back(out);
  }
  // Packet 3 is lost; packet 4 carries it as its redundant block.
  for (uint16_t i = 0; i < 6; ++i) {
    if (i == 3) continue;
    Packet red = RedPacket(i, uint32_t(i) * 960, 960, i ? encoded[i - 1] : encoded[0], encoded[i]);
    ASSERT_EQ(neteq.InsertPacket(red.sequence_number, red.timestamp, 63, red.payload, 0), 0) << i;
  }
  AudioFrame frame;
  for (int i = 0; i < 12; ++i) ASSERT_EQ(neteq.GetAudio(&frame), 0);
  EXPECT_EQ(neteq.GetLifetimeStatistics().concealment_events, 0u);
}

TEST(NetEqNackTracker, AveragesTimeOnTheListAndTheRecoveredShare) {
  rtc::ScopedFakeClock clock;
  NackTracker nack;
  nack.UpdateSampleRate(48000);
  uint16_t seq = 0;
  auto receive = [&](uint16_t s) { nack.UpdateLastReceivedPacket(s, uint32_t(s) * 960); };
  receive(seq);
  // Eleven losses, each recovered 40 ms later: the eleventh sample sets the average to 40.
  for (int i = 0; i < 11; ++i) {
    receive(uint16_t(seq + 2));  // seq + 1 goes on the list
    ASSERT_EQ(nack.GetNackList(0).size(), 1u);
    clock.AdvanceTimeMillis(40);
    receive(uint16_t(seq + 1));  // the retransmission
    EXPECT_EQ(nack.list_size(), 0u);
    seq = uint16_t(seq + 2);
  }
  EXPECT_EQ(nack.average_nack_time_ms(), 40);
  // 23 received so far (1 + 2 x 11) with 11 recoveries; the window closes at the 31st.
  for (int i = 0; i < 8; ++i) receive(++seq);
  EXPECT_DOUBLE_EQ(nack.recovered_ratio(), 11.0 / 31);
}

TEST(NetEqNackTracker, EntriesLeaveWhenDecodedPastOrDueOrOverTheLimit) {
  rtc::ScopedFakeClock clock;
  NackTracker nack(3);
  nack.UpdateSampleRate(48000);
  nack.UpdateLastReceivedPacket(0, 0);
  nack.UpdateLastDecodedPacket(0, 0);
  nack.UpdateLastReceivedPacket(6, 6 * 960);  // 1..5 missing; the limit keeps 3..5
  EXPECT_EQ(nack.GetNackList(0), (std::vector<uint16_t>{3, 4, 5}));
  nack.UpdateLastDecodedPacket(3, 3 * 960);  // 3 is past
  EXPECT_EQ(nack.GetNackList(0), (std::vector<uint16_t>{4, 5}));
  // 4 plays 20 ms after 3; it is dropped once its time to play is 10 ms or less.
  EXPECT_EQ(nack.GetNackList(15), (std::vector<uint16_t>{4, 5}));
  nack.UpdateEstimatedPlayoutTimeBy10ms();
  EXPECT_EQ(nack.GetNackList(0), (std::vector<uint16_t>{5}));
}

TEST(NetEqNack, LateRetransmissionsAddTheirCostToTheFilteredDelay) {
  rtc::ScopedFakeClock clock;
  SdpAudioFormat opus("opus", 48000, 2, {{"minptime", "10"}, {"useinbandfec", "1"}});
  auto enc = CreateBuiltinAudioEncoderFactory()->MakeAudioEncoder(111, opus);
  ASSERT_TRUE(enc);
  // Retransmissions count in the delay estimate, so that they come in time to be played.
  NetEqImpl::Config config;
  config.enable_rtx_handling = true;
  NetEqImpl plain(config, CreateBuiltinAudioDecoderFactory());
  NetEqImpl with_nack(config, CreateBuiltinAudioDecoderFactory());
  with_nack.EnableNack(500);
  for (NetEqImpl* n : {&plain, &with_nack}) ASSERT_TRUE(n->RegisterPayloadType(111, opus));
  std::vector<int16_t> pcm(480 * size_t(enc->NumChannels()), 2000);
  uint32_t enc_ts = 0;
  struct Held {
    uint16_t seq;
    uint32_t ts;
    std::vector<uint8_t> payload;
  };
  std::vector<Held> late;
  uint16_t seq = 0;
  bool saw_nack = false;
  AudioFrame fa, fb;
  for (int tick = 0; tick < 400; ++tick) {  // 10 ms ticks
    std::vector<uint8_t> out;
    auto info = enc->Encode(enc_ts, pcm, &out);
    enc_ts += 480;
    if (info.encoded_bytes > 0) {
      // Every third packet comes 20 ms late, after the next one: a loss, then its recovery.
      if (seq % 3 == 1) {
        late.push_back({seq, info.encoded_timestamp, out});
      } else {
        for (NetEqImpl* n : {&plain, &with_nack}) n->InsertPacket(seq, info.encoded_timestamp, 111, out, clock.TimeNanos() / 1000000);
        if (seq % 3 == 2) saw_nack |= !with_nack.GetNackList(0).empty();
      }
      ++seq;
    }
    if (!late.empty() && uint16_t(seq - late.front().seq) >= 3) {
      for (NetEqImpl* n : {&plain, &with_nack})
        n->InsertPacket(late.front().seq, late.front().ts, 111, late.front().payload,
                        clock.TimeNanos() / 1000000);
      late.erase(late.begin());
    }
    // Playout starts 120 ms in, so the late packets still come in time.
    if (tick >= 12) {
      plain.GetAudio(&fa);
      with_nack.GetAudio(&fb);
    }
    clock.AdvanceTimeMillis(10);
  }
  EXPECT_TRUE(saw_nack);
  EXPECT_TRUE(plain.GetNackList(0).empty());
  // A third of the packets wait about 20 ms on the list: about 20 x 10/31 ms more.
  int extra = with_nack.FilteredCurrentDelayMs() - plain.FilteredCurrentDelayMs();
  EXPECT_GE(extra, 4);
  EXPECT_LE(extra, 9);
}

}  // namespace
}  // namespace webrtc
