#pragma once

#include <cstdint>

namespace platform::media {

// Posted on the default notification center (no object) when the device orientation changes
// while notifications are generated, and when the application becomes active.
inline constexpr const char* kDeviceOrientationDidChangeNotification = "DeviceOrientationDidChangeNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";

// The orientation the device is held in: 0 unknown, 1 portrait, 2 upside down, 3 landscape left,
// 4 landscape right, 5 face up, 6 face down. A desktop has no sensor: it stays portrait unless
// set (by the demo's window or a test). Process-wide, thread-safe; begin/end calls are counted.
class CaptureDeviceOrientation {
 public:
  static int64_t current();
  static void set(int64_t orientation);
  static void beginGeneratingNotifications();
  static void endGeneratingNotifications();
  static bool isGeneratingNotifications();
  static void postApplicationDidBecomeActive();
};

}  // namespace platform::media
