// The asset-writer tool: frames in, an H.264 MP4 out with a quarter turn as its transform, saved to
// the photo album; read back by ffprobe.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/dispatch/run_loop.h"
#include "platform/foundation/directories.h"
#include "sdk/capture/AVAssetWriteManager.h"

namespace {

// Feeds generated frames to the asset writer and judges the saved file from outside, by the text
// ffprobe prints. The fixture points the photo album at a directory under the test's temp path; a
// test appends frames, stops the writer and pumps the run loop until savedPath() is filled. Probe
// drops ffprobe's error output and strips trailing newlines and commas, so a probe that cannot run
// comes back as an empty string and fails the comparison.
std::string Probe(const std::string& args) {
  std::string out;
  FILE* p = popen(("ffprobe -v error " + args + " 2>/dev/null").c_str(), "r");
  char buf[4096];
  size_t n;
  while (p && (n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  if (p) pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ',')) out.pop_back();
  return out;
}

class AVAssetWriteManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::TempDir() + "asset_write_manager";
    // Leftovers of an earlier run must go first: a clip.mp4 still lying here would keep the writer
    // from being made, as the second test shows.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ + "/album");
    platform::foundation::setDirectoryOverride(platform::foundation::Directory::PhotoAlbum, dir_ + "/album");
  }
  void TearDown() override {
    // The override does not belong to the fixture object, so it would outlast the test if it were
    // not taken back here.
    platform::foundation::setDirectoryOverride(platform::foundation::Directory::PhotoAlbum, std::nullopt);
  }
  std::string dir_;
};

TEST_F(AVAssetWriteManagerTest, WritesAnH264FileWithAQuarterTurnAndSavesItToTheAlbum) {
  const std::string path = dir_ + "/clip.mp4";
  auto manager = AVAssetWriteManager::initWithURL(path, 320, 240);
  // Worked left to right in integers: 76800 * 3 / 2 = 115200, then * 240 / 200 = 138240.
  EXPECT_EQ(manager->videoCompressionSettings().average_bit_rate, 320 * 240 * 3 / 2 * 240 / 200);
  manager->appendSampleBuffer(nullptr, platform::media::MediaTime::Make(0, 1000));  // ignored
  for (int i = 0; i < 45; ++i) {
    auto frame = platform::media::PixelBuffer::Create(platform::media::PixelFormat::kNV12, 320, 240);
    frame->Fill(60, 128, 128);
    // A bright 40 by 40 square moves 4 pixels to the right per frame, so the encoder has motion to
    // code. In the last frame, i = 44, it covers columns 176 to 215, still inside the 320.
    for (int y = 100; y < 140; ++y) std::fill_n(frame->planeData(0) + y * frame->planeStride(0) + i * 4, 40, 220);
    // Times start at 5000 rather than 0 and end at 5000 + 44 * 33 = 6452.
    manager->appendSampleBuffer(frame, platform::media::MediaTime::Make(5000 + i * 33, 1000));
  }
  manager->stopWrite();
  // The save may finish after stopWrite() has returned, so the run loop is pumped until the path
  // is there.
  ASSERT_TRUE(platform::dispatch::RunLoop::runUntil([&] { return !manager->savedPath().empty(); },
                                                    std::chrono::seconds(20)));
  EXPECT_TRUE(manager->canWrite());
  const std::string saved = manager->savedPath();
  EXPECT_EQ(std::filesystem::path(saved).parent_path(), std::filesystem::path(dir_ + "/album"));
  EXPECT_EQ(Probe("-select_streams v:0 -show_entries stream=codec_name,profile,width,height -of csv=p=0 '" +
                  saved + "'"),
            "h264,Constrained Baseline,320,240");
  // 45 also shows that the null buffer added no frame.
  EXPECT_EQ(Probe("-select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 '" + saved + "'"),
            "45");
  EXPECT_EQ(Probe("-select_streams v:0 -show_entries stream_side_data=rotation -of csv=p=0 '" + saved + "'"), "-90");  // shown turned clockwise
  // Key frames at most 30 frames apart.
  const std::string keys = Probe("-select_streams v:0 -skip_frame nokey -count_frames -show_entries "
                                 "stream=nb_read_frames -of csv=p=0 '" + saved + "'");
  // Key frames at frame 0 and frame 30 make 2 in a file of 45.
  EXPECT_EQ(keys, "2");

  // A second file of the same name gets a name of its own in the album.
  manager->destroyWrite();
  // stopWrite() left canWrite() true; it is destroyWrite() that turns it false.
  EXPECT_FALSE(manager->canWrite());
  EXPECT_EQ(platform::foundation::saveVideoToPhotoAlbum(path), dir_ + "/album/clip-1.mp4");
}

TEST_F(AVAssetWriteManagerTest, AWriterThatCannotBeMadeWritesNothing) {
  const std::string path = dir_ + "/exists.mp4";
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_TRUE(f);
  std::fclose(f);
  auto manager = AVAssetWriteManager::initWithURL(path, 320, 240);  // the file is there already
  manager->appendSampleBuffer(platform::media::PixelBuffer::Create(platform::media::PixelFormat::kNV12, 320, 240),
                              platform::media::MediaTime::Make(0, 1000));
  manager->stopWrite();
  EXPECT_FALSE(manager->canWrite());
  EXPECT_TRUE(manager->savedPath().empty());
  // Still 0 bytes: the file that was there has been neither replaced nor written to.
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

}  // namespace
