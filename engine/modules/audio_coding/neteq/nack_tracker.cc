/*
 * Keeps a list of missing packets that may be worth requesting again. A received packet adds the
 * numbers it skips and removes its own; decoded packets and 10 ms ticks drop entries whose time
 * has passed. GetNackList picks those that can still arrive in time. Removals go through Remove,
 * which also measures how long the entry was listed.
 */
#include "engine/modules/audio_coding/neteq/nack_tracker.h"

#include "engine/modules/audio_coding/neteq/packet.h"
#include "engine/rtc_base/logging.h"
#include "engine/rtc_base/time_utils.h"

namespace webrtc {
namespace {

constexpr int kRecoveryWindowPackets = 30;
constexpr size_t kNackSamples = 10;

}  // namespace

NackTracker::NackTracker(size_t max_list_size) : max_list_size_(max_list_size) {}

void NackTracker::UpdateSampleRate(int sample_rate_hz) {
  if (sample_rate_hz >= 1000) sample_rate_khz_ = sample_rate_hz / 1000;
}

int64_t NackTracker::TimeToPlay(uint32_t timestamp) const {
  // The signed difference survives time stamp wrap. 4800 samples ahead at 48 kHz is 100 ms, or 70
  // after three 10 ms ticks.
  int64_t samples = int32_t(timestamp - last_decoded_ts_);
  return samples / sample_rate_khz_ - timestamp_to_play_offset_ms_;
}

void NackTracker::Remove(std::map<uint16_t, Entry>::iterator it) {
  int64_t d = rtc::TimeMillis() - it->second.created_ms;
  // A clock that steps back counts as 0, and long ages are capped rather than wrapped.
  calculateNackTime(uint16_t(d < 0 ? 0 : d > 0xFFFF ? 0xFFFF : d));
  list_.erase(it);
}

void NackTracker::UpdateLastReceivedPacket(uint16_t seq, uint32_t ts) {
  if (!last_received_seq_) {
    last_received_seq_ = seq;
    last_received_ts_ = ts;
    ++received_count_;
    return;
  }
  if (seq == *last_received_seq_) return;
  auto found = list_.find(seq);
  if (found != list_.end()) {
    ++recovered_count_;
    Remove(found);
  }
  // Recovery ratio over windows of 31 received packets.
  bool window_full = received_count_ == kRecoveryWindowPackets;
  ++received_count_;
  if (window_full) {
    recovered_ratio_ = double(recovered_count_) / (kRecoveryWindowPackets + 1);
    recovered_count_ = 0;
    received_count_ = 0;
  }
  if (!IsNewerSequenceNumber(seq, *last_received_seq_)) return;  // late or retransmitted
  uint16_t gap = uint16_t(seq - *last_received_seq_);
  if (gap > 1) {
    // Number 2 after 65534 is a gap of 4 with 3 packets missing; a time stamp step of 3840 then
    // gives 960 per packet.
    uint32_t step = uint32_t(ts - last_received_ts_) / gap;
    if (step > 0) samples_per_packet_ = step;
  }
  // Must precede the updates below: the estimates start from the previous number and time stamp.
  AddToList(seq);
  last_received_seq_ = seq;
  last_received_ts_ = ts;
  LimitListSize();
}

void NackTracker::AddToList(uint16_t upto) {
  int64_t now = rtc::TimeMillis();
  for (uint16_t s = uint16_t(*last_received_seq_ + 1); s != upto; ++s) {
    uint32_t est = last_received_ts_ + uint32_t(uint16_t(s - *last_received_seq_)) * samples_per_packet_;
    list_.emplace(s, Entry{est, TimeToPlay(est), now});
  }
}

void NackTracker::LimitListSize() {
  while (list_.size() > max_list_size_) {
    // The oldest entry, in wrap-aware order from the newest received number.
    auto oldest = list_.begin();
    for (auto it = list_.begin(); it != list_.end(); ++it) {
      // With 2 the newest, 65535 is 3 back and 0 only 2, although 0 comes first in the map.
      if (uint16_t(*last_received_seq_ - it->first) > uint16_t(*last_received_seq_ - oldest->first)) oldest = it;
    }
    Remove(oldest);
  }
}

void NackTracker::UpdateLastDecodedPacket(uint16_t seq, uint32_t ts) {
  last_decoded_seq_ = seq;
  last_decoded_ts_ = ts;
  // Zeroed before the loop because TimeToPlay subtracts it, and times now count from this packet.
  timestamp_to_play_offset_ms_ = 0;
  for (auto it = list_.begin(); it != list_.end();) {
    // Taken first because Remove invalidates `it`.
    auto next = std::next(it);
    if (!IsNewerSequenceNumber(it->first, seq)) {
      Remove(it);
    } else {
      it->second.time_to_play_ms = TimeToPlay(it->second.estimated_timestamp);
    }
    it = next;
  }
}

void NackTracker::UpdateEstimatedPlayoutTimeBy10ms() {
  // Entries added later pick up the elapsed time from this offset; listed ones are lowered one by
  // one below.
  timestamp_to_play_offset_ms_ += 10;
  for (auto it = list_.begin(); it != list_.end();) {
    auto next = std::next(it);
    it->second.time_to_play_ms -= 10;
    // An entry with 30 ms left goes at the second tick, when 10 remain.
    if (it->second.time_to_play_ms <= 10) Remove(it);
    it = next;
  }
}

std::vector<uint16_t> NackTracker::GetNackList(int64_t round_trip_time_ms) const {
  std::vector<uint16_t> out;
  for (const auto& [seq, e] : list_) {
    // A resent packet needs about one round trip, so one due in exactly that time is left out.
    // Entries stay listed, and a later call can return them again.
    if (e.time_to_play_ms > round_trip_time_ms) out.push_back(seq);
  }
  return out;
}

void NackTracker::calculateNackTime(uint16_t duration_ms) {
  int64_t now = rtc::TimeMillis();
  // The eleventh sample publishes the mean of the ten before it and opens a new window. Entries
  // removed without being received count too.
  if (samples_.size() >= kNackSamples) {
    int64_t sum = 0;
    for (uint16_t s : samples_) sum += s;
    average_nack_time_ms_ = sum / int64_t(kNackSamples);
    samples_.clear();
    if (now - window_start_ms_ > 1000) RTC_LOG(LS_WARNING) << "NackTracker::calculateNackTime...overTime.. 1000";
  }
  if (samples_.empty()) window_start_ms_ = now;
  samples_.push_back(duration_ms);
}

}  // namespace webrtc
