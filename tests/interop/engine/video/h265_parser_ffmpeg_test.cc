// The H.265 readers against ffmpeg's own parse (trace_headers) and ffprobe, on libx265 streams.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/common_video/h265/h265_common.h"
#include "engine/common_video/h265/h265_pps_parser.h"
#include "engine/common_video/h265/h265_sps_parser.h"
#include "engine/rtc_base/bit_buffer.h"
#include "interop/engine/video/ffmpeg_video_helpers.h"
#include "unit/engine/h265/h265_test_streams.h"

namespace webrtc {
namespace {

// Encodes clips with libx265, cuts them into NAL units and compares what the SPS and PPS readers
// return with ffmpeg's view of the same file. The shared check is ExpectMatchesTrace: it takes a
// file and the NAL units of that file, compares field by field with trace_headers, then compares
// the stop position of both readers, and ends with ffprobe's size and pixel format. One test feeds
// it encoder output with chosen options. The other first builds a stream around a handmade PPS
// with tiles.
struct ParameterSets {
  std::vector<std::vector<uint8_t>> nalus;  // every NAL unit, header included
  // Returns a copy of the first unit of that type, or an empty vector if there is none, so callers
  // check for empty before they skip the header. Reading nalu[0] requires that no stored unit is
  // empty.
  std::vector<uint8_t> Find(uint8_t type) const {
    for (const auto& nalu : nalus) {
      if (H265::ParseNaluType(nalu[0]) == type) return nalu;
    }
    return {};
  }
};

// Start codes are dropped and the bytes copied, so the result does not depend on the stream's
// lifetime; a temporary may be passed in.
ParameterSets SplitNalus(const std::vector<uint8_t>& stream) {
  ParameterSets sets;
  for (const H265::NaluIndex& index : H265::FindNaluIndices(stream.data(), stream.size())) {
    sets.nalus.emplace_back(stream.begin() + index.payload_start_offset,
                            stream.begin() + index.payload_start_offset + index.payload_size);
  }
  return sets;
}

// The output has one key=value line per entry, split at the first equals sign. Callers look keys
// up with operator[], so an entry ffprobe did not print reads as an empty string and fails the
// comparison instead of throwing.
std::map<std::string, std::string> Ffprobe(const std::string& file) {
  std::string output;
  test::RunCommand("ffprobe -v error -select_streams v:0 -show_entries "
                   "stream=width,height,coded_height,pix_fmt,profile -of default=nw=1 '" +
                       file + "'",
                   &output);
  std::map<std::string, std::string> values;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

// The pointer refers into the caller's vector, which must outlive it and stay unmodified. With
// several units of one kind the first wins, as in ParameterSets::Find, so both sides look at the
// same parameter set.
const test::TracedUnit* FindTraced(const std::vector<test::TracedUnit>& units, const char* kind) {
  for (const auto& unit : units) {
    if (unit.kind == kind) return &unit;
  }
  return nullptr;
}

// Every field of both records, and where each reader stops, as trace_headers has them.
void ExpectMatchesTrace(const std::string& file, const ParameterSets& sets) {
  std::vector<test::TracedUnit> traced = test::TraceHeaders(file);
  const test::TracedUnit* sps_trace = FindTraced(traced, "Sequence Parameter Set");
  const test::TracedUnit* pps_trace = FindTraced(traced, "Picture Parameter Set");
  // A fatal assertion leaves only this helper; the calling test goes on with its next statement.
  ASSERT_NE(sps_trace, nullptr) << file;
  ASSERT_NE(pps_trace, nullptr) << file;
  // Lookups through at() throw for a name the trace does not have, so fields that are coded only
  // under a condition are tested with count() first.
  const auto& s = sps_trace->values;
  const auto& p = pps_trace->values;

  std::vector<uint8_t> sps_nalu = sets.Find(H265::kSps);
  ASSERT_FALSE(sps_nalu.empty());
  // An H.265 NAL header is two bytes long, hence the + 2 and - 2 here and in the calls below.
  auto sps = H265SpsParser::ParseSps(sps_nalu.data() + 2, sps_nalu.size() - 2);
  ASSERT_TRUE(sps) << file;
  EXPECT_EQ(sps->vps_id, s.at("sps_video_parameter_set_id"));
  EXPECT_EQ(sps->id, s.at("sps_seq_parameter_set_id"));
  EXPECT_EQ(sps->sps_max_sub_layers_minus1, s.at("sps_max_sub_layers_minus1"));
  EXPECT_EQ(sps->chroma_format_idc, s.at("chroma_format_idc"));
  // This flag is in the bitstream only when chroma_format_idc is 3, so the 4:2:0 streams have no
  // entry for it.
  if (s.count("separate_colour_plane_flag")) {
    EXPECT_EQ(sps->separate_colour_plane_flag, s.at("separate_colour_plane_flag"));
  }
  EXPECT_EQ(sps->pic_width_in_luma_samples, s.at("pic_width_in_luma_samples"));
  EXPECT_EQ(sps->pic_height_in_luma_samples, s.at("pic_height_in_luma_samples"));
  EXPECT_EQ(sps->log2_max_pic_order_cnt_lsb_minus4, s.at("log2_max_pic_order_cnt_lsb_minus4"));
  // An encoder may code this value for the highest sub-layer only. The trace then has no entry for
  // the lower indices, and those are passed over.
  for (size_t i = 0; i < sps->sps_max_dec_pic_buffering_minus1.size(); ++i) {
    std::string name = "sps_max_dec_pic_buffering_minus1[" + std::to_string(i) + "]";
    if (s.count(name)) {
      EXPECT_EQ(sps->sps_max_dec_pic_buffering_minus1[i], s.at(name)) << name;
    }
  }
  EXPECT_EQ(sps->log2_min_luma_coding_block_size_minus3,
            s.at("log2_min_luma_coding_block_size_minus3"));
  EXPECT_EQ(sps->log2_diff_max_min_luma_coding_block_size,
            s.at("log2_diff_max_min_luma_coding_block_size"));
  // The reader stops right before amp_enabled_flag (positions count the 2-byte NAL header).
  std::vector<uint8_t> sps_rbsp = H265::ParseRbsp(sps_nalu.data() + 2, sps_nalu.size() - 2);
  // ParseSps does not tell where it stopped, so the payload is unescaped and read a second time
  // through a BitBuffer whose offset can be asked for.
  rtc::BitBuffer sps_bits(sps_rbsp.data(), sps_rbsp.size());
  ASSERT_TRUE(H265SpsParser::ParseSpsFromRbsp(&sps_bits));
  size_t byte, bit;
  sps_bits.GetCurrentOffset(&byte, &bit);
  // The scaling lists come right before amp_enabled_flag and vary in length. Their values are not
  // compared here, but skipping one bit too many or too few would shift this position. The 16 is
  // the NAL header: byte 40, bit 5 gives 325 and must match position 341.
  EXPECT_EQ(static_cast<int64_t>(byte * 8 + bit) + 16, sps_trace->positions.at("amp_enabled_flag"));

  std::vector<uint8_t> pps_nalu = sets.Find(H265::kPps);
  ASSERT_FALSE(pps_nalu.empty());
  auto pps = H265PpsParser::ParsePps(pps_nalu.data() + 2, pps_nalu.size() - 2);
  ASSERT_TRUE(pps) << file;
  EXPECT_EQ(pps->id, p.at("pps_pic_parameter_set_id"));
  EXPECT_EQ(pps->sps_id, p.at("pps_seq_parameter_set_id"));
  EXPECT_EQ(pps->dependent_slice_segments_enabled_flag,
            p.at("dependent_slice_segments_enabled_flag"));
  EXPECT_EQ(pps->output_flag_present_flag, p.at("output_flag_present_flag"));
  EXPECT_EQ(pps->num_extra_slice_header_bits, p.at("num_extra_slice_header_bits"));
  EXPECT_EQ(pps->cabac_init_present_flag, p.at("cabac_init_present_flag"));
  EXPECT_EQ(pps->num_ref_idx_l0_default_active_minus1,
            p.at("num_ref_idx_l0_default_active_minus1"));
  EXPECT_EQ(pps->num_ref_idx_l1_default_active_minus1,
            p.at("num_ref_idx_l1_default_active_minus1"));
  // A signed field: the tiled stream below sets it to -4, so the sign has to survive the reading.
  EXPECT_EQ(pps->pic_init_qp_minus26, p.at("init_qp_minus26"));
  EXPECT_EQ(pps->weighted_pred_flag, p.at("weighted_pred_flag"));
  EXPECT_EQ(pps->weighted_bipred_flag, p.at("weighted_bipred_flag"));
  EXPECT_EQ(pps->lists_modification_present_flag, p.at("lists_modification_present_flag"));
  std::vector<uint8_t> pps_rbsp = H265::ParseRbsp(pps_nalu.data() + 2, pps_nalu.size() - 2);
  rtc::BitBuffer pps_bits(pps_rbsp.data(), pps_rbsp.size());
  ASSERT_TRUE(H265PpsParser::ParsePpsFromRbsp(&pps_bits));
  pps_bits.GetCurrentOffset(&byte, &bit);
  // Tile layout and deblocking fields lie between the last field compared above and this flag.
  // They have no comparison of their own, so the stop position is what shows that they were read
  // with the right length.
  EXPECT_EQ(static_cast<int64_t>(byte * 8 + bit) + 16,
            pps_trace->positions.at("pps_extension_present_flag"));

  // Size and chroma as ffprobe reports them.
  auto probe = Ffprobe(file);
  // These are the sizes after the conformance window is applied, unlike pic_width_in_luma_samples
  // and pic_height_in_luma_samples above, which are the coded ones.
  EXPECT_EQ(std::to_string(sps->width), probe["width"]) << file;
  EXPECT_EQ(std::to_string(sps->height), probe["height"]) << file;
  // Only 4:2:0 and 4:4:4 are told apart; a stream with another chroma format or bit depth would
  // need its own name here.
  const char* pix_fmt = sps->chroma_format_idc == 3 ? "yuv444p" : "yuv420p";
  EXPECT_EQ(probe["pix_fmt"], pix_fmt);
}

// The height is what remains after cropping, coded_height what the SPS codes, and chroma the
// expected chroma_format_idc. The profile is spelled as ffprobe prints it.
struct StreamCase {
  const char* name;
  const char* size;
  const char* pix_fmt;
  std::string x265_params;
  uint32_t width, height, coded_height, chroma;
  const char* profile;
};

TEST(H265ParserFfmpegTest, Libx265StreamsMatchTraceHeadersAndFfprobe) {
  std::string dir = test::TestTempDir("h265_parsers");
  // An explicit scaling list in the SPS.
  std::string lists;
  int matrix_index = 0;
  for (const char* matrix :
       {"INTRA4X4_LUMA", "INTRA4X4_CHROMAU", "INTRA4X4_CHROMAV", "INTER4X4_LUMA",
        "INTER4X4_CHROMAU", "INTER4X4_CHROMAV", "INTRA8X8_LUMA", "INTRA8X8_CHROMAU",
        "INTRA8X8_CHROMAV", "INTER8X8_LUMA", "INTER8X8_CHROMAU", "INTER8X8_CHROMAV",
        "INTRA16X16_LUMA", "INTRA16X16_CHROMAU", "INTRA16X16_CHROMAV", "INTER16X16_LUMA",
        "INTER16X16_CHROMAU", "INTER16X16_CHROMAV", "INTRA32X32_LUMA", "INTER32X32_LUMA"}) {
    std::string name = matrix;
    // A 4x4 list has 16 entries. The larger sizes have 64, because 16x16 and 32x32 matrices are
    // coded as 8x8 lists and scaled up.
    int count = name.find("4X4") != std::string::npos ? 16 : 64;
    lists += name + " =\n";
    // Distinct lists, so that x265 codes each one rather than predicting it.
    ++matrix_index;
    // Entries stay within 8 to 47, so none is zero. The first list starts 11, 16, 21 and wraps at
    // its ninth entry: 40 + 3 leaves 3 after the modulo, which gives 11 again. As 3 and 40 share
    // no factor, the 20 lists all start with different values.
    for (int i = 0; i < count; ++i) lists += std::to_string(8 + (i * 5 + matrix_index * 3) % 40) + " ";
    lists += "\n";
    // Only the 16x16 and 32x32 matrices carry a separate DC value, so the 4x4 and 8x8 lists get no
    // such line.
    if (count == 64 && name.find("8X8") == std::string::npos) lists += name + "_DC =\n20\n";
  }
  test::WriteFileText(dir + "/lists.txt", lists);

  // The minimum CU size matters for the 1080 cases: with 8-pixel CUs 1080 is already a multiple
  // and nothing would be cropped. With 16 there are 8 rows to cut, an offset of 4 in 4:2:0 and of
  // 8 in 4:4:4. 240 and 288 are multiples of 16 and need no window.
  const StreamCase cases[] = {
      // 1080 rows coded as 1088 (16-pixel CUs) with a bottom conformance window.
      {"hd420", "1920x1080", "yuv420p", "min-cu-size=16", 1920, 1080, 1088, 1, "Main"},
      // 4:4:4: the window offsets count luma rows (factor 1).
      {"hd444", "1920x1080", "yuv444p", "min-cu-size=16", 1920, 1080, 1088, 3, "Rext"},
      {"lists", "320x240", "yuv420p", "scaling-list=" + dir + "/lists.txt", 320, 240, 240, 1,
       "Main"},
      {"gop", "352x288", "yuv420p", "bframes=3:ref=4:weightp=1:weightb=1:keyint=5", 352, 288,
       288, 1, "Main"},
  };
  for (const StreamCase& c : cases) {
    std::string file = dir + "/" + c.name + ".hevc";
    std::string output;
    ASSERT_EQ(test::RunCommand(std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=") +
                                   c.size + ":rate=25 -frames:v 2 -pix_fmt " + c.pix_fmt +
                                   " -c:v libx265 -preset ultrafast -x265-params log-level=error:" +
                                   c.x265_params + " -f hevc '" + file + "'",
                               &output),
              0)
        << output;
    ParameterSets sets = SplitNalus(test::ReadFileBytes(file));
    // Names the case in failures reported from inside ExpectMatchesTrace as well.
    SCOPED_TRACE(c.name);
    ExpectMatchesTrace(file, sets);
    std::vector<uint8_t> sps_nalu = sets.Find(H265::kSps);
    // Parsed again because the helper compares with ffmpeg only. The checks below hold the result
    // against the table, so an option that did not take effect is noticed too.
    auto sps = H265SpsParser::ParseSps(sps_nalu.data() + 2, sps_nalu.size() - 2);
    ASSERT_TRUE(sps);
    EXPECT_EQ(sps->width, c.width);
    EXPECT_EQ(sps->height, c.height);
    EXPECT_EQ(sps->pic_height_in_luma_samples, c.coded_height);
    EXPECT_EQ(sps->chroma_format_idc, c.chroma);
    auto probe = Ffprobe(file);
    EXPECT_EQ(probe["profile"], c.profile);
    EXPECT_EQ(probe["coded_height"], std::to_string(c.coded_height));
    if (std::string(c.name) == "lists") {
      std::vector<test::TracedUnit> units = test::TraceHeaders(file);
      const test::TracedUnit* traced = FindTraced(units, "Sequence Parameter Set");
      ASSERT_NE(traced, nullptr);
      // Proves that the stream really exercises explicit lists. The indices are size and matrix:
      // [3][3] is the inter 32x32 list, the last one coded, and 1 means its entries are written
      // out rather than predicted.
      EXPECT_EQ(traced->values.at("sps_scaling_list_data_present_flag"), 1);
      EXPECT_EQ(traced->values.at("scaling_list_pred_mode_flag[3][3]"), 1);
    }
  }
}

// libx265 codes no tiles; a PPS with non-uniform tiles and deblocking control replaces the
// encoder's own in an x265 stream, and ffmpeg's parse of that stream is the oracle.
TEST(H265ParserFfmpegTest, TiledPpsMatchesTraceHeaders) {
  std::string dir = test::TestTempDir("h265_tiles");
  std::string base = dir + "/base.hevc";
  ASSERT_EQ(test::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=1920x1080:rate=25 "
                             "-frames:v 1 -pix_fmt yuv420p -c:v libx265 -preset ultrafast "
                             "-x265-params log-level=error -f hevc '" + base + "'"),
            0);
  ParameterSets sets = SplitNalus(test::ReadFileBytes(base));
  test::PpsFields fields;
  // Four columns and three rows. Without uniform spacing the PPS carries explicit widths and
  // heights for all but the last column and row.
  fields.tiles = true;
  fields.tile_columns_minus1 = 3;
  fields.tile_rows_minus1 = 2;
  fields.uniform_spacing = false;
  fields.deblocking_control = true;
  fields.num_ref_idx_l0 = 2;
  fields.init_qp_minus26 = -4;
  fields.lists_modification_present = 1;
  std::vector<uint8_t> tiled;
  for (const auto& nalu : sets.nalus) {
    uint8_t type = H265::ParseNaluType(nalu[0]);
    // Parameter sets go first, since the PPS refers to the SPS and the slices to the PPS. The
    // encoder's own PPS is left out here so that the handmade one is the only PPS in the stream.
    if (type != H265::kVps && type != H265::kSps) continue;
    tiled.insert(tiled.end(), {0, 0, 0, 1});
    tiled.insert(tiled.end(), nalu.begin(), nalu.end());
  }
  std::vector<uint8_t> pps = test::HevcNalu(H265::kPps, test::PpsRbsp(fields));
  tiled.insert(tiled.end(), {0, 0, 0, 1});
  tiled.insert(tiled.end(), pps.begin(), pps.end());
  // The picture's slice, so that the stream has an access unit to trace.
  for (const auto& nalu : sets.nalus) {
    // Types below 32 are slice data; parameter sets, delimiters and SEI start at 32. The slice was
    // coded for the replaced PPS, so only parameter sets are compared afterwards, never the
    // picture.
    if (H265::ParseNaluType(nalu[0]) >= 32) continue;
    tiled.insert(tiled.end(), {0, 0, 0, 1});
    tiled.insert(tiled.end(), nalu.begin(), nalu.end());
  }
  std::string file = dir + "/tiled.hevc";
  test::WriteFileBytes(file, tiled);
  std::vector<test::TracedUnit> traced = test::TraceHeaders(file);
  const test::TracedUnit* pps_trace = FindTraced(traced, "Picture Parameter Set");
  ASSERT_NE(pps_trace, nullptr);
  EXPECT_EQ(pps_trace->values.at("tiles_enabled_flag"), 1);
  EXPECT_EQ(pps_trace->values.at("uniform_spacing_flag"), 0);
  // Four columns have three coded widths, so index 2 is the last one; 6 stands for 7 coding tree
  // blocks.
  EXPECT_EQ(pps_trace->values.at("column_width_minus1[2]"), 6);
  ParameterSets tiled_sets = SplitNalus(tiled);
  // The units must come from the rebuilt stream, as the original ones still hold the encoder's
  // PPS.
  ExpectMatchesTrace(file, tiled_sets);
}

}  // namespace
}  // namespace webrtc
