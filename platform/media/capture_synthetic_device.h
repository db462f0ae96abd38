#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/timer_source.h"
#include "platform/media/capture_device.h"
#include "platform/media/synthetic_camera.h"

namespace platform::media {

// A camera without hardware: the synthetic camera's counter frames at the active format's size
// and the active frame rate, timed by the clock that is current when streaming starts (a
// simulated clock in tests). Frames are delivered on a serial queue of the device's own, with the
// clock's time as presentation time. Formats narrower than the counter row are not offered.
class SyntheticCaptureDevice : public CaptureDevice {
 public:
  SyntheticCaptureDevice(std::string uniqueID, std::string name, CaptureDevicePosition position,
                         std::vector<CaptureDeviceFormat> formats);
  ~SyntheticCaptureDevice() override;

  // A front and a back camera with 640x480, 960x540, 1280x720 and 1920x1080 at up to 30 fps.
  static std::vector<std::shared_ptr<CaptureDevice>> DefaultDevices();

  std::string uniqueID() const override { return uniqueID_; }
  std::string localizedName() const override { return name_; }
  CaptureDevicePosition position() const override { return position_; }
  std::vector<CaptureDeviceFormat> formats() const override { return formats_; }
  bool isFocusModeSupported(CaptureFocusMode mode) const override { return true; }
  bool isFocusPointOfInterestSupported() const override { return true; }

  bool startStreaming(FrameHandler handler, std::string* error) override;
  void stopStreaming() override;

  // Tests: the device refuses the configuration lock (taken by another client).
  void setRefusesLock(bool refuses) { refusesLock_ = refuses; }
  uint64_t framesProduced() const { return produced_.load(); }

 protected:
  bool canLock(std::string* error) override;
  void activeConfigurationChanged() override;

 private:
  void produce();

  const std::string uniqueID_;
  const std::string name_;
  const CaptureDevicePosition position_;
  const std::vector<CaptureDeviceFormat> formats_;
  const std::shared_ptr<dispatch::DispatchQueue> queue_;
  std::atomic<bool> refusesLock_{false};
  std::atomic<uint64_t> produced_{0};

  std::mutex streamMutex_;
  std::shared_ptr<dispatch::TimerSource> timer_;
  std::shared_ptr<dispatch::Clock> clock_;
  FrameHandler handler_;
  std::optional<SyntheticCamera> camera_;
};

}  // namespace platform::media
