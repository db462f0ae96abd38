#pragma once

namespace platform::media {

// Sizes and points of the capture layer, in pixels (sizes) or in a device's normalised
// coordinates (focus and exposure points, 0..1 on both axes).
struct CaptureSize {
  double width = 0;
  double height = 0;
  bool operator==(const CaptureSize&) const = default;
};

struct CapturePoint {
  double x = 0;
  double y = 0;
  bool operator==(const CapturePoint&) const = default;
};

}  // namespace platform::media
