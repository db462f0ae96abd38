/*
 * Checks the H.264 decoder against streams made by the H.264 encoder in the same run. Encode
 * produces the images, a test may alter their bytes or SSRC, and DecodedSink collects the pictures
 * that come out, while a TestSeiDelegate on the decoder records which SEI units it was given. The
 * reordering test needs no stream: it pushes bare frames straight into outputSample and looks at
 * the order in which they leave.
 */
#include "engine/sdk/components/video_codec/MCloudRTCVideoDecoderH264.h"

#include <gtest/gtest.h>

#include "tests/integration/engine/video_codec/h264_test_support.h"

namespace {

using mrtc_test::EncodedSink;
using mrtc_test::MakeFrame;
using mrtc_test::TestSeiDelegate;

// The return codes of start and encode are not looked at here; a failure shows when the sink does
// not reach `count` images in time.
std::vector<MCloudRTCEncodedImage> Encode(int count, std::shared_ptr<TestSeiDelegate> delegate) {
  auto encoder = MCloudRTCVideoEncoderH264::initWithCodecInfo({"H264", {}});
  EncodedSink sink;
  encoder->setCallback(sink.Callback());
  if (delegate) encoder->setDelegate(delegate);
  MCloudRTCVideoEncoderSettings settings;
  settings.width = 640;
  settings.height = 360;
  settings.startBitrate = 1500;
  settings.maxFramerate = 30;
  encoder->startEncodeWithSettings(settings, 1);
  auto camera = platform::media::SyntheticCamera::Create(640, 360);
  for (int i = 0; i < count; ++i) encoder->encode(MakeFrame(camera->NextFrame(), i), nullptr, {});
  EXPECT_TRUE(sink.WaitFor(count));
  encoder->releaseEncoder();
  return sink.frames;
}

struct DecodedSink {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<MCloudRTCVideoFrame> frames;
  MCloudRTCVideoDecoderCallback Callback() {
    return [this](const MCloudRTCVideoFrame& f) {
      std::lock_guard<std::mutex> lock(mutex);
      frames.push_back(f);
      cv.notify_all();
    };
  }
  bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return frames.size() >= n; });
  }
};

TEST(MCloudRTCVideoDecoderH264Test, DecodesOurStreamFrameCountersIntactAndHandsOverSeiWithSsrc) {
  auto encode_sei = std::make_shared<TestSeiDelegate>();
  encode_sei->frames = {0, 4};
  auto frames = Encode(12, encode_sei);
  ASSERT_EQ(frames.size(), 12u);

  auto decoder = MCloudRTCVideoDecoderH264::init();
  DecodedSink sink;
  decoder->setCallback(sink.Callback());
  auto decode_sei = std::make_shared<TestSeiDelegate>();
  decoder->setDelegate(decode_sei);
  for (auto& f : frames) {
    f.ssrc = 0x11223344;
    ASSERT_EQ(decoder->decode(f, false, nullptr, 0), 0);
  }
  ASSERT_TRUE(sink.WaitFor(12));
  for (size_t i = 0; i < sink.frames.size(); ++i) {
    EXPECT_EQ(sink.frames[i].width(), 640);
    EXPECT_EQ(sink.frames[i].height(), 360);
    // MakeFrame steps the 90 kHz timestamp by 90000 / 30 = 3000 a frame, so frame 4 carries 12000.
    EXPECT_EQ(sink.frames[i].timeStamp, static_cast<int32_t>(i * 3000));
    auto counter =
        platform::media::SyntheticCamera::ReadCounter(*sink.frames[i].buffer->pixelBuffer());
    ASSERT_TRUE(counter.has_value()) << i;
    EXPECT_EQ(*counter, i);
  }
  std::lock_guard<std::mutex> lock(decode_sei->mutex);
  ASSERT_EQ(decode_sei->received.size(), 2u);
  // Three bytes (NAL header, payload type, size) and the 16-byte UUID come before the text, and
  // the closing 0x80 comes after it. One size byte is enough, since 16 + 7 characters is 23, below
  // 255.
  const std::string text(decode_sei->received[1].begin() + 3 + 16,
                         decode_sei->received[1].end() - 1);
  EXPECT_EQ(text, "frame 4");
  EXPECT_EQ(decode_sei->received[0][0], 0x06);  // from the NAL header, no start code
  EXPECT_EQ(decode_sei->received_ssrcs, (std::vector<uint32_t>{0x11223344, 0x11223344}));
  decoder->releaseDecoder();
}

