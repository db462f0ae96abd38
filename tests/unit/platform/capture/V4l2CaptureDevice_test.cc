/*
 * Runs the V4L2 capture device against a driver held in memory and checks which formats it offers,
 * which nodes it refuses and in what order it makes its calls. The device reaches the driver
 * through an I/O interface, and the test keeps a shared pointer to the same object so that it can
 * change capabilities and read the call log. While streaming, the device polls, takes a filled
 * buffer, converts it and hands the frame to the test's callback, so the driver's state and the
 * collected frames each sit behind a mutex. The frames and the log are compared after streaming
 * has stopped.
 */
#include "platform/media/capture_v4l2_device.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <sys/mman.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::media::CaptureDeviceFormat;
using platform::media::kCapturePixelFormat420f;
using platform::media::kCapturePixelFormat420v;

// A camera driver in memory: answers the V4L2 calls the device makes and records them.
class FakeDriver : public platform::media::V4l2Io {
 public:
  static constexpr int kFd = 7;

  int Open(const char* path, int) override {
    if (std::string(path) != "/dev/video0") {
      errno = ENOENT;
      return -1;
    }
    return kFd;
  }
  int Close(int) override {
    Record("close");
    return 0;
  }
  void* Mmap(size_t length, int, off_t offset) override {
    std::lock_guard<std::mutex> lock(mutex);
    // QUERYBUF hands out index times length as the offset, so the division gives the index back:
    // at 1280x720 a buffer has 1843200 bytes, and that offset is buffer 1.
    size_t index = static_cast<size_t>(offset) / length;
    if (index >= buffers.size()) return MAP_FAILED;
    buffers[index].resize(length);
    calls.push_back("mmap");
    // The device reads straight from this vector, so its storage must not move while mapped.
    // Munmap therefore only records the call; the memory goes away with the next REQBUFS.
    return buffers[index].data();
  }
  int Munmap(void*, size_t) override {
    Record("munmap");
    return 0;
  }
  int PollReadable(int, int) override {
    std::unique_lock<std::mutex> lock(mutex);
    if (!streaming || queued.empty() || framesLeft == 0) {
      // The lock is released before sleeping so that other calls can get in meanwhile. The short
      // sleep stands in for the poll timeout and keeps the caller from spinning.
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return 0;
    }
    return 1;
  }
  int Ioctl(int fd, unsigned long request, void* arg) override {
    // Held for the whole call, so the cases below append to the log directly. Calling Record here
    // would lock the same mutex a second time and hang.
    std::lock_guard<std::mutex> lock(mutex);
    switch (request) {
      case VIDIOC_QUERYCAP: {
        auto* cap = static_cast<v4l2_capability*>(arg);
        std::strcpy(reinterpret_cast<char*>(cap->card), "Fake Cam");
        cap->capabilities = capabilities;
        return 0;
      }
      case VIDIOC_ENUM_FMT: {
        auto* d = static_cast<v4l2_fmtdesc*>(arg);
        const uint32_t fmts[] = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_NV12};
        // EINVAL for an index past the end is how V4L2 ends an enumeration; without it the caller
        // would never stop counting.
        if (d->index >= 3) return Fail(EINVAL);
        d->pixelformat = fmts[d->index];
        return 0;
      }
      case VIDIOC_ENUM_FRAMESIZES: {
        auto* s = static_cast<v4l2_frmsizeenum*>(arg);
        if (s->pixel_format == V4L2_PIX_FMT_YUYV && s->index < 2) {
          s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
          s->discrete = s->index == 0 ? v4l2_frmsize_discrete{640, 480} : v4l2_frmsize_discrete{1280, 720};
          return 0;
        }
        if (s->pixel_format == V4L2_PIX_FMT_NV12 && s->index == 0) {
          s->type = V4L2_FRMSIZE_TYPE_STEPWISE;
          // The order is minimum, maximum and step, for width and then height. The device is
          // expected to offer just the maximum, 1920x1080.
          s->stepwise = {16, 1920, 16, 16, 1080, 16};
          return 0;
        }
        return Fail(EINVAL);
      }
      case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto* i = static_cast<v4l2_frmivalenum*>(arg);
        if (i->index >= 2) return Fail(EINVAL);
        i->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        // This is a frame interval in seconds, so 1/30 becomes a rate of 30.
        i->discrete = {1, i->index == 0 ? 30u : 15u};
        return 0;
      }
      case VIDIOC_S_FMT: {
        auto* f = static_cast<v4l2_format*>(arg);
        width = f->fmt.pix.width;
        height = f->fmt.pix.height;
        calls.push_back("S_FMT " + std::to_string(width) + "x" + std::to_string(height) + " " +
                        (f->fmt.pix.pixelformat == V4L2_PIX_FMT_YUYV ? "YUYV" : "NV12"));
        return 0;
      }
      case VIDIOC_S_PARM: {
        auto* p = static_cast<v4l2_streamparm*>(arg);
        calls.push_back("S_PARM " + std::to_string(p->parm.capture.timeperframe.numerator) + "/" +
                        std::to_string(p->parm.capture.timeperframe.denominator));
        return 0;
      }
      case VIDIOC_REQBUFS: {
        auto* r = static_cast<v4l2_requestbuffers*>(arg);
        calls.push_back("REQBUFS " + std::to_string(r->count));
        // The reduced count goes back through the argument, and the device has to work with it:
        // had it gone on with its 4, the log would show buffers 2 and 3. A count of 0 frees the
        // buffers.
        if (r->count > 2) r->count = 2;  // the driver gives fewer than asked
        buffers.assign(r->count, {});
        return 0;
      }
      case VIDIOC_QUERYBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        // YUYV takes two bytes per pixel. The size comes from the last S_FMT, so the format has to
        // be set before the buffers are queried.
        b->length = width * height * 2;
        b->m.offset = b->index * b->length;
        calls.push_back("QUERYBUF " + std::to_string(b->index));
        return 0;
      }
      case VIDIOC_QBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        queued.push_back(b->index);
        // Only the first round of queueing is logged. Buffers handed back during streaming depend
        // on thread timing and would make the log differ from run to run.
        if (!streaming) calls.push_back("QBUF " + std::to_string(b->index));
        return 0;
      }
      case VIDIOC_DQBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        // With nothing to hand out the call fails with EAGAIN, as a non-blocking device does, and
        // does not wait.
        if (queued.empty() || framesLeft == 0) return Fail(EAGAIN);
        b->index = queued.front();
        queued.pop_front();
        --framesLeft;
        // A YUYV picture: Y 0x50, U 0x60, V 0x70.
        auto& mem = buffers[b->index];
        for (size_t i = 0; i + 3 < mem.size(); i += 4) {
          mem[i] = 0x50;
          mem[i + 1] = 0x60;
          mem[i + 2] = 0x50;
          mem[i + 3] = 0x70;
        }
        b->bytesused = static_cast<uint32_t>(mem.size());
        return 0;
      }
      case VIDIOC_STREAMON:
        streaming = true;
        calls.push_back("STREAMON");
        return 0;
      case VIDIOC_STREAMOFF:
        streaming = false;
        calls.push_back("STREAMOFF");
        return 0;
    }
    return Fail(ENOTTY);
  }

  int Fail(int e) {
    errno = e;
    return -1;
  }
  void Record(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(call);
  }

  // Guards the fields below once the device is streaming; the capabilities are set by a test
  // before it opens the device.
  std::mutex mutex;
  uint32_t capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
  uint32_t width = 0;
  uint32_t height = 0;
  bool streaming = false;
  // The driver stops after this many frames, so the streaming test can wait for exactly five.
  int framesLeft = 5;
  std::vector<std::vector<uint8_t>> buffers;
  std::deque<uint32_t> queued;
  std::vector<std::string> calls;
};

