#pragma once

#include <optional>
#include <string>

namespace webrtc {

// H.264 profiles as SDP's profile-level-id names them (RFC 6184 section 8.1).
enum class H264Profile {
  kProfileConstrainedBaseline = 0,
  kProfileBaseline = 1,
  kProfileMain = 2,
  kProfileConstrainedHigh = 3,
  kProfileHigh = 4,
  kProfilePredictiveHigh444 = 5,
};

// level_idc values; 1b is 0.
enum class H264Level {
  kLevel1_b = 0,
  kLevel1 = 10,
  kLevel1_1 = 11,
  kLevel1_2 = 12,
  kLevel1_3 = 13,
  kLevel2 = 20,
  kLevel2_1 = 21,
  kLevel2_2 = 22,
  kLevel3 = 30,
  kLevel3_1 = 31,
  kLevel3_2 = 32,
  kLevel4 = 40,
  kLevel4_1 = 41,
  kLevel4_2 = 42,
  kLevel5 = 50,
  kLevel5_1 = 51,
  kLevel5_2 = 52,
};

struct H264ProfileLevelId {
  H264Profile profile;
  H264Level level;
  bool operator==(const H264ProfileLevelId&) const = default;
};

// The six hex digits of a profile-level-id; nullopt for text of another form, an unknown
// profile or level.
std::optional<H264ProfileLevelId> ParseH264ProfileLevelId(const std::string& text);
// The six lower-case hex digits; nullopt for level 1b outside the profiles that can say it.
std::optional<std::string> H264ProfileLevelIdToString(const H264ProfileLevelId& id);

namespace H263 {
// H.263 profile records use the H.264 numbering.
using ProfileLevelId = H264ProfileLevelId;
}  // namespace H263

}  // namespace webrtc
