// The H.264 SPS reader against ffprobe and trace_headers on libx264 streams.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/common_video/h264/h264_common.h"
#include "engine/common_video/h264/sps_parser.h"
#include "engine/rtc_base/bit_buffer.h"
#include "interop/engine/video/ffmpeg_video_helpers.h"

namespace webrtc {
namespace {

// Encodes short test clips with libx264, reads their first SPS with SpsParser and holds the result
// against independent answers. Each table entry gives encoder options and the picture size
// expected from them. That size is checked first, then ffprobe's size, then the raw syntax
// elements from trace_headers. A last pass reads the same SPS again through a BitBuffer to see on
// which bit the reader stops.
struct SpsCase {
  const char* name;
  const char* size;
  std::string args;
  uint32_t width, height;
};

TEST(H264SpsParserFfmpegTest, Libx264StreamsMatchFfprobeAndTraceHeaders) {
  std::string dir = test::TestTempDir("h264_sps");
  // Heights that are no multiple of 16 need cropping. 362 rows are coded as 23 macroblock rows
  // (368), so 6 rows are cropped: offset 3 in 4:2:0, where a unit is two rows. In the 4:4:4 case
  // 290 is coded as 304 and the 14 cropped rows count one by one.
  const SpsCase cases[] = {
      {"hd", "1920x1080", "-pix_fmt yuv420p -profile:v high", 1920, 1080},
      {"cropped", "640x362", "-pix_fmt yuv420p -profile:v baseline", 640, 362},
      {"444", "352x290", "-pix_fmt yuv444p", 352, 290},
      {"interlaced", "720x576", "-pix_fmt yuv420p -flags +ildct -x264-params tff=1", 720, 576},
      {"matrices", "320x240", "-pix_fmt yuv420p -x264-params cqm=jvt", 320, 240},
      {"no_bframes", "176x144", "-pix_fmt yuv420p -x264-params bframes=0:keyint=4", 176, 144},
  };
  for (const SpsCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = dir + "/" + c.name + ".h264";
    std::string output;
    ASSERT_EQ(test::RunCommand(std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=") +
                                   c.size + ":rate=25 -frames:v 2 -c:v libx264 -preset ultrafast " +
                                   c.args + " -f h264 '" + file + "'",
                               &output),
              0)
        << output;
    std::vector<uint8_t> stream = test::ReadFileBytes(file);
    std::vector<uint8_t> sps_nalu;
    for (const H264::NaluIndex& index : H264::FindNaluIndices(stream.data(), stream.size())) {
      if (H264::ParseNaluType(stream[index.payload_start_offset]) == H264::kSps) {
        sps_nalu.assign(stream.begin() + index.payload_start_offset,
                        stream.begin() + index.payload_start_offset + index.payload_size);
        break;
      }
    }
    ASSERT_FALSE(sps_nalu.empty());
    // The + 1 skips the one-byte H.264 NAL header, which FindNaluIndices leaves at the front of
    // the payload.
    auto sps = SpsParser::ParseSps(sps_nalu.data() + 1, sps_nalu.size() - 1);
    ASSERT_TRUE(sps);
    EXPECT_EQ(sps->width, c.width);
    EXPECT_EQ(sps->height, c.height);

    test::RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=width,height "
                     "-of csv=p=0 '" + file + "'",
                     &output);
    EXPECT_EQ(output, std::to_string(sps->width) + "," + std::to_string(sps->height) + "\n");

    std::vector<test::TracedUnit> traced = test::TraceHeaders(file);
    const test::TracedUnit* unit = nullptr;
    for (const auto& u : traced) {
      // Stops at the first SPS, the same one that was cut out of the stream above.
      if (u.kind == "Sequence Parameter Set") unit = &u;
      if (unit) break;
    }
    ASSERT_NE(unit, nullptr);
    const auto& v = unit->values;
    EXPECT_EQ(sps->profile_idc, v.at("profile_idc"));
    EXPECT_EQ(sps->level_idc, v.at("level_idc"));
    EXPECT_EQ(sps->id, v.at("seq_parameter_set_id"));
    // The bitstream holds the value less 4 while the reader stores the sum, so a coded 0 must read
    // as 4.
    EXPECT_EQ(sps->log2_max_frame_num, v.at("log2_max_frame_num_minus4") + 4);
    EXPECT_EQ(sps->pic_order_cnt_type, v.at("pic_order_cnt_type"));
    EXPECT_EQ(sps->max_num_ref_frames, v.at("max_num_ref_frames"));
    EXPECT_EQ(sps->frame_mbs_only_flag, v.at("frame_mbs_only_flag"));
    // The field is coded only for the high profile family. The baseline case has no such entry,
    // and at() would throw on it.
    if (v.count("chroma_format_idc")) {
      EXPECT_EQ(sps->chroma_format_idc, v.at("chroma_format_idc"));
    }
    // The reader stops right after the cropping fields: vui_parameters_present_flag is next.
    std::vector<uint8_t> rbsp = H264::ParseRbsp(sps_nalu.data() + 1, sps_nalu.size() - 1);
    rtc::BitBuffer bits(rbsp.data(), rbsp.size());
    ASSERT_TRUE(SpsParser::ParseSpsFromRbsp(&bits));
    size_t byte, bit;
    bits.GetCurrentOffset(&byte, &bit);
    // The offset counts from after the NAL header, but trace positions include it, hence 8 more
    // bits: byte 10, bit 3 gives 83 and must match position 91.
    EXPECT_EQ(static_cast<int64_t>(byte * 8 + bit) + 8,
              unit->positions.at("vui_parameters_present_flag"));
  }
}

}  // namespace
}  // namespace webrtc