TEST(V4l2CaptureDevice, EnumeratesNv12AndYuyvSizesWithTheirRates) {
  auto driver = std::make_shared<FakeDriver>();
  auto device = platform::media::V4l2CaptureDevice::Open("/dev/video0", driver);
  ASSERT_TRUE(device);
  EXPECT_EQ(device->localizedName(), "Fake Cam");
  // YUYV sizes appear as 420v because they are converted, and NV12 appears as 420f. The driver
  // also lists MJPEG, which must not show up.
  const std::vector<CaptureDeviceFormat> expected{
      {kCapturePixelFormat420v, 640, 480, {{30, 30}, {15, 15}}},
      {kCapturePixelFormat420v, 1280, 720, {{30, 30}, {15, 15}}},
      {kCapturePixelFormat420f, 1920, 1080, {{30, 30}, {15, 15}}},
  };
  EXPECT_EQ(device->formats(), expected);
}

TEST(V4l2CaptureDevice, NonCaptureNodesAndMissingNodesAreRefused) {
  auto driver = std::make_shared<FakeDriver>();
  EXPECT_FALSE(platform::media::V4l2CaptureDevice::Open("/dev/video9", driver));
  // Each node lacks one of the two required abilities, first capture and then streaming, so
  // neither flag is enough alone.
  driver->capabilities = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
  EXPECT_FALSE(platform::media::V4l2CaptureDevice::Open("/dev/video0", driver));
  driver->capabilities = V4L2_CAP_VIDEO_CAPTURE;  // read() only, no streaming
  EXPECT_FALSE(platform::media::V4l2CaptureDevice::Open("/dev/video0", driver));
}

