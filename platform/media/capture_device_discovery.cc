/*
 * Serves the process's camera list from a cached scan, unless a test list is set. Callers get a
 * copy of the vector, but its shared pointers lead to the same devices.
 */
#include "platform/media/capture_device_discovery.h"

#include <mutex>
#include <string>

#include "platform/media/capture_synthetic_device.h"
#include "platform/media/capture_v4l2_device.h"

namespace platform::media {

namespace {

std::mutex g_mutex;
std::optional<std::vector<std::shared_ptr<CaptureDevice>>> g_found;
std::optional<std::vector<std::shared_ptr<CaptureDevice>>> g_testing;

std::vector<std::shared_ptr<CaptureDevice>> Scan() {
  std::vector<std::shared_ptr<CaptureDevice>> devices;
  // Every index is tried, since a missing node does not mean that higher ones are missing too.
  for (int i = 0; i < 64; ++i) {
    if (auto device = V4l2CaptureDevice::Open("/dev/video" + std::to_string(i))) devices.push_back(device);
  }
  if (devices.empty()) devices = SyntheticCaptureDevice::DefaultDevices();
  return devices;
}

}  // namespace

std::vector<std::shared_ptr<CaptureDevice>> CaptureDeviceDiscovery::videoDevices() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // An empty test list still counts as set and yields no cameras.
  if (g_testing) return *g_testing;
  // Scanning under g_mutex makes simultaneous first callers share one scan.
  if (!g_found) g_found = Scan();
  return *g_found;
}

void CaptureDeviceDiscovery::setDevicesForTesting(
    std::optional<std::vector<std::shared_ptr<CaptureDevice>>> devices) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_testing = std::move(devices);
}

}  // namespace platform::media
