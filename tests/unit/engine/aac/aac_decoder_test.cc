// AAC decoding checked against ffmpeg's own decode of ffmpeg-made ADTS and LATM streams; the
// StreamMuxConfig parser; the factory lists with and without the AAC trial.
#include <gtest/gtest.h>

#include "engine/api/audio_codecs/aac/audio_decoder_aac.h"
#include "engine/api/audio_codecs/builtin_audio_codec_factories.h"
#include "engine/modules/audio_coding/codecs/aac/latm_stream_mux_config.h"
#include "engine/rtc_base/field_trial.h"
#include "unit/engine/amr/codec_test_util.h"

namespace webrtc {
namespace {

using namespace codec_test;

// Runs each test with the AAC trial on. Field trials are global to the process, so TearDown
// replaces the string to keep later tests from inheriting it.
class AacTrial : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(field_trial::InitFieldTrialsFromString("MRTC.Aac.Codec/Enabled/")); }
  void TearDown() override { field_trial::InitFieldTrialsFromString(""); }
};

// Reads bits from the highest of each byte downwards, as MPEG-4 syntax is written. It keeps a
// reference to the bytes, so the vector must outlive the reader.
class Bits {
 public:
  explicit Bits(const std::vector<uint8_t>& d, size_t pos = 0) : d_(d), pos_(pos) {}
  // For the byte 0x56 (01010110), Read(1) gives 0 and Read(3) then gives 101, which is 5. Nothing
  // checks the end of the data here: call Has first when a length comes from the stream. More than
  // 32 bits do not fit the result.
  uint32_t Read(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++pos_) v = v << 1 | ((d_[pos_ / 8] >> (7 - pos_ % 8)) & 1);
    return v;
  }
  size_t pos() const { return pos_; }
  bool Has(size_t n) const { return pos_ + n <= d_.size() * 8; }

 private:
  const std::vector<uint8_t>& d_;
  size_t pos_;
};

// Copies a run of bits that may start inside a byte into bytes of its own, since LATM fields are
// not byte aligned. The last byte is filled up with zeros at its low end: 12 bits give one full
// byte and one whose upper four bits are used.
std::vector<uint8_t> Pack(const std::vector<uint8_t>& src, size_t from_bit, size_t bits) {
  Bits b(src, from_bit);
  std::vector<uint8_t> out;
  for (size_t done = 0; done < bits; done += 8) {
    int n = int(std::min<size_t>(8, bits - done));
    out.push_back(uint8_t(b.Read(n) << (8 - n)));
  }
  return out;
}

std::string Hex(const std::vector<uint8_t>& b) {
  std::string s;
  // Two digits and the terminating null.
  char buf[3];
  for (uint8_t x : b) snprintf(buf, sizeof(buf), "%02x", x), s += buf;
  return s;
}

// Joins the decoded packets into one signal. Decode's result counts samples over all channels, so
// n is also the number of values to copy. A refused packet is reported and adds nothing, so what
// follows moves forward.
std::vector<int16_t> DecodeAll(AudioDecoder& dec, const std::vector<std::vector<uint8_t>>& payloads) {
  std::vector<int16_t> out;
  std::vector<int16_t> buf(2048 * 8);
  for (const auto& p : payloads) {
    AudioDecoder::SpeechType type;
    int n = dec.Decode(p, buf.data(), buf.size(), &type);
    EXPECT_GE(n, 0);
    if (n > 0) out.insert(out.end(), buf.begin(), buf.begin() + n);
  }
  return out;
}

// 44.1 kHz stereo, so that keeping the stream's own rate and channels shows.
void MakeStream(const std::string& fmt, const std::string& path, const std::string& ref) {
  // Each channel gets a tone of its own, so mixed-up channels would show in the comparison as
  // well.
  ASSERT_TRUE(Ffmpeg("-f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=2\" -f lavfi -i "
                     "\"sine=frequency=660:sample_rate=44100:duration=2\" -filter_complex amerge=inputs=2 "
                     "-c:a aac -b:a 128k -f " + fmt + " " + path));
  // The reference is ffmpeg's decode of the same coded file, not the source tones, so the
  // encoder's loss does not count against our decoder.
  ASSERT_TRUE(Ffmpeg("-i " + path + " -f s16le -ac 2 -ar 44100 " + ref));
}

