#include "cindra_core/source/sdp/srs_h264_fmtp.h"

#include <vector>

#include "cindra_core/source/sdp/srs_sdp_text.h"

namespace {

std::string TrimBlanks(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

}  // namespace

int read_h264_fmtp(const std::string& fmtp, H264Fmtp* h264) {
  if (!h264) return 0;
  for (const auto& piece : srs_string_split(fmtp, ";")) {
    std::vector<std::string> kv = srs_string_split(piece, "=");
    if (kv.size() != 2) continue;
    // Blanks after ';' are legal in format parameters.
    const std::string key = TrimBlanks(kv[0]);
    const std::string value = TrimBlanks(kv[1]);
    if (key == "profile-level-id") {
      h264->profile_level_id = value;
    } else if (key == "packetization-mode") {
      h264->packetization_mode = value;
    } else if (key == "level-asymmetry-allowed") {
      h264->level_asymmetry_allowed = value;
    }
  }
  return 0;
}
