#pragma once

#include <cstdint>
#include <vector>

#include "engine/modules/audio_coding/neteq/packet.h"

namespace webrtc {

// Splits RFC 2198 redundant-audio packets into one packet per block. In a stream player
// ("MRTC.Instance.Player") each redundant block gets the sequence number of the packet it repeats,
// derived from the time-stamp step between packets.
class RedPayloadSplitter {
 public:
  RedPayloadSplitter();
  virtual ~RedPayloadSplitter() = default;

  // Replaces `packet` by its blocks, oldest first. False (nothing appended) for a malformed
  // payload.
  virtual bool SplitRed(const Packet& packet, std::vector<Packet>* out) const;
  // The RTP time-stamp step of one packet; 0 is ignored.
  virtual void SetTimestampInterval(uint32_t interval);
  virtual void SetStreamRate(uint32_t rate);

  uint32_t timestamp_interval() const { return timestamp_interval_; }
  bool is_player() const { return player_; }

 private:
  uint32_t timestamp_interval_ = 960;
  uint32_t stream_rate_ = 48000;
  bool player_ = false;
};

}  // namespace webrtc
