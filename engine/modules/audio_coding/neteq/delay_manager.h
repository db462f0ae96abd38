#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace webrtc {

// Estimates how much buffering the network's jitter needs. Each packet's relative delay (how late
// it arrived compared with the earliest packet of the last few seconds, judged by its time stamp)
// goes into a histogram of 20 ms buckets that slowly forgets; the target is the 95th percentile
// plus one packet, at least one packet, at most "MRTC.NeteqMaxDelay" ms when that trial is set.
class DelayManager {
 public:
  // Reads "MRTC.NeteqMaxDelayBucket" (the number of buckets; 100 when absent).
  static std::unique_ptr<DelayManager> Create(int max_packets_in_buffer, int base_minimum_delay_ms);

  // `timestamp` in samples at `sample_rate_hz`; `arrival_ms` on the receiver's clock.
  void Update(uint32_t timestamp, int sample_rate_hz, int64_t arrival_ms);
  void SetPacketAudioLength(int length_ms);
  // The target buffer level in ms; never below the minimum delay.
  int TargetDelayMs() const;
  // A floor of the target from outside (lip sync); 0 removes it.
  void SetMinimumDelay(int ms) { minimum_delay_ms_ = std::max(ms, 0); }
  int TargetLevelMs() const { return target_level_ms_; }
  int minimum_delay_ms() const { return minimum_delay_ms_; }
  size_t num_buckets() const { return histogram_.size(); }
  void Reset();

 private:
  DelayManager(int buckets, int max_packets, int base_minimum_delay_ms);

  static constexpr int kBucketMs = 20;
  std::vector<double> histogram_;  // probabilities, sum 1
  const int max_packets_;
  const int base_minimum_delay_ms_;
  int packet_len_ms_ = 20;
  int target_level_ms_ = 80;
  int minimum_delay_ms_ = 0;
  std::optional<uint32_t> first_timestamp_;
  int64_t first_arrival_ms_ = 0;
  // (arrival time, "how late" value) of the last seconds, for the running minimum.
  std::deque<std::pair<int64_t, double>> history_;
};

}  // namespace webrtc
