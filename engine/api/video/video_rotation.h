/*
 * Names the four right-angle rotations by their value in degrees.
 */
#pragma once

namespace webrtc {

enum VideoRotation {
  kVideoRotation_0 = 0,
  kVideoRotation_90 = 90,
  kVideoRotation_180 = 180,
  kVideoRotation_270 = 270,
};

}  // namespace webrtc