TEST_F(AacTrial, AdtsFromFfmpegDecodesAtTheStreamsRate) {
  std::string file = Tmp("s.aac"), ref = Tmp("s_ref.raw");
  // An ASSERT inside MakeStream only returns from MakeStream; this wrapper makes its failure end
  // the test too.
  ASSERT_NO_FATAL_FAILURE(MakeStream("adts", file, ref));
  auto bytes = ReadBytes(file);
  std::vector<std::vector<uint8_t>> frames;
  for (size_t at = 0; at + 7 <= bytes.size();) {
    ASSERT_EQ(bytes[at], 0xFF);
    // The frame length has 13 bits: the low two of byte 3, all of byte 4 and the top three of byte
    // 5. With 0x80, 0x2E, 0x7F there it is 0 + 368 + 3 = 371. It includes the header, so adding it
    // leads straight to the next frame.
    size_t len = (size_t(bytes[at + 3] & 3) << 11) | (size_t(bytes[at + 4]) << 3) | (bytes[at + 5] >> 5);
    ASSERT_LE(at + len, bytes.size());
    frames.emplace_back(bytes.begin() + at, bytes.begin() + at + len);
    at += len;
  }
  ASSERT_FALSE(frames.empty());
  auto config = AudioDecoderAac::SdpToConfig(SdpAudioFormat("MP4A-ADTS", 44100, 2));
  ASSERT_TRUE(config);
  auto dec = AudioDecoderAac::MakeAudioDecoder(*config);
  ASSERT_TRUE(dec);
  EXPECT_EQ(dec->SampleRateHz(), 44100);
  EXPECT_EQ(dec->Channels(), 2u);
  // Counted per channel, whereas Decode returns the total over both.
  EXPECT_EQ(dec->PacketDuration(frames[0]), 1024);
  auto ours = DecodeAll(*dec, frames);
  auto theirs = ReadS16(ref);
  // The lag counts interleaved values, so 4096 allows a shift of 2048 samples per channel between
  // the two decoders.
  EXPECT_GT(BestSnr(theirs, ours, 4096), 40.0);
  // Too short for its header: refused.
  std::vector<int16_t> out(4096);
  AudioDecoder::SpeechType type;
  EXPECT_EQ(dec->Decode(std::vector<uint8_t>{0xFF}, out.data(), out.size(), &type), -1);
  // Long enough for a header, but the length field in bytes 3 to 5 reads 0.
  EXPECT_EQ(dec->Decode(std::vector<uint8_t>{0xFF, 0xF0, 0, 0, 0, 0, 0, 0}, out.data(), out.size(), &type), -1);
}

