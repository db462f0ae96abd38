#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Parameter records handed to the processing plug-ins (beauty, video process, audio process).

struct MRTCAudioMixingParams {
  std::string filePath;  // the audio file to mix in
  bool loopback = false;
  int64_t cycle = 0;  // number of plays
};

struct MRTCDimensions {
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const MRTCDimensions&) const = default;
};

struct RtcBeautyConfig {
  MRTCDimensions dimensions;
  bool landscapeLeft = false;
  int64_t frameRate = 0;
};

// Effect resource for the beauty plug-in's human segmentation.
struct MRTCEffectParams {
  std::string resourcePath;
  std::string resourceId;
};

struct MRTCRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const MRTCRect&) const = default;
};

// RGBA, each component 0..1.
struct MRTCColor {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
  bool operator==(const MRTCColor&) const = default;
  static MRTCColor white() { return MRTCColor{1, 1, 1, 1}; }
  static MRTCColor black() { return MRTCColor{0, 0, 0, 1}; }
};

// One watermark.
struct MRTCWatermarkParam {
  int64_t watermarkType = 0;
  MRTCRect rect;
  std::optional<std::string> watermarkResource;  // text or image reference
  double textSize = 32;
  MRTCColor textColor = MRTCColor::white();
  MRTCColor strokeColor = MRTCColor::black();
  double strokeWidth = 1;

  // The same object, or every field equal; an unset resource equals nothing, not even another
  // unset one.
  bool isEqual(const MRTCWatermarkParam& other) const;
};

// A list of watermarks. The list is shared: a copy refers to the same list object.
struct MRTCWatermarkParams {
  std::shared_ptr<std::vector<MRTCWatermarkParam>> params;

  // The same object, or lists of the same length whose entries are pairwise equal in order.
  bool isEqual(const MRTCWatermarkParams& other) const;
};

struct MRTCVideoProcessConfig {
  int fps = 0;
  MRTCDimensions resolution;

  // The record's own copy rule: the resolution only, fps 0.
  MRTCVideoProcessConfig copy() const {
    MRTCVideoProcessConfig c;
    c.resolution = resolution;
    return c;
  }
};
