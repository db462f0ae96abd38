// AMR-WB RTP made by ffmpeg's RTP packetizer (octet-aligned, several frames per payload) decodes in
// ours. ffmpeg has no AMR-WB encoder here, so the frames are ours, written as .awb and sent by ffmpeg.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/api/audio_codecs/amr/audio_decoder_amr.h"
#include "engine/api/audio_codecs/amr/audio_encoder_amr.h"
#include "unit/engine/amr/codec_test_util.h"

namespace webrtc {
namespace {

using namespace codec_test;

TEST(AmrWbFfmpegRtp, OctetAlignedPayloadsFromFfmpegDecodeInOurs) {
  auto pcm = Tone(16000, 2000, {300, 700});
  auto enc = AudioEncoderAmr::MakeAudioEncoder({}, 98);
  std::vector<uint8_t> awb = {'#', '!', 'A', 'M', 'R', '-', 'W', 'B', '\n'};
  size_t frames_sent = 0;
  for (size_t pos = 0; pos + 160 <= pcm.size(); pos += 160) {
    std::vector<uint8_t> out;
    if (enc->Encode(uint32_t(pos), std::span<const int16_t>(pcm.data() + pos, 160), &out).encoded_bytes) {
      awb.insert(awb.end(), out.begin() + 1, out.end());
      ++frames_sent;
    }
  }
  std::string file = Tmp("rtp_src.awb");
  WriteBytes(file, awb.data(), awb.size());

  int sock = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  socklen_t len = sizeof(addr);
  getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
  int port = ntohs(addr.sin_port);
  ASSERT_TRUE(Ffmpeg("-i " + file + " -c:a copy -f rtp rtp://127.0.0.1:" + std::to_string(port)));

  auto dec = AudioDecoderAmr::MakeAudioDecoder({});
  std::vector<int16_t> decoded;
  size_t packets = 0;
  timeval tv{0, 200000};
  setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  uint8_t buf[2048];
  ssize_t n;
  while ((n = recv(sock, buf, sizeof(buf), 0)) > 12) {
    ASSERT_EQ(buf[0] >> 6, 2);  // RTP version
    size_t header = 12 + 4 * (buf[0] & 0x0F);
    std::span<const uint8_t> payload(buf + header, size_t(n) - header);
    ASSERT_EQ(payload[0] >> 4, 15);  // no mode request
    std::vector<int16_t> out(320 * 64);
    AudioDecoder::SpeechType type;
    int samples = dec->Decode(payload, out.data(), out.size(), &type);
    size_t toc = 1;
    while (toc < payload.size() && (payload[toc] & 0x80)) ++toc;
    EXPECT_EQ(samples, int(320 * toc));  // every frame of the payload
    EXPECT_EQ(samples, dec->PacketDuration(payload));
    decoded.insert(decoded.end(), out.begin(), out.begin() + samples);
    ++packets;
  }
  close(sock);
  // ffmpeg puts many frames in a payload and keeps its last, unfilled one to itself.
  EXPECT_GE(packets, 2u);
  EXPECT_LT(packets, frames_sent / 10);
  EXPECT_GE(decoded.size(), frames_sent * 320 / 2);
  EXPECT_GT(BestSnr(pcm, decoded, 400), 8.0);
}

}  // namespace
}  // namespace webrtc
