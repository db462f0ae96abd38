// H.264, H.265 and H.263 over RTP on loopback with ffmpeg at the other end, both ways: what
// ffmpeg sends is depacketized into a stream ffmpeg decodes; what our packetizers send ffmpeg
// decodes frame for frame like the file it came from.

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/common_video/h264/h264_common.h"
#include "engine/common_video/h265/h265_common.h"
#include "engine/modules/rtp_rtcp/source/rtp_format.h"
#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer_factory.h"
#include "interop/engine/video/ffmpeg_video_helpers.h"
#include "unit/engine/rtp_format/rtp_format_test_helpers.h"

namespace webrtc {
namespace {

struct CodecCase {
  const char* name;
  VideoCodecType type;
  std::string encoder_args;  // ffmpeg output options for the reference stream
  const char* raw_format;    // ffmpeg muxer of the elementary stream
  const char* sdp_rtpmap;    // what ffmpeg is told when it receives
  const char* size;
};

const CodecCase kCodecs[] = {
    {"h264", kVideoCodecH264,
     "-pix_fmt yuv420p -c:v libx264 -preset ultrafast -x264-params aud=1:keyint=10", "h264",
     "H264/90000\r\na=fmtp:96 packetization-mode=1", "320x240"},
    {"h265", kVideoCodecH265,
     "-pix_fmt yuv420p -c:v libx265 -preset ultrafast "
     "-x265-params log-level=error:aud=1:repeat-headers=1:keyint=10",
     "hevc", "H265/90000", "320x240"},
    // ffmpeg names RFC 4629 "H263-1998"/"H263-2000"; we keep the payload name "H263".
    {"h263", kVideoCodecH263, "-c:v h263 -g 10", "h263", "H263-1998/90000", "352x288"},
};

constexpr int kFrames = 30;

std::string EncodeCommand(const CodecCase& c) {
  return std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=") + c.size +
         ":rate=25 -frames:v " + std::to_string(kFrames) + " " + c.encoder_args;
}

// NAL units of an Annex B stream (start codes of either length dropped).
std::vector<std::vector<uint8_t>> NalUnits(const std::vector<uint8_t>& stream) {
  std::vector<std::vector<uint8_t>> nalus;
  for (const H264::NaluIndex& index : H264::FindNaluIndices(stream.data(), stream.size())) {
    nalus.emplace_back(stream.begin() + index.payload_start_offset,
                       stream.begin() + index.payload_start_offset + index.payload_size);
  }
  return nalus;
}

// Pictures of an elementary stream: access units from one access unit delimiter to the next,
// or H.263 pictures from one picture start code to the next.
std::vector<std::vector<uint8_t>> SplitPictures(const CodecCase& c,
                                                const std::vector<uint8_t>& stream) {
  std::vector<size_t> starts;
  if (c.type == kVideoCodecH263) {
    for (size_t i = 0; i + 2 < stream.size(); ++i) {
      if (stream[i] == 0 && stream[i + 1] == 0 && (stream[i + 2] & 0xFC) == 0x80) starts.push_back(i);
    }
  } else {
    for (const H264::NaluIndex& index : H264::FindNaluIndices(stream.data(), stream.size())) {
      uint8_t header = stream[index.payload_start_offset];
      bool aud = c.type == kVideoCodecH264 ? H264::ParseNaluType(header) == H264::kAud
                                           : H265::ParseNaluType(header) == H265::kAud;
      if (aud) starts.push_back(index.start_offset);
    }
  }
  std::vector<std::vector<uint8_t>> pictures;
  for (size_t i = 0; i < starts.size(); ++i) {
    size_t end = i + 1 < starts.size() ? starts[i + 1] : stream.size();
    pictures.emplace_back(stream.begin() + starts[i], stream.begin() + end);
  }
  return pictures;
}

// The CRC column of ffmpeg's framecrc output: one line per decoded frame.
std::vector<std::string> FrameCrcs(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> crcs;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    crcs.push_back(line.substr(line.rfind(',') + 1));
  }
  return crcs;
}

std::vector<std::string> DecodeToCrcs(const std::string& input, const std::string& dir,
                                      const std::string& name, std::string* errors) {
  std::string crc = dir + "/" + name + ".crc";
  test::RunCommand("ffmpeg -nostdin -v error -y -i '" + input + "' -fps_mode passthrough -f framecrc '" + crc + "'",
                   errors);
  return FrameCrcs(crc);
}

class RtpVideoFfmpegTest : public ::testing::TestWithParam<CodecCase> {};

TEST_P(RtpVideoFfmpegTest, FfmpegSendsAndOurDepacketizerReassembles) {
  const CodecCase& c = GetParam();
  std::string dir = test::TestTempDir(std::string("from_ffmpeg_") + c.name);
  std::string reference = dir + "/reference." + c.raw_format;
  test::UdpSocket socket;
  // The same packets go to our socket and, through tee, to a file to compare with.
  test::Subprocess ffmpeg(EncodeCommand(c) + " -map 0:v -f tee \"[f=rtp:payload_type=96]rtp://127.0.0.1:" +
                              std::to_string(socket.port()) + "|[f=" + c.raw_format + "]" +
                              reference + "\"",
                          dir + "/ffmpeg.log");
  std::vector<test::RtpPacket> packets;
  std::vector<uint8_t> datagram;
  // Until ffmpeg has exited and the socket is drained.
  while (true) {
    bool running = ffmpeg.Running();
    if (socket.Receive(&datagram, running ? 200 : 50)) {
      test::RtpPacket packet;
      if (test::ParseRtp(datagram, &packet)) packets.push_back(packet);
    } else if (!running) {
      break;
    }
  }
  ASSERT_EQ(ffmpeg.Wait(std::chrono::seconds(30)), 0);
  ASSERT_FALSE(packets.empty());

  auto depacketizer = CreateVideoRtpDepacketizer(c.type);
  std::vector<uint8_t> stream;
  std::vector<std::vector<uint8_t>> frame_payloads;
  int frames = 0;
  std::map<int, int> packetization_types;
  int sized_packets = 0;
  uint16_t expected_sequence = packets[0].sequence_number;
  for (const test::RtpPacket& packet : packets) {
    EXPECT_EQ(packet.sequence_number, expected_sequence);
    expected_sequence = static_cast<uint16_t>(packet.sequence_number + 1);
    auto parsed = depacketizer->Parse(packet.payload);
    ASSERT_TRUE(parsed) << "sequence " << packet.sequence_number;
    if (const auto* h265 = std::get_if<RTPVideoHeaderH265>(&parsed->video_header.video_type_header)) {
      ++packetization_types[h265->packetization_type];
    }
    // Packets with an SPS (or an H.263 picture header) tell the stream's size; an SPS makes a
    // key frame.
    if (parsed->video_header.width != 0) {
      if (c.type != kVideoCodecH263) {
        EXPECT_EQ(parsed->video_header.frame_type, VideoFrameType::kVideoFrameKey);
      }
      EXPECT_EQ(std::to_string(parsed->video_header.width) + "x" +
                    std::to_string(parsed->video_header.height),
                c.size);
      ++sized_packets;
    }
    if (const auto* h264 = std::get_if<RTPVideoHeaderH264>(&parsed->video_header.video_type_header)) {
      ++packetization_types[h264->packetization_type];
    }
    if (c.type == kVideoCodecH263) {
      frame_payloads.push_back(parsed->video_payload);
    } else {
      test::AppendAnnexB(*parsed, &stream);
    }
    if (packet.marker) {
      ++frames;
      if (c.type == kVideoCodecH263) {
        std::vector<std::span<const uint8_t>> views(frame_payloads.begin(), frame_payloads.end());
        std::vector<uint8_t> picture = depacketizer->AssembleFrame(views);
        stream.insert(stream.end(), picture.begin(), picture.end());
        frame_payloads.clear();
      }
    }
  }
  EXPECT_EQ(frames, kFrames);
  // Every H.264/H.265 key frame repeats its parameter sets; every H.263 picture has a header.
  EXPECT_GE(sized_packets, c.type == kVideoCodecH263 ? kFrames : kFrames / 10);
  for (auto [type, count] : packetization_types) {
    std::cout << c.name << " packetization type " << type << ": " << count << " packets\n";
  }

  std::vector<uint8_t> reference_bytes = test::ReadFileBytes(reference);
  if (c.type == kVideoCodecH263) {
    EXPECT_EQ(stream, reference_bytes);
  } else {
    EXPECT_EQ(NalUnits(stream), NalUnits(reference_bytes));
  }

  std::string received = dir + "/received." + c.raw_format;
  test::WriteFileBytes(received, stream);
  std::string errors;
  std::vector<std::string> crcs = DecodeToCrcs(received, dir, "received", &errors);
  EXPECT_EQ(errors, "");
  EXPECT_EQ(crcs.size(), static_cast<size_t>(kFrames));
  EXPECT_EQ(crcs, DecodeToCrcs(reference, dir, "reference", &errors));
}

TEST_P(RtpVideoFfmpegTest, OurPacketizerSendsAndFfmpegDecodesEveryFrame) {
  const CodecCase& c = GetParam();
  std::string dir = test::TestTempDir(std::string("to_ffmpeg_") + c.name);
  std::string reference = dir + "/reference." + c.raw_format;
  std::string output;
  ASSERT_EQ(test::RunCommand(EncodeCommand(c) + " -f " + c.raw_format + " '" + reference + "'",
                             &output),
            0)
      << output;
  std::vector<std::vector<uint8_t>> pictures = SplitPictures(c, test::ReadFileBytes(reference));
  ASSERT_EQ(pictures.size(), static_cast<size_t>(kFrames));

  uint16_t port = test::PickFreeUdpPortPair();
  ASSERT_NE(port, 0);
  std::string sdp = dir + "/stream.sdp";
  test::WriteFileText(sdp, "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=test\r\nc=IN IP4 127.0.0.1\r\n"
                           "t=0 0\r\nm=video " + std::to_string(port) +
                           " RTP/AVP 96\r\na=rtpmap:96 " + c.sdp_rtpmap + "\r\n");
  std::string received_crc = dir + "/received.crc";
  test::Subprocess ffmpeg("ffmpeg -nostdin -v error -y -protocol_whitelist file,udp,rtp "
                          "-reorder_queue_size 0 -i '" + sdp + "' -fps_mode passthrough -f framecrc '" + received_crc + "'",
                          dir + "/ffmpeg.log");
  ASSERT_TRUE(test::WaitForUdpPortBound(port, std::chrono::seconds(10)));

  // Small packets so that every picture is fragmented, the rest of the table at MTU size.
  RtpPacketizer::PayloadSizeLimits limits;
  limits.max_payload_len = 500;
  limits.first_packet_reduction_len = 12;
  limits.last_packet_reduction_len = 4;
  RTPVideoHeader header;
  if (c.type == kVideoCodecH264) header.video_type_header = RTPVideoHeaderH264{};
  if (c.type == kVideoCodecH265) header.video_type_header = RTPVideoHeaderH265{};
  test::UdpSocket sender;
  const uint32_t ssrc = 0x11223344;
  uint16_t sequence = 1000;
  size_t sent = 0;
  for (size_t i = 0; i < pictures.size(); ++i) {
    auto packetizer = RtpPacketizer::Create(c.type, pictures[i], limits, header);
    ASSERT_GT(packetizer->NumPackets(), 0u);
    RtpPayloadBuffer payload(static_cast<size_t>(limits.max_payload_len));
    while (packetizer->NextPacket(&payload)) {
      sender.SendTo(port, test::BuildRtp(96, payload.marker(), sequence++,
                                         static_cast<uint32_t>(i * 3600), ssrc, payload.payload()));
      // Pace the burst so that ffmpeg's socket buffer keeps up.
      if (++sent % 16 == 0) poll(nullptr, 0, 1);
    }
  }
  // A BYE on the RTCP port ends ffmpeg's input, once it reads past its stream probe (it has
  // opened its output by then).
  for (int i = 0; i < 1000 && !std::filesystem::exists(received_crc); ++i) poll(nullptr, 0, 10);
  // and has taken every RTP packet off its socket.
  ASSERT_TRUE(test::WaitForUdpQueueDrained(port, std::chrono::seconds(10)));
  sender.SendTo(static_cast<uint16_t>(port + 1), test::BuildRtcpBye(ssrc));
  ASSERT_EQ(ffmpeg.Wait(std::chrono::seconds(30)), 0);
  std::vector<uint8_t> log = test::ReadFileBytes(dir + "/ffmpeg.log");
  EXPECT_EQ(std::string(log.begin(), log.end()), "");

  std::string errors;
  std::vector<std::string> expected = DecodeToCrcs(reference, dir, "reference", &errors);
  ASSERT_EQ(expected.size(), static_cast<size_t>(kFrames));
  EXPECT_EQ(FrameCrcs(received_crc), expected);
}

INSTANTIATE_TEST_SUITE_P(Codecs, RtpVideoFfmpegTest, ::testing::ValuesIn(kCodecs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace webrtc
