#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace webrtc {

// An audio format as SDP names it: "opus"/48000/2, "PCMU"/8000/1, "G722"/8000/1 ...
struct SdpAudioFormat {
  std::string name;
  int clockrate_hz = 0;
  size_t num_channels = 1;
  std::map<std::string, std::string> parameters;

  SdpAudioFormat() = default;
  SdpAudioFormat(std::string name, int clockrate_hz, size_t num_channels,
                 std::map<std::string, std::string> parameters = {})
      : name(std::move(name)), clockrate_hz(clockrate_hz), num_channels(num_channels),
        parameters(std::move(parameters)) {}
  // Names compare without regard to case; parameters must match exactly.
  bool Matches(const SdpAudioFormat& other) const;
  bool operator==(const SdpAudioFormat& other) const = default;
};

bool CodecNameEquals(const std::string& a, const std::string& b);

struct AudioCodecInfo {
  int sample_rate_hz = 0;
  size_t num_channels = 0;
  int default_bitrate_bps = 0;
  int min_bitrate_bps = 0;
  int max_bitrate_bps = 0;
};

struct AudioCodecSpec {
  SdpAudioFormat format;
  AudioCodecInfo info;
};

}  // namespace webrtc
