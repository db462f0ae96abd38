#pragma once

#include "engine/modules/rtp_rtcp/source/rtp_format_video_header.h"

// Per-frame codec information a platform encoder hands back with each frame.
class MCloudRTCCodecSpecificInfo {
 public:
  virtual ~MCloudRTCCodecSpecificInfo() = default;
};

class MCloudRTCCodecSpecificInfoH264 : public MCloudRTCCodecSpecificInfo {
 public:
  webrtc::H264PacketizationMode packetizationMode =
      webrtc::H264PacketizationMode::NonInterleaved;
};
