/*
 * Sorts frames into groups opened by key frames and releases a frame once the number before it is
 * accounted for. Manage decides for one frame whether it is handed off, stashed or dropped, and
 * moves the group forward on a hand-off. ManageFrame and PaddingReceived then retry the stash,
 * since one arrival can unlock several waiting frames. The comparisons rely on unwrapped sequence
 * numbers.
 */
#include "engine/modules/video_coding/rtp_seq_num_ref_finder.h"

#include <variant>

#include "engine/common_video/h264/h264_common.h"

namespace webrtc::video_coding {
namespace {

constexpr uint8_t kNriMask = 0x60;
constexpr size_t kStapAHeaderSize = 1;
constexpr size_t kLengthFieldSize = 2;

// One NAL unit header: true when it is a slice (video) NAL unit; `referenced` gets its NRI.
bool SliceHeader(uint8_t header, bool* referenced) {
  // Header 0x41 is type 1 with NRI bits 0x40, a referenced slice; 0x01 is the same type with NRI
  // 0, so nothing refers to it.
  const uint8_t type = header & H264::kNaluTypeMask;
  if (type < H264::kSlice || type > H264::kIdr) return false;
  *referenced = (header & kNriMask) != 0;
  return true;
}

}  // namespace

bool RtpSeqNumRefFinder::IsReferenceFrame(const AssembledFrame& frame) {
  if (frame.is_key_frame || frame.codec != kVideoCodecH264) return true;
  // RFC 6184 section 5.3: NRI 0 means no other picture refers to this one.
  bool any_slice = false;
  for (const auto& p : frame.packets) {
    const auto* h264 = std::get_if<RTPVideoHeaderH264>(&p.video_header.video_type_header);
    if (!h264 || p.payload.empty()) continue;
    bool referenced = false;
    switch (h264->packetization_type) {
      case kH264SingleNalu:
      case kH264FuA:
        // The depacketizer put the original NAL header in front of a first fragment only.
        if (h264->packetization_type == kH264FuA && h264->nalus_length == 0) break;
        if (SliceHeader(p.payload[0], &referenced)) {
          any_slice = true;
          if (referenced) return true;
        }
        break;
      case kH264StapA: {
        size_t offset = kStapAHeaderSize;
        while (offset + kLengthFieldSize < p.payload.size()) {
          const size_t size = (size_t{p.payload[offset]} << 8) | p.payload[offset + 1];
          offset += kLengthFieldSize;
          // An empty unit or one longer than the remaining bytes ends the walk, which keeps the
          // reads inside the payload.
          if (size == 0 || size > p.payload.size() - offset) break;
          if (SliceHeader(p.payload[offset], &referenced)) {
            any_slice = true;
            if (referenced) return true;
          }
          offset += size;
        }
        break;
      }
    }
  }
  // With no slice recognised the frame counts as a reference, so later frames wait for it rather
  // than skip something they may need.
  return !any_slice;
}

RtpSeqNumRefFinder::Result RtpSeqNumRefFinder::Manage(AssembledFrame& frame) {
  if (frame.is_key_frame) {
    gops_[frame.last_seq_num] = {frame.last_seq_num, frame.last_seq_num};
    while (gops_.size() > kMaxGops) gops_.erase(gops_.begin());
    frame.id = frame.last_seq_num;
    frame.references.clear();
    ApplyPadding(gops_[frame.last_seq_num]);
    return Result::kHandOff;
  }
  auto it = gops_.upper_bound(frame.last_seq_num);
  // Before the first key frame a delta frame waits; one older than the oldest kept group can no
  // longer be placed and goes.
  if (it == gops_.begin()) return gops_.empty() ? Result::kStash : Result::kDrop;
  --it;
  Gop& gop = it->second;
  if (frame.last_seq_num <= gop.last_picture) return Result::kDrop;  // a duplicate or a frame of the past
  // If the group ends at 20, a frame of 21 to 23 follows on, while one of 22 to 24 waits for 21.
  if (frame.first_seq_num - 1 != gop.last_picture) return Result::kStash;
  frame.id = frame.last_seq_num;
  frame.references = {gop.last_reference};
  gop.last_picture = frame.last_seq_num;
  // A frame that is no reference moves last_picture but not last_reference: after key frame 10 and
  // such a frame ending at 12, the frame from 13 on still refers to 10.
  if (IsReferenceFrame(frame)) gop.last_reference = frame.id;
  ApplyPadding(gop);
  return Result::kHandOff;
}

void RtpSeqNumRefFinder::ApplyPadding(Gop& gop) {
  // Padding may arrive before the frame it follows, so it is kept and applied later: with the
  // group at 20 and padding 21, 22 and 24, the group moves to 22.
  for (auto it = padding_.upper_bound(gop.last_picture); it != padding_.end() && *it == gop.last_picture + 1; ++it) {
    gop.last_picture = *it;
  }
}

void RtpSeqNumRefFinder::RetryStash(std::vector<AssembledFrame>* out) {
  bool progress = true;
  // A hand-off may unlock a frame this pass has already gone by, so passes repeat until one hands
  // off nothing.
  while (progress) {
    progress = false;
    for (auto it = stash_.begin(); it != stash_.end();) {
      switch (Manage(it->second)) {
        case Result::kHandOff:
          out->push_back(std::move(it->second));
          it = stash_.erase(it);
          progress = true;
          break;
        case Result::kDrop:
          it = stash_.erase(it);
          break;
        case Result::kStash:
          ++it;
          break;
      }
    }
  }
}

std::vector<AssembledFrame> RtpSeqNumRefFinder::ManageFrame(AssembledFrame frame) {
  std::vector<AssembledFrame> out;
  switch (Manage(frame)) {
    case Result::kHandOff:
      out.push_back(std::move(frame));
      RetryStash(&out);
      break;
    case Result::kStash:
      // A full stash gives up the frame with the lowest first number.
      if (stash_.size() >= kMaxStashedFrames) stash_.erase(stash_.begin());
      stash_.emplace(frame.first_seq_num, std::move(frame));
      break;
    case Result::kDrop:
      break;
  }
  return out;
}

std::vector<AssembledFrame> RtpSeqNumRefFinder::PaddingReceived(int64_t seq_num) {
  std::vector<AssembledFrame> out;
  padding_.insert(seq_num);
  for (auto& [key, gop] : gops_) ApplyPadding(gop);
  // What no group can use any more goes.
  if (!gops_.empty()) padding_.erase(padding_.begin(), padding_.upper_bound(gops_.begin()->second.last_picture));
  while (padding_.size() > kMaxPadding) padding_.erase(padding_.begin());
  RetryStash(&out);
  return out;
}

void RtpSeqNumRefFinder::Reset() {
  gops_.clear();
  stash_.clear();
  padding_.clear();
}

}  // namespace webrtc::video_coding
