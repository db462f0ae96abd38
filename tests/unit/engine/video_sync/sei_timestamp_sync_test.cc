/*
 * Checks both ends of a timestamp carried in an H.264 or H.265 SEI unit. The writer counts delta
 * frames and now and then returns a time built from wall clock, offset and encode time; the
 * builder turns such a time into a unit, and the parser finds it again in an Annex B frame. The
 * writer keeps its count and the fetched offset between calls, so the order and number of calls in
 * each test matter.
 */
#include "engine/modules/video_coding/sei_timestamp_sync.h"

#include <gtest/gtest.h>

#include <cstring>

namespace webrtc {
namespace {

int64_t OffsetKnown() { return 5000; }
// A negative offset stands for one that is not known yet.
int64_t OffsetUnknown() { return -1; }

// Puts a four-byte start code before each unit, which adds to the frame length that the parser
// checks.
std::vector<uint8_t> AnnexB(std::initializer_list<std::vector<uint8_t>> nalus) {
  std::vector<uint8_t> out;
  for (const auto& n : nalus) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), n.begin(), n.end());
  }
  return out;
}

TEST(SeiTimestampSync, EveryThirtiethDeltaFrameOnceTheOffsetIsKnown) {
  SeiTimestampSyncWriter writer;
  auto delta = [&](VideoCodecType codec, int32_t encode_ms) {
    return writer.OnFrame(codec, false, 1700000000000, encode_ms, &OffsetKnown);
  };
  // Delta frames 1..30, with key frames in between that neither count nor send; the 30th only
  // fetches the offset.
  for (int i = 1; i <= 30; ++i) {
    // If key frames counted too, these 60 calls would already reach the sending slot, and one of
    // the checks in this loop would fail.
    EXPECT_FALSE(writer.OnFrame(kVideoCodecH264, true, 1700000000000, 12, &OffsetKnown));
    EXPECT_FALSE(delta(kVideoCodecH264, 12)) << i;
  }
  for (int i = 31; i < 60; ++i) EXPECT_FALSE(delta(kVideoCodecH264, 12)) << i;
  EXPECT_EQ(delta(kVideoCodecH264, 12).value_or(0), 1700000004988);  // the 60th
  // The count runs on across the change of codec: frames 61 to 90 are H.265 and the next time is
  // due at 90, not 30 frames after some new start.
  for (int i = 61; i < 90; ++i) EXPECT_FALSE(delta(kVideoCodecH265, -3));
  EXPECT_EQ(delta(kVideoCodecH265, -3).value_or(0), 1700000005000);  // a negative encode time counts as 0
  SeiTimestampSyncWriter other;
  for (int i = 0; i < 120; ++i) EXPECT_FALSE(other.OnFrame(kVideoCodecVP8, false, 1, 0, &OffsetKnown));
  for (int i = 0; i < 30; ++i) EXPECT_FALSE(other.OnFrame(std::nullopt, false, 1, 0, &OffsetKnown));
}

TEST(SeiTimestampSync, UnknownOffsetIsFetchedOnlyOnce) {
  SeiTimestampSyncWriter writer;
  // The offset is fetched at frame 30 and turns out unknown, so the slots at 60 and 90 must stay
  // empty too.
  for (int i = 0; i < 90; ++i) EXPECT_FALSE(writer.OnFrame(kVideoCodecH264, false, 1, 0, &OffsetUnknown));
}

TEST(SeiTimestampSync, NalusRoundTripAndTheReaderFollowsTheRules) {
  auto h264 = BuildSeiTimestampSyncNalu(kVideoCodecH264, 1700000004988);
  auto h265 = BuildSeiTimestampSyncNalu(kVideoCodecH265, 1700000004988);
  // Unit header, payload type and size byte take 3 bytes, the tag 16, the binary time 8 and the
  // closing 0x80 one: 28. H.265 has a two-byte unit header and so needs 29.
  ASSERT_EQ(h264.size(), 28u);
  ASSERT_EQ(h265.size(), 29u);
  EXPECT_EQ(h264[0], 0x06);
  EXPECT_EQ(h264[27], 0x80);
  EXPECT_EQ(h265[0], 0x4E);
  EXPECT_EQ(h265[1], 0x01);
  EXPECT_TRUE(BuildSeiTimestampSyncNalu(kVideoCodecJPEG, 1).empty());
  // The slice brings the frame to 4 + 28 + 4 + 20 = 56 bytes, well over the 32 that are still
  // refused. Its filler contains no zeros that could look like a start code.
  std::vector<uint8_t> slice(20, 0x11);
  slice[0] = 0x41;
  EXPECT_EQ(ParseSeiNtpTimestamp(kVideoCodecH264, AnnexB({h264, slice})), 1700000004988);
  std::vector<uint8_t> slice265(20, 0x11);
  slice265[0] = 0x02;
  slice265[1] = 0x01;
  EXPECT_EQ(ParseSeiNtpTimestamp(kVideoCodecH265, AnnexB({h265, slice265})), 1700000004988);
  // The last of two wins.
  auto later = BuildSeiTimestampSyncNalu(kVideoCodecH264, 42);
  EXPECT_EQ(ParseSeiNtpTimestamp(kVideoCodecH264, AnnexB({h264, later, slice})), 42);
  // Another tag, a short frame, a short unit: nothing.
  auto other_tag = h264;
  // The tag starts at index 3, so this changes its third byte and leaves the lengths as they were.
  other_tag[5] ^= 0xFF;
  EXPECT_EQ(ParseSeiNtpTimestamp(kVideoCodecH264, AnnexB({other_tag, slice})), -1);
  auto short_frame = AnnexB({h264});
  ASSERT_LE(short_frame.size(), 32u);
  EXPECT_EQ(ParseSeiNtpTimestamp(kVideoCodecH264, short_frame), -1);
  auto cut = h264;
  // 26 bytes leave 26 - 3 - 16 = 7 for a time that needs 8. The slice keeps the frame long enough,
  // so it is the unit's own length that is refused.
  cut.resize(26);
  EXPECT_EQ(ParseSeiNtpTimestamp(kVideoCodecH264, AnnexB({cut, slice})), -1);
  EXPECT_EQ(ParseSeiNtpTimestamp(kVideoCodecVP8, AnnexB({h264, slice})), -1);
  // Size byte 30: the time is decimal text.
  std::vector<uint8_t> text = {0x06, 0x05, 30};
  text.insert(text.end(), std::begin(kSeiTimestampSyncTag), std::end(kSeiTimestampSyncTag));
  const char* digits = "1700000005000";
  text.insert(text.end(), digits, digits + std::strlen(digits));
  // Fills the payload up to the announced size, 16 + 13 + 1 = 30. The parser must not let this
  // byte disturb the number before it.
  text.push_back('x');
  text.push_back(0x80);
  EXPECT_EQ(ParseSeiNtpTimestamp(kVideoCodecH264, AnnexB({text, slice})), 1700000005000);
}

}  // namespace
}  // namespace webrtc
