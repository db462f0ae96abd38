#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/modules/rtp_rtcp/source/rtp_format_video_header.h"

namespace webrtc::video_coding {

// Follows the VPS/SPS/PPS ids of an H.265 stream on the receive side: the first packet of an
// IRAP picture is let in only when its PPS, that PPS's SPS and that SPS's VPS have been seen
// (otherwise a key frame is asked for); it gets the picture size recorded with its SPS. The
// payload leaves in Annex B form, aggregation packets split.
class H265VpsSpsPpsTracker {
 public:
  enum PacketAction { kInsert = 0, kDrop = 1, kRequestKeyframe = 2 };
  struct FixedBitstream {
    PacketAction action;
    std::vector<uint8_t> bitstream;
  };

  FixedBitstream CopyAndFixBitstream(const uint8_t* payload, size_t size, RTPVideoHeader* video_header);

 private:
  struct VpsInfo {
    size_t size = 0;
  };
  struct SpsInfo {
    int32_t vps_id = -1;
    size_t size = 0;
    uint16_t width = 0xFFFF;
    uint16_t height = 0xFFFF;
  };
  struct PpsInfo {
    int32_t sps_id = -1;
    size_t size = 0;
  };
  std::map<uint32_t, VpsInfo> vps_data_;
  std::map<uint32_t, SpsInfo> sps_data_;
  std::map<uint32_t, PpsInfo> pps_data_;
};

}  // namespace webrtc::video_coding
