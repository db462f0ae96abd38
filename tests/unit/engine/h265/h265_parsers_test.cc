/*
 * Runs the H.265 readers over parameter sets built bit by bit by the test stream writers, and over
 * a few literal byte arrays. Each SPS or PPS case fills a field struct, serializes it, parses it
 * and compares the result with the same fields. An optional part that the reader skips wrongly
 * therefore shows up as a wrong value in a later field. The last test drives the stateful
 * bitstream parser, whose kept SPS and PPS carry over from one call to the next.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/common_video/bitstream_log.h"
#include "engine/common_video/h265/h265_bitstream_parser.h"
#include "engine/common_video/h265/h265_common.h"
#include "engine/common_video/h265/h265_pps_parser.h"
#include "engine/common_video/h265/h265_sps_parser.h"
#include "engine/common_video/h265/h265_vps_parser.h"
#include "engine/rtc_base/bit_buffer.h"
#include "unit/engine/h265/h265_test_streams.h"

namespace webrtc {
namespace {

using test::PpsFields;
using test::SpsFields;

// Serializes the fields, wraps them in an escaped NAL unit and parses what follows the two header
// bytes, so the parser's unescaping is exercised too. The result is empty when parsing fails.
std::optional<H265SpsParser::SpsState> ParseSpsOf(const SpsFields& fields) {
  std::vector<uint8_t> nalu = test::HevcNalu(H265::kSps, test::SpsRbsp(fields));
  return H265SpsParser::ParseSps(nalu.data() + 2, nalu.size() - 2);
}

// PPS counterpart of ParseSpsOf, with the same two-byte skip.
std::optional<H265PpsParser::PpsState> ParsePpsOf(const PpsFields& fields) {
  std::vector<uint8_t> nalu = test::HevcNalu(H265::kPps, test::PpsRbsp(fields));
  return H265PpsParser::ParsePps(nalu.data() + 2, nalu.size() - 2);
}

TEST(H265CommonTest, FindsNalUnitsAndTypes) {
  const uint8_t no_start_code[] = {0x40, 0x01, 0x0C, 0x01, 0xFF};
  EXPECT_TRUE(H265::FindNaluIndices(no_start_code, sizeof(no_start_code)).empty());
  const uint8_t vps[] = {0, 0, 0, 1, 0x40, 0x01, 0x0C, 0x01, 0, 0, 1, 0x42, 0x01};
  // The first payload runs from 4 up to the next start code at 8, hence 4 bytes. That start code
  // has three bytes, so the second payload begins at 11.
  std::vector<H265::NaluIndex> found = H265::FindNaluIndices(vps, sizeof(vps));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].start_offset, 0u);
  EXPECT_EQ(found[0].payload_start_offset, 4u);
  EXPECT_EQ(found[0].payload_size, 4u);
  EXPECT_EQ(found[1].payload_start_offset, 11u);

  // The type is the six bits below the top bit of the first header byte: 0x26 >> 1 is 19, 0x62 >>
  // 1 is 49.
  const std::pair<uint8_t, H265::NaluType> types[] = {
      {0x40, H265::kVps}, {0x42, H265::kSps},  {0x44, H265::kPps},
      {0x26, H265::kIdrWRadl}, {0x60, H265::kAp}, {0x62, H265::kFu}};
  for (auto [byte, type] : types) EXPECT_EQ(H265::ParseNaluType(byte), type) << int{byte};

  const uint8_t escaped[] = {0, 0, 3, 1, 0, 0, 3};
  EXPECT_EQ(H265::ParseRbsp(escaped, sizeof(escaped)), (std::vector<uint8_t>{0, 0, 1, 0, 0}));
}

TEST(H265VpsParserTest, ReadsIdOrNothing) {
  // The id is the top four bits: 0x5C is 0101 1100, which gives 5.
  const uint8_t vps[] = {0x5C, 0x01};
  EXPECT_EQ(H265VpsParser::ParseVps(vps, sizeof(vps)), 5u);
  EXPECT_FALSE(H265VpsParser::ParseVps(vps, 0));
}

// Width and height are the expected size after cropping; the coded size stays in fields.
struct SpsCase {
  const char* name;
  SpsFields fields;
  uint32_t width;
  uint32_t height;
};

TEST(H265SpsParserTest, CroppedSizeTable) {
  // Starts from the default coded size of 1920x1088. The cases copied from it keep conf_bottom =
  // 4, so their heights differ only by the vertical chroma factor.
  SpsFields hd;
  hd.conformance_window = true;
  hd.conf_bottom = 4;  // chroma rows: 8 luma rows of 4:2:0
  SpsFields full_chroma = hd;
  // In 4:4:4 one crop unit is one luma sample: 1920 - (2 + 6) = 1912 and 1088 - 4 = 1084.
  full_chroma.chroma_format_idc = 3;
  full_chroma.conf_left = 2;
  full_chroma.conf_right = 6;
  SpsFields separate_planes = hd;
  separate_planes.chroma_format_idc = 3;
  // Separately coded planes also crop in single luma samples, so the height is 1084 again.
  separate_planes.separate_colour_plane_flag = 1;
  SpsFields chroma_422 = hd;
  // 4:2:2 halves chroma horizontally only: 4 units on the right remove 8 columns, 4 at the bottom
  // remove 4 rows.
  chroma_422.chroma_format_idc = 2;
  chroma_422.conf_right = 4;
  SpsFields monochrome = hd;
  // Without chroma the unit is one luma sample, not the two of 4:2:0.
  monochrome.chroma_format_idc = 0;
  SpsFields no_window;
  no_window.width = 1280;
  no_window.height = 720;
  const SpsCase cases[] = {
      {"420", hd, 1920, 1080},
      {"444 factor 1", full_chroma, 1912, 1084},
      {"444 separate planes", separate_planes, 1920, 1084},
      {"422 halves width only", chroma_422, 1912, 1084},
      {"400", monochrome, 1920, 1084},
      {"no window", no_window, 1280, 720},
  };
  for (const SpsCase& c : cases) {
    auto sps = ParseSpsOf(c.fields);
    ASSERT_TRUE(sps) << c.name;
    EXPECT_EQ(sps->width, c.width) << c.name;
    EXPECT_EQ(sps->height, c.height) << c.name;
    // The coded size must come back uncropped beside the cropped one.
    EXPECT_EQ(sps->pic_width_in_luma_samples, c.fields.width) << c.name;
    EXPECT_EQ(sps->pic_height_in_luma_samples, c.fields.height) << c.name;
    EXPECT_EQ(sps->chroma_format_idc, c.fields.chroma_format_idc) << c.name;
    EXPECT_EQ(sps->separate_colour_plane_flag, c.fields.separate_colour_plane_flag) << c.name;
  }
}

TEST(H265SpsParserTest, SubLayersOrderingInfoAndScalingLists) {
  SpsFields f;
  f.vps_id = 3;
  f.sps_id = 7;
  // Three sub-layers make the writer emit per-layer profile data, with a level on layer 1 only,
  // before the ids checked below. A wrong skip there would shift them all.
  f.max_sub_layers_minus1 = 2;
  f.log2_max_poc_lsb_minus4 = 6;
  f.log2_min_cb_minus3 = 1;
  f.log2_diff_max_min_cb = 2;
  f.scaling_list_enabled = true;
  f.scaling_list_data = true;
  auto sps = ParseSpsOf(f);
  ASSERT_TRUE(sps);
  EXPECT_EQ(sps->vps_id, 3u);
  EXPECT_EQ(sps->id, 7u);
  EXPECT_EQ(sps->sps_max_sub_layers_minus1, 2u);
  // The writer stores base + i for layer i: 3, 4, 5.
  EXPECT_EQ(sps->sps_max_dec_pic_buffering_minus1, (std::vector<uint32_t>{3, 4, 5}));
  EXPECT_EQ(sps->log2_max_pic_order_cnt_lsb_minus4, 6u);
  EXPECT_EQ(sps->log2_min_luma_coding_block_size_minus3, 1u);
  EXPECT_EQ(sps->log2_diff_max_min_luma_coding_block_size, 2u);

  // The scaling lists are consumed exactly: the reader stops on amp_enabled_flag (1101...).
  std::vector<uint8_t> rbsp = test::SpsRbsp(f);
  // Parsing through a caller-owned BitBuffer leaves the read position visible afterwards, which
  // ParseSps does not offer.
  rtc::BitBuffer buffer(rbsp.data(), rbsp.size());
  ASSERT_TRUE(H265SpsParser::ParseSpsFromRbsp(&buffer));
  uint32_t next;
  ASSERT_TRUE(buffer.ReadBits(&next, 4));
  EXPECT_EQ(next, 0b1101u);

  // Now the writer sends a single entry, for the highest layer: 3 + 2 = 5. The lower layers are
  // expected to stay 0.
  f.ordering_info_present = false;
  sps = ParseSpsOf(f);
  ASSERT_TRUE(sps);
  EXPECT_EQ(sps->sps_max_dec_pic_buffering_minus1, (std::vector<uint32_t>{0, 0, 5}));
}

TEST(H265SpsParserTest, FailsOnEveryTruncationAndOnImpossibleCrop) {
  SpsFields f;
  f.scaling_list_enabled = true;
  f.scaling_list_data = true;
  std::vector<uint8_t> rbsp = test::SpsRbsp(f);
  ASSERT_TRUE(H265SpsParser::ParseSps(rbsp.data(), rbsp.size()));
  // The reader needs everything up to the end of the scaling lists (the last byte holds only
  // the unread tail and trailing bits).
  for (size_t length = 0; length + 1 < rbsp.size(); ++length) {
    // The copy is exactly length bytes long, so a read beyond the cut leaves the vector instead of
    // finding the real data.
    std::vector<uint8_t> cut(rbsp.begin(), rbsp.begin() + length);
    EXPECT_FALSE(H265SpsParser::ParseSps(cut.data(), cut.size())) << length;
  }
  SpsFields crop;
  crop.conformance_window = true;
  // In 4:2:0 this removes 545 * 2 = 1090 rows. A plain unsigned subtraction from 1088 would wrap
  // to a huge height.
  crop.conf_bottom = 545;  // more rows than 1088 holds
  EXPECT_FALSE(ParseSpsOf(crop));
}

// Walks all sixteen combinations of the optional blocks. The uniform flag changes the bits only
// when tiles are on, since the writer omits it otherwise.
TEST(H265PpsParserTest, FieldsTilesDeblockingAndScalingLists) {
  PpsFields f;
  f.pps_id = 4;
  f.sps_id = 2;
  f.dependent_slice_segments = 1;
  f.output_flag_present = 1;
  f.num_extra_slice_header_bits = 5;
  f.num_ref_idx_l0 = 3;
  f.num_ref_idx_l1 = 1;
  f.init_qp_minus26 = -5;
  f.weighted_pred = 1;
  f.lists_modification_present = 1;
  for (bool tiles : {false, true}) {
    for (bool uniform : {true, false}) {
      for (bool deblocking : {false, true}) {
        for (bool scaling : {false, true}) {
          f.tiles = tiles;
          // With tiles on and uniform spacing off, these counts put three column widths and two
          // row heights into the stream for the reader to step over.
          f.tile_columns_minus1 = 3;
          f.tile_rows_minus1 = 2;
          f.uniform_spacing = uniform;
          f.deblocking_control = deblocking;
          f.scaling_list_data = scaling;
          auto pps = ParsePpsOf(f);
          ASSERT_TRUE(pps) << tiles << uniform << deblocking << scaling;
          EXPECT_EQ(pps->id, 4u);
          EXPECT_EQ(pps->sps_id, 2u);
          EXPECT_EQ(pps->dependent_slice_segments_enabled_flag, 1u);
          EXPECT_EQ(pps->output_flag_present_flag, 1u);
          EXPECT_EQ(pps->num_extra_slice_header_bits, 5u);
          // Never set above: the 1 is the default in PpsFields.
          EXPECT_EQ(pps->cabac_init_present_flag, 1u);
          EXPECT_EQ(pps->num_ref_idx_l0_default_active_minus1, 3u);
          EXPECT_EQ(pps->num_ref_idx_l1_default_active_minus1, 1u);
          EXPECT_EQ(pps->pic_init_qp_minus26, -5);
          EXPECT_EQ(pps->weighted_pred_flag, 1u);
          // Left at 0 beside a weighted_pred of 1, so exchanging the two neighbouring flags would
          // be noticed.
          EXPECT_EQ(pps->weighted_bipred_flag, 0u);
          // The last field read shows every skip before it was right.
          EXPECT_EQ(pps->lists_modification_present_flag, 1u);
        }
      }
    }
  }
}

TEST(H265PpsParserTest, InitQpRange) {
  // The value is an offset from 26, so -26 and 25 are the ends of the QP range 0 to 51, and the
  // other two rows lie one step outside.
  const std::pair<int32_t, bool> cases[] = {{25, true}, {-26, true}, {26, false}, {-27, false}};
  for (auto [qp, ok] : cases) {
    PpsFields f;
    f.init_qp_minus26 = qp;
    EXPECT_EQ(ParsePpsOf(f).has_value(), ok) << qp;
  }
}

TEST(H265PpsParserTest, IdsAndSlicePpsId) {
  std::vector<uint8_t> rbsp = test::PpsRbsp({.pps_id = 9, .sps_id = 3});
  uint32_t pps_id = 0, sps_id = 0;
  ASSERT_TRUE(H265PpsParser::ParsePpsIds(rbsp.data(), rbsp.size(), &pps_id, &sps_id));
  EXPECT_EQ(pps_id, 9u);
  EXPECT_EQ(sps_id, 3u);
  // Empty input must give failure, not ids of zero.
  EXPECT_FALSE(H265PpsParser::ParsePpsIds(rbsp.data(), 0, &pps_id, &sps_id));

  // first_slice_segment_in_pic_flag 1, [no_output_of_prior_pics_flag 0], ue(5) = 00110.
  const uint8_t trail[] = {0b10011000};
  // The bits are 1, 0, 00110 and one spare. A reader that does not skip the second bit starts at
  // 0001100 and decodes 11 instead of 5.
  const uint8_t idr[] = {0b10001100};
  EXPECT_EQ(H265PpsParser::ParsePpsIdFromSliceSegmentLayerRbsp(trail, 1, H265::kTrailR), 5u);
  EXPECT_EQ(H265PpsParser::ParsePpsIdFromSliceSegmentLayerRbsp(idr, 1, H265::kIdrWRadl), 5u);
  // The IRAP's extra bit shifts the id: read as a trailing slice it gives another value.
  EXPECT_NE(H265PpsParser::ParsePpsIdFromSliceSegmentLayerRbsp(idr, 1, H265::kTrailR), 5u);
  EXPECT_FALSE(H265PpsParser::ParsePpsIdFromSliceSegmentLayerRbsp(trail, 0, H265::kTrailR));
}

TEST(H265BitstreamParserTest, KeepsLastParameterSetsAndNeverAQp) {
  std::vector<std::string> warnings;
  BitstreamLogSink previous = SetBitstreamLogSink(
      [&](BitstreamLogSeverity, const char* file, const std::string& text) {
        warnings.push_back(std::string(file) + ": " + text);
      });
  // Joins NAL units into one stream, putting a four-byte start code before each.
  auto annex_b = [](std::initializer_list<std::vector<uint8_t>> nalus) {
    std::vector<uint8_t> out;
    for (const auto& nalu : nalus) {
      out.insert(out.end(), {0, 0, 0, 1});
      out.insert(out.end(), nalu.begin(), nalu.end());
    }
    return out;
  };
  SpsFields sps_fields;
  sps_fields.width = 640;
  sps_fields.height = 360;
  // An SPS, a PPS and then an IDR slice (0x26 is type 19), so the parser has a slice in hand when
  // it is asked for a QP.
  std::vector<uint8_t> good =
      annex_b({test::HevcNalu(H265::kSps, test::SpsRbsp(sps_fields)),
               test::HevcNalu(H265::kPps, test::PpsRbsp({.pps_id = 1})), {0x26, 0x01, 0xAF}});
  H265BitstreamParser parser;
  EXPECT_FALSE(parser.GetLastSliceQp());
  parser.ParseBitstream(std::span<const uint8_t>(good));
  ASSERT_TRUE(parser.sps());
  EXPECT_EQ(parser.sps()->width, 640u);
  ASSERT_TRUE(parser.pps());
  EXPECT_EQ(parser.pps()->id, 1u);
  // An arbitrary starting value that shows a failed call leaves the output argument untouched.
  int qp = 77;
  EXPECT_FALSE(parser.GetLastSliceQp(&qp));
  EXPECT_EQ(qp, 77);
  EXPECT_FALSE(parser.GetLastSliceQp());
  EXPECT_TRUE(warnings.empty());

  // A broken SPS clears the good one; a lone header byte is ignored.
  std::vector<uint8_t> bad = annex_b({{0x42, 0x01, 0x01}, {0x44}});
  // The SPS has a single payload byte and cannot be complete. The lone 0x44 would be a PPS, but
  // the PPS kept from the previous call survives and no second warning appears.
  parser.ParseBitstream(bad.data(), bad.size());
  EXPECT_FALSE(parser.sps());
  EXPECT_TRUE(parser.pps());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "common_video/h265/h265_bitstream_parser.cc: Unable to parse SPS from H265 bitstream.");
  // A complete two-byte PPS header with nothing behind it counts as a broken PPS, unlike the lone
  // byte above, and drops the stored one.
  std::vector<uint8_t> bad_pps = annex_b({{0x44, 0x01}});
  parser.ParseBitstream(bad_pps.data(), bad_pps.size());
  EXPECT_FALSE(parser.pps());
  EXPECT_EQ(warnings.back(),
            "common_video/h265/h265_bitstream_parser.cc: Unable to parse PPS from H265 bitstream.");
  SetBitstreamLogSink(previous);
}

}  // namespace
}  // namespace webrtc
