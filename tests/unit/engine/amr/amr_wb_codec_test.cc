// AMR-WB checked against ffmpeg's own AMR-WB decoder, both ways through the .awb storage format.
#include <gtest/gtest.h>

#include "engine/api/audio_codecs/amr/audio_decoder_amr.h"
#include "engine/api/audio_codecs/amr/audio_encoder_amr.h"
#include "engine/modules/audio_coding/codecs/amr/amr_wb_payload.h"
#include "unit/engine/amr/codec_test_util.h"

namespace webrtc {
namespace {

using namespace codec_test;

constexpr char kAwbMagic[] = "#!AMR-WB\n";

std::vector<std::vector<uint8_t>> EncodePackets(const std::vector<int16_t>& pcm, int payload_type) {
  auto enc = AudioEncoderAmr::MakeAudioEncoder(*AudioEncoderAmr::SdpToConfig(AudioEncoderAmr::Format()),
                                               payload_type);
  std::vector<std::vector<uint8_t>> packets;
  uint32_t ts = 1000;
  for (size_t pos = 0; pos + 160 <= pcm.size(); pos += 160, ts += 160) {
    std::vector<uint8_t> out;
    auto info = enc->Encode(ts, std::span<const int16_t>(pcm.data() + pos, 160), &out);
    if (pos % 320 == 0) {
      EXPECT_EQ(info.encoded_bytes, 0u);
      continue;
    }
    EXPECT_EQ(info.encoded_bytes, out.size());
    EXPECT_EQ(info.encoded_timestamp, ts - 160);
    EXPECT_EQ(info.payload_type, payload_type);
    packets.push_back(out);
  }
  return packets;
}

TEST(AmrWbCodec, FormatsAndTraits) {
  EXPECT_TRUE(AudioEncoderAmr::SdpToConfig(SdpAudioFormat("amr-wb", 16000, 1)));
  EXPECT_FALSE(AudioEncoderAmr::SdpToConfig(SdpAudioFormat("AMR-WB", 8000, 1)));
  EXPECT_FALSE(AudioDecoderAmr::SdpToConfig(SdpAudioFormat("AMR", 8000, 1)));
  std::vector<AudioCodecSpec> specs;
  AudioEncoderAmr::AppendSupportedEncoders(&specs);
  ASSERT_EQ(specs.size(), 1u);
  EXPECT_EQ(specs[0].format.name, "AMR-WB");
  EXPECT_EQ(specs[0].format.parameters.at("octet-align"), "1");
  EXPECT_EQ(specs[0].info.default_bitrate_bps, 20000);
}

// Our packets, as an .awb file, decode in ffmpeg at 50 frames a second and sound like the input.
TEST(AmrWbCodec, OurFramesDecodeInFfmpeg) {
  auto pcm = Tone(16000, 2000, {300, 700});
  auto packets = EncodePackets(pcm, 111);
  ASSERT_EQ(packets.size(), 100u);
  std::vector<uint8_t> awb(kAwbMagic, kAwbMagic + 9);
  for (const auto& p : packets) {
    EXPECT_EQ(p[0], 0xF0);
    EXPECT_EQ((p[1] >> 3) & 0x0F, 2);  // mode 2, 12.65 kbit/s
    EXPECT_EQ(p.size(), 1u + 1 + 32);
    awb.insert(awb.end(), p.begin() + 1, p.end());
  }
  std::string file = Tmp("ours.awb"), raw = Tmp("ours_by_ffmpeg.raw");
  WriteBytes(file, awb.data(), awb.size());
  std::string probe = Shell("ffprobe -v error -count_frames -select_streams a:0 -show_entries "
                          "stream=codec_name,sample_rate,nb_read_frames -of csv=p=0 " + file);
  EXPECT_EQ(probe, "amr_wb,16000,100\n");  // 2 s at 50 frames/s
  ASSERT_TRUE(Ffmpeg("-i " + file + " -f s16le -ac 1 -ar 16000 " + raw));
  auto decoded = ReadS16(raw);
  EXPECT_GT(BestSnr(pcm, decoded, 400), 8.0);
}

// A file that ffmpeg wrote (its AMR muxer) comes back through RTP payloads of several frames each
// and decodes in ours like in ffmpeg.
TEST(AmrWbCodec, FfmpegWrittenStreamDecodesInOursWithEveryFrameOfAPayload) {
  auto pcm = Tone(16000, 2000, {440});
  auto packets = EncodePackets(pcm, 98);
  std::vector<uint8_t> awb(kAwbMagic, kAwbMagic + 9);
  for (const auto& p : packets) awb.insert(awb.end(), p.begin() + 1, p.end());
  std::string ours = Tmp("src.awb"), remuxed = Tmp("remuxed.awb"), raw = Tmp("ffmpeg_ref.raw");
  WriteBytes(ours, awb.data(), awb.size());
  ASSERT_TRUE(Ffmpeg("-i " + ours + " -c:a copy -f amr " + remuxed));
  ASSERT_TRUE(Ffmpeg("-i " + remuxed + " -f s16le -ac 1 -ar 16000 " + raw));
  auto reference = ReadS16(raw);
  auto file = ReadBytes(remuxed);
  ASSERT_GT(file.size(), 9u);
  ASSERT_EQ(std::string(file.begin(), file.begin() + 9), kAwbMagic);
  // Storage frames -> octet-aligned payloads of three frames: CMR, three ToC entries, the frames.
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> frames;
  for (size_t at = 9; at < file.size();) {
    uint8_t header = file[at];
    int n = AmrWbPayload::FrameBytes((header >> 3) & 0x0F);
    ASSERT_GE(n, 0);
    ASSERT_LE(at + 1 + n, file.size());
    frames.push_back({header, std::vector<uint8_t>(file.begin() + at + 1, file.begin() + at + 1 + n)});
    at += 1 + n;
  }
  auto dec = AudioDecoderAmr::MakeAudioDecoder(*AudioDecoderAmr::SdpToConfig(AudioEncoderAmr::Format()));
  std::vector<int16_t> decoded;
  for (size_t i = 0; i < frames.size(); i += 3) {
    size_t count = std::min<size_t>(3, frames.size() - i);
    std::vector<uint8_t> payload = {0xF0};
    for (size_t k = 0; k < count; ++k) payload.push_back(frames[i + k].first | (k + 1 < count ? 0x80 : 0));
    for (size_t k = 0; k < count; ++k) payload.insert(payload.end(), frames[i + k].second.begin(), frames[i + k].second.end());
    EXPECT_EQ(dec->PacketDuration(payload), int(320 * count));
    std::vector<int16_t> out(960);
    AudioDecoder::SpeechType type;
    ASSERT_EQ(dec->Decode(payload, out.data(), out.size(), &type), int(320 * count));
    decoded.insert(decoded.end(), out.begin(), out.begin() + 320 * count);
  }
  EXPECT_EQ(decoded.size(), 320u * frames.size());
  // ffmpeg's own AMR-WB decoder is a different (floating-point) implementation: both must render
  // the input at least as well as ffmpeg does, rather than sample for sample alike.
  double snr_ours = BestSnr(pcm, decoded, 400), snr_theirs = BestSnr(pcm, reference, 400);
  EXPECT_GT(snr_ours, 8.0);
  EXPECT_GE(snr_ours, snr_theirs - 3.0);
  EXPECT_GT(BestSnr(reference, decoded, 400), 3.0);
}

TEST(AmrWbPayload, LengthsMustMatchTheFrameSizeTable) {
  std::vector<uint8_t> good = {0xF0, 0x14};  // one frame of mode 2
  good.resize(2 + 32, 0x55);
  struct Case {
    std::vector<uint8_t> payload;
    bool ok;
  } cases[] = {
      {good, true},
      {std::vector<uint8_t>(good.begin(), good.end() - 1), false},  // a byte short
      {[&] { auto p = good; p.push_back(0); return p; }(), false},  // a byte too many
      {{0xF0, 0x94, 0x14}, false},                                   // second frame's bytes missing
      {{0xF0, 0x54}, false},                                         // reserved frame type 10
      {{0xF0, 0x7C}, true},                                          // no data
      {{0xF0, 0xFC}, false},                                         // ToC runs off the end
      {{0xF0}, false},
  };
  auto dec = AudioDecoderAmr::MakeAudioDecoder({});
  for (const auto& c : cases) {
    EXPECT_EQ(AmrWbPayload::Parse(c.payload).has_value(), c.ok);
    std::vector<int16_t> out(640);
    AudioDecoder::SpeechType type;
    EXPECT_EQ(dec->Decode(c.payload, out.data(), out.size(), &type) >= 0, c.ok);
  }
  // Never more than the caller's room.
  std::vector<int16_t> small(100);
  AudioDecoder::SpeechType type;
  EXPECT_EQ(dec->Decode(good, small.data(), small.size(), &type), -1);
}

}  // namespace
}  // namespace webrtc
