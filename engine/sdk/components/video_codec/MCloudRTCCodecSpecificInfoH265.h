/*
 * Carries the H.265 packetization mode alongside an encoded frame, non-interleaved unless the
 * encoder sets another.
 */
#pragma once

#include "engine/sdk/components/video_codec/MCloudRTCCodecSpecificInfoH264.h"

class MCloudRTCCodecSpecificInfoH265 : public MCloudRTCCodecSpecificInfo {
 public:
  webrtc::H265PacketizationMode packetizationMode = webrtc::H265PacketizationMode::NonInterleaved;
};
