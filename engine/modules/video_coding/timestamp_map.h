#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace webrtc {

// What the receiver keeps of a frame while it is in the decoder.
struct VCMFrameInformation {
  int64_t render_time_ms = 0;
  int64_t decode_start_ms = 0;
  int64_t ntp_time_ms = -1;  // the sender's time from the timestamp-sync SEI, -1 when none
  int64_t flv_pts_ms = 0;
};

// RTP timestamp -> frame information of the frames in the decoder. In the engine's ring mode the
// oldest entry is lost when the ring is full. In B-frame mode ("MRTC.Player.BFrame") the decoder
// returns frames in presentation order, so the list is kept sorted by presentation time and the
// render times are handed out in that order. The records are not owned. Not thread-safe.
class VCMTimestampMap {
 public:
  static constexpr size_t kRingCapacity = 10;
  static constexpr size_t kSortedCapacity = 20;

  explicit VCMTimestampMap(bool bframe_mode);

  void Add(uint32_t timestamp, VCMFrameInformation* info);
  VCMFrameInformation* Pop(uint32_t timestamp);
  size_t Size() const;
  bool bframe_mode() const { return bframe_mode_; }

 private:
  struct Entry {
    uint32_t timestamp = 0;
    VCMFrameInformation* info = nullptr;
  };
  const bool bframe_mode_;
  std::vector<Entry> ring_;
  size_t next_add_ = 0;
  size_t next_pop_ = 0;
  std::vector<Entry> sorted_;
};

}  // namespace webrtc
