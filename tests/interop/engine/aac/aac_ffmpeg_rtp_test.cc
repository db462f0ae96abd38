// MP4A-LATM as ffmpeg's RTP packetizer sends it (RFC 6416, cpresent=0, the StreamMuxConfig in the
// SDP "config" parameter) decodes in ours like in ffmpeg.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "engine/api/audio_codecs/aac/audio_decoder_aac.h"
#include "engine/rtc_base/field_trial.h"
#include "unit/engine/amr/codec_test_util.h"

namespace webrtc {
namespace {

using namespace codec_test;

TEST(AacFfmpegRtp, LatmWithTheSdpConfigDecodesInOurs) {
  // The trial string is global to the process, so it is set before the decoder is made and cleared
  // again at the end of the test.
  ASSERT_TRUE(field_trial::InitFieldTrialsFromString("MRTC.Aac.Codec/Enabled/"));
  std::string m4a = Tmp("rtp_src.m4a"), ref = Tmp("rtp_ref.raw"), sdp = Tmp("rtp.sdp");
  ASSERT_TRUE(Ffmpeg("-f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=2\" -ac 2 -c:a aac -b:a 128k " +
                     m4a));
  // The reference is ffmpeg's own decoding of the same AAC file, not the original sine, so the
  // encoder's loss does not count against our decoder.
  ASSERT_TRUE(Ffmpeg("-i " + m4a + " -f s16le -ac 2 -ar 44100 " + ref));

  int sock = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, and getsockname() reads it back for ffmpeg's target
  // address.
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  socklen_t len = sizeof(addr);
  getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
  // Nothing is read until the ffmpeg call has returned and the SDP is parsed, so the packets sent
  // by then must wait in the socket. This asks for a 1 MiB buffer.
  int rcvbuf = 1 << 20;
  setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof(rcvbuf));
  ASSERT_TRUE(Ffmpeg("-i " + m4a + " -c:a copy -f rtp -rtpflags latm -sdp_file " + sdp + " rtp://127.0.0.1:" +
                     std::to_string(ntohs(addr.sin_port))));

  std::stringstream text;
  text << std::ifstream(sdp).rdbuf();
  std::smatch rtpmap, config;
  std::string s = text.str();
  ASSERT_TRUE(std::regex_search(s, rtpmap, std::regex("a=rtpmap:\\d+ (MP4A-LATM)/(\\d+)/(\\d+)"))) << s;
  ASSERT_TRUE(std::regex_search(s, config, std::regex("config=([0-9a-fA-F]+)"))) << s;
  // Name, clock rate and channel count come from the rtpmap line. With cpresent=0 the payloads
  // carry no StreamMuxConfig, so the decoder can learn it only from the config parameter.
  SdpAudioFormat format(rtpmap[1], std::stoi(rtpmap[2]), std::stoul(rtpmap[3]),
                        {{"cpresent", "0"}, {"config", config[1]}});
  auto cfg = AudioDecoderAac::SdpToConfig(format);
  ASSERT_TRUE(cfg);
  auto dec = AudioDecoderAac::MakeAudioDecoder(*cfg);
  ASSERT_TRUE(dec);
  EXPECT_EQ(dec->SampleRateHz(), 44100);
  EXPECT_EQ(dec->Channels(), 2u);

  std::vector<int16_t> decoded;
  // recv() gives up after 300 ms without a packet and returns -1, which is how the loop below
  // ends.
  timeval tv{0, 300000};
  setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  uint8_t buf[2048];
  ssize_t n;
  size_t packets = 0;
  while ((n = recv(sock, buf, sizeof(buf), 0)) > 12) {
    // The RTP header is 12 bytes plus 4 for each contributing source, counted in the low four bits
    // of the first byte: 0x80 gives 12 and 0x82 gives 20.
    size_t header = 12 + 4 * (buf[0] & 0x0F);
    std::span<const uint8_t> payload(buf + header, size_t(n) - header);
    std::vector<int16_t> out(2048 * 2);
    AudioDecoder::SpeechType type;
    int samples = dec->Decode(payload, out.data(), out.size(), &type);
    ASSERT_GE(samples, 0);
    decoded.insert(decoded.end(), out.begin(), out.begin() + samples);
    ++packets;
  }
  close(sock);
  // Two seconds at 44100 Hz are 88200 samples per channel, or about 86 AAC frames of 1024. With
  // one frame per packet, 50 leaves a wide margin.
  EXPECT_GT(packets, 50u);
  EXPECT_GT(BestSnr(ReadS16(ref), decoded, 4096), 40.0);
  field_trial::InitFieldTrialsFromString("");
}

}  // namespace
}  // namespace webrtc
