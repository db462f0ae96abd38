/*
 * Keeps a camera's configuration behind one mutex: setters take effect only while locked_ is set,
 * and getters return copies. A new format or frame duration is stored first, then announced
 * through activeConfigurationChanged after the mutex is released, so an override can call the
 * getters without deadlocking on the non-recursive mutex_. Focus changes are stored without that
 * call.
 */
#include "platform/media/capture_device.h"

#include <algorithm>

namespace platform::media {

bool CaptureDevice::lockForConfiguration(std::string* error) {
  // The virtual check runs before mutex_ is taken, so an override may use the locking getters.
  if (!canLock(error)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  locked_ = true;
  return true;
}

void CaptureDevice::unlockForConfiguration() {
  std::lock_guard<std::mutex> lock(mutex_);
  locked_ = false;
}

bool CaptureDevice::isLockedForConfiguration() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return locked_;
}

bool CaptureDevice::setActiveFormat(const CaptureDeviceFormat& format) {
  auto all = formats();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!locked_ || std::find(all.begin(), all.end(), format) == all.end()) return false;
    // Choosing the current format again succeeds without notifying, so a streaming device is not
    // switched needlessly.
    if (activeFormat_ == format) return true;
    activeFormat_ = format;
  }
  activeConfigurationChanged();
  return true;
}

std::optional<CaptureDeviceFormat> CaptureDevice::activeFormat() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return activeFormat_;
}

bool CaptureDevice::setActiveVideoMinFrameDuration(MediaTime duration) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!locked_ || !duration.IsNumeric() || duration.Seconds() <= 0) return false;
    if (activeFormat_) {
      // A duration of 1/60 s means 60 fps and is refused when the format's maximum is 30; 1/30 s
      // passes, with 1e-6 absorbing rounding. Without an active format there is no upper limit.
      const double rate = 1.0 / duration.Seconds();
      if (rate > CaptureMaxFrameRate(*activeFormat_) + 1e-6) return false;
    }
    if (minFrameDuration_.IsValid() && CompareMediaTime(minFrameDuration_, duration) == 0) return true;
    minFrameDuration_ = duration;
  }
  activeConfigurationChanged();
  return true;
}

MediaTime CaptureDevice::activeVideoMinFrameDuration() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return minFrameDuration_;
}

double CaptureDevice::activeFrameRate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A set duration wins over the format: 1/24 s gives 24 even if the format reaches 60.
  if (minFrameDuration_.IsNumeric() && minFrameDuration_.Seconds() > 0) return 1.0 / minFrameDuration_.Seconds();
  return activeFormat_ ? CaptureMaxFrameRate(*activeFormat_) : 0;
}

void CaptureDevice::setFocusPointOfInterest(CapturePoint point) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Without the configuration lock the point is silently ignored.
  if (locked_) focusPoint_ = point;
}

void CaptureDevice::setFocusMode(CaptureFocusMode mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (locked_) focusMode_ = mode;
}

CapturePoint CaptureDevice::focusPointOfInterest() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return focusPoint_;
}

CaptureFocusMode CaptureDevice::focusMode() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return focusMode_;
}

double CaptureMaxFrameRate(const CaptureDeviceFormat& format) {
  double best = 0;
  for (const auto& range : format.videoSupportedFrameRateRanges) best = std::max(best, range.maxFrameRate);
  return best;
}

}  // namespace platform::media
