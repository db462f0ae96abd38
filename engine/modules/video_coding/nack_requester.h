#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/modules/video_coding/packet_buffer.h"

namespace webrtc {

// Tracks missing sequence numbers of one stream and decides when to ask for them (RFC 4585
// generic NACK) or, when too much is missing, for a key frame instead. A number is asked for
// up to 70 times within 2.5 s of being missed, again once a round trip has passed, or once the
// time resends usually take to come back has (a relay may answer from further away than the
// round trip says). Takes time as arguments; lives on the receiver's sequence.
class NackRequester {
 public:
  static constexpr int kMaxNackRetries = 70;
  static constexpr int64_t kMaxNackLifeMs = 2500;
  static constexpr size_t kMaxNackPackets = 1000;
  static constexpr int64_t kMaxPacketAgeToNack = 10000;  // sequence numbers
  static constexpr int64_t kDefaultRttMs = 100;

  struct Result {
    std::vector<uint16_t> nack_now;  // sequence numbers for an immediate NACK
    bool request_key_frame = false;
    int times_nacked = 0;  // how often the hole this packet filled had been asked for
  };

  // `seq_num` unwrapped. Retransmitted (recovered) packets fill holes but open none.
  Result OnReceivedPacket(int64_t seq_num, bool is_keyframe, bool is_recovered, int64_t now_ms);
  // Periodic: the holes whose retry time has come. `renacked`, when given, gets the numbers
  // asked for the second time or later.
  std::vector<uint16_t> Process(int64_t now_ms, std::vector<uint16_t>* renacked = nullptr);
  void UpdateRtt(int64_t rtt_ms) { rtt_ms_ = rtt_ms > 0 ? rtt_ms : kDefaultRttMs; }
  // The wait before a number is asked for again.
  int64_t ResendIntervalMs() const { return std::max(rtt_ms_, resend_response_ms_); }
  // After a key frame was asked for and arrived, older holes no longer matter.
  void ClearUpTo(int64_t seq_num);
  // The state of the entry for `seq_num` (the low 16 bits match), else of the oldest entry;
  // false when the list is empty.
  bool GetNackInfo(uint16_t seq_num, int64_t now_ms, video_coding::NackInfo* info) const;

  size_t missing_count() const { return nack_list_.size(); }
  uint32_t nacks_sent() const { return nacks_sent_; }

 private:
  struct NackEntry {
    int64_t created_ms = 0;
    int64_t first_sent_ms = -1;
    int64_t sent_at_ms = -1;
    int retries = 0;
    int64_t max_nack_interval_ms = 0;
  };
  std::vector<uint16_t> Collect(int64_t now_ms, bool only_new, std::vector<uint16_t>* renacked);

  bool initialized_ = false;
  int64_t newest_seq_num_ = 0;
  int64_t last_key_frame_seq_ = -1;
  int64_t rtt_ms_ = kDefaultRttMs;
  int64_t resend_response_ms_ = 0;  // smoothed time from the first NACK to the resend's arrival
  std::map<int64_t, NackEntry> nack_list_;
  uint32_t nacks_sent_ = 0;
};

}  // namespace webrtc
