/*
 * Plays a clip made by ffmpeg through the file capturer and checks file lookup, error reports,
 * pace, looping and stopping. Frame timers run on a simulated clock and fall due only when a test
 * moves it, while the capturer's own work goes on in real time, so the tests poll for results. The
 * clip is made once for the suite, in a directory that is then set as the main bundle path. Frames
 * are collected under a lock because they may arrive while the test thread is reading them.
 */
#include "sdk/capture/RTCFileVideoCapturer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/dispatch/simulated_clock.h"
#include "tests/unit/sdk/capture/CaptureTestSupport.h"

namespace {

using namespace capture_test;

template <typename Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  // The deadline uses the real steady clock, not the simulated one, which would never reach it
  // while a test is waiting. The condition is tried first, so one that already holds returns
  // without a sleep.
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Receives the capturer's frames.
class FrameDelegate : public MirelVideoCapturerDelegate {
 public:
  void capturer(MirelVideoCapturer*, int, int, int) override { ++adapts; }
  void capturer(MirelVideoCapturer*, uint64_t) override { ++rotations; }
  void capturer(MirelVideoCapturer*, const std::shared_ptr<RtcVideoFrame>& frame) override {
    std::lock_guard<std::mutex> lock(mutex);
    frames.push_back(frame);
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return frames.size();
  }
  // Returns a shared pointer, so the frame stays valid after the lock is released. An index not
  // yet received throws.
  std::shared_ptr<RtcVideoFrame> At(size_t i) {
    std::lock_guard<std::mutex> lock(mutex);
    return frames.at(i);
  }
  std::mutex mutex;
  std::vector<std::shared_ptr<RtcVideoFrame>> frames;
  // These are counted without the mutex, so they have to be atomic.
  std::atomic<int> adapts{0};
  std::atomic<int> rotations{0};
};

bool SamePicture(const RtcVideoFrame& a, const RtcVideoFrame& b) {
  const auto& x = *a.pixelBuffer();
  const auto& y = *b.pixelBuffer();
  if (x.width() != y.width() || x.height() != y.height()) return false;
  // Compares the first plane only, row by row over the visible width, because strides may differ
  // and the padding is not part of the picture.
  for (int row = 0; row < x.height(); ++row) {
    if (std::memcmp(x.planeData(0) + row * x.planeStride(0), y.planeData(0) + row * y.planeStride(0), x.width())) {
      return false;
    }
  }
  return true;
}

class RTCFileVideoCapturerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's directory.
    dir_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                     ("file_capturer_" + std::to_string(getpid())));
    std::filesystem::create_directories(*dir_);
    // 30 frames at 25 fps behind an audio track, so that the video is not the first track.
    const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i sine=d=1.2 -f lavfi -i testsrc=size=640x480:rate=25 "
                            "-frames:v 30 -map 0:a -map 1:v -c:v mpeg4 -q:v 4 -c:a aac '" +
                            (*dir_ / "clip.mp4").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*dir_);
    delete dir_;
  }
  void SetUp() override {
    RTCFileVideoCapturer::setMainBundlePath(dir_->string());
    capturer = RTCFileVideoCapturer::create();
    capturer->didCreateCaptureDelegate(delegate);
  }
  void TearDown() override {
    capturer->stopCapture();
    capturer.reset();
    // The bundle path is static, so it is cleared here; otherwise it would go on pointing at the
    // suite's directory after that is deleted.
    RTCFileVideoCapturer::setMainBundlePath(std::nullopt);
  }
  // Lets the next frame's timer fall due: waits until it is armed, then moves the clock on.
  void AdvanceToNextFrame(std::chrono::milliseconds step) {
    // The order matters: a timer armed after the clock had moved would count from the later time,
    // and the frame the test waits for would not fall due.
    ASSERT_TRUE(WaitFor([&] { return clock->PendingCount() > 0; }));
    clock->AdvanceBy(step);
  }

  static std::filesystem::path* dir_;
  // Declared before scopedClock, which is initialised from it. Members are destroyed in reverse
  // order, so the capturer goes before the scoped clock does.
  std::shared_ptr<platform::dispatch::SimulatedClock> clock = std::make_shared<platform::dispatch::SimulatedClock>();
  platform::dispatch::ScopedClock scopedClock{clock};
  std::shared_ptr<FrameDelegate> delegate = std::make_shared<FrameDelegate>();
  std::shared_ptr<RTCFileVideoCapturer> capturer;
};

std::filesystem::path* RTCFileVideoCapturerTest::dir_ = nullptr;

TEST_F(RTCFileVideoCapturerTest, OnlyNameDotExtensionIsLookedUp) {
  // Two dots, no extension, no name, and a well-formed name without a file all leave the URL
  // empty.
  for (const char* name : {"clip.final.mp4", "clip", ".mp4", "other.mp4"}) {
    capturer->setupFileName(name);
    EXPECT_FALSE(capturer->fileURL()) << name;
  }
  capturer->setupFileName("clip.mp4");
  ASSERT_TRUE(capturer->fileURL());
  EXPECT_EQ(*capturer->fileURL(), (*dir_ / "clip.mp4").string());
}