TEST(V4l2CaptureDevice, StreamsInTheSequenceTheDriverExpectsAndConvertsToNv12) {
  auto driver = std::make_shared<FakeDriver>();
  auto device = platform::media::V4l2CaptureDevice::Open("/dev/video0", driver);
  ASSERT_TRUE(device);
  ASSERT_TRUE(device->lockForConfiguration(nullptr));
  // Entry 1 is the 1280x720 YUYV format, so the frames have to be converted on their way to NV12.
  ASSERT_TRUE(device->setActiveFormat(device->formats()[1]));
  ASSERT_TRUE(device->setActiveVideoMinFrameDuration(platform::media::MediaTime::Make(1, 15)));
  device->unlockForConfiguration();

  std::mutex m;
  std::condition_variable cv;
  std::vector<platform::media::CaptureDeviceFrame> frames;
  std::string error;
  ASSERT_TRUE(device->startStreaming(
      [&](const platform::media::CaptureDeviceFrame& f) {
        // The callback runs while this thread waits below, so the list needs the lock.
        std::lock_guard<std::mutex> lock(m);
        frames.push_back(f);
        cv.notify_all();
      },
      &error))
      << error;
  {
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return frames.size() == 5; }));
  }
  // Nothing is delivered after this, which is why the frames can be read below without the lock.
  // It also puts the shutdown calls into the log before it is compared.
  device->stopStreaming();

  const auto& f = *frames.front().buffer;
  EXPECT_EQ(f.format(), platform::media::PixelFormat::kNV12);
  EXPECT_EQ(f.width(), 1280);
  EXPECT_EQ(f.height(), 720);
  EXPECT_EQ(f.planeData(0)[0], 0x50);
  // The second NV12 plane holds U and V in turn, so its first two bytes are one pair. Swapped
  // chroma would show here as 0x70 before 0x60.
  EXPECT_EQ(f.planeData(1)[0], 0x60);
  EXPECT_EQ(f.planeData(1)[1], 0x70);
  EXPECT_GT(frames[1].presentation_time.Seconds(), frames[0].presentation_time.Seconds());

  // All buffers are mapped and queued before STREAMON, and at the end streaming stops before they
  // are unmapped and released. The duration of 1/15 arrives as 1000/15000. There is no "close"
  // because the device object is still alive at this point.
  const std::vector<std::string> expected{
      "S_FMT 1280x720 YUYV", "S_PARM 1000/15000", "REQBUFS 4", "QUERYBUF 0", "mmap", "QBUF 0",
      "QUERYBUF 1",          "mmap",              "QBUF 1",    "STREAMON",   "STREAMOFF", "munmap",
      "munmap",              "REQBUFS 0"};
  std::lock_guard<std::mutex> lock(driver->mutex);
  EXPECT_EQ(driver->calls, expected);
}

}  // namespace
