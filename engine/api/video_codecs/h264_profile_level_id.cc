/*
 * Converts between the six-digit profile-level-id text and a profile and level pair. Parsing
 * splits the number into three bytes, profile_idc, constraint flags and level_idc, then maps the
 * first two to a profile and the last to a level. Printing writes fixed flags for a given profile
 * and level, so different texts can parse to the same pair and print alike.
 */
#include "engine/api/video_codecs/h264_profile_level_id.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace webrtc {
namespace {

constexpr uint8_t kConstraintSet0 = 0x80;
constexpr uint8_t kConstraintSet1 = 0x40;
constexpr uint8_t kConstraintSet3 = 0x10;

bool KnownLevel(int level_idc) {
  switch (level_idc) {
    case 10: case 11: case 12: case 13: case 20: case 21: case 22: case 30: case 31: case 32:
    case 40: case 41: case 42: case 50: case 51: case 52:
      return true;
    default:
      return false;
  }
}

// The profile byte alone does not decide: with flags 0xE0, 0x42 gives Constrained Baseline because
// bit 0x40 is set, while 0x4D gives it because of 0x80.
std::optional<H264Profile> ProfileOf(uint8_t profile_idc, uint8_t iop) {
  switch (profile_idc) {
    case 0x42:  // Baseline; constraint_set1 makes it Constrained Baseline
      return (iop & kConstraintSet1) ? H264Profile::kProfileConstrainedBaseline : H264Profile::kProfileBaseline;
    case 0x4D:  // Main; constraint_set0 means it is also Constrained Baseline
      return (iop & kConstraintSet0) ? H264Profile::kProfileConstrainedBaseline : H264Profile::kProfileMain;
    case 0x58:  // Extended: decodable as Baseline only with the constraint flags
      if ((iop & (kConstraintSet0 | kConstraintSet1)) == (kConstraintSet0 | kConstraintSet1)) {
        return H264Profile::kProfileConstrainedBaseline;
      }
      if (iop & kConstraintSet0) return H264Profile::kProfileBaseline;
      return std::nullopt;
    case 0x64:  // High; constraint_set4 and 5 make it Constrained High
      return (iop & 0x0C) == 0x0C ? H264Profile::kProfileConstrainedHigh : H264Profile::kProfileHigh;
    case 0xF4:
      return H264Profile::kProfilePredictiveHigh444;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<H264ProfileLevelId> ParseH264ProfileLevelId(const std::string& text) {
  if (text.size() != 6) return std::nullopt;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  // Six checked hex digits fit in 24 bits, so nothing overflows. 42e01f splits into 0x42, 0xE0 and
  // 31: Constrained Baseline, level 3.1.
  const unsigned long value = std::strtoul(text.c_str(), nullptr, 16);
  const uint8_t profile_idc = static_cast<uint8_t>(value >> 16);
  const uint8_t iop = static_cast<uint8_t>(value >> 8);
  const int level_idc = static_cast<int>(value & 0xFF);
  auto profile = ProfileOf(profile_idc, iop);
  if (!profile) return std::nullopt;
  // Level 1b: level_idc 11 with constraint_set3 in the Baseline family, or level_idc 9.
  const bool baseline_family = profile_idc == 0x42 || profile_idc == 0x4D || profile_idc == 0x58;
  // Must precede the level check: 9 is not in KnownLevel, and 11 would otherwise come out as level
  // 1.1. 42f00b has flag 0x10 set and level_idc 11, so it is 1b.
  if ((level_idc == 11 && baseline_family && (iop & kConstraintSet3)) || level_idc == 9) {
    return H264ProfileLevelId{*profile, H264Level::kLevel1_b};
  }
  // Keeps the cast below within the named enumerators; a text level of 00 is refused although
  // kLevel1_b is 0.
  if (!KnownLevel(level_idc)) return std::nullopt;
  return H264ProfileLevelId{*profile, static_cast<H264Level>(level_idc)};
}

std::optional<std::string> H264ProfileLevelIdToString(const H264ProfileLevelId& id) {
  int profile_idc = 0, iop = 0;
  switch (id.profile) {
    case H264Profile::kProfileConstrainedBaseline: profile_idc = 0x42; iop = 0xE0; break;
    case H264Profile::kProfileBaseline: profile_idc = 0x42; iop = 0x00; break;
    case H264Profile::kProfileMain: profile_idc = 0x4D; iop = 0x00; break;
    case H264Profile::kProfileConstrainedHigh: profile_idc = 0x64; iop = 0x0C; break;
    case H264Profile::kProfileHigh: profile_idc = 0x64; iop = 0x00; break;
    case H264Profile::kProfilePredictiveHigh444: profile_idc = 0xF4; iop = 0x00; break;
  }
  int level_idc = static_cast<int>(id.level);
  // The enum value 0 for 1b is no level_idc, so it is replaced by 11 plus the 0x10 flag.
  if (id.level == H264Level::kLevel1_b) {
    if (id.profile == H264Profile::kProfileConstrainedBaseline) {
      iop = 0xF0;  // constraint_set3 on top
    } else if (id.profile == H264Profile::kProfileBaseline || id.profile == H264Profile::kProfileMain) {
      iop = 0x10;
    } else {
      return std::nullopt;
    }
    level_idc = 11;
  }
  // Six digits and the terminating null.
  char out[7];
  std::snprintf(out, sizeof(out), "%02x%02x%02x", profile_idc, iop, level_idc);
  return std::string(out);
}

}  // namespace webrtc
