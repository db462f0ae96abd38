/*
 * Holds the orientation and a count of notification requests in two atomics, without a mutex. A
 * change is always stored, but posted only while the count is above zero.
 */
#include "platform/media/capture_device_orientation.h"

#include <atomic>

#include "platform/foundation/notification_center.h"

namespace platform::media {

namespace {
std::atomic<int64_t> g_orientation{1};
std::atomic<int> g_generating{0};
}  // namespace

int64_t CaptureDeviceOrientation::current() { return g_orientation.load(); }

void CaptureDeviceOrientation::set(int64_t orientation) {
  // exchange returns the previous value, so going from 1 to 3 posts and setting 3 again does not.
  if (g_orientation.exchange(orientation) != orientation && g_generating.load() > 0) {
    foundation::NotificationCenter::defaultCenter().postNotificationName(kDeviceOrientationDidChangeNotification);
  }
}

void CaptureDeviceOrientation::beginGeneratingNotifications() { ++g_generating; }

void CaptureDeviceOrientation::endGeneratingNotifications() {
  int current = g_generating.load();
  // A failed exchange reloads current, so the count cannot drop below zero even when ends race.
  while (current > 0 && !g_generating.compare_exchange_weak(current, current - 1)) {
  }
}

bool CaptureDeviceOrientation::isGeneratingNotifications() { return g_generating.load() > 0; }

void CaptureDeviceOrientation::postApplicationDidBecomeActive() {
  foundation::NotificationCenter::defaultCenter().postNotificationName(kApplicationDidBecomeActiveNotification);
}

}  // namespace platform::media
