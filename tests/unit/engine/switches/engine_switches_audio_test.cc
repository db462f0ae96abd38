// The voice engine's switches: the payload-type table, the offered audio codecs, the default audio
// options reaching NetEq, the receive streams' output volume and their receiver reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "engine/api/audio_codecs/builtin_audio_codec_factories.h"
#include "engine/audio/audio_media_channel.h"
#include "engine/audio/audio_receive_stream.h"
#include "engine/media/engine/media_engine.h"
#include "engine/media/engine/payload_type_mapper.h"
#include "engine/modules/rtp_rtcp/source/rtcp_packet/compound_packet.h"
#include "engine/modules/rtp_rtcp/source/rtcp_packet/sender_report.h"
#include "engine/modules/rtp_rtcp/source/rtp_packet.h"
#include "engine/pc/media_session.h"
#include "engine/rtc_base/field_trial.h"
#include "engine/rtc_base/thread.h"
#include "engine/rtc_base/time_utils.h"

namespace webrtc {
namespace {

class EngineSwitches : public testing::Test {
 protected:
  void TearDown() override { field_trial::InitFieldTrialsFromString(""); }
  static void Trials(const std::string& text) { ASSERT_TRUE(field_trial::InitFieldTrialsFromString(text)); }
};

TEST_F(EngineSwitches, PayloadTypeMapperTableAndDynamicNumbers) {
  struct Case {
    SdpAudioFormat format;
    int want;
  };
  const Case cases[] = {
      {{"AMR-WB", 16000, 1, {{"octet-align", "1"}}}, 98},
      {{"MP4A-ADTS", 48000, 2}, 114},
      {{"MP4A-ADTS", 44100, 2}, 115},
      {{"MP4A-LATM", 48000, 2}, 116},
      {{"mp4a-latm", 44100, 2}, 117},
      {{"opus", 48000, 2, {{"minptime", "10"}, {"useinbandfec", "1"}}}, 111},
      {{"PCMU", 8000, 1}, 0},
      {{"PCMA", 8000, 1}, 8},
      {{"telephone-event", 8000, 1}, 126},
      {{"CN", 16000, 1}, 105},
      // Not in the table: from 96 up, past the table's 98.
      {{"MP4A-ADTS", 48000, 1}, 96},
      {{"MP4A-ADTS", 44100, 1}, 97},
      {{"MP4A-LATM", 48000, 1}, 99},
      {{"MP4A-ADTS", 48000, 1}, 96},  // asked again: the same number
  };
  cricket::PayloadTypeMapper mapper;
  for (const auto& c : cases) EXPECT_EQ(mapper.GetMappingFor(c.format), c.want) << c.format.name << c.format.clockrate_hz;
  // 96..127 less the table leaves 19 more numbers; then there is none.
  int given = 0;
  for (int i = 0; i < 40; ++i)
    if (mapper.GetMappingFor(SdpAudioFormat("x" + std::to_string(i), 8000, 1))) ++given;
  EXPECT_EQ(given, 32 - 15 - 3);
}

TEST_F(EngineSwitches, OfferedAudioCodecsCarryAacOnlyWithItsTrial) {
  auto ids = [](const std::vector<cricket::Codec>& codecs) {
    std::vector<std::string> out;
    for (const auto& c : codecs) out.push_back(std::to_string(c.id) + " " + c.name + "/" + std::to_string(c.clockrate) + "/" + std::to_string(c.channels));
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(ids(MediaSessionDescriptionFactory::DefaultAudioCodecs()),
            (V{"111 opus/48000/2", "9 G722/8000/0", "98 AMR-WB/16000/0", "0 PCMU/8000/0", "8 PCMA/8000/0",
                "126 telephone-event/8000/0"}));
  Trials("MRTC.Aac.Codec/Enabled/");
  auto codecs = MediaSessionDescriptionFactory::DefaultAudioCodecs();
  EXPECT_EQ(ids(codecs), (V{"111 opus/48000/2", "9 G722/8000/0", "98 AMR-WB/16000/0", "0 PCMU/8000/0", "8 PCMA/8000/0",
                            "114 MP4A-ADTS/48000/2", "115 MP4A-ADTS/44100/2", "96 MP4A-ADTS/48000/0",
                            "97 MP4A-ADTS/44100/0", "116 MP4A-LATM/48000/2", "117 MP4A-LATM/44100/2",
                            "99 MP4A-LATM/48000/0", "100 MP4A-LATM/44100/0", "126 telephone-event/8000/0"}));
  EXPECT_EQ(codecs.front().feedback, std::vector<std::string>{"transport-cc"});
}

TEST_F(EngineSwitches, DefaultAudioOptionsTable) {
  const auto o = cricket::MediaEngine::DefaultAudioOptions();
  // Echo cancellation and gain control go to the device's voice processing.
  EXPECT_FALSE(o.echo_cancellation);
  EXPECT_FALSE(o.gain_control);
  EXPECT_FALSE(o.noise_suppression);
  EXPECT_FALSE(o.high_pass_filter);
  EXPECT_FALSE(o.stereo_swapping);
  EXPECT_EQ(o.audio_jitter_buffer_max_packets, 400);
  EXPECT_FALSE(o.audio_jitter_buffer_fast_accelerate);
  EXPECT_EQ(o.audio_jitter_buffer_min_delay_ms, 0);
  EXPECT_FALSE(o.audio_jitter_buffer_enable_rtx_handling);
  EXPECT_FALSE(o.typing_detection);
  EXPECT_FALSE(o.experimental_agc);
  EXPECT_FALSE(o.experimental_ns);
  EXPECT_TRUE(o.residual_echo_detector);
}

// A transport that keeps what is sent and hands in what the test delivers.
class FakeTransport : public RtpPacketTransport {
 public:
  bool SendRtpPacket(std::vector<uint8_t> p) override {
    rtp.push_back(std::move(p));
    return true;
  }
  bool SendRtcpPacket(std::vector<uint8_t> p) override {
    rtcp.push_back(std::move(p));
    return true;
  }
  bool IsReadyToSend() const override { return true; }
  void Rtp(std::vector<uint8_t> p) { DeliverRtp(std::move(p)); }
  void Rtcp(std::vector<uint8_t> p) { DeliverRtcp(std::move(p)); }
  std::vector<std::vector<uint8_t>> rtp, rtcp;
};

std::vector<uint8_t> PcmuPacket(uint32_t ssrc, uint16_t seq, uint8_t byte = 0x10) {
  RtpPacket p;
  p.SetPayloadType(0);
  p.SetSequenceNumber(seq);
  p.SetTimestamp(uint32_t(seq) * 160);
  p.SetSsrc(ssrc);
  std::vector<uint8_t> payload(160, byte);
  p.SetPayload(payload);
  return p.Serialize();
}

cricket::MediaSection PcmuSection(uint32_t ssrc, cricket::MediaDirection dir) {
  cricket::MediaSection m;
  m.media = "audio";
  m.mid = "0";
  m.direction = dir;
  cricket::Codec c;
  c.id = 0;
  c.name = "PCMU";
  c.clockrate = 8000;
  m.codecs.push_back(c);
  if (ssrc) m.ssrcs.push_back({ssrc, "cname", "x"});
  return m;
}

struct ChannelRig {
  std::vector<std::function<void()>> delayed;
  std::shared_ptr<AudioMediaChannel> channel;
  FakeTransport transport;

  explicit ChannelRig(bool signalled = true) {
    AudioMediaChannel::Dependencies deps;
    deps.encoder_factory = CreateBuiltinAudioEncoderFactory();
    deps.decoder_factory = CreateBuiltinAudioDecoderFactory();
    deps.mixer = std::make_shared<AudioMixer>();
    deps.post_to_network = [](std::function<void()> f) { f(); };
    deps.post_delayed_to_network = [this](std::function<void()> f, int) { delayed.push_back(std::move(f)); };
    channel = std::make_shared<AudioMediaChannel>(deps);
    channel->SetRtpTransport(&transport);
    EXPECT_TRUE(channel->SetNegotiatedContent(PcmuSection(0xAAAA, cricket::MediaDirection::kSendRecv),
                                              PcmuSection(signalled ? 0xBBBB : 0, cricket::MediaDirection::kSendRecv)));
  }
  ~ChannelRig() { channel->SetRtpTransport(nullptr); }
  void RunDelayed() {
    auto tasks = std::move(delayed);
    delayed.clear();
    for (auto& t : tasks) t();
  }
};

TEST_F(EngineSwitches, VoiceChannelsTakeTheJitterBufferOptions) {
  struct Case {
    cricket::MediaEngine::VoiceChannelOptions options;
    size_t packets;
    bool fast;
  };
  const Case cases[] = {{{}, 400, false}, {{300, true}, 300, true}, {{50, std::nullopt}, 50, false}};
  for (const auto& c : cases) {
    auto engine = cricket::MediaEngine::Create({CreateBuiltinAudioEncoderFactory(), CreateBuiltinAudioDecoderFactory()});
    auto thread = rtc::Thread::Create();
    thread->Start();
    auto channel = std::dynamic_pointer_cast<AudioMediaChannel>(engine->CreateVoiceChannel(thread.get(), c.options));
    ASSERT_TRUE(channel);
    thread->BlockingCall([&] {
      EXPECT_TRUE(channel->SetNegotiatedContent(PcmuSection(1, cricket::MediaDirection::kSendRecv),
                                                PcmuSection(2, cricket::MediaDirection::kSendRecv)));
    });
    ASSERT_TRUE(channel->receive_stream());
    const auto& n = channel->receive_stream()->neteq().config();
    EXPECT_EQ(n.max_packets_in_buffer, c.packets);
    EXPECT_EQ(n.enable_fast_accelerate, c.fast);
    EXPECT_EQ(n.min_delay_ms, 0);
    EXPECT_FALSE(n.enable_rtx_handling);
    thread->BlockingCall([&] { channel.reset(); });
    thread->Stop();
  }
}

int PeakOf(AudioReceiveStream& s, int frames) {
  int peak = 0;
  AudioFrame f;
  for (int i = 0; i < frames; ++i) {
    s.GetAudioFrameWithInfo(8000, &f);
    for (size_t k = 0; k < f.samples(); ++k) peak = std::max(peak, std::abs(int(f.data()[k])));
  }
  return peak;
}

TEST_F(EngineSwitches, ReceiveStreamGainScalesTheOutput) {
  int peaks[3];
  const float gains[] = {1.0f, 0.5f, 0.0f};
  for (int g = 0; g < 3; ++g) {
    AudioReceiveStream::Config config;
    config.remote_ssrc = 7;
    config.decoder_map[0] = SdpAudioFormat("PCMU", 8000, 1);
    AudioReceiveStream s(config, CreateBuiltinAudioDecoderFactory());
    s.SetGain(gains[g]);
    for (uint16_t seq = 0; seq < 20; ++seq) s.DeliverRtp(PcmuPacket(7, seq), rtc::TimeMillis());
    peaks[g] = PeakOf(s, 10);
  }
  EXPECT_GT(peaks[0], 1000);
  EXPECT_NEAR(peaks[1], peaks[0] / 2, 2);
  EXPECT_EQ(peaks[2], 0);
}

TEST_F(EngineSwitches, SilentStartKeepsAnUnsignalledStreamSilentUntilTheDefaultVolumeIsSet) {
  Trials("MRTC.Player.SilentStart/Enabled/");
  ChannelRig rig(/*signalled=*/false);
  for (uint16_t seq = 0; seq < 10; ++seq) rig.transport.Rtp(PcmuPacket(0xCCCC, seq));
  auto stream = rig.channel->receive_stream();
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->gain(), 0.0f);
  EXPECT_EQ(PeakOf(*stream, 5), 0);
  rig.channel->SetDefaultOutputVolume(1.0);
  EXPECT_EQ(stream->gain(), 1.0f);
  EXPECT_GT(PeakOf(*stream, 5), 1000);
}

TEST_F(EngineSwitches, AudioReceiveStreamsSendPeriodicReceiverReports) {
  ChannelRig rig;
  ASSERT_EQ(rig.delayed.size(), 1u);
  rig.RunDelayed();
  EXPECT_TRUE(rig.transport.rtcp.empty());  // nothing received yet
  // The sender's SR, then packets 0..19 with 5 and 6 missing.
  rtcp::SenderReport sr;
  sr.sender_ssrc = 0xBBBB;
  sr.ntp = (uint64_t(0x12345678) << 32) | 0x9ABC0000u;
  std::vector<uint8_t> srbytes;
  sr.Build(&srbytes);
  rig.transport.Rtcp(srbytes);
  for (uint16_t seq = 0; seq < 20; ++seq)
    if (seq != 5 && seq != 6) rig.transport.Rtp(PcmuPacket(0xBBBB, seq));
  rig.RunDelayed();
  ASSERT_EQ(rig.transport.rtcp.size(), 1u);
  ASSERT_EQ(rig.delayed.size(), 1u);  // and the next one is due
  auto compound = rtcp::CompoundPacket::Parse(rig.transport.rtcp[0]);
  ASSERT_TRUE(compound);
  ASSERT_EQ(compound->receiver_reports.size(), 1u);
  const auto& rr = compound->receiver_reports[0];
  EXPECT_EQ(rr.sender_ssrc, 0xAAAAu);
  ASSERT_EQ(rr.report_blocks.size(), 1u);
  const auto& b = rr.report_blocks[0];
  EXPECT_EQ(b.source_ssrc, 0xBBBBu);
  EXPECT_EQ(b.cumulative_lost, 2);
  EXPECT_EQ(b.fraction_lost, 2 * 256 / 20);
  EXPECT_EQ(b.extended_high_seq_num, 19u);
  EXPECT_EQ(b.last_sr, 0x56789ABCu);
  EXPECT_LT(b.delay_since_last_sr, 65536u * 5);  // under 5 s, in 1/65536 s
  // The next interval had no loss.
  for (uint16_t seq = 20; seq < 30; ++seq) rig.transport.Rtp(PcmuPacket(0xBBBB, seq));
  rig.RunDelayed();
  ASSERT_EQ(rig.transport.rtcp.size(), 2u);
  auto next = rtcp::CompoundPacket::Parse(rig.transport.rtcp[1]);
  ASSERT_TRUE(next && next->receiver_reports.size() == 1);
  EXPECT_EQ(next->receiver_reports[0].report_blocks.at(0).fraction_lost, 0);
  EXPECT_EQ(next->receiver_reports[0].report_blocks.at(0).cumulative_lost, 2);
  // Once we send, the report is a sender report that carries the same block.
  ASSERT_TRUE(rig.channel->send_stream());
  AudioFrame frame;
  frame.sample_rate_hz_ = 8000;
  frame.num_channels_ = 1;
  frame.samples_per_channel_ = 80;
  for (int i = 0; i < 10; ++i) rig.channel->send_stream()->SendAudioData(frame);
  ASSERT_FALSE(rig.transport.rtp.empty());
  rig.RunDelayed();
  ASSERT_EQ(rig.transport.rtcp.size(), 3u);
  auto third = rtcp::CompoundPacket::Parse(rig.transport.rtcp[2]);
  ASSERT_TRUE(third && third->sender_reports.size() == 1);
  EXPECT_EQ(third->sender_reports[0].sender_ssrc, 0xAAAAu);
  EXPECT_EQ(third->sender_reports[0].sender_packet_count, rig.transport.rtp.size());
  EXPECT_GT(third->sender_reports[0].ntp >> 32, 3900000000u);  // past 2023 in NTP seconds
  ASSERT_EQ(third->sender_reports[0].report_blocks.size(), 1u);
  EXPECT_EQ(third->sender_reports[0].report_blocks[0].source_ssrc, 0xBBBBu);
}

}  // namespace
}  // namespace webrtc
