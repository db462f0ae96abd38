#pragma once

#include <string>

// H.264 format parameters (RFC 6184 section 8.1) that the SDP summary needs.
struct H264Fmtp {
  std::string profile_level_id;
  std::string packetization_mode;
  std::string level_asymmetry_allowed;
};

// Fills the fields that `fmtp` names; the others keep their values. Returns 0.
int read_h264_fmtp(const std::string& fmtp, H264Fmtp* h264);
