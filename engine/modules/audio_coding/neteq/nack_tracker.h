#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace webrtc {

// The list of audio packets worth a retransmission request: sequence numbers missing between
// received packets, each with the time it is expected to be played. It also measures how long
// entries stay on the list and what share of packets arrive through recovery; NetEq adds the
// product of the two to its filtered delay.
class NackTracker {
 public:
  explicit NackTracker(size_t max_list_size = 500);

  void UpdateSampleRate(int sample_rate_hz);
  void UpdateLastReceivedPacket(uint16_t sequence_number, uint32_t timestamp);
  void UpdateLastDecodedPacket(uint16_t sequence_number, uint32_t timestamp);
  // Called for each 10 ms of audio played.
  void UpdateEstimatedPlayoutTimeBy10ms();
  // Missing packets whose time to play exceeds the round-trip time.
  std::vector<uint16_t> GetNackList(int64_t round_trip_time_ms) const;

  void calculateNackTime(uint16_t duration_ms);
  int64_t average_nack_time_ms() const { return average_nack_time_ms_; }
  double recovered_ratio() const { return recovered_ratio_; }
  size_t list_size() const { return list_.size(); }

 private:
  struct Entry {
    uint32_t estimated_timestamp;
    int64_t time_to_play_ms;
    int64_t created_ms;
  };
  void AddToList(uint16_t upto);
  void Remove(std::map<uint16_t, Entry>::iterator it);
  void LimitListSize();
  int64_t TimeToPlay(uint32_t timestamp) const;

  const size_t max_list_size_;
  int sample_rate_khz_ = 48;
  std::optional<uint16_t> last_received_seq_;
  uint32_t last_received_ts_ = 0;
  std::optional<uint16_t> last_decoded_seq_;
  uint32_t last_decoded_ts_ = 0;
  int64_t timestamp_to_play_offset_ms_ = 0;  // advanced 10 ms per played frame since last decode
  uint32_t samples_per_packet_ = 960;
  // Ordered by sequence number, oldest first (keys compared in wrap-aware order on use).
  std::map<uint16_t, Entry> list_;

  std::vector<uint16_t> samples_;
  int64_t window_start_ms_ = 0;
  int64_t average_nack_time_ms_ = 0;
  int recovered_count_ = 0;
  int received_count_ = 0;
  double recovered_ratio_ = 0;
};

}  // namespace webrtc
