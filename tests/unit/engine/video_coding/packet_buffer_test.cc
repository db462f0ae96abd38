/*
 * Tests the path from received packets to decodable frames, stage by stage. PacketBuffer groups
 * packets into frames, RtpSeqNumRefFinder gives frames their id and references and holds back
 * those behind a gap, and FrameBuffer releases frames whose references are decoded. The assembler
 * turns the payloads of a frame into Annex B. The finder and FrameBuffer are also run together,
 * and there, as in the finder's own test, a frame's id is its last sequence number.
 */
#include "engine/modules/video_coding/packet_buffer.h"

#include <gtest/gtest.h>

#include "engine/modules/video_coding/frame_buffer.h"
#include "engine/modules/video_coding/rtp_seq_num_ref_finder.h"
#include "engine/modules/video_coding/h264_frame_assembler.h"

namespace webrtc::video_coding {
namespace {

// NAL type 7 alone marks the packet as key. An IDR slice (5) built here is labelled delta, so the
// key frame expected from packets 14 and 15 has to be recognised by more than the label of its
// last packet.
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
  // Packet 103 carries the marker, so 104 is known to begin a new frame and completes while 102 is
  // still missing.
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
  // Packets leave the buffer with the frame they complete, and the duplicate was not stored.
  EXPECT_EQ(buffer.size(), 0u);
}

TEST(PacketBufferTest, FrameAfterAnUnknownGapWaitsUnlessItOpensWithParameterSets) {
  PacketBuffer buffer;
  buffer.InsertPacket(Packet(10, 0, true, 7));
  // Without 12 the buffer cannot tell whether 13 is a whole frame or the tail of a longer one.
  EXPECT_TRUE(buffer.InsertPacket(Packet(13, 6000, true)).frames.empty());  // 11, 12 unknown
  auto key = buffer.InsertPacket(Packet(14, 9000, false, 7));
  EXPECT_TRUE(key.frames.empty());
  key = buffer.InsertPacket(Packet(15, 9000, true, 5));
  ASSERT_EQ(key.frames.size(), 1u);
  EXPECT_TRUE(key.frames[0].is_key_frame);
}

// A frame of sequence numbers [first, last]; `referenced` false makes its slice NRI 0.
AssembledFrame Frame(int64_t first, int64_t last, uint32_t ts, bool key, bool referenced = true) {
  AssembledFrame f;
  f.first_seq_num = first;
  f.last_seq_num = last;
  f.timestamp = ts;
  f.is_key_frame = key;
  f.codec = kVideoCodecH264;
  ReceivedVideoPacket p;
  RTPVideoHeaderH264 h;
  h.packetization_type = kH264SingleNalu;
  p.video_header.video_type_header = h;
  // The NRI bits of the NAL header tell whether other frames may refer to the slice: 0x65 is an
  // IDR slice with NRI 3, 0x41 a non-IDR slice with NRI 2, and 0x01 the same slice type with NRI
  // 0.
  p.payload = {static_cast<uint8_t>(key ? 0x65 : referenced ? 0x41 : 0x01), 0x88};
  f.packets.push_back(p);
  return f;
}

std::vector<std::string> Handed(std::vector<AssembledFrame> frames) {
  std::vector<std::string> out;
  for (const auto& f : frames) {
    std::string refs;
    // Each reference gets a leading space, so frame 4 needing frame 2 reads "4: 2" and a key frame
    // reads "2:".
    for (int64_t r : f.references) refs += " " + std::to_string(r);
    out.push_back(std::to_string(f.id) + ":" + refs);
  }
  return out;
}

TEST(RtpSeqNumRefFinderTest, FramesReferTheGroupsLastReferenceFrameAndWaitForGaps) {
  RtpSeqNumRefFinder finder;
  EXPECT_TRUE(finder.ManageFrame(Frame(5, 6, 3000, false)).empty());  // no key frame yet
  EXPECT_EQ(Handed(finder.ManageFrame(Frame(1, 2, 0, true))), (std::vector<std::string>{"2:"}));
  EXPECT_EQ(Handed(finder.ManageFrame(Frame(3, 4, 1500, false))),
            (std::vector<std::string>{"4: 2", "6: 4"}));  // fills the gap before 5-6
  // A non-reference frame: the frame after it needs the one before.
  EXPECT_EQ(Handed(finder.ManageFrame(Frame(7, 7, 4500, false, false))), (std::vector<std::string>{"7: 6"}));
  // The reference is 6 and not 7, because no frame may depend on the non-reference frame 7.
  EXPECT_EQ(Handed(finder.ManageFrame(Frame(8, 8, 6000, false))), (std::vector<std::string>{"8: 6"}));
  // Padding takes 9: the frame at 10 follows on.
  EXPECT_TRUE(finder.ManageFrame(Frame(10, 10, 7500, false)).empty());
  EXPECT_EQ(finder.stashed(), 1u);
  EXPECT_EQ(Handed(finder.PaddingReceived(9)), (std::vector<std::string>{"10: 8"}));
  EXPECT_TRUE(finder.ManageFrame(Frame(8, 8, 6000, false)).empty());  // a duplicate
  EXPECT_EQ(finder.stashed(), 0u);
}

TEST(FrameBufferTest, FramesAreReleasedWhenTheirReferencesAreDecoded) {
  VCMTiming timing;
  FrameBuffer fb(&timing);
  RtpSeqNumRefFinder finder;
  auto insert = [&](AssembledFrame f, int64_t now) {
    // One arriving frame can free others held behind it, so the whole result is inserted, not just
    // the new frame.
    for (auto& ready : finder.ManageFrame(std::move(f))) fb.InsertFrame(std::move(ready), now);
  };
  auto release = [&](int64_t now) {
    std::vector<int64_t> ids;
    while (auto d = fb.NextFrame(now, nullptr)) ids.push_back(d->frame.id);
    return ids;
  };
  insert(Frame(1, 2, 0, true), 0);
  insert(Frame(3, 4, 3000, false), 0);
  EXPECT_EQ(release(1000), (std::vector<int64_t>{2, 4}));
  insert(Frame(7, 7, 9000, false), 1000);  // 5-6 missing: not placed yet
  EXPECT_TRUE(release(1100).empty());
  insert(Frame(8, 9, 12000, true), 1100);  // a key frame needs nothing
  EXPECT_EQ(release(2000), (std::vector<int64_t>{9}));
  insert(Frame(5, 6, 6000, false), 2000);  // too late now
  // Frames 6 and 7 come before key frame 9, which is already released, so handing them out now
  // would step backwards. Frame 10 refers to 9 and is the only one to come out.
  insert(Frame(10, 10, 15000, false), 2000);
  EXPECT_EQ(release(3000), (std::vector<int64_t>{10}));
  EXPECT_EQ(fb.waiting_since_ms(), -1);
}

TEST(H264FrameAssemblerTest, SplitsStapAAndJoinsFuA) {
  AssembledFrame f;
  ReceivedVideoPacket stap;
  RTPVideoHeaderH264 h;
  h.packetization_type = kH264StapA;
  stap.video_header.video_type_header = h;
  // After the type byte 24, a two-byte big-endian length precedes each unit: 0, 2 covers 67 AA and
  // 0, 1 covers 68.
  stap.payload = {24, 0, 2, 0x67, 0xAA, 0, 1, 0x68};
  ReceivedVideoPacket fu1, fu2;
  h.packetization_type = kH264FuA;
  fu1.video_header.video_type_header = h;
  fu1.video_header.is_first_packet_in_frame = true;
  // The first fragment already begins with the complete NAL header 0x65 and is flagged as first,
  // so it gets a start code. The bytes of the second are appended directly, which joins both into
  // one unit.
  fu1.payload = {0x65, 1, 2};
  fu2.video_header.video_type_header = h;
  fu2.payload = {3, 4};
  f.packets = {stap, fu1, fu2};
  EXPECT_EQ(AssembleH264AnnexB(f), (std::vector<uint8_t>{0, 0, 0, 1, 0x67, 0xAA, 0, 0, 0, 1, 0x68,
                                                         0, 0, 0, 1, 0x65, 1, 2, 3, 4}));
  // The length says 9 and one byte is left. The bad unit empties the whole result, including the
  // intact fragments after it.
  f.packets[0].payload = {24, 0, 9, 0x67};  // length past the packet
  EXPECT_TRUE(AssembleH264AnnexB(f).empty());
}

}  // namespace
}  // namespace webrtc::video_coding
