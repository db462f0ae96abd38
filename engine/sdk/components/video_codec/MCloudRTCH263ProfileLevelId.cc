/*
 * Converts between profile-level-id text and numeric profile and level, and looks up the highest
 * profile and level of a device model. The conversions rely on webrtc's H.264 parser and
 * formatter, so the numbers are those of its H.264 enums. The device lookup is a linear search
 * through a fixed table of model names, independent of the conversions.
 */
#include "engine/sdk/components/video_codec/MCloudRTCH263ProfileLevelId.h"

#include <vector>

#include "platform/foundation/device_info.h"

MCloudRTCH263ProfileLevelId MCloudRTCH263ProfileLevelId::initWithHexString(const std::string& hexString) {
  MCloudRTCH263ProfileLevelId id;
  id.hexString = hexString;
  // Text that does not parse leaves profile and level at 0, with hexString still holding the
  // input.
  if (auto parsed = webrtc::ParseH264ProfileLevelId(hexString)) {
    id.profile = static_cast<unsigned>(parsed->profile);
    id.level = static_cast<unsigned>(parsed->level);
  }
  return id;
}

MCloudRTCH263ProfileLevelId MCloudRTCH263ProfileLevelId::initWithProfile(unsigned profile, unsigned level) {
  MCloudRTCH263ProfileLevelId id;
  id.profile = profile;
  id.level = level;
  // The bound keeps the cast within the values of H264Profile. A larger profile is still stored,
  // with empty text. The level has no such check here; a pair the formatter rejects gives nullopt,
  // which becomes the empty string.
  if (profile <= static_cast<unsigned>(webrtc::H264Profile::kProfilePredictiveHigh444)) {
    id.hexString = webrtc::H264ProfileLevelIdToString(
                       {static_cast<webrtc::H264Profile>(profile), static_cast<webrtc::H264Level>(level)})
                       .value_or("");
  }
  return id;
}

namespace {

struct Row {
  const char* prefix;  // device family and major number, e.g. "iPhone10,"
  std::vector<int> minors;
  // Profile and level are cast unchecked to webrtc::H264Profile and webrtc::H264Level, so a new
  // row must use those enums' values.
  int profile;
  int level;
};

const std::vector<Row>& Table() {
  // Built on the first call and shared afterwards. A family may have several rows if their minors
  // differ: "iPad7," has 1 to 6 with level 42 and, further down, 11 and 12 with level 41.
  static const std::vector<Row> rows = {
      {"iPhone10,", {1, 2, 3, 4, 5, 6}, 4, 52}, {"iPhone11,", {2, 4, 6, 8}, 4, 52},
      {"iPhone12,", {1, 3, 5}, 4, 52},          {"iPhone9,", {1, 2, 3, 4}, 4, 51},
      {"iPhone6,", {1, 2}, 4, 42},              {"iPhone7,", {1, 2}, 4, 42},
      {"iPhone8,", {1, 2, 4}, 4, 42},           {"iPhone4,", {1}, 4, 41},
      {"iPhone5,", {1, 2, 3, 4}, 4, 41},        {"iPod9,", {1}, 2, 41},
      {"iPod7,", {1}, 2, 41},                   {"iPod5,", {1}, 2, 31},
      {"iPad8,", {1, 2, 3, 4, 5, 6, 7, 8}, 4, 52},
      {"iPad4,", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 4, 42},
      {"iPad5,", {1, 2, 3, 4}, 4, 42},          {"iPad6,", {3, 4, 7, 8, 11, 12}, 4, 42},
      {"iPad7,", {1, 2, 3, 4, 5, 6}, 4, 42},    {"iPad2,", {1, 2, 3, 4, 5, 6, 7}, 4, 41},
      {"iPad3,", {1, 2, 3, 4, 5, 6}, 4, 41},    {"iPad7,", {11, 12}, 4, 41},
      {"iPad11,", {1, 2, 3, 4}, 4, 41},
  };
  return rows;
}

}  // namespace

std::optional<webrtc::H263::ProfileLevelId> UIDeviceH263Profile::maxSupportedH263ProfileForDeviceType(
    const std::string& type) {
  for (const auto& row : Table()) {
    for (int minor : row.minors) {
      // The whole name is compared, so "iPad7,1" does not match "iPad7,11". "iPhone10,3" fails
      // against minors 1 and 2, matches 3 and returns profile 4, level 52.
      if (type == row.prefix + std::to_string(minor)) {
        return webrtc::H263::ProfileLevelId{static_cast<webrtc::H264Profile>(row.profile),
                                            static_cast<webrtc::H264Level>(row.level)};
      }
    }
  }
  return std::nullopt;
}

std::optional<webrtc::H263::ProfileLevelId> UIDeviceH263Profile::maxSupportedH263Profile() {
  return maxSupportedH263ProfileForDeviceType(platform::foundation::DeviceInfo::machine());
}
