/*
 * Matches decoder output to the records stored when the frames went in, by RTP timestamp. Ring
 * mode expects frames back in the order they were added and discards entries that were skipped;
 * B-frame mode searches a list sorted by presentation time. The mode is fixed at construction and
 * each mode uses only its own container.
 */
#include "engine/modules/video_coding/timestamp_map.h"

#include <algorithm>

#include "engine/rtc_base/logging.h"

namespace webrtc {
namespace {

constexpr uint32_t kOldFrameTicks = 180000;  // 2 s at 90 kHz

// Compares across the 32-bit wrap: 5 is newer than 0xFFFFFFFB because the difference is 10, less
// than half the range.
bool IsNewerTimestamp(uint32_t a, uint32_t b) {
  return a != b && static_cast<uint32_t>(a - b) < 0x80000000u;
}

}  // namespace

VCMTimestampMap::VCMTimestampMap(bool bframe_mode) : bframe_mode_(bframe_mode), ring_(kRingCapacity) {}

void VCMTimestampMap::Add(uint32_t timestamp, VCMFrameInformation* info) {
  if (!bframe_mode_) {
    ring_[next_add_] = {timestamp, info};
    next_add_ = (next_add_ + 1) % kRingCapacity;
    // Equal indices mean empty, so one slot stays unused and the ring holds at most 9 entries.
    if (next_add_ == next_pop_) next_pop_ = (next_pop_ + 1) % kRingCapacity;
    return;
  }
  if (sorted_.size() > kSortedCapacity) sorted_.erase(sorted_.begin());
  sorted_.push_back({timestamp, info});
  if (sorted_.size() < 2) return;
  // Both sorts work through the stored pointers, so `info` must be non-null and stay valid while
  // it is in the list. Frames with presentation times 0, 80, 40 and render times 100, 140, 180 end
  // up as 0 at 100, 40 at 140 and 80 at 180.
  std::stable_sort(sorted_.begin(), sorted_.end(),
                   [](const Entry& a, const Entry& b) { return a.info->flv_pts_ms < b.info->flv_pts_ms; });
  std::vector<int64_t> render_times;
  render_times.reserve(sorted_.size());
  for (const Entry& e : sorted_) render_times.push_back(e.info->render_time_ms);
  std::sort(render_times.begin(), render_times.end());
  for (size_t i = 0; i < sorted_.size(); ++i) sorted_[i].info->render_time_ms = render_times[i];
}

VCMFrameInformation* VCMTimestampMap::Pop(uint32_t timestamp) {
  if (!bframe_mode_) {
    while (next_pop_ != next_add_) {
      const Entry e = ring_[next_pop_];
      if (e.timestamp == timestamp) {
        next_pop_ = (next_pop_ + 1) % kRingCapacity;
        return e.info;
      }
      // The front entry is still to come out of the decoder, so it stays for a later call.
      if (IsNewerTimestamp(e.timestamp, timestamp)) break;
      next_pop_ = (next_pop_ + 1) % kRingCapacity;  // older than asked for: lost in the decoder
    }
    return nullptr;
  }
  VCMFrameInformation* result = nullptr;
  auto it = std::find_if(sorted_.begin(), sorted_.end(), [&](const Entry& e) { return e.timestamp == timestamp; });
  if (it != sorted_.end()) {
    result = it->info;
    sorted_.erase(it);
  }
  auto old = std::find_if(sorted_.begin(), sorted_.end(),
                          [&](const Entry& e) { return static_cast<uint32_t>(e.timestamp + kOldFrameTicks) < timestamp; });
  if (old != sorted_.end()) {
    RTC_LOG(LS_INFO) << "VCMTimestampMap::Pop, remote old frames, timestamp:" << old->timestamp << ",curr:" << timestamp;
    sorted_.erase(old);
  }
  return result;
}

size_t VCMTimestampMap::Size() const {
  if (bframe_mode_) return sorted_.size();
  // Adding the capacity first keeps the unsigned subtraction from going below zero: add 2 and pop
  // 8 give 4.
  return (next_add_ + kRingCapacity - next_pop_) % kRingCapacity;
}

}  // namespace webrtc
