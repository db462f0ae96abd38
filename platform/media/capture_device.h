#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/capture_geometry.h"
#include "platform/media/media_time.h"
#include "platform/media/pixel_buffer.h"

namespace platform::media {

constexpr uint32_t CaptureFourCC(char a, char b, char c, char d) {
  return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
         uint32_t(uint8_t(d));
}
// Bi-planar 4:2:0, full range and video range: both are delivered as NV12 buffers.
inline constexpr uint32_t kCapturePixelFormat420f = CaptureFourCC('4', '2', '0', 'f');
inline constexpr uint32_t kCapturePixelFormat420v = CaptureFourCC('4', '2', '0', 'v');

enum class CaptureDevicePosition : int { kUnspecified = 0, kBack = 1, kFront = 2 };
enum class CaptureFocusMode : int { kLocked = 0, kAutoFocus = 1, kContinuousAutoFocus = 2 };

struct CaptureFrameRateRange {
  double minFrameRate = 0;
  double maxFrameRate = 0;
  bool operator==(const CaptureFrameRateRange&) const = default;
};

// One way a device can capture: pixel format (media subtype), size, frame-rate ranges.
struct CaptureDeviceFormat {
  uint32_t mediaSubType = kCapturePixelFormat420f;
  int width = 0;
  int height = 0;
  std::vector<CaptureFrameRateRange> videoSupportedFrameRateRanges;
  bool operator==(const CaptureDeviceFormat&) const = default;
};

// A captured picture as the device delivers it, in the format's orientation (landscape sensor).
struct CaptureDeviceFrame {
  std::shared_ptr<PixelBuffer> buffer;
  MediaTime presentation_time;
};

// A camera. Configuration (active format, frame duration, focus) needs the device locked for
// configuration by the caller; streaming is driven by the capture session that uses the device
// as its input. Thread-safe.
class CaptureDevice {
 public:
  using FrameHandler = std::function<void(const CaptureDeviceFrame&)>;

  virtual ~CaptureDevice() = default;

  virtual std::string uniqueID() const = 0;
  virtual std::string localizedName() const = 0;
  virtual CaptureDevicePosition position() const = 0;
  virtual std::vector<CaptureDeviceFormat> formats() const = 0;

  bool lockForConfiguration(std::string* error);
  void unlockForConfiguration();
  bool isLockedForConfiguration() const;

  // Both need the lock; false without it (the platform raised there).
  bool setActiveFormat(const CaptureDeviceFormat& format);
  std::optional<CaptureDeviceFormat> activeFormat() const;
  bool setActiveVideoMinFrameDuration(MediaTime duration);
  MediaTime activeVideoMinFrameDuration() const;
  // The rate the active frame duration gives (0 when unset).
  double activeFrameRate() const;

  virtual bool isFocusModeSupported(CaptureFocusMode mode) const { return false; }
  virtual bool isFocusPointOfInterestSupported() const { return false; }
  void setFocusPointOfInterest(CapturePoint point);
  void setFocusMode(CaptureFocusMode mode);
  CapturePoint focusPointOfInterest() const;
  CaptureFocusMode focusMode() const;

  // Called by the session: frames at the active format and rate go to `handler` on a thread of
  // the device's own until stopStreaming returns.
  virtual bool startStreaming(FrameHandler handler, std::string* error) = 0;
  virtual void stopStreaming() = 0;

 protected:
  // Subclasses may refuse a lock (a camera taken by another process).
  virtual bool canLock(std::string* error) { return true; }
  // After the active format or frame duration changed: a streaming device switches to it.
  virtual void activeConfigurationChanged() {}

 private:
  mutable std::mutex mutex_;
  bool locked_ = false;
  std::optional<CaptureDeviceFormat> activeFormat_;
  MediaTime minFrameDuration_ = MediaTime::Invalid();
  CapturePoint focusPoint_{0.5, 0.5};
  CaptureFocusMode focusMode_ = CaptureFocusMode::kContinuousAutoFocus;
};

// The largest maxFrameRate of the format's ranges (0 without ranges).
double CaptureMaxFrameRate(const CaptureDeviceFormat& format);

}  // namespace platform::media
