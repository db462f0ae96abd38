/*
 * Turns packet arrival times into a target buffer level. Update measures how late each packet is,
 * ages the histogram, adds the packet to it and derives the target from the 95% point;
 * TargetDelayMs then applies the outside floor and the trial's cap. A new packet length affects
 * the target from the next Update or Reset on.
 */
#include "engine/modules/audio_coding/neteq/delay_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/rtc_base/field_trial.h"
#include "engine/rtc_base/logging.h"

namespace webrtc {
namespace {

// Each packet keeps 98.3% of the old weight and adds 1.7%, so the sum stays 1.
constexpr double kForgetFactor = 0.983;
constexpr double kQuantile = 0.95;
constexpr int64_t kHistoryMs = 2000;

}  // namespace

std::unique_ptr<DelayManager> DelayManager::Create(int max_packets_in_buffer, int base_minimum_delay_ms) {
  std::string value = field_trial::FindFullName("MRTC.NeteqMaxDelayBucket");
  int buckets = value.empty() ? 100 : std::atoi(value.c_str());
  // A bucket count of 0 or less (a damaged trial) would leave no histogram: keep one bucket.
  buckets = std::max(1, buckets);
  RTC_LOG(LS_INFO) << "DelayManager::Create, delayBucket: " << buckets;
  return std::unique_ptr<DelayManager>(new DelayManager(buckets, max_packets_in_buffer, base_minimum_delay_ms));
}

DelayManager::DelayManager(int buckets, int max_packets, int base_minimum_delay_ms)
    : histogram_(size_t(buckets), 0.0), max_packets_(max_packets), base_minimum_delay_ms_(base_minimum_delay_ms) {
  Reset();
}

void DelayManager::Reset() {
  std::fill(histogram_.begin(), histogram_.end(), 0.0);
  histogram_[0] = 1.0;
  first_timestamp_.reset();
  history_.clear();
  target_level_ms_ = std::max(base_minimum_delay_ms_, 4 * packet_len_ms_);
}

void DelayManager::SetPacketAudioLength(int length_ms) {
  if (length_ms > 0) packet_len_ms_ = length_ms;
}

void DelayManager::Update(uint32_t timestamp, int sample_rate_hz, int64_t arrival_ms) {
  if (sample_rate_hz <= 0) return;
  if (!first_timestamp_) {
    first_timestamp_ = timestamp;
    first_arrival_ms_ = arrival_ms;
  }
  // How late the packet is against the media clock, up to a constant.
  double media_ms = double(int32_t(timestamp - *first_timestamp_)) * 1000.0 / sample_rate_hz;
  // A packet 20 ms later in media time that arrives 50 ms later is 30 late. The signed difference
  // above copes with time stamp wrap and with packets older than the first.
  double late = double(arrival_ms - first_arrival_ms_) - media_ms;
  history_.emplace_back(arrival_ms, late);
  while (!history_.empty() && arrival_ms - history_.front().first > kHistoryMs) history_.pop_front();
  double min_late = late;
  for (const auto& h : history_) min_late = std::min(min_late, h.second);
  // Subtracting the recent minimum removes the unknown constant. A result of 30 lands in bucket 1,
  // and anything past the range in the last bucket.
  double relative = std::max(0.0, late - min_late);
  size_t bucket = std::min(histogram_.size() - 1, size_t(relative / kBucketMs));
  for (double& p : histogram_) p *= kForgetFactor;
  histogram_[bucket] += 1.0 - kForgetFactor;
  double sum = 0;
  size_t q = histogram_.size() - 1;
  for (size_t i = 0; i < histogram_.size(); ++i) {
    sum += histogram_[i];
    if (sum >= kQuantile) {
      q = i;
      break;
    }
  }
  // Bucket q counts by its upper edge. From a fresh start, three packets in bucket 1 leave 0.983^3
  // = 0.9499 in bucket 0, under 0.95, so q becomes 1 and the target 2 * 20 + 20 = 60 ms.
  int target = int(q + 1) * kBucketMs + packet_len_ms_;
  target = std::max({target, packet_len_ms_, base_minimum_delay_ms_});
  // Applied last, so it limits the base minimum too: 50 packets of 20 ms allow at most 750 ms.
  target = std::min(target, max_packets_ * packet_len_ms_ * 3 / 4);
  target_level_ms_ = target;
}

int DelayManager::TargetDelayMs() const {
  const int target = std::max(target_level_ms_, minimum_delay_ms_);
  std::string value = field_trial::FindFullName("MRTC.NeteqMaxDelay");
  if (value.empty()) return target;
  return std::min(target, std::atoi(value.c_str()));
}

}  // namespace webrtc
