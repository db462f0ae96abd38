/*
 * Splits a RED payload into one packet per block in two passes: first all headers, then the data
 * that follows them in the same order. Each block's time stamp is the packet's minus its offset.
 */
#include "engine/modules/audio_coding/neteq/red_payload_splitter.h"

#include "engine/rtc_base/field_trial.h"

namespace webrtc {
namespace {

constexpr size_t kMaxBlocks = 32;

struct Block {
  uint8_t payload_type;
  uint32_t timestamp_offset;
  size_t length;  // 0 for the last (primary) block: the rest of the payload
};

}  // namespace

RedPayloadSplitter::RedPayloadSplitter() : player_(field_trial::IsEnabled("MRTC.Instance.Player")) {}

void RedPayloadSplitter::SetTimestampInterval(uint32_t interval) {
  if (interval != 0) timestamp_interval_ = interval;
}

void RedPayloadSplitter::SetStreamRate(uint32_t rate) { stream_rate_ = rate; }

bool RedPayloadSplitter::SplitRed(const Packet& packet, std::vector<Packet>* out) const {
  const std::vector<uint8_t>& p = packet.payload;
  std::vector<Block> blocks;
  size_t pos = 0;
  bool last = false;
  while (!last) {
    if (pos >= p.size() || blocks.size() >= kMaxBlocks) return false;
    // The top bit marks a four-byte header with a 14-bit offset and a 10-bit length; offset bytes
    // 0x0F 0x00 give 960. A clear bit marks the one-byte header of the last block.
    if (p[pos] & 0x80) {
      if (pos + 4 > p.size()) return false;
      uint32_t offset = (uint32_t(p[pos + 1]) << 6) | (p[pos + 2] >> 2);
      size_t length = (size_t(p[pos + 2] & 0x03) << 8) | p[pos + 3];
      blocks.push_back({uint8_t(p[pos] & 0x7F), offset, length});
      pos += 4;
    } else {
      blocks.push_back({uint8_t(p[pos] & 0x7F), 0, 0});
      pos += 1;
      last = true;
    }
  }
  size_t total = 0;
  for (size_t i = 0; i + 1 < blocks.size(); ++i) total += blocks[i].length;
  // Ensures that the copies below stay inside the payload.
  if (pos + total > p.size()) return false;
  size_t first = out->size();
  for (size_t i = 0; i < blocks.size(); ++i) {
    const Block& b = blocks[i];
    size_t length = i + 1 < blocks.size() ? b.length : p.size() - pos;
    Packet block;
    block.payload_type = b.payload_type;
    block.arrival_ms = packet.arrival_ms;
    uint32_t ts = packet.timestamp - b.timestamp_offset;
    if (player_ && stream_rate_ != 48000) ts = uint32_t(uint64_t(ts) * 48000 / 44100);
    block.timestamp = ts;
    block.sequence_number = packet.sequence_number;
    // Gives redundant blocks the number of the packet they repeat: packet 100, offset 1920 and
    // interval 960 give 98.
    if (player_ && timestamp_interval_ != 0) {
      block.sequence_number = uint16_t(packet.sequence_number - uint16_t(b.timestamp_offset / timestamp_interval_));
    }
    block.payload.assign(p.begin() + std::ptrdiff_t(pos), p.begin() + std::ptrdiff_t(pos + length));
    pos += length;
    // Empty blocks are skipped, and a payload with nothing else counts as a failure.
    if (!block.payload.empty()) out->push_back(std::move(block));
  }
  return out->size() > first;
}

}  // namespace webrtc