TEST(MCloudRTCVideoDecoderH264Test, TimestampSyncSeiStaysWithTheDecoder) {
  std::vector<uint8_t> sync = {0x06, 0x05, 24, 0x54, 0x80, 0x83, 0x97, 0xF0, 0x23, 0x47,
                               0x4B, 0xB7, 0xF7, 0x4F, 0x32, 0xB5, 0x4E, 0x06, 0xAC};
  // Header, type and size take three bytes and the payload 24, which makes 27 before the closing
  // 0x80.
  sync.resize(27, 0x11);
  sync.push_back(0x80);
  ASSERT_EQ(sync.size(), 28u);
  EXPECT_TRUE(MCloudRTCVideoDecoderH264::IsTimestampSyncSei(sync.data(), sync.size()));
  auto other = sync;
  // The UUID starts at index 3, so this flips one bit in its third byte. The unit stays well
  // formed but no longer counts as timestamp sync.
  other[5] ^= 1;
  EXPECT_FALSE(MCloudRTCVideoDecoderH264::IsTimestampSyncSei(other.data(), other.size()));

  auto frames = Encode(1, nullptr);
  std::vector<uint8_t> bytes;
  auto add = [&](const std::vector<uint8_t>& nal) {
    bytes.insert(bytes.end(), {0, 0, 0, 1});
    bytes.insert(bytes.end(), nal.begin(), nal.end());
  };
  add(sync);
  add(other);
  // Both SEI units go in front of the key frame's own NAL units, so a single decode call sees all
  // of them.
  bytes.insert(bytes.end(), frames[0].buffer->begin(), frames[0].buffer->end());
  frames[0].buffer = std::make_shared<const std::vector<uint8_t>>(bytes);

  auto decoder = MCloudRTCVideoDecoderH264::init();
  auto sei = std::make_shared<TestSeiDelegate>();
  decoder->setDelegate(sei);
  DecodedSink sink;
  decoder->setCallback(sink.Callback());
  ASSERT_EQ(decoder->decode(frames[0], false, nullptr, 0), 0);
  ASSERT_TRUE(sink.WaitFor(1));
  ASSERT_EQ(sei->received.size(), 1u);
  // The unit arrives whole, from its header to the closing 0x80, with just the start code removed.
  EXPECT_EQ(sei->received[0], other);

  // A delegate that does not answer gets nothing.
  auto silent = std::make_shared<TestSeiDelegate>();
  silent->responds = false;
  decoder->setDelegate(silent);
  ASSERT_EQ(decoder->decode(frames[0], false, nullptr, 0), 0);
  EXPECT_TRUE(silent->received.empty());
}

TEST(MCloudRTCVideoDecoderH264Test, FrameWithoutParameterSetsBeforeAnyFormatFails) {
  auto frames = Encode(2, nullptr);
  auto decoder = MCloudRTCVideoDecoderH264::init();
  // Frame 1 is a delta frame without parameter sets of its own, and this decoder has not seen
  // frame 0, which carries them.
  EXPECT_EQ(decoder->decode(frames[1], false, nullptr, 0), -1);
}

TEST(MCloudRTCVideoDecoderH264Test, ReorderingWindowReleasesSmallestPtsOnceFiveAreHeld) {
  auto decoder = MCloudRTCVideoDecoderH264::init();
  std::vector<int32_t> out;
  decoder->setCallback([&](const MCloudRTCVideoFrame& f) { out.push_back(f.pts); });
  auto push = [&](int32_t pts) {
    MCloudRTCVideoFrame f;
    f.pts = pts;
    decoder->outputSample(f);
  };
  // The fifth frame fills the window and pushes out the smallest pts, 0, leaving four. Each later
  // push makes five again: 200 releases 40, 240 releases 80 although it arrived after 120, and 280
  // releases 120. The four still held are listed largest first.
  for (int32_t pts : {0, 40, 120, 80, 160}) push(pts);
  EXPECT_EQ(out, (std::vector<int32_t>{0}));
  push(200);
  EXPECT_EQ(out, (std::vector<int32_t>{0, 40}));
  push(240);
  push(280);
  EXPECT_EQ(out, (std::vector<int32_t>{0, 40, 80, 120}));
  EXPECT_EQ(decoder->sortedSamplePtsForTesting(), (std::vector<int32_t>{280, 240, 200, 160}));

  // Equal pts leave in arrival order; the window empties when the session goes.
  decoder->releaseDecoder();
  EXPECT_TRUE(decoder->sortedSamplePtsForTesting().empty());
  std::vector<int> order;
  decoder->setCallback([&](const MCloudRTCVideoFrame& f) { order.push_back(f.timeStamp); });
  // Five frames with the same pts release just one, the first to arrive. Had the reset left the
  // four old frames in the window, the first push would already have released something.
  for (int i = 0; i < 5; ++i) {
    MCloudRTCVideoFrame f;
    f.pts = 7;
    f.timeStamp = i;
    decoder->outputSample(f);
  }
  EXPECT_EQ(order, (std::vector<int>{0}));  // no first-frame bypass after a reset
}

}  // namespace
