/*
 * Keeps an ordered list of skipped sequence numbers and picks those to ask for. A packet beyond
 * the newest number opens an entry per skipped number and returns their first requests at once;
 * Process, meant to be called periodically, repeats requests that have come due. Both go through
 * Collect, which also expires entries by age or retries. An arriving packet removes its own entry.
 */
#include "engine/modules/video_coding/nack_requester.h"

#include <algorithm>

#include "engine/rtc_base/logging.h"

namespace webrtc {

NackRequester::Result NackRequester::OnReceivedPacket(int64_t seq, bool is_keyframe,
                                                      bool is_recovered, int64_t now_ms) {
  Result result;
  // The first packet only sets the baseline, so numbers before it never count as missing.
  if (!initialized_) {
    initialized_ = true;
    newest_seq_num_ = seq;
    if (is_keyframe) last_key_frame_seq_ = seq;
    return result;
  }
  if (is_keyframe) last_key_frame_seq_ = std::max(last_key_frame_seq_, seq);
  auto fill = [&] {
    auto it = nack_list_.find(seq);
    if (it == nack_list_.end()) return;
    result.times_nacked = it->second.retries;
    if (is_recovered && it->second.first_sent_ms >= 0) {
      const int64_t response = now_ms - it->second.first_sent_ms;
      // The first response is taken as it is, later ones weigh one eighth: 80 ms followed by 160
      // ms gives (80 * 7 + 160) / 8 = 90 ms.
      resend_response_ms_ = resend_response_ms_ == 0 ? response : (resend_response_ms_ * 7 + response) / 8;
    }
    nack_list_.erase(it);
  };
  if (seq <= newest_seq_num_ || is_recovered) {
    fill();  // a late or resent packet fills its hole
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
  // Only entries not yet asked for go out here; repeats wait for Process, so a burst of packets
  // does not resend requests early.
  result.nack_now = Collect(now_ms, true, nullptr);
  return result;
}

std::vector<uint16_t> NackRequester::Process(int64_t now_ms, std::vector<uint16_t>* renacked) {
  return Collect(now_ms, false, renacked);
}

std::vector<uint16_t> NackRequester::Collect(int64_t now_ms, bool only_new, std::vector<uint16_t>* renacked) {
  std::vector<uint16_t> out;
  for (auto it = nack_list_.begin(); it != nack_list_.end();) {
    NackEntry& e = it->second;
    const int64_t life = now_ms - e.created_ms;
    // Age is checked before the retry time, so an expired number is dropped without another
    // request.
    if (life > kMaxNackLifeMs) {
      RTC_LOG(LS_WARNING) << "Sequence number " << static_cast<uint16_t>(it->first)
                          << " removed from NACK list due to max life." << " rtt:" << rtt_ms_
                          << " retries:" << e.retries << " life:" << life;
      it = nack_list_.erase(it);
      continue;
    }
    const bool due = e.sent_at_ms < 0 ? true : (!only_new && now_ms - e.sent_at_ms >= ResendIntervalMs());
    if (!due) {
      ++it;
      continue;
    }
    if (e.sent_at_ms >= 0) {
      e.max_nack_interval_ms = std::max(e.max_nack_interval_ms, now_ms - e.sent_at_ms);
      if (renacked) renacked->push_back(static_cast<uint16_t>(it->first));
    }
    ++e.retries;
    if (e.first_sent_ms < 0) e.first_sent_ms = now_ms;
    e.sent_at_ms = now_ms;
    out.push_back(static_cast<uint16_t>(it->first));
    // The number is already in `out`, so the 70th request is still sent before its entry goes.
    if (e.retries >= kMaxNackRetries) {
      RTC_LOG(LS_WARNING) << "Sequence number " << static_cast<uint16_t>(it->first)
                          << " removed from NACK list due to max retries." << " rtt:" << rtt_ms_
                          << " resend_delay:" << ResendIntervalMs() << " life:" << life;
      it = nack_list_.erase(it);
      continue;
    }
    ++it;
  }
  if (!out.empty()) ++nacks_sent_;
  return out;
}

bool NackRequester::GetNackInfo(uint16_t seq_num, int64_t now_ms, video_coding::NackInfo* info) const {
  if (nack_list_.empty()) return false;
  auto it = std::find_if(nack_list_.begin(), nack_list_.end(),
                         [&](const auto& e) { return static_cast<uint16_t>(e.first) == seq_num; });
  // No entry matches the low 16 bits, so the lowest listed number stands in.
  if (it == nack_list_.end()) it = nack_list_.begin();
  info->seq_num = static_cast<uint16_t>(it->first);
  info->elapsed_ms = now_ms - it->second.created_ms;
  info->retries = it->second.retries;
  info->max_nack_interval_ms = it->second.max_nack_interval_ms;
  return true;
}

void NackRequester::ClearUpTo(int64_t seq_num) {
  nack_list_.erase(nack_list_.begin(), nack_list_.lower_bound(seq_num));
}

}  // namespace webrtc
