/*
 * Sends synthetic camera frames through a video source into a track and checks what a renderer
 * receives: the adapted size, the reduced rate, and nothing once the track is disabled. Each
 * picture carries a counter, so a delivered frame can be identified after scaling.
 */
#include "engine/sdk/video/MCloudRTCVideoTrack.h"

#include <gtest/gtest.h>

#include "platform/media/synthetic_camera.h"

namespace {

class Renderer : public MCloudRTCVideoRenderer {
 public:
  void setSize(int w, int h) override { sizes.emplace_back(w, h); }
  void renderFrame(const std::shared_ptr<MCloudRTCVideoFrame>& f) override {
    if (f) counters.push_back(platform::media::SyntheticCamera::ReadCounter(*f->buffer->pixelBuffer()));
  }
  std::vector<std::pair<int, int>> sizes;
  std::vector<std::optional<uint32_t>> counters;
};

MCloudRTCVideoFrame Captured(platform::media::SyntheticCamera& camera, int64_t ns) {
  MCloudRTCVideoFrame f;
  f.buffer = std::make_shared<MCloudRTCCVPixelBuffer>(camera.NextFrame());
  f.timeStampNs = ns;
  return f;
}

TEST(MCloudRTCVideoTrackTest, SourceFramesReachRenderersAtTheAdaptedSizeAndRate) {
  auto source = std::make_shared<MCloudRTCVideoSource>();
  MCloudRTCVideoCapturer capturer(source);
  MCloudRTCVideoTrack track("ARDAMSv0", source);
  auto renderer = std::make_shared<Renderer>();
  track.addRenderer(renderer);
  auto camera = platform::media::SyntheticCamera::Create(640, 360);
  // Delivered before any output format is set, so it arrives at the captured 640x360.
  source->capturer(&capturer, Captured(*camera, 0));
  source->adaptOutputFormatToWidth(1280, 720, 15);
  // At 15 fps every other frame of a 30 fps capture goes.
  for (int i = 1; i <= 4; ++i) source->capturer(&capturer, Captured(*camera, i * 33333333LL));
  // Three frames but two sizes: `setSize` is called when the size changes, not per frame.
  EXPECT_EQ(renderer->sizes, (std::vector<std::pair<int, int>>{{640, 360}, {1280, 720}}));
  // One frame from before the adaptation plus two of the four after it.
  ASSERT_EQ(renderer->counters.size(), 3u);
  EXPECT_EQ(renderer->counters[0], 0u);
  track.setIsEnabled(false);
  // At about 333 ms this frame is far beyond the 15 fps spacing, so only the disabled track can
  // hold it back.
  source->capturer(&capturer, Captured(*camera, 10 * 33333333LL));
  EXPECT_EQ(renderer->counters.size(), 3u);
  EXPECT_EQ(track.kind(), "video");
}

}  // namespace
