#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/api/video/encoded_image.h"

enum class MCloudRTCFrameType { MCloudRTCFrameTypeEmptyFrame = 0, MCloudRTCFrameTypeVideoFrameKey = 3, MCloudRTCFrameTypeVideoFrameDelta = 4 };

// The platform layer's encoded frame.
struct MCloudRTCEncodedImage {
  std::shared_ptr<const std::vector<uint8_t>> buffer;
  int32_t encodedWidth = 0;
  int32_t encodedHeight = 0;
  uint32_t timeStamp = 0;
  int64_t captureTimeMs = 0;
  int64_t ntpTimeMs = 0;
  MCloudRTCFrameType frameType = MCloudRTCFrameType::MCloudRTCFrameTypeVideoFrameDelta;
  webrtc::VideoRotation rotation = webrtc::kVideoRotation_0;
  webrtc::VideoContentType contentType = webrtc::VideoContentType::kUnspecified;
  int qp = -1;
  bool timingFlagsInvalid = true;
  int64_t flvPtsMs = 0;
  uint32_t ssrc = 0;

  MCloudRTCEncodedImage() = default;
  // Copies the native image, its SSRC and presentation time included.
  explicit MCloudRTCEncodedImage(const webrtc::EncodedImage& native);
  // The native image; the presentation time and SSRC stay behind.
  webrtc::EncodedImage nativeEncodedImage() const;
};
