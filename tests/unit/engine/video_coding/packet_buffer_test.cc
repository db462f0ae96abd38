#include "engine/modules/video_coding/packet_buffer.h"

#include <gtest/gtest.h>

#include "engine/modules/video_coding/frame_buffer.h"
#include "engine/modules/video_coding/h264_frame_assembler.h"

namespace webrtc::video_coding {
namespace {

ReceivedVideoPacket Packet(int64_t seq, uint32_t ts, bool marker, uint8_t nal = 1) {
  ReceivedVideoPacket p;
  p.seq_num = seq;
  p.timestamp = ts;
  p.marker = marker;
  p.video_header.codec = kVideoCodecH264;
  p.video_header.frame_type = nal == 7 ? VideoFrameType::kVideoFrameKey : VideoFrameType::kVideoFrameDelta;
  RTPVideoHeaderH264 h264;
  h264.packetization_type = kH264SingleNalu;
  h264.nalus[0].type = nal;
  h264.nalus_length = 1;
  p.video_header.video_type_header = h264;
  p.payload = {nal, static_cast<uint8_t>(seq)};
  return p;
}

TEST(PacketBufferTest, FrameWithAHoleCompletesAfterTheNextFrameWithoutLosingPackets) {
  PacketBuffer buffer;
  EXPECT_EQ(buffer.InsertPacket(Packet(100, 0, false, 7)).frames.size(), 0u);
  EXPECT_EQ(buffer.InsertPacket(Packet(101, 0, true)).frames.size(), 1u);
  // Frame at 3000: 102 lost, 103 arrives; frame at 6000 completes first.
  EXPECT_TRUE(buffer.InsertPacket(Packet(103, 3000, true)).frames.empty());
  auto later = buffer.InsertPacket(Packet(104, 6000, true));
  ASSERT_EQ(later.frames.size(), 1u);
  EXPECT_EQ(later.frames[0].timestamp, 6000u);
  // The resend of 102 completes the frame it belongs to.
  auto resent = buffer.InsertPacket(Packet(102, 3000, false));
  ASSERT_EQ(resent.frames.size(), 1u);
  EXPECT_EQ(resent.frames[0].first_seq_num, 102);
  EXPECT_EQ(resent.frames[0].last_seq_num, 103);
  // A duplicate of a handed-out packet is ignored.
  EXPECT_TRUE(buffer.InsertPacket(Packet(104, 6000, true)).frames.empty());
  EXPECT_EQ(buffer.size(), 0u);
}

TEST(PacketBufferTest, FrameAfterAnUnknownGapWaitsUnlessItOpensWithParameterSets) {
  PacketBuffer buffer;
  buffer.InsertPacket(Packet(10, 0, true, 7));
  EXPECT_TRUE(buffer.InsertPacket(Packet(13, 6000, true)).frames.empty());  // 11, 12 unknown
  auto key = buffer.InsertPacket(Packet(14, 9000, false, 7));
  EXPECT_TRUE(key.frames.empty());
  key = buffer.InsertPacket(Packet(15, 9000, true, 5));
  ASSERT_EQ(key.frames.size(), 1u);
  EXPECT_TRUE(key.frames[0].is_key_frame);
}

TEST(FrameBufferTest, DeltaFramesWaitForContinuityAndKeyFramesFlushTheQueue) {
  VCMTiming timing;
  FrameBuffer fb(&timing);
  auto frame = [](int64_t first, int64_t last, uint32_t ts, bool key) {
    AssembledFrame f;
    f.first_seq_num = first;
    f.last_seq_num = last;
    f.timestamp = ts;
    f.is_key_frame = key;
    return f;
  };
  EXPECT_TRUE(fb.InsertFrame(frame(5, 6, 3000, false), 0).empty());  // no key frame yet
  EXPECT_TRUE(fb.NeedsKeyFrame());
  EXPECT_EQ(fb.InsertFrame(frame(1, 2, 0, true), 10).size(), 1u);
  EXPECT_EQ(fb.frames_dropped(), 0u);
  EXPECT_EQ(fb.InsertFrame(frame(3, 4, 1500, false), 20).size(), 2u);  // releases 5-6 too
  EXPECT_TRUE(fb.InsertFrame(frame(9, 9, 6000, false), 30).empty());   // 7-8 missing
  EXPECT_EQ(fb.InsertFrame(frame(10, 12, 9000, true), 40).size(), 1u);
  EXPECT_EQ(fb.frames_dropped(), 1u);
  EXPECT_FALSE(fb.NeedsKeyFrame());
}

TEST(H264FrameAssemblerTest, SplitsStapAAndJoinsFuA) {
  AssembledFrame f;
  ReceivedVideoPacket stap;
  RTPVideoHeaderH264 h;
  h.packetization_type = kH264StapA;
  stap.video_header.video_type_header = h;
  stap.payload = {24, 0, 2, 0x67, 0xAA, 0, 1, 0x68};
  ReceivedVideoPacket fu1, fu2;
  h.packetization_type = kH264FuA;
  fu1.video_header.video_type_header = h;
  fu1.video_header.is_first_packet_in_frame = true;
  fu1.payload = {0x65, 1, 2};
  fu2.video_header.video_type_header = h;
  fu2.payload = {3, 4};
  f.packets = {stap, fu1, fu2};
  EXPECT_EQ(AssembleH264AnnexB(f), (std::vector<uint8_t>{0, 0, 0, 1, 0x67, 0xAA, 0, 0, 0, 1, 0x68,
                                                         0, 0, 0, 1, 0x65, 1, 2, 3, 4}));
  f.packets[0].payload = {24, 0, 9, 0x67};  // length past the packet
  EXPECT_TRUE(AssembleH264AnnexB(f).empty());
}

}  // namespace
}  // namespace webrtc::video_coding
