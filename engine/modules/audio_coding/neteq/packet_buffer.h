#pragma once

#include <cstddef>
#include <list>
#include <optional>

#include "engine/modules/audio_coding/neteq/packet.h"

namespace webrtc {

// Received packets in play order (time stamp, then sequence number). Holds at most
// `max_packets`; a packet that would overflow it flushes the buffer (the jitter has outgrown
// it). Duplicates and packets older than what has been played are dropped.
class PacketBuffer {
 public:
  enum class InsertResult { kOk, kFlushed, kDuplicate, kTooOld };
  explicit PacketBuffer(size_t max_packets) : max_packets_(max_packets) {}

  InsertResult Insert(Packet packet, std::optional<uint32_t> last_played_timestamp);
  const Packet* PeekNext() const { return packets_.empty() ? nullptr : &packets_.front(); }
  std::optional<Packet> PopNext();
  // Drops packets that end before `timestamp` (they arrived too late to play).
  size_t DiscardOlderThan(uint32_t timestamp);
  void Flush() { packets_.clear(); }
  size_t NumPackets() const { return packets_.size(); }
  bool Empty() const { return packets_.empty(); }
  // Samples (per channel) of audio waiting, given each packet's duration.
  size_t NumSamplesInBuffer(size_t samples_per_packet) const { return packets_.size() * samples_per_packet; }

 private:
  const size_t max_packets_;
  std::list<Packet> packets_;
};

}  // namespace webrtc
