// Audio RTP between our streams and ffmpeg over loopback UDP: ffmpeg decodes what we send, and we
// decode what ffmpeg sends; both carry a tone that must come out.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>

#include "engine/api/audio_codecs/builtin_audio_codec_factories.h"
#include "engine/audio/audio_receive_stream.h"
#include "engine/audio/audio_send_stream.h"
#include "engine/modules/rtp_rtcp/source/rtp_packet.h"
#include "engine/rtc_base/time_utils.h"
#include "platform/media/wav_file.h"

namespace webrtc {
namespace {

// The share of the block's energy that lies at hz: near 1 for a pure tone over whole cycles, near
// 0 when the tone is absent. Samples past the end are left out while n stays the divisor, so a
// block that is cut short scores lower.
double ToneShare(const std::vector<int16_t>& s, size_t start, size_t n, double hz, int rate) {
  double re = 0, im = 0, energy = 0;
  for (size_t i = 0; i < n && start + i < s.size(); ++i) {
    double v = s[start + i];
    re += v * std::cos(2 * M_PI * hz * i / rate);
    im += v * std::sin(2 * M_PI * hz * i / rate);
    energy += v * v;
  }
  return energy > 0 ? 2 * (re * re + im * im) / n / energy : 0;
}

// Opens a loopback UDP socket on a port of the kernel's choosing and reports that port. The caller
// closes the descriptor; -1 means that bind failed.
int BoundUdp(uint16_t* port) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) return -1;
  socklen_t len = sizeof(a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

// The codec as our streams name it and as ffmpeg does. rate is the sampling rate of ffmpeg's sine
// source, which can differ from the RTP clock: G.722 samples at 16000 Hz, but its RTP clock runs
// at 8000.
struct Case {
  const char* label;
  SdpAudioFormat format;
  int payload_type;
  const char* rtpmap;
  const char* ffmpeg_codec;
  int rate;
};

class AudioRtpFfmpegTest : public testing::TestWithParam<Case> {};

TEST_P(AudioRtpFfmpegTest, FfmpegDecodesOurStream) {
  // A free port for ffmpeg: taken from the kernel and given back just before ffmpeg binds it.
  uint16_t port = 0;
  int probe = BoundUdp(&port);
  ASSERT_GE(probe, 0);
  close(probe);
  std::string sdp = testing::TempDir() + "audio_to_ffmpeg_" + GetParam().label + ".sdp";
  std::string wav = testing::TempDir() + "audio_to_ffmpeg_" + GetParam().label + ".wav";
  {
    // The block closes the stream, so the SDP is fully on disk before ffmpeg opens it.
    std::ofstream f(sdp);
    f << "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio " << port
      << " RTP/AVP " << GetParam().payload_type << "\r\na=rtpmap:" << GetParam().payload_type << " "
      << GetParam().rtpmap << "\r\n";
  }
  // A file left by an earlier run would otherwise pass for this run's output in the polling loop
  // below.
  std::remove(wav.c_str());
  // The trailing & sends ffmpeg to the background, so system() returns at once and its status
  // covers only the shell, not ffmpeg.
  std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -protocol_whitelist file,udp,rtp -i " + sdp +
                    " -t 2.5 -ac 1 -ar 48000 " + wav + " &";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // Gives ffmpeg time to bind its port; packets sent before that would be lost.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));

  uint16_t local = 0;
  int fd = BoundUdp(&local);
  ASSERT_GE(fd, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  AudioSendStream::Config config;
  config.ssrc = 0xCAFE;
  config.payload_type = GetParam().payload_type;
  config.format = GetParam().format;
  config.enable_audio_processing = false;
  config.send_transport = [&](std::vector<uint8_t> wire) {
    sendto(fd, wire.data(), wire.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  };
  AudioSendStream send(config, CreateBuiltinAudioEncoderFactory());
  ASSERT_TRUE(send.ok());
  AudioFrame frame;
  frame.sample_rate_hz_ = 48000;
  frame.samples_per_channel_ = 480;
  // The phase runs on across blocks, so the 600 Hz tone has no jumps at the 10 ms boundaries.
  double phase = 0;
  auto next = std::chrono::steady_clock::now();
  // 400 blocks of 10 ms are 4 seconds, more than the 2.5 seconds ffmpeg records, so the stream
  // should not run dry first.
  for (int block = 0; block < 400; ++block) {
    for (size_t i = 0; i < 480; ++i) {
      frame.mutable_data()[i] = int16_t(9000 * std::sin(phase));
      phase += 2 * M_PI * 600 / 48000;
    }
    send.SendAudioData(frame);
    // Sleeping until absolute times keeps the average pace at 10 ms, however long a block takes to
    // encode.
    next += std::chrono::milliseconds(10);
    std::this_thread::sleep_until(next);
  }
  close(fd);
  // ffmpeg stops by itself after 2.5 s of output.
  std::optional<platform::media::WavData> out;
  // Waits up to 5 seconds (100 times 50 ms) for a readable file. That first version may still be
  // growing, so it is read again after a pause.
  for (int i = 0; i < 100 && !(out = platform::media::ReadWavFile(wav)); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  out = platform::media::ReadWavFile(wav);
  ASSERT_TRUE(out);
  ASSERT_GT(out->samples.size(), 48000u);
  // Measures the second half of the first second, past any start-up gap. Its 24000 samples hold
  // exactly 300 cycles of 600 Hz.
  EXPECT_GT(ToneShare(out->samples, 24000, 24000, 600, 48000), 0.8);
}

TEST_P(AudioRtpFfmpegTest, WeDecodeFfmpegsStream) {
  uint16_t port = 0;
  // The socket is bound before ffmpeg starts, so even its first packets are queued and none count
  // as lost.
  int fd = BoundUdp(&port);
  ASSERT_GE(fd, 0);
  // -re makes ffmpeg send at playing speed rather than all at once, as a live source would.
  std::string cmd = std::string("ffmpeg -nostdin -hide_banner -loglevel error -re -f lavfi -i sine=frequency=700:duration=3:sample_rate=") +
                    std::to_string(GetParam().rate) + " -c:a " + GetParam().ffmpeg_codec +
                    " -payload_type " + std::to_string(GetParam().payload_type) +
                    " -f rtp rtp://127.0.0.1:" + std::to_string(port) + " > /dev/null &";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::unique_ptr<AudioReceiveStream> receive;
  std::vector<int16_t> played;
  AudioFrame frame;
  auto start = std::chrono::steady_clock::now();
  auto next_pull = start;
  uint8_t buf[2048];
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(4500)) {
    pollfd p{fd, POLLIN, 0};
    // The short 2 ms wait lets one thread both receive packets and keep to the 10 ms playout
    // schedule.
    if (poll(&p, 1, 2) > 0) {
      ssize_t n = recv(fd, buf, sizeof(buf), 0);
      RtpPacket packet;
      if (n > 0 && packet.Parse(std::span<const uint8_t>(buf, size_t(n)))) {
        // ffmpeg chooses the SSRC, so the receive stream can be built only once the first packet
        // has shown it.
        if (!receive) {
          AudioReceiveStream::Config config;
          config.remote_ssrc = packet.Ssrc();
          config.decoder_map[GetParam().payload_type] = GetParam().format;
          receive = std::make_unique<AudioReceiveStream>(config, CreateBuiltinAudioDecoderFactory());
        }
        receive->DeliverRtp(std::span<const uint8_t>(buf, size_t(n)), rtc::TimeMillis());
      }
    }
    if (receive && std::chrono::steady_clock::now() >= next_pull) {
      // Only frames reported as normal are kept, so muted or failed pulls add nothing to the
      // measured audio.
      if (receive->GetAudioFrameWithInfo(48000, &frame) == AudioMixer::Source::AudioFrameInfo::kNormal) {
        played.insert(played.end(), frame.data(), frame.data() + frame.samples_per_channel_ * frame.num_channels_);
      }
      // Advances by a fixed step instead of from the current time, so a late pull is made up for
      // by the following passes.
      next_pull += std::chrono::milliseconds(10);
    }
  }
  close(fd);
  ASSERT_TRUE(receive);
  auto stats = receive->GetStats();
  EXPECT_GT(stats.packets_received, 20u);  // ffmpeg fills G.711 packets up to the MTU
  EXPECT_EQ(stats.packets_lost, 0);
  ASSERT_GT(played.size(), 48000u * 2);
  // Judges the second second of what was played, after the start of the stream has settled.
  EXPECT_GT(ToneShare(played, 48000, 48000, 700, 48000), 0.8);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, AudioRtpFfmpegTest,
    testing::Values(Case{"Opus", SdpAudioFormat("opus", 48000, 2), 111, "opus/48000/2", "libopus", 48000},
                    Case{"Pcmu", SdpAudioFormat("PCMU", 8000, 1), 0, "PCMU/8000", "pcm_mulaw", 8000},
                    Case{"G722", SdpAudioFormat("G722", 8000, 1), 9, "G722/8000", "g722", 16000}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace webrtc