TEST_F(RTCFileVideoCapturerTest, MissingFileAndSecondStartAreReported) {
  capturer->setupFileName("missing.mp4");
  std::mutex m;
  std::vector<platform::Error> errors;
  auto block = [&](const platform::Error& e) {
    std::lock_guard<std::mutex> lock(m);
    errors.push_back(e);
  };
  capturer->startCapturingWithErrorBlock(block);
  // This error may arrive after the call has returned, so the test polls for it under the lock.
  ASSERT_TRUE(WaitFor([&] { std::lock_guard<std::mutex> lock(m); return errors.size() == 1; }));
  EXPECT_EQ(errors[0].domain, RTCFileVideoCapturer::kErrorDomain);
  EXPECT_EQ(errors[0].code, 2001);
  EXPECT_EQ(errors[0].userInfo["NSUnderlyingError"].asString(), "File missing.mp4 not found in bundle");

  // The failed start has not freed the capturer, so a second start is refused with 2000. That
  // report has to come before the call returns, since nothing waits for it.
  capturer->startCapturingWithErrorBlock(block);  // still status 1
  std::lock_guard<std::mutex> lock(m);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1].code, 2000);
  EXPECT_EQ(errors[1].userInfo["NSUnderlyingError"].asString(), "Capturer has been started.");
  EXPECT_EQ(delegate->Count(), 0u);
}

TEST_F(RTCFileVideoCapturerTest, PlaysAtTheFilesPaceAndLoops) {
  capturer->setupFileName("clip.mp4");
  capturer->startCapture();
  ASSERT_TRUE(WaitFor([&] { return delegate->Count() == 1; }));  // the first frame at once
  // 40 ms is one frame at 25 fps, so each step releases one frame. The first is out already, and
  // 29 steps, or 1.16 s, bring out the remaining 29.
  for (size_t k = 2; k <= 30; ++k) {
    AdvanceToNextFrame(std::chrono::milliseconds(40));
    // The last frame of the file is followed at once by the next pass's first.
    ASSERT_TRUE(WaitFor([&] { return delegate->Count() >= k; })) << k;
    if (k < 30) ASSERT_EQ(delegate->Count(), k);
  }
  // The end of the file: a new pass begins at once with the first frame.
  ASSERT_TRUE(WaitFor([&] { return delegate->Count() == 31; }));
  AdvanceToNextFrame(std::chrono::milliseconds(40));
  ASSERT_TRUE(WaitFor([&] { return delegate->Count() == 32; }));

  for (size_t i = 0; i < 32; ++i) {
    auto f = delegate->At(i);
    EXPECT_EQ(f->pixelBuffer()->format(), platform::media::PixelFormat::kNV12);
    EXPECT_EQ(f->width(), 640);
    EXPECT_EQ(f->height(), 480);
    EXPECT_EQ(f->rotation(), 0u);
  }
  for (size_t i = 1; i < 30; ++i) {
    EXPECT_NEAR(delegate->At(i)->time().Seconds() - delegate->At(i - 1)->time().Seconds(), 0.040, 1e-6) << i;
  }
  // Frame times follow the clock, not the position in the file. The clock does not move between
  // the last frame and the next pass, so both carry the same time; by file position frame 30 would
  // jump back 1.16 s.
  EXPECT_NEAR(delegate->At(30)->time().Seconds(), delegate->At(29)->time().Seconds(), 1e-6);
  // Indexes 30 and 31 are the first and second picture of the second pass. The check that pictures
  // 0 and 1 differ shows that the comparison can tell frames apart.
  EXPECT_TRUE(SamePicture(*delegate->At(30), *delegate->At(0)));
  EXPECT_TRUE(SamePicture(*delegate->At(31), *delegate->At(1)));
  EXPECT_FALSE(SamePicture(*delegate->At(1), *delegate->At(0)));
  EXPECT_EQ(delegate->adapts, 0);
  EXPECT_EQ(delegate->rotations, 0);
}

TEST_F(RTCFileVideoCapturerTest, StopThenStartBeginsANewPass) {
  capturer->setupFileName("clip.mp4");
  capturer->startCapture();
  ASSERT_TRUE(WaitFor([&] { return delegate->Count() == 1; }));
  for (size_t k = 2; k <= 3; ++k) {
    AdvanceToNextFrame(std::chrono::milliseconds(40));
    ASSERT_TRUE(WaitFor([&] { return delegate->Count() == k; }));
  }
  capturer->stopCapture();
  EXPECT_EQ(capturer->status(), 2);
  AdvanceToNextFrame(std::chrono::milliseconds(40));  // the frame already waiting still goes out
  ASSERT_TRUE(WaitFor([&] { return delegate->Count() == 4; }));
  // 200 ms would be time for five more frames, so a capturer still reading would show up here.
  clock->AdvanceBy(std::chrono::milliseconds(200));
  EXPECT_EQ(delegate->Count(), 4u);

  capturer->startCapture();
  ASSERT_TRUE(WaitFor([&] { return delegate->Count() == 5; }));
  // The fifth frame shows the clip's first picture: a restart begins at the top of the file and
  // does not resume at the place where it stopped.
  EXPECT_TRUE(SamePicture(*delegate->At(4), *delegate->At(0)));
}

}  // namespace
