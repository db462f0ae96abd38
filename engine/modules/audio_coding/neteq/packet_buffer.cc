/*
 * Keeps packets sorted on insertion, so that reading and discarding only touch the front of the
 * list.
 */
#include "engine/modules/audio_coding/neteq/packet_buffer.h"

namespace webrtc {

PacketBuffer::InsertResult PacketBuffer::Insert(Packet packet, std::optional<uint32_t> last_played) {
  if (last_played && !IsNewerTimestamp(packet.timestamp, *last_played)) return InsertResult::kTooOld;
  auto it = packets_.begin();
  for (; it != packets_.end(); ++it) {
    if (it->timestamp == packet.timestamp) {
      if (it->sequence_number == packet.sequence_number) return InsertResult::kDuplicate;
      if (IsNewerSequenceNumber(it->sequence_number, packet.sequence_number)) break;
      // The same time stamp with an older sequence number stays in front, so the scan goes on.
      continue;
    }
    if (IsNewerTimestamp(it->timestamp, packet.timestamp)) break;
  }
  InsertResult result = InsertResult::kOk;
  // Checked after the scan, so a duplicate cannot flush a full buffer. clear() invalidates the
  // iterator, which must be set again before inserting.
  if (packets_.size() >= max_packets_) {
    packets_.clear();
    it = packets_.end();
    result = InsertResult::kFlushed;
  }
  packets_.insert(it, std::move(packet));
  return result;
}

std::optional<Packet> PacketBuffer::PopNext() {
  if (packets_.empty()) return std::nullopt;
  Packet p = std::move(packets_.front());
  packets_.pop_front();
  return p;
}

size_t PacketBuffer::DiscardOlderThan(uint32_t timestamp) {
  size_t n = 0;
  // A packet stamped exactly `timestamp` stays.
  while (!packets_.empty() && IsNewerTimestamp(timestamp, packets_.front().timestamp)) {
    packets_.pop_front();
    ++n;
  }
  return n;
}

}  // namespace webrtc