// LOAS from ffmpeg's LATM muxer, carried as RFC 6416 payloads both ways: with the StreamMuxConfig
// in the SDP "config" parameter (cpresent=0) and in band (cpresent=1).
TEST_F(AacTrial, LatmFromFfmpegDecodesWithTheSdpConfigAndInBand) {
  std::string file = Tmp("s.latm"), ref = Tmp("l_ref.raw");
  ASSERT_NO_FATAL_FAILURE(MakeStream("latm", file, ref));
  auto bytes = ReadBytes(file);
  std::vector<std::vector<uint8_t>> in_band, out_of_band;
  std::string config_hex;
  for (size_t at = 0; at + 3 <= bytes.size();) {
    ASSERT_EQ(bytes[at], 0x56);
    // The low five bits of the second byte and the whole third byte give the length: 0xE1, 0x02
    // make 256 + 2 = 258. Unlike in ADTS, it leaves out the three header bytes, hence the 3 added
    // at each step.
    size_t len = (size_t(bytes[at + 1] & 0x1F) << 8) | bytes[at + 2];
    ASSERT_LE(at + 3 + len, bytes.size());
    std::vector<uint8_t> element(bytes.begin() + at + 3, bytes.begin() + at + 3 + len);
    in_band.push_back(element);
    // AudioMuxElement(1): useSameStreamMux, [StreamMuxConfig], PayloadLengthInfo, payload.
    Bits b(element);
    // 0 means that a StreamMuxConfig follows, 1 that the previous one still holds.
    if (b.Read(1) == 0) {
      size_t smc_start = b.pos();
      b.Read(1 + 1 + 6 + 4 + 3);            // version .. numLayer
      b.Read(5 + 4 + 4 + 3);                // AudioSpecificConfig of AAC LC
      // Type 0 means that each frame carries its own length, which the loop below relies on. The
      // ASSERTs here stop the test if the stream does not have the fixed layout these reads
      // assume.
      ASSERT_EQ(b.Read(3), 0u);             // frameLengthType
      b.Read(8);                            // latmBufferFullness
      ASSERT_EQ(b.Read(1), 0u);             // otherDataPresent
      ASSERT_EQ(b.Read(1), 0u);             // crcCheckPresent
      // The fields add up to 15 + 16 + 3 + 8 + 1 + 1 = 44 bits, which Pack turns into six bytes,
      // or 12 hex digits. The first configuration found serves the whole stream.
      if (config_hex.empty()) config_hex = Hex(Pack(element, smc_start, b.pos() - smc_start));
    }
    size_t payload_start = b.pos(), payload_len = 0;
    uint32_t x;
    // A byte of 255 means that another length byte follows: 255 and 45 make 300.
    do {
      x = b.Read(8);
      payload_len += x;
    } while (x == 255);
    size_t prefix_bits = b.pos() - payload_start;
    // Pack reads without a bounds check, so the length from the stream is tested first.
    ASSERT_TRUE(b.Has(payload_len * 8));
    // Starts at the length bytes: with cpresent=0 they travel with the payload, while the leading
    // flag and the configuration are left out.
    out_of_band.push_back(Pack(element, payload_start, prefix_bits + payload_len * 8));
    at += 3 + len;
  }
  ASSERT_FALSE(config_hex.empty());
  auto theirs = ReadS16(ref);

  auto config = AudioDecoderAac::SdpToConfig(SdpAudioFormat("MP4A-LATM", 48000, 1, {{"config", config_hex}}));
  ASSERT_TRUE(config);
  EXPECT_EQ(config->decoder_rate_hz, 44100);  // from the config, not the format
  EXPECT_EQ(config->channels, 2u);
  auto dec = AudioDecoderAac::MakeAudioDecoder(*config);
  ASSERT_TRUE(dec);
  EXPECT_EQ(dec->SampleRateHz(), 44100);
  EXPECT_GT(BestSnr(theirs, DecodeAll(*dec, out_of_band), 4096), 40.0);

  // No "config" here, so the decoder has to take the StreamMuxConfig from the elements themselves.
  auto cp = AudioDecoderAac::SdpToConfig(SdpAudioFormat("MP4A-LATM", 44100, 2, {{"cpresent", "1"}}));
  ASSERT_TRUE(cp);
  auto dec_in_band = AudioDecoderAac::MakeAudioDecoder(*cp);
  ASSERT_TRUE(dec_in_band);
  EXPECT_GT(BestSnr(theirs, DecodeAll(*dec_in_band, in_band), 4096), 40.0);
}

// A "config" that cannot be used does not make SdpToConfig fail. It falls back to the rate and
// channels of the format and keeps no configuration bytes.
TEST_F(AacTrial, StreamMuxConfigFromTheSdp) {
  struct Case {
    std::string config;
    uint32_t channels;
    int rate;
    // Size of the configuration kept: 12 hex digits give 6 bytes, a refused string gives 0.
    size_t bytes;
  } cases[] = {
      {"400024203FC0", 2, 44100, 6},  // version 0, AAC LC, 44.1 kHz, stereo
      {"400024203FC", 1, 48000, 0},   // odd length: the format's values
      {"4000242zzFC0", 1, 48000, 0},  // not hexadecimal
      {"C00024203FC0", 1, 48000, 0},  // audioMuxVersion 1
      {"4000", 1, 48000, 0},          // too short
      {"4000260", 1, 48000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    auto config = AudioDecoderAac::SdpToConfig(SdpAudioFormat("MP4A-LATM", 48000, 1, {{"config", c.config}}));
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->use_latm);
    EXPECT_EQ(config->channels, c.channels);
    EXPECT_EQ(config->decoder_rate_hz, c.rate);
    // The RTP clock stays that of the format, even where the configuration sets the decoder to
    // 44100.
    EXPECT_EQ(config->clockrate_hz, 48000);
    EXPECT_FALSE(config->sbr || config->ps);
    EXPECT_EQ(config->config.size(), c.bytes);
  }
  // Unlike a bad "config", an ADTS format with this rate, or with six channels as below, is turned
  // down outright.
  EXPECT_FALSE(AudioDecoderAac::SdpToConfig(SdpAudioFormat("MP4A-ADTS", 32000, 2)));
  EXPECT_FALSE(AudioDecoderAac::SdpToConfig(SdpAudioFormat("MP4A-ADTS", 48000, 6)));
}

