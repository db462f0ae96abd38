#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/api/rtp_parameters.h"

// Bit rates in bits per second; unset members leave the engine's choice.
struct MCloudRTCRtpEncodingParameters {
  std::string rid;
  bool isActive = true;
  std::optional<int> maxBitrateBps;
  std::optional<int> minBitrateBps;
  std::optional<int> maxFramerate;
  std::optional<double> scaleResolutionDownBy;
  std::optional<uint32_t> ssrc;  // read-only
};

struct MCloudRTCRtpCodecParameters {
  int payloadType = 0;
  std::string name;
  std::string kind;
  std::optional<int> clockRate;
  std::optional<int> numChannels;
};

struct MCloudRTCRtpParameters {
  std::string transactionId;
  std::vector<MCloudRTCRtpEncodingParameters> encodings;
  std::vector<MCloudRTCRtpCodecParameters> codecs;

  static MCloudRTCRtpParameters FromNative(const webrtc::RtpParameters& native);
  // `base` is what the sender had: fields the platform record does not carry come from it.
  webrtc::RtpParameters ToNative(const webrtc::RtpParameters& base) const;
};
