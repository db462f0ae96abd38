/*
 * Sends random frames of five codecs through packetizer and depacketizer at several size limits
 * and expects the same bytes back. Each payload is checked against the room of its position,
 * parsed, and added to the received frame. H.264 and H.265 payloads are turned back into Annex B
 * one by one, while the other codecs collect their payloads and join them in one step at the end.
 * One generator feeds the loops, so the contents of a frame depend on the cases run before it.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/common_video/bitstream_log.h"
#include "engine/common_video/h264/h264_common.h"
#include "engine/modules/rtp_rtcp/source/rtp_format.h"
#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer_factory.h"
#include "unit/engine/rtp_format/rtp_format_test_helpers.h"

namespace webrtc {
namespace {

using Limits = RtpPacketizer::PayloadSizeLimits;

// An Annex B frame of NAL units with random escaped bodies, four-byte start codes throughout
// so that the reassembled bytes can be compared exactly.
std::vector<uint8_t> RandomAnnexB(std::mt19937* rng, bool h265, const std::vector<size_t>& sizes) {
  std::vector<uint8_t> frame;
  // The type repeats by position, so parameter sets come first and short frames contain no slice
  // at all.
  const uint8_t h265_types[] = {32, 33, 34, 39, 19, 1};
  const uint8_t h264_types[] = {7, 8, 6, 5, 1};
  for (size_t i = 0; i < sizes.size(); ++i) {
    frame.insert(frame.end(), {0, 0, 0, 1});
    std::vector<uint8_t> body(sizes[i]);
    for (uint8_t& b : body) b = static_cast<uint8_t>((*rng)());
    if (h265) {
      frame.push_back(static_cast<uint8_t>(h265_types[i % 6] << 1));
      frame.push_back(0x01);
    } else {
      frame.push_back(static_cast<uint8_t>(0x60 | h264_types[i % 5]));
    }
    // Escaping keeps start codes out of the random body, which would otherwise be split into extra
    // units. It can also make a unit longer than the size asked for, on top of the NAL header.
    H264::WriteRbsp(body.data(), body.size(), &frame);
    // A body ending in zero would merge into the next start code.
    if (frame.back() == 0) frame.back() = 0x80;
  }
  return frame;
}

// Raw bytes for codecs that are not split at start codes, so no escaping is needed.
std::vector<uint8_t> RandomBytes(std::mt19937* rng, size_t size) {
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>((*rng)());
  return bytes;
}

struct MtuCase {
  Limits limits;
};

// Every codec, every MTU: packets respect their limits, carry the marker only at the end, and
// the depacketized frame is the sent frame byte for byte.
TEST(RtpFormatRoundTripTest, AllCodecsAcrossMtus) {
  // Unequal reductions make a mix-up of first, last and single positions exceed the limit.
  const Limits limits_table[] = {
      {60, 0, 0, 0}, {200, 12, 8, 20}, {576, 0, 0, 0}, {1200, 20, 4, 24}, {1400, 0, 0, 0}};
  // The shapes are one small unit, one that must be fragmented, small ones before a large one,
  // many tiny ones, and sizes around the 1200-byte limit.
  const std::vector<std::vector<size_t>> frame_shapes = {
      {20}, {5000}, {24, 40, 8, 3000}, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, {1199, 1200, 1201}};
  const VideoCodecType codecs[] = {kVideoCodecH264, kVideoCodecH265, kVideoCodecH263,
                                   kVideoCodecJPEG, kVideoCodecGeneric};
  // The fixed seed makes a failing case repeatable.
  std::mt19937 rng(7);
  // Random parameter sets do not parse; their warnings are expected here.
  BitstreamLogSink previous =
      SetBitstreamLogSink([](BitstreamLogSeverity, const char*, const std::string&) {});
  for (VideoCodecType codec : codecs) {
    for (const Limits& limits : limits_table) {
      for (const auto& shape : frame_shapes) {
        std::vector<uint8_t> frame;
        RTPVideoHeader header;
        // Both dimensions are multiples of eight, as the JPEG payload header requires to carry
        // them exactly.
        header.width = 640;
        header.height = 480;
        if (codec == kVideoCodecH264 || codec == kVideoCodecH265) {
          frame = RandomAnnexB(&rng, codec == kVideoCodecH265, shape);
          if (codec == kVideoCodecH264) header.video_type_header = RTPVideoHeaderH264{};
          else header.video_type_header = RTPVideoHeaderH265{};
        } else {
          size_t total = 0;
          for (size_t s : shape) total += s;
          frame = RandomBytes(&rng, total);
          // The H.263 packetizer leaves out the first two bytes and the receiver restores them as
          // zeros, so random values there would not survive the trip.
          if (codec == kVideoCodecH263) frame[0] = frame[1] = 0;
        }
        auto packetizer = RtpPacketizer::Create(codec, frame, limits, header);
        auto packets = test::DrainPacketizer(packetizer.get());
        ASSERT_FALSE(packets.empty()) << codec << " mtu " << limits.max_payload_len;
        auto depacketizer = CreateVideoRtpDepacketizer(codec);
        std::vector<uint8_t> received;
        std::vector<std::vector<uint8_t>> payloads;
        for (size_t i = 0; i < packets.size(); ++i) {
          int room = limits.max_payload_len;
          if (packets.size() == 1) room -= limits.single_packet_reduction_len;
          else if (i == 0) room -= limits.first_packet_reduction_len;
          else if (i == packets.size() - 1) room -= limits.last_packet_reduction_len;
          ASSERT_LE(packets[i].payload.size(), static_cast<size_t>(room))
              << codec << " mtu " << limits.max_payload_len << " packet " << i;
          EXPECT_EQ(packets[i].marker, i + 1 == packets.size());
          auto parsed = depacketizer->Parse(packets[i].payload);
          ASSERT_TRUE(parsed);
          if (codec == kVideoCodecH264 || codec == kVideoCodecH265) {
            // How start codes are put back depends on the packet: a fragment may continue a unit,
            // while an aggregate holds several. This is why the parsed header is needed along with
            // the payload.
            test::AppendAnnexB(*parsed, &received);
          } else {
            payloads.push_back(parsed->video_payload);
          }
        }
        if (codec != kVideoCodecH264 && codec != kVideoCodecH265) {
          // The views borrow the stored payloads, which must stay alive until the frame is
          // assembled.
          std::vector<std::span<const uint8_t>> views(payloads.begin(), payloads.end());
          received = depacketizer->AssembleFrame(views);
        }
        EXPECT_EQ(received, frame) << codec << " mtu " << limits.max_payload_len;
      }
    }
  }
  SetBitstreamLogSink(previous);
}

}  // namespace
}  // namespace webrtc
