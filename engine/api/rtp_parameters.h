/*
 * Plain value structs that describe an RTP setup: RtpParameters gathers codecs, header extensions,
 * encodings and RTCP settings. Every struct has a defaulted memberwise equality, so a whole set
 * can be compared with one expression.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace webrtc {

enum class DegradationPreference { DISABLED, MAINTAIN_FRAMERATE, MAINTAIN_RESOLUTION, BALANCED };

struct RtpEncodingParameters {
  std::optional<uint32_t> ssrc;
  bool active = true;
  // Unset differs from any set value: an encoding without max_bitrate_bps is not equal to one
  // holding 0.
  std::optional<int> max_bitrate_bps;
  std::optional<int> min_bitrate_bps;
  std::optional<double> max_framerate;
  std::optional<double> scale_resolution_down_by;
  std::string rid;
  bool operator==(const RtpEncodingParameters&) const = default;
};

struct RtpCodecParameters {
  int payload_type = 0;
  std::string name;
  std::string kind;  // "audio", "video"
  std::optional<int> clock_rate;
  std::optional<int> num_channels;
  std::map<std::string, std::string> parameters;
  bool operator==(const RtpCodecParameters&) const = default;
};

struct RtpHeaderExtensionParameters {
  std::string uri;
  int id = 0;
  bool operator==(const RtpHeaderExtensionParameters&) const = default;
};

struct RtcpParameters {
  std::optional<uint32_t> ssrc;
  std::string cname;
  bool reduced_size = false;
  bool mux = true;
  bool operator==(const RtcpParameters&) const = default;
};

struct RtpParameters {
  std::string transaction_id;
  std::string mid;
  std::vector<RtpCodecParameters> codecs;
  std::vector<RtpHeaderExtensionParameters> header_extensions;
  std::vector<RtpEncodingParameters> encodings;
  RtcpParameters rtcp;
  std::optional<DegradationPreference> degradation_preference;
  // Vectors compare element by element in order, so the same codecs listed in another sequence
  // make two sets unequal.
  bool operator==(const RtpParameters&) const = default;
};

}  // namespace webrtc
