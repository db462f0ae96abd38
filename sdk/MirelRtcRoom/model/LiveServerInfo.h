#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>

// Audio and video format of a live push. All fields 0 by default.
struct RtcLiveAuidoVideoParameters {
  uint32_t fps = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t vBitrate = 0;
  int64_t vEncodeType = 0;
  uint32_t sampleRate = 0;
  uint32_t sampleSize = 0;
  uint32_t channelCount = 0;
  uint32_t aBitRate = 0;
  int64_t aEncodeType = 0;

  bool operator==(const RtcLiveAuidoVideoParameters&) const = default;
};

// One live (relayed) push target. The settings and the client configuration hold it by
// std::shared_ptr, so later changes to the object are seen by every holder; the C++ copy copies
// all six fields (avParam as a copy).
struct LiveServerInfo {
  bool isEnable = false;
  std::string url;
  std::string mixTemplate;
  bool isMix = false;
  bool isReocrding = false;
  std::optional<RtcLiveAuidoVideoParameters> avParam;

  LiveServerInfo() = default;
  // isEnable YES and the four given fields; avParam stays unset.
  LiveServerInfo(std::string url, bool isMix, bool isRecording, std::string mixTemplate);

  // What signalling sends for this target: null when url is empty, otherwise "url", "mix" and
  // "mixTemplate" (kDefaultMixTemplate when empty).
  Json::Value getSignalInfo() const;

  static constexpr const char* kDefaultMixTemplate = "side_by_side_primary_360p_4_3";
};
