// Streams made by ffmpeg through our packetizers and depacketizers at several MTUs: the bytes
// come back exactly, and what comes back still decodes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/common_video/h264/h264_common.h"
#include "engine/common_video/h265/h265_common.h"
#include "engine/modules/rtp_rtcp/source/rtp_format.h"
#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer_factory.h"
#include "interop/engine/video/ffmpeg_video_helpers.h"
#include "unit/engine/rtp_format/rtp_format_test_helpers.h"

namespace webrtc {
namespace {

using Limits = RtpPacketizer::PayloadSizeLimits;

// Each entry is the maximum payload followed by what the first, the last and a single packet must
// leave free. A single packet is first and last at once, so its reduction is the sum of both. For
// 576 that leaves 564 bytes in the first packet, 572 in the last and 560 in a lone one.
const Limits kMtus[] = {{200, 0, 0, 0}, {576, 12, 4, 16}, {1200, 0, 0, 0}, {1400, 28, 8, 36}};

// One frame's packets back into the frame, checking each packet against its room.
std::vector<uint8_t> RoundTrip(VideoCodecType type, const std::vector<uint8_t>& frame,
                               const Limits& limits, RTPVideoHeader header,
                               RTPVideoHeader* first_header = nullptr) {
  auto packetizer = RtpPacketizer::Create(type, frame, limits, header);
  auto packets = test::DrainPacketizer(packetizer.get());
  EXPECT_FALSE(packets.empty());
  auto depacketizer = CreateVideoRtpDepacketizer(type);
  std::vector<uint8_t> annex_b;
  std::vector<std::vector<uint8_t>> payloads;
  for (size_t i = 0; i < packets.size(); ++i) {
    int room = limits.max_payload_len;
    // The single packet has to be tested before i == 0, which is true for it as well but would
    // subtract the smaller reduction.
    if (packets.size() == 1) room -= limits.single_packet_reduction_len;
    else if (i == 0) room -= limits.first_packet_reduction_len;
    else if (i + 1 == packets.size()) room -= limits.last_packet_reduction_len;
    EXPECT_LE(packets[i].payload.size(), static_cast<size_t>(room));
    // The marker bit belongs on the last packet of the frame and on no other.
    EXPECT_EQ(packets[i].marker, i + 1 == packets.size());
    auto parsed = depacketizer->Parse(packets[i].payload);
    if (!parsed) {
      ADD_FAILURE() << "packet " << i << " not parsed";
      // The empty result also fails the caller's comparison with the original frame.
      return {};
    }
    if (i == 0 && first_header) *first_header = parsed->video_header;
    // H.264 and H.265 packets are turned back into NAL units with start codes one after another.
    // For the other codecs the payloads are collected and the depacketizer joins them once the
    // frame is complete.
    if (type == kVideoCodecH264 || type == kVideoCodecH265) {
      test::AppendAnnexB(*parsed, &annex_b);
    } else {
      payloads.push_back(parsed->video_payload);
    }
  }
  if (type == kVideoCodecH264 || type == kVideoCodecH265) return annex_b;
  // The views point into payloads, which must stay unchanged until AssembleFrame has returned.
  std::vector<std::span<const uint8_t>> views(payloads.begin(), payloads.end());
  return depacketizer->AssembleFrame(views);
}

// Frames of an Annex B stream, cut before each access unit delimiter; every start code is
// made four bytes long so that the reassembled bytes compare exactly.
std::vector<std::vector<uint8_t>> AccessUnits(const std::vector<uint8_t>& stream, bool h265) {
  std::vector<std::vector<uint8_t>> frames;
  // Start codes are the same in both codecs, so the H.264 search serves H.265 too; only the type
  // in the header byte is decoded differently.
  for (const H264::NaluIndex& index : H264::FindNaluIndices(stream.data(), stream.size())) {
    uint8_t header = stream[index.payload_start_offset];
    bool aud = h265 ? H265::ParseNaluType(header) == H265::kAud
                    : H264::ParseNaluType(header) == H264::kAud;
    // The second condition opens a frame for units that come before any delimiter; without it
    // back() would be called on an empty vector.
    if (aud || frames.empty()) frames.emplace_back();
    frames.back().insert(frames.back().end(), {0, 0, 0, 1});
    frames.back().insert(frames.back().end(), stream.begin() + index.payload_start_offset,
                         stream.begin() + index.payload_start_offset + index.payload_size);
  }
  return frames;
}

// Two runs over the file: a full decode whose messages go to errors, where nothing is expected at
// error level, and a count of the decoded frames. The result is a line such as "640,360,12" with
// its newline.
std::string Probe(const std::string& file, std::string* errors) {
  std::string output;
  test::RunCommand("ffmpeg -nostdin -v error -i '" + file + "' -f null -", errors);
  test::RunCommand("ffprobe -v error -count_frames -show_entries stream=width,height,nb_read_frames "
                   "-of csv=p=0 '" + file + "'",
                   &output);
  return output;
}

TEST(RtpFormatRoundTripFfmpegTest, H264AndH265StreamsAcrossMtus) {
  std::string dir = test::TestTempDir("round_trip_annexb");
  // The encoder options have to include aud=1, because AccessUnits cuts at delimiters only.
  // Several slices per picture give each frame more than one NAL unit to pack.
  struct Stream {
    VideoCodecType type;
    const char* file;
    const char* args;
  } streams[] = {
      {kVideoCodecH264, "stream.h264",
       "-pix_fmt yuv420p -c:v libx264 -preset veryfast -x264-params aud=1:slices=3 -f h264"},
      {kVideoCodecH265, "stream.hevc",
       "-pix_fmt yuv420p -c:v libx265 -preset ultrafast "
       "-x265-params log-level=error:aud=1:repeat-headers=1:slices=2 -f hevc"},
  };
  for (const Stream& s : streams) {
    std::string file = dir + "/" + s.file;
    ASSERT_EQ(test::RunCommand(std::string("ffmpeg -nostdin -v error -y -f lavfi -i "
                                           "testsrc=size=640x360:rate=25 -frames:v 12 ") +
                               s.args + " '" + file + "'"),
              0);
    const bool h265 = s.type == kVideoCodecH265;
    std::vector<std::vector<uint8_t>> frames = AccessUnits(test::ReadFileBytes(file), h265);
    ASSERT_EQ(frames.size(), 12u);
    RTPVideoHeader header;
    // The variant has to hold the alternative that belongs to the codec being packetized.
    if (h265) header.video_type_header = RTPVideoHeaderH265{};
    else header.video_type_header = RTPVideoHeaderH264{};
    for (const Limits& limits : kMtus) {
      std::vector<uint8_t> received;
      for (size_t i = 0; i < frames.size(); ++i) {
        RTPVideoHeader first;
        std::vector<uint8_t> back = RoundTrip(s.type, frames[i], limits, header, &first);
        EXPECT_EQ(back, frames[i]) << s.file << " frame " << i << " mtu " << limits.max_payload_len;
        received.insert(received.end(), back.begin(), back.end());
      }
      // The limit is part of the name, so each pass keeps its own file for a look after a failure.
      std::string out = dir + "/back_" + std::to_string(limits.max_payload_len) + "_" + s.file;
      test::WriteFileBytes(out, received);
      std::string errors;
      EXPECT_EQ(Probe(out, &errors), "640,360,12\n") << out;
      EXPECT_EQ(errors, "");
    }
  }
}

TEST(RtpFormatRoundTripFfmpegTest, H263PicturesAcrossMtus) {
  std::string dir = test::TestTempDir("round_trip_h263");
  std::string file = dir + "/stream.h263";
  ASSERT_EQ(test::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=352x288:rate=25 "
                             "-frames:v 12 -c:v h263 -g 6 -f h263 '" + file + "'"),
            0);
  std::vector<uint8_t> stream = test::ReadFileBytes(file);
  std::vector<size_t> starts;
  for (size_t i = 0; i + 2 < stream.size(); ++i) {
    // A picture start code is 22 bits: 16 zeros, a one and five zeros. The mask drops the two low
    // bits of the third byte, which belong to the next field. A group of blocks has its non-zero
    // number in those five bits, so group 1 gives 0x84 and is not taken for a picture.
    if (stream[i] == 0 && stream[i + 1] == 0 && (stream[i + 2] & 0xFC) == 0x80) starts.push_back(i);
  }
  ASSERT_EQ(starts.size(), 12u);
  for (const Limits& limits : kMtus) {
    std::vector<uint8_t> received;
    for (size_t i = 0; i < starts.size(); ++i) {
      // Each picture runs to the next start code and the last one to the end of the stream, so no
      // byte after the first start code is left out.
      std::vector<uint8_t> picture(stream.begin() + starts[i],
                                   stream.begin() + (i + 1 < starts.size() ? starts[i + 1] : stream.size()));
      RTPVideoHeader first;
      // The header passed in is empty, so the size and frame type checked below can only come from
      // the picture's own bytes.
      std::vector<uint8_t> back = RoundTrip(kVideoCodecH263, picture, limits, {}, &first);
      EXPECT_EQ(back, picture);
      // The first packet tells the picture's size and type (a key frame every 6th).
      EXPECT_EQ(first.width, 352);
      EXPECT_EQ(first.height, 288);
      EXPECT_EQ(first.frame_type, i % 6 == 0 ? VideoFrameType::kVideoFrameKey
                                             : VideoFrameType::kVideoFrameDelta);
      received.insert(received.end(), back.begin(), back.end());
    }
    // Adds to the per-picture checks that nothing precedes the first start code.
    EXPECT_EQ(received, stream);
  }
}

TEST(RtpFormatRoundTripFfmpegTest, JpegFilesByteExactAndDecodable) {
  std::string dir = test::TestTempDir("round_trip_jpeg");
  struct Image {
    const char* size;
    uint16_t width, height;
    // The field counts units of 8 pixels and is rounded down: 1078 / 8 gives 134, which comes back
    // as 1072. The other widths are multiples of 8 and return unchanged.
    uint16_t reported_width;  // Width field * 8
  } images[] = {{"1280x720", 1280, 720, 1280}, {"1078x600", 1078, 600, 1072}, {"64x48", 64, 48, 64}};
  for (const Image& image : images) {
    std::string file = dir + "/" + image.size + ".jpg";
    ASSERT_EQ(test::RunCommand(std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=") +
                               image.size + ":rate=1 -frames:v 1 -c:v mjpeg -q:v 3 '" + file + "'"),
              0);
    std::vector<uint8_t> jpeg = test::ReadFileBytes(file);
    ASSERT_GT(jpeg.size(), 100u);
    RTPVideoHeader header;
    header.width = image.width;
    header.height = image.height;
    for (const Limits& limits : kMtus) {
      RTPVideoHeader first;
      std::vector<uint8_t> back = RoundTrip(kVideoCodecJPEG, jpeg, limits, header, &first);
      // Fatal, unlike in the tests above, so a damaged image is not written out and probed.
      ASSERT_EQ(back, jpeg) << image.size << " mtu " << limits.max_payload_len;
      EXPECT_EQ(first.width, image.reported_width);
      EXPECT_EQ(first.height, image.height);
      EXPECT_TRUE(first.is_first_packet_in_frame);
      EXPECT_EQ(first.frame_type, VideoFrameType::kVideoFrameKey);
      std::string out = dir + "/back_" + std::to_string(limits.max_payload_len) + "_" + image.size + ".jpg";
      test::WriteFileBytes(out, back);
      std::string errors;
      // The decoder reads the size from the JPEG's own headers, so the full 1078 is expected here
      // although the RTP header reported 1072.
      EXPECT_EQ(Probe(out, &errors),
                std::to_string(image.width) + "," + std::to_string(image.height) + ",1\n");
      EXPECT_EQ(errors, "");
    }
  }
}

}  // namespace
}  // namespace webrtc