// Flattens each spec to "name/rate/channels", so that one vector comparison covers content and
// order, and a mismatch prints readably.
std::vector<std::string> Names(const std::vector<AudioCodecSpec>& specs) {
  std::vector<std::string> out;
  for (const auto& s : specs) out.push_back(s.format.name + "/" + std::to_string(s.format.clockrate_hz) + "/" +
                                            std::to_string(s.format.num_channels));
  return out;
}

// Does without the AacTrial fixture because it needs the lists in both states, and so sets the
// trial itself.
TEST(AudioCodecFactoryList, InTheSystemsOrderWithAndWithoutTheAacTrial) {
  field_trial::InitFieldTrialsFromString("");
  const std::vector<std::string> base = {"opus/48000/2", "AMR-WB/16000/1", "PCMU/8000/1", "PCMA/8000/1"};
  EXPECT_EQ(Names(CreateBuiltinAudioEncoderFactory()->GetSupportedEncoders()), base);
  EXPECT_EQ(Names(CreateBuiltinAudioDecoderFactory()->GetSupportedDecoders()), base);
  EXPECT_FALSE(CreateBuiltinAudioDecoderFactory()->IsSupportedDecoder(SdpAudioFormat("MP4A-ADTS", 48000, 2)));

  ASSERT_TRUE(field_trial::InitFieldTrialsFromString("MRTC.Aac.Codec/Enabled/"));
  // The AAC entries are expected after the base list, not mixed into it.
  auto with_aac = base;
  for (const char* n : {"MP4A-ADTS/48000/2", "MP4A-ADTS/44100/2", "MP4A-ADTS/48000/1", "MP4A-ADTS/44100/1",
                        "MP4A-LATM/48000/2", "MP4A-LATM/44100/2", "MP4A-LATM/48000/1", "MP4A-LATM/44100/1"}) {
    with_aac.push_back(n);
  }
  EXPECT_EQ(Names(CreateBuiltinAudioDecoderFactory()->GetSupportedDecoders()), with_aac);
  // Sending AAC is not supported, so no AAC encoder is offered.
  EXPECT_EQ(Names(CreateBuiltinAudioEncoderFactory()->GetSupportedEncoders()), base);
  EXPECT_FALSE(CreateBuiltinAudioEncoderFactory()->MakeAudioEncoder(100, SdpAudioFormat("MP4A-ADTS", 48000, 2)));
  EXPECT_TRUE(CreateBuiltinAudioDecoderFactory()->MakeAudioDecoder(SdpAudioFormat("MP4A-ADTS", 48000, 2)));
  // AMR-WB keeps the negotiated payload type.
  auto amr = CreateBuiltinAudioEncoderFactory()->MakeAudioEncoder(104, SdpAudioFormat("AMR-WB", 16000, 1));
  ASSERT_TRUE(amr);
  // 160 samples are 10 ms at 16 kHz, half an AMR-WB frame. The first Encode call therefore only
  // fills the frame, and the second returns the packet whose payload type is checked.
  std::vector<int16_t> block(160);
  std::vector<uint8_t> out;
  amr->Encode(0, block, &out);
  EXPECT_EQ(amr->Encode(160, block, &out).payload_type, 104);
  field_trial::InitFieldTrialsFromString("");
}

}  // namespace
}  // namespace webrtc
