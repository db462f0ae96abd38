#pragma once

#include <optional>
#include <string>

#include "engine/api/video_codecs/h264_profile_level_id.h"

// An H.263 profile and level record in the H.264 numbering, with its profile-level-id text.
class MCloudRTCH263ProfileLevelId {
 public:
  // Keeps the text; profile and level are set when the text parses.
  static MCloudRTCH263ProfileLevelId initWithHexString(const std::string& hexString);
  // Keeps both; the text is empty when the pair has none.
  static MCloudRTCH263ProfileLevelId initWithProfile(unsigned profile, unsigned level);

  unsigned profile = 0;
  unsigned level = 0;
  std::string hexString;
};

// The most a device type can do (the platform's device table), nullopt for devices not listed.
struct UIDeviceH263Profile {
  static std::optional<webrtc::H263::ProfileLevelId> maxSupportedH263Profile();  // this device
  static std::optional<webrtc::H263::ProfileLevelId> maxSupportedH263ProfileForDeviceType(const std::string& type);
};
