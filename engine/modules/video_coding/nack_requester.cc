#include "engine/modules/video_coding/nack_requester.h"

#include <algorithm>

namespace webrtc {

NackRequester::Result NackRequester::OnReceivedPacket(int64_t seq, bool is_keyframe,
                                                      bool is_recovered, int64_t now_ms) {
  Result result;
  if (!initialized_) {
    initialized_ = true;
    newest_seq_num_ = seq;
    if (is_keyframe) last_key_frame_seq_ = seq;
    return result;
  }
  if (is_keyframe) last_key_frame_seq_ = std::max(last_key_frame_seq_, seq);
  if (seq <= newest_seq_num_) {
    nack_list_.erase(seq);  // a late or resent packet fills its hole
    return result;
  }
  if (is_recovered) {
    nack_list_.erase(seq);
    return result;
  }
  for (int64_t missing = newest_seq_num_ + 1; missing < seq; ++missing) {
    nack_list_[missing].created_ms = now_ms;
  }
  newest_seq_num_ = seq;
  // Holes too old to matter go; too many holes mean a key frame is cheaper.
  nack_list_.erase(nack_list_.begin(), nack_list_.lower_bound(seq - kMaxPacketAgeToNack));
  if (nack_list_.size() > kMaxNackPackets) {
    nack_list_.clear();
    result.request_key_frame = true;
    return result;
  }
  result.nack_now = Collect(now_ms, true);
  return result;
}

std::vector<uint16_t> NackRequester::Process(int64_t now_ms) { return Collect(now_ms, false); }

std::vector<uint16_t> NackRequester::Collect(int64_t now_ms, bool only_new) {
  std::vector<uint16_t> out;
  for (auto it = nack_list_.begin(); it != nack_list_.end();) {
    NackInfo& info = it->second;
    const bool due = info.sent_at_ms < 0 ? true : (!only_new && now_ms - info.sent_at_ms >= rtt_ms_);
    if (!due) {
      ++it;
      continue;
    }
    if (info.retries >= kMaxNackRetries) {
      it = nack_list_.erase(it);
      continue;
    }
    ++info.retries;
    info.sent_at_ms = now_ms;
    out.push_back(static_cast<uint16_t>(it->first));
    ++it;
  }
  if (!out.empty()) ++nacks_sent_;
  return out;
}

void NackRequester::ClearUpTo(int64_t seq_num) {
  nack_list_.erase(nack_list_.begin(), nack_list_.lower_bound(seq_num));
}

}  // namespace webrtc
