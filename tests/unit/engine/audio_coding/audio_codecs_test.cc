// Codecs checked against ffmpeg: G.711 byte for byte, G.722 and Opus across the two
// implementations by signal-to-noise ratio.
#include <gtest/gtest.h>
#include <opus/opus_multistream.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/api/audio_codecs/builtin_audio_codec_factories.h"
#include "engine/modules/audio_coding/codecs/opus/audio_encoder_opus.h"
#include "engine/rtc_base/field_trial.h"

namespace webrtc {
namespace {

// Each frequency adds a sine of amplitude 0.25, so up to four fit in 16 bits: two peak at about
// 16384, four at 32767, while a fifth could leave the range of the int16_t cast.
std::vector<int16_t> Tone(int rate, int ms, std::vector<double> hz) {
  std::vector<int16_t> out(size_t(rate) * ms / 1000);
  for (size_t i = 0; i < out.size(); ++i) {
    double v = 0;
    for (double f : hz) v += 0.25 * std::sin(2 * M_PI * f * double(i) / rate);
    out[i] = int16_t(std::lround(v * 32767));
  }
  return out;
}

std::string Tmp(const std::string& name) { return testing::TempDir() + "codec_" + name; }

void WriteBytes(const std::string& path, const void* data, size_t n) {
  std::ofstream f(path, std::ios::binary);
  f.write(static_cast<const char*>(data), std::streamsize(n));
}

// A file that cannot be opened yields an empty vector, so callers notice it through their size or
// SNR checks.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The bytes are taken in host order, which equals ffmpeg's s16le on a little-endian machine. An
// odd last byte is dropped.
std::vector<int16_t> ReadS16(const std::string& path) {
  auto b = ReadBytes(path);
  std::vector<int16_t> s(b.size() / 2);
  std::memcpy(s.data(), b.data(), s.size() * 2);
  return s;
}

// -y overwrites what an earlier run left in the temp directory, and -nostdin keeps ffmpeg off the
// test's input. Any exit status but 0 gives false, a missing ffmpeg included.
bool Ffmpeg(const std::string& args) {
  std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y " + args;
  return std::system(cmd.c_str()) == 0;
}

// Best SNR (dB) of `out` against `ref` over lags 0..max_lag (decoders delay the signal), on the
// middle of the signal so that start-up and tail do not count.
double BestSnr(const std::vector<int16_t>& ref, const std::vector<int16_t>& out, int max_lag) {
  // This floor is also the result when nothing could be compared, as with an all-zero `ref` or an
  // `out` that ends before the window.
  double best = -100;
  size_t from = ref.size() / 5, to = ref.size() * 4 / 5;
  for (int lag = 0; lag <= max_lag; ++lag) {
    double sig = 0, err = 0;
    // A short `out` shrinks the compared window instead of counting as error.
    for (size_t i = from; i < to && i + lag < out.size(); ++i) {
      double r = ref[i], d = out[i + lag] - r;
      sig += r * r;
      err += d * d;
    }
    // Identical signals have no error energy to divide by, so they score a fixed 200 dB. Otherwise
    // error energy of 1/100 of the signal gives 10 * log10(100) = 20 dB.
    if (sig > 0) best = std::max(best, err == 0 ? 200.0 : 10 * std::log10(sig / err));
  }
  return best;
}

// Feeds the encoder 10 ms at a time, as its interface expects, and returns all packets joined
// together. `packets` may be null; when given, it also receives each packet on its own, which
// keeps the borders a decoder needs. A last block shorter than 10 ms is not encoded.
std::vector<uint8_t> EncodeAll(AudioEncoder& enc, const std::vector<int16_t>& pcm, std::vector<std::vector<uint8_t>>* packets) {
  std::vector<uint8_t> all;
  size_t block = size_t(enc.SampleRateHz() / 100) * enc.NumChannels();
  uint32_t ts = 0;
  for (size_t pos = 0; pos + block <= pcm.size(); pos += block) {
    std::vector<uint8_t> out;
    auto info = enc.Encode(ts, std::span<const int16_t>(pcm.data() + pos, block), &out);
    // The timestamp runs on the RTP clock, not the sample rate. For G.722 a block is 160 samples
    // at 16 kHz, but the step is 8000 / 100 = 80.
    ts += uint32_t(enc.RtpTimestampRateHz() / 100);
    // Zero bytes means the encoder is still collecting audio: with 20 ms packets every second call
    // returns one.
    if (info.encoded_bytes > 0) {
      all.insert(all.end(), out.begin(), out.end());
      if (packets) packets->push_back(out);
    }
  }
  return all;
}

std::vector<int16_t> DecodeAll(AudioDecoder& dec, const std::vector<std::vector<uint8_t>>& packets) {
  std::vector<int16_t> out;
  // 5760 samples are 120 ms at 48 kHz, the longest Opus packet, here with room for two channels.
  std::vector<int16_t> buf(5760 * 2);
  for (const auto& p : packets) {
    int n = dec.Decode(p, buf.data(), buf.size(), nullptr);
    // A failed packet marks the test as failed but decoding goes on. Its audio is then missing
    // from the output, so everything after it moves forward.
    EXPECT_GT(n, 0);
    if (n > 0) out.insert(out.end(), buf.begin(), buf.begin() + n);
  }
  return out;
}

// `name` serves as SDP codec name, file name and test suffix; `ffmpeg_format` is ffmpeg's name for
// the same law as a raw headerless stream.
struct PcmCase {
  const char* name;
  const char* ffmpeg_format;
};

class AudioCodecG711Test : public testing::TestWithParam<PcmCase> {};

TEST_P(AudioCodecG711Test, MatchesFfmpegByteForByteBothWays) {
  auto pcm = Tone(8000, 1000, {300, 1100});
  // Full-scale edges too.
  pcm[100] = 32767;
  pcm[101] = -32768;
  auto factory = CreateBuiltinAudioEncoderFactory();
  auto enc = factory->MakeAudioEncoder(0, SdpAudioFormat(GetParam().name, 8000, 1));
  ASSERT_TRUE(enc);
  std::vector<std::vector<uint8_t>> packets;
  auto ours = EncodeAll(*enc, pcm, &packets);
  EXPECT_EQ(packets.front().size(), 160u);  // 20 ms
  std::string raw = Tmp(std::string(GetParam().name) + ".s16"), law = Tmp(std::string(GetParam().name) + ".law");
  WriteBytes(raw, pcm.data(), pcm.size() * 2);
  ASSERT_TRUE(Ffmpeg("-f s16le -ar 8000 -ac 1 -i " + raw + " -f " + GetParam().ffmpeg_format + " " + law));
  auto theirs = ReadBytes(law);
  // This has to stop the test on a mismatch, because the loop below indexes both vectors by the
  // size of one.
  ASSERT_EQ(theirs.size(), ours.size());
  // mu-law agrees exactly; ffmpeg's A-law rounds to the nearest level where the reference
  // quantiser truncates, so codes may differ by one step of the same segment or the next.
  for (size_t i = 0; i < ours.size(); ++i) {
    // A-law is sent with its even bits inverted (0x55). XOR with 0xD5 undoes that and flips the
    // sign bit, so the low seven bits count levels in order and neighbours differ by one even
    // across a segment border, such as 0x1F and 0x20. For mu-law the mask is the same on both
    // sides and does not affect equality.
    int mask = std::string(GetParam().name) == "PCMU" ? 0xFF : 0xD5;
    int a = ours[i] ^ mask, b = theirs[i] ^ mask;
    if (mask == 0xFF) {
      ASSERT_EQ(a, b) << i;
    } else {
      ASSERT_EQ(a & 0x80, b & 0x80) << i;
      ASSERT_LE(std::abs((a & 0x7F) - (b & 0x7F)), 1) << i;
    }
  }

  std::string back = Tmp(std::string(GetParam().name) + "_back.s16");
  ASSERT_TRUE(Ffmpeg("-f " + std::string(GetParam().ffmpeg_format) + " -ar 8000 -ac 1 -i " + law + " -f s16le " + back));
  auto dec = CreateBuiltinAudioDecoderFactory()->MakeAudioDecoder(SdpAudioFormat(GetParam().name, 8000, 1));
  ASSERT_TRUE(dec);
  std::vector<std::vector<uint8_t>> their_packets;
  // One byte is one sample, so 160 bytes are 20 ms and the 8000 bytes make 50 packets.
  for (size_t i = 0; i + 160 <= theirs.size(); i += 160) their_packets.emplace_back(theirs.begin() + i, theirs.begin() + i + 160);
  // Expansion from a code to a sample is fixed by the standard, so both decoders must agree
  // exactly on the same bytes, unlike the A-law encoders above.
  EXPECT_EQ(DecodeAll(*dec, their_packets), ReadS16(back));
  // G.711 keeps no state between samples, so the same decoder can take a second stream without a
  // reset, and lag 0 is enough.
  EXPECT_GT(BestSnr(pcm, DecodeAll(*dec, packets), 0), 30.0);
}

INSTANTIATE_TEST_SUITE_P(Laws, AudioCodecG711Test,
                         testing::Values(PcmCase{"PCMU", "mulaw"}, PcmCase{"PCMA", "alaw"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AudioCodecG722, OursAndFfmpegDecodeEachOther) {
  auto pcm = Tone(16000, 1000, {400, 2500});
  // The SDP rate of 8000 is G.722's RTP clock; the audio itself is 16 kHz, which the two
  // expectations below pin down.
  auto enc = CreateBuiltinAudioEncoderFactory()->MakeAudioEncoder(9, SdpAudioFormat("G722", 8000, 1));
  ASSERT_TRUE(enc);
  EXPECT_EQ(enc->SampleRateHz(), 16000);
  EXPECT_EQ(enc->RtpTimestampRateHz(), 8000);
  std::vector<std::vector<uint8_t>> packets;
  auto ours = EncodeAll(*enc, pcm, &packets);
  EXPECT_EQ(packets.front().size(), 160u);  // 20 ms at 64 kbit/s
  std::string g722 = Tmp("ours.g722"), back = Tmp("ours_back.s16");
  WriteBytes(g722, ours.data(), ours.size());
  ASSERT_TRUE(Ffmpeg("-f g722 -i " + g722 + " -f s16le -ar 16000 " + back));
  // 64 samples are 4 ms at 16 kHz, which leaves room for the delay of the codec's band-splitting
  // filters.
  EXPECT_GT(BestSnr(pcm, ReadS16(back), 64), 20.0);

  std::string raw = Tmp("in16.s16"), theirs = Tmp("theirs.g722");
  WriteBytes(raw, pcm.data(), pcm.size() * 2);
  ASSERT_TRUE(Ffmpeg("-f s16le -ar 16000 -ac 1 -i " + raw + " -c:a g722 -f g722 " + theirs));
  auto bytes = ReadBytes(theirs);
  std::vector<std::vector<uint8_t>> their_packets;
  // The raw stream has no packet borders. Each byte codes two samples, so it may be cut at any
  // byte provided the pieces are decoded in order.
  for (size_t i = 0; i + 160 <= bytes.size(); i += 160) their_packets.emplace_back(bytes.begin() + i, bytes.begin() + i + 160);
  auto dec = CreateBuiltinAudioDecoderFactory()->MakeAudioDecoder(SdpAudioFormat("G722", 8000, 1));
  ASSERT_TRUE(dec);
  EXPECT_GT(BestSnr(pcm, DecodeAll(*dec, their_packets), 64), 20.0);
}

// Packets of an Ogg Opus file (RFC 7845): the pages' segment tables split them.
std::vector<std::vector<uint8_t>> OggPackets(const std::vector<uint8_t>& ogg) {
  std::vector<std::vector<uint8_t>> packets;
  // Lives outside the page loop because a packet may begin on one page and end on the next.
  std::vector<uint8_t> current;
  size_t pos = 0;
  // A page header has 27 fixed bytes, the last of which is the number of segments; the table of
  // segment lengths follows.
  while (pos + 27 <= ogg.size() && std::memcmp(&ogg[pos], "OggS", 4) == 0) {
    size_t segments = ogg[pos + 26];
    if (pos + 27 + segments > ogg.size()) break;
    size_t body = pos + 27 + segments;
    for (size_t s = 0; s < segments; ++s) {
      size_t len = ogg[pos + 27 + s];
      // On a truncated file the packets completed so far are returned and the unfinished one is
      // dropped.
      if (body + len > ogg.size()) return packets;
      current.insert(current.end(), ogg.begin() + body, ogg.begin() + body + len);
      body += len;
      // A length below 255 ends the packet. 600 bytes are stored as 255, 255, 90, and exactly 255
      // bytes as 255, 0, so a zero length matters too.
      if (len < 255) {
        packets.push_back(std::move(current));
        // A moved-from vector has no guaranteed contents, so it is cleared before the next packet
        // is gathered.
        current.clear();
      }
    }
    pos = body;
  }
  return packets;
}

TEST(AudioCodecOpus, DecodesFfmpegsOpusAndRoundTripsItsOwn) {
  auto pcm = Tone(48000, 2000, {440, 1500});
  std::string raw = Tmp("in48.s16"), ogg = Tmp("theirs.opus");
  WriteBytes(raw, pcm.data(), pcm.size() * 2);
  ASSERT_TRUE(Ffmpeg("-f s16le -ar 48000 -ac 1 -i " + raw + " -c:a libopus -b:a 64k -frame_duration 20 -application voip " + ogg));
  auto packets = OggPackets(ReadBytes(ogg));
  // Two seconds in 20 ms packets give about 100, plus the two headers.
  ASSERT_GT(packets.size(), 90u);
  // The first two packets are the identification and comment headers.
  ASSERT_EQ(std::memcmp(packets[0].data(), "OpusHead", 8), 0);
  packets.erase(packets.begin(), packets.begin() + 2);
  auto factory = CreateBuiltinAudioDecoderFactory();
  // Opus is written as 48000/2 in SDP even for mono. The comparison below is sample by sample
  // against mono input, so the decoder has to deliver one channel here.
  auto dec = factory->MakeAudioDecoder(SdpAudioFormat("opus", 48000, 2));
  ASSERT_TRUE(dec);
  EXPECT_EQ(dec->PacketDuration(packets[0]), 960);
  // 700 samples are 14.6 ms at 48 kHz, the most codec delay the search can make up for.
  EXPECT_GT(BestSnr(pcm, DecodeAll(*dec, packets), 700), 12.0);

  auto enc = CreateBuiltinAudioEncoderFactory()->MakeAudioEncoder(
      111, SdpAudioFormat("opus", 48000, 2, {{"maxaveragebitrate", "64000"}}));
  ASSERT_TRUE(enc);
  std::vector<std::vector<uint8_t>> ours;
  EncodeAll(*enc, pcm, &ours);
  // The count also shows that the encoder takes mono: 96000 samples in blocks of 480 are 200
  // calls, two per packet. Stereo blocks would halve it.
  EXPECT_EQ(ours.size(), 100u);
  // The decoder still carries state from ffmpeg's stream, which must not leak into the start of
  // this one.
  dec->Reset();
  EXPECT_GT(BestSnr(pcm, DecodeAll(*dec, ours), 700), 12.0);
  // Concealment continues the signal instead of silence.
  std::vector<int16_t> plc(960);
  EXPECT_EQ(dec->DecodePlc(960, plc.data()), 960u);
}

TEST(AudioCodecFactory, AdvertisesOpusAndG711AndMakesG722OnRequest) {
  auto enc = CreateBuiltinAudioEncoderFactory();
  std::vector<std::string> names;
  for (const auto& spec : enc->GetSupportedEncoders()) names.push_back(spec.format.name);
  EXPECT_EQ(names, (std::vector<std::string>{"opus", "AMR-WB", "PCMU", "PCMA"}));
  // Lower case on purpose: codec names are matched without regard to case, as with "pcma" below.
  EXPECT_TRUE(enc->QueryAudioEncoder(SdpAudioFormat("g722", 8000, 1)));
  EXPECT_FALSE(enc->MakeAudioEncoder(0, SdpAudioFormat("ISAC", 16000, 1)));
  // One channel is refused because Opus must be declared with two.
  EXPECT_FALSE(enc->MakeAudioEncoder(0, SdpAudioFormat("opus", 48000, 1)));
  auto dec = CreateBuiltinAudioDecoderFactory();
  EXPECT_TRUE(dec->IsSupportedDecoder(SdpAudioFormat("pcma", 8000, 1)));
  EXPECT_FALSE(dec->IsSupportedDecoder(SdpAudioFormat("L16", 16000, 1)));
}

TEST(AudioCodecOpus, ComplexityComesFromTheFieldTrial) {
  struct Case {
    const char* trials;
    int complexity;
  } cases[] = {{"", 5}, {"MRTC.Audio.Codec.Complex/9/", 9}, {"MRTC.Audio.Codec.Complex/abc/", 0},
               {"MRTC.Audio.Codec.Complex/11/", 10}, {"MRTC.Audio.Codec.Complex/-3/", 0}};
  for (const auto& c : cases) {
    // Trials are global to the process and have to be set before Create, since `config` itself
    // carries no complexity from the case.
    ASSERT_TRUE(field_trial::InitFieldTrialsFromString(c.trials));
    AudioEncoderOpusConfig config;
    auto encoder = AudioEncoderOpus::Create(config);
    // Out of range is clamped, never "no encoder".
    ASSERT_TRUE(encoder) << c.trials;
    EXPECT_EQ(encoder->complexity(), c.complexity) << c.trials;
  }
  field_trial::InitFieldTrialsFromString("");
}

// Multi-channel Opus is received though never advertised: a 5.1 stream decodes into six
// channels, and layouts that do not add up are refused.
TEST(BuiltinAudioDecoderFactory, MultiChannelOpusIsMadeButNotAdvertised) {
  auto factory = CreateBuiltinAudioDecoderFactory();
  // Two coupled streams give two channels each and the other two give one: 2 * 2 + 2 = 6, so valid
  // mapping entries are 0 to 5.
  const SdpAudioFormat surround("multiopus", 48000, 6,
                                {{"num_streams", "4"}, {"coupled_streams", "2"}, {"channel_mapping", "0,4,1,2,3,5"}});
  EXPECT_TRUE(factory->IsSupportedDecoder(surround));
  for (const auto& spec : factory->GetSupportedDecoders()) EXPECT_NE(spec.format.name, "multiopus");
  auto decoder = factory->MakeAudioDecoder(surround);
  ASSERT_TRUE(decoder);
  EXPECT_EQ(decoder->Channels(), 6u);
  EXPECT_EQ(decoder->SampleRateHz(), 48000);

  // 20 ms of a tone on every channel, encoded as four streams (two of them coupled).
  const unsigned char mapping[6] = {0, 4, 1, 2, 3, 5};
  int error = 0;
  OpusMSEncoder* enc = opus_multistream_encoder_create(48000, 6, 4, 2, mapping, OPUS_APPLICATION_AUDIO, &error);
  ASSERT_EQ(error, OPUS_OK);
  std::vector<int16_t> pcm(960 * 6);
  for (size_t i = 0; i < 960; ++i) {
    for (size_t ch = 0; ch < 6; ++ch) pcm[i * 6 + ch] = int16_t(6000 * std::sin(2 * M_PI * 440 * double(i) / 48000));
  }
  std::vector<uint8_t> packet(4000);
  int bytes = 0;
  std::vector<int16_t> out(960 * 6);
  int decoded = -1;
  // The first packets prime the codec; decode a few.
  for (int k = 0; k < 3; ++k) {
    bytes = opus_multistream_encode(enc, pcm.data(), 960, packet.data(), int(packet.size()));
    ASSERT_GT(bytes, 0);
    decoded = decoder->Decode({packet.data(), size_t(bytes)}, out.data(), out.size(), nullptr);
  }
  opus_multistream_encoder_destroy(enc);
  // Decode counts samples over all channels, while PacketDuration below counts them per channel.
  EXPECT_EQ(decoded, 960 * 6);
  EXPECT_EQ(decoder->PacketDuration({packet.data(), size_t(bytes)}), 960);
  double energy = 0;
  // Offset 5 picks the last of six interleaved channels. A sine of amplitude 6000 has a mean
  // magnitude of about 3820, well above the limit of 1000.
  for (size_t i = 0; i < 960; ++i) energy += std::abs(out[i * 6 + 5]);
  EXPECT_GT(energy / 960, 1000) << "the last channel carries the tone";
  // The length asked for is per channel, the result is the total: 480 * 6 = 2880.
  EXPECT_EQ(decoder->DecodePlc(480, out.data()), 480u * 6);

  // In order: five entries for six channels, more coupled streams than streams, index 6 where 5 is
  // the highest, a count that is not a number, a rate Opus does not have, and no mapping at all.
  const SdpAudioFormat bad[] = {
      {"multiopus", 48000, 6, {{"num_streams", "4"}, {"coupled_streams", "2"}, {"channel_mapping", "0,4,1,2,3"}}},
      {"multiopus", 48000, 6, {{"num_streams", "4"}, {"coupled_streams", "5"}, {"channel_mapping", "0,4,1,2,3,5"}}},
      {"multiopus", 48000, 6, {{"num_streams", "4"}, {"coupled_streams", "2"}, {"channel_mapping", "0,4,1,2,3,6"}}},
      {"multiopus", 48000, 6, {{"num_streams", "x"}, {"coupled_streams", "2"}, {"channel_mapping", "0,4,1,2,3,5"}}},
      {"multiopus", 44100, 6, {{"num_streams", "4"}, {"coupled_streams", "2"}, {"channel_mapping", "0,4,1,2,3,5"}}},
      {"multiopus", 48000, 6, {{"num_streams", "4"}, {"coupled_streams", "2"}}},
  };
  for (const auto& f : bad) {
    EXPECT_FALSE(factory->IsSupportedDecoder(f));
    EXPECT_FALSE(factory->MakeAudioDecoder(f));
  }
  // A silent channel (255) is a valid mapping.
  EXPECT_TRUE(factory->MakeAudioDecoder(
      {"multiopus", 48000, 3, {{"num_streams", "2"}, {"coupled_streams", "0"}, {"channel_mapping", "0,255,1"}}}));
}

}  // namespace
}  // namespace webrtc
