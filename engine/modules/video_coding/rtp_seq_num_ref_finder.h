#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "engine/modules/video_coding/packet_buffer.h"

namespace webrtc::video_coding {

// Gives each complete frame of a stream without frame descriptors its picture id (its last
// sequence number) and references, from sequence numbers alone: a key frame starts a group and
// refers to nothing; a delta frame that follows the group's last frame without a gap (padding
// packets count as filling one) refers to the group's last reference frame. A frame none of
// whose video NAL units may be referenced (H.264 nal_ref_idc 0) is not a reference: frames after
// it do not need it. A frame after a gap waits until the gap is filled. Lives on the receiver's
// sequence: the receive stream calls it under its lock.
class RtpSeqNumRefFinder {
 public:
  static constexpr size_t kMaxStashedFrames = 100;
  static constexpr size_t kMaxGops = 64;
  static constexpr size_t kMaxPadding = 1000;

  // The frames ready for the frame buffer, in order, with `id` and `references` set.
  std::vector<AssembledFrame> ManageFrame(AssembledFrame frame);
  // A packet without payload took `seq_num` (unwrapped).
  std::vector<AssembledFrame> PaddingReceived(int64_t seq_num);
  void Reset();
  size_t stashed() const { return stash_.size(); }

  // Whether the frame may be referenced by later frames.
  static bool IsReferenceFrame(const AssembledFrame& frame);

 private:
  struct Gop {
    int64_t last_picture = 0;    // last sequence number of the group so far (frame or padding)
    int64_t last_reference = 0;  // id of the group's last reference frame
  };
  enum class Result { kHandOff, kStash, kDrop };
  Result Manage(AssembledFrame& frame);
  void ApplyPadding(Gop& gop);
  void RetryStash(std::vector<AssembledFrame>* out);

  std::map<int64_t, Gop> gops_;  // by the key frame's last sequence number
  std::map<int64_t, AssembledFrame> stash_;  // by first sequence number
  std::set<int64_t> padding_;
};

}  // namespace webrtc::video_coding
