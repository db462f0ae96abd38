/*
 * Checks the H.264 byte-stream helpers against hand-written buffers: start-code scanning, removal
 * and insertion of emulation prevention bytes, and reading the NAL type. The scan is table-driven,
 * and the escape test feeds the writer's output back through the parser to show that the two are
 * inverse.
 */
#include "engine/common_video/h264/h264_common.h"

#include <gtest/gtest.h>

#include <vector>

namespace webrtc {
namespace {

struct ScanCase {
  std::vector<uint8_t> buffer;
  // Entries are start offset, payload offset, payload size: {6, 10, 1} is a four-byte start code
  // at 6 with one payload byte at 10.
  std::vector<H264::NaluIndex> expected;
};

TEST(H264CommonTest, FindNaluIndicesTable) {
  const ScanCase cases[] = {
      {{}, {}},
      {{0, 0}, {}},
      {{0, 0, 1}, {{0, 3, 0}}},
      {{1, 2, 3, 4, 5}, {}},
      {{0, 0, 0, 1, 0x67, 0xAA}, {{0, 4, 2}}},
      // Three- and four-byte start codes; the zero before a 00 00 01 is not the NAL's.
      {{0, 0, 1, 0x65, 0xAA, 0xBB, 0, 0, 0, 1, 0x41, 0, 0, 1, 0x09},
       {{0, 3, 3}, {6, 10, 1}, {11, 14, 1}}},
      // 00 00 02 and 00 00 03 are not start codes.
      {{0, 0, 1, 0x65, 0, 0, 3, 1, 0, 0, 2}, {{0, 3, 8}}},
      {{0xFF, 0, 0, 1}, {{1, 4, 0}}},
  };
  for (const ScanCase& c : cases) {
    std::vector<H264::NaluIndex> found = H264::FindNaluIndices(c.buffer.data(), c.buffer.size());
    // Fatal, because the loop below indexes both lists by the same i.
    ASSERT_EQ(found.size(), c.expected.size());
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].start_offset, c.expected[i].start_offset) << i;
      EXPECT_EQ(found[i].payload_start_offset, c.expected[i].payload_start_offset) << i;
      EXPECT_EQ(found[i].payload_size, c.expected[i].payload_size) << i;
    }
  }
}

TEST(H264CommonTest, RbspUnescapeAndEscapeRoundTrip) {
  const std::vector<uint8_t> escaped = {0x00, 0x00, 0x03, 0x01, 0x00, 0x00, 0x03};
  EXPECT_EQ(H264::ParseRbsp(escaped.data(), escaped.size()),
            (std::vector<uint8_t>{0x00, 0x00, 0x01, 0x00, 0x00}));

  // Four zeros need a 03 after each pair, and a raw 03 that follows two zeros is escaped as well.
  const std::vector<uint8_t> raw = {0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00, 0x03, 0x04};
  std::vector<uint8_t> written;
  H264::WriteRbsp(raw.data(), raw.size(), &written);
  EXPECT_EQ(written, (std::vector<uint8_t>{0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x01, 0x02, 0x00,
                                           0x00, 0x03, 0x03, 0x04}));
  EXPECT_EQ(H264::ParseRbsp(written.data(), written.size()), raw);
  EXPECT_EQ(H264::ParseNaluType(0x65), H264::kIdr);
  // The type is the low five bits: 0x7C gives 28.
  EXPECT_EQ(H264::ParseNaluType(0x7C), H264::kFuA);
}

}  // namespace
}  // namespace webrtc
