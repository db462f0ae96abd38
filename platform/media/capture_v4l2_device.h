#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/capture_device.h"
#include "platform/media/capture_v4l2_io.h"

namespace platform::media {

// A V4L2 camera (memory-mapped streaming). Offers its NV12 sizes as '420f' formats and its YUYV
// sizes as '420v' (converted to NV12); frame rates from the driver's discrete intervals.
// Streaming runs a thread of its own that dequeues, converts, hands over and requeues buffers.
class V4l2CaptureDevice : public CaptureDevice {
 public:
  // nullptr unless the node opens and is a streaming video-capture device with a usable format.
  static std::shared_ptr<V4l2CaptureDevice> Open(const std::string& path,
                                                 std::shared_ptr<V4l2Io> io = V4l2Io::System());
  ~V4l2CaptureDevice() override;

  std::string uniqueID() const override { return path_; }
  std::string localizedName() const override { return name_; }
  // A desktop camera faces the user.
  CaptureDevicePosition position() const override { return CaptureDevicePosition::kFront; }
  std::vector<CaptureDeviceFormat> formats() const override { return formats_; }

  bool startStreaming(FrameHandler handler, std::string* error) override;
  void stopStreaming() override;

 protected:
  void activeConfigurationChanged() override;

 private:
  struct Mapping {
    void* address = nullptr;
    size_t length = 0;
  };

  V4l2CaptureDevice(std::string path, std::shared_ptr<V4l2Io> io, int fd);
  bool enumerate();
  void loop(uint32_t fourcc, int width, int height, FrameHandler handler);
  void releaseBuffers();

  const std::string path_;
  const std::shared_ptr<V4l2Io> io_;
  const int fd_;
  std::string name_;
  std::vector<CaptureDeviceFormat> formats_;
  std::map<size_t, uint32_t> driverFourcc_;  // format index -> V4L2 pixel format

  std::mutex streamMutex_;
  std::vector<Mapping> mappings_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  FrameHandler handler_;
};

}  // namespace platform::media
