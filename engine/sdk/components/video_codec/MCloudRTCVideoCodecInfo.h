#pragma once

#include <cstdint>
#include <map>
#include <string>

inline constexpr const char kMRTCVideoCodecH264Name[] = "H264";
inline constexpr const char kMRTCVideoCodecH265Name[] = "H265";
inline constexpr const char kMRTCVideoCodecH263Name[] = "H263";

// Whether both an encoder and a decoder of the codec named `name` ("H264", "H265", "H263",
// "JPEG") can be made on this machine: the codec library is probed once per codec.
bool MCloudRTCVideoCodecCanBeMade(const std::string& name);

// A codec as negotiated: payload name and format parameters ("profile-level-id", ...).
struct MCloudRTCVideoCodecInfo {
  std::string name;
  std::map<std::string, std::string> parameters;
  bool operator==(const MCloudRTCVideoCodecInfo&) const = default;  // names and parameters
};

enum class MCloudRTCVideoCodecMode { MCloudRTCVideoCodecModeRealtimeVideo, MCloudRTCVideoCodecModeScreensharing };

struct MCloudRTCVideoEncoderSettings {
  std::string name;
  unsigned short width = 0;
  unsigned short height = 0;
  unsigned int startBitrate = 0;  // kbps
  unsigned int maxBitrate = 0;
  unsigned int minBitrate = 0;
  uint32_t maxFramerate = 0;
  unsigned int qpMax = 0;
  MCloudRTCVideoCodecMode mode = MCloudRTCVideoCodecMode::MCloudRTCVideoCodecModeRealtimeVideo;
};

// Codec status values of the platform codecs.
enum MCloudRTCVideoCodecStatus : int {
  MCloudRTCVideoCodecStatusOk = 0,
  MCloudRTCVideoCodecStatusNoOutput = 1,
  MCloudRTCVideoCodecStatusError = -1,
  MCloudRTCVideoCodecStatusUninitialized = -7,
};
