#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/media/capture_device.h"

namespace platform::media {

// The video capture devices of the machine: every V4L2 capture node under /dev/video*, or, when
// there is none (a server, a container, CI), a synthetic front and back camera. Found once and
// kept for the process. Thread-safe.
class CaptureDeviceDiscovery {
 public:
  static std::vector<std::shared_ptr<CaptureDevice>> videoDevices();
  // Tests: a fixed list in place of the machine's (nullopt restores it).
  static void setDevicesForTesting(std::optional<std::vector<std::shared_ptr<CaptureDevice>>> devices);
};

}  // namespace platform::media
