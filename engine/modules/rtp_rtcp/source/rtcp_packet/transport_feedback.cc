/*
 * Records packet arrivals as a status symbol per sequence number plus a time delta per received
 * packet, and converts that to and from the wire. A writer calls SetBase, then AddReceivedPacket
 * in sequence order, then Build; Parse fills the same state from a packet. There is one symbol for
 * each counted status and one delta for each nonzero symbol, and last_time_us_ holds the running
 * sum of deltas.
 */
#include "engine/modules/rtp_rtcp/source/rtcp_packet/transport_feedback.h"

namespace webrtc::rtcp {

void TransportFeedback::SetBase(uint16_t base_sequence, int64_t reference_time_us) {
  base_sequence_ = base_sequence;
  status_count_ = 0;
  int64_t ref = reference_time_us / kBaseTimeUs;
  // Division truncates toward zero, so negative times step down to get the floor: -1 us gives -1,
  // not 0.
  if (reference_time_us < 0 && reference_time_us % kBaseTimeUs != 0) --ref;
  reference_time_ = static_cast<int32_t>(ref & 0xFFFFFF);
  if (reference_time_ & 0x800000) reference_time_ |= static_cast<int32_t>(0xFF000000);
  // Deltas start from the rounded, 24-bit reference that the reader will see, not from the exact
  // time passed in.
  last_time_us_ = int64_t{reference_time_} * kBaseTimeUs;
  received_.clear();
  symbols_.clear();
  deltas_.clear();
}

// Returns false, with nothing changed, when the packet does not fit this feedback; all checks come
// before the first write.
bool TransportFeedback::AddReceivedPacket(uint16_t seq, int64_t arrival_time_us) {
  const uint16_t next = static_cast<uint16_t>(base_sequence_ + status_count_);
  // With base 10 and 3 statuses, next is 13: seq 15 has gap 2, while a late 12 wraps to 65535 and
  // is refused.
  const uint16_t gap = static_cast<uint16_t>(seq - next);
  if (!received_.empty() && gap >= 0x8000) return false;
  if (size_t{status_count_} + gap + 1 > 0xFFFF) return false;
  int64_t delta_units = (arrival_time_us - last_time_us_) / kDeltaUs;
  if (delta_units < INT16_MIN || delta_units > INT16_MAX) return false;
  for (uint16_t i = 0; i < gap; ++i) symbols_.push_back(0);
  const int16_t delta = static_cast<int16_t>(delta_units);
  // Symbol 1 means a one-byte delta of 0 to 255 units; symbol 2 means two signed bytes, as for -1
  // or 256.
  symbols_.push_back(delta >= 0 && delta <= 0xFF ? 1 : 2);
  deltas_.push_back(delta);
  status_count_ = static_cast<uint16_t>(status_count_ + gap + 1);
  // Advances by the rounded delta, not to the arrival time, so the remainder carries into the next
  // delta and errors do not add up.
  last_time_us_ += int64_t{delta} * kDeltaUs;
  received_.push_back({seq, last_time_us_});
  return true;
}

std::optional<TransportFeedback> TransportFeedback::Parse(const CommonHeader& h) {
  auto p = h.payload();
  if (h.type() != kPacketType || h.fmt() != kFeedbackMessageType || p.size() < 16) {
    return std::nullopt;
  }
  TransportFeedback fb;
  fb.sender_ssrc = Read32(&p[0]);
  fb.media_ssrc = Read32(&p[4]);
  fb.base_sequence_ = Read16(&p[8]);
  const size_t count = Read16(&p[10]);
  uint32_t ref = Read24(&p[12]);
  fb.reference_time_ = (ref & 0x800000) ? static_cast<int32_t>(ref | 0xFF000000u)
                                        : static_cast<int32_t>(ref);
  fb.feedback_sequence = p[15];
  size_t pos = 16;
  std::vector<uint8_t> symbols;
  // Chunks are read until every status has a symbol, because the deltas start right after the last
  // chunk.
  while (symbols.size() < count) {
    if (p.size() - pos < 2) return std::nullopt;
    const uint16_t chunk = Read16(&p[pos]);
    pos += 2;
    const size_t left = count - symbols.size();
    // Run-length chunk: 0x2005 is symbol 1 repeated 5 times. A run beyond the remaining count is
    // cut short.
    if ((chunk & 0x8000) == 0) {
      const uint8_t s = (chunk >> 13) & 0x03;
      const size_t run = chunk & 0x1FFF;
      if (s == 3) return std::nullopt;
      for (size_t i = 0; i < run && i < left; ++i) symbols.push_back(s);
      if (run == 0) return std::nullopt;
    } else if ((chunk & 0x4000) == 0) {
      // One bit per packet, 14 in a chunk, first packet highest; a set bit means a one-byte delta.
      for (int i = 13; i >= 0 && symbols.size() < count; --i) symbols.push_back((chunk >> i) & 1);
    } else {
      // Two bits per packet, 7 in a chunk: 0xD000 is symbol 1 followed by six zeros.
      for (int i = 6; i >= 0 && symbols.size() < count; --i) {
        const uint8_t s = (chunk >> (2 * i)) & 0x03;
        if (s == 3) return std::nullopt;
        symbols.push_back(s);
      }
    }
  }
  fb.last_time_us_ = fb.base_time_us();
  for (size_t i = 0; i < symbols.size(); ++i) {
    const uint16_t seq = static_cast<uint16_t>(fb.base_sequence_ + i);
    // A packet not received has no delta on the wire but still uses up a sequence number.
    if (symbols[i] == 0) continue;
    int16_t delta;
    if (symbols[i] == 1) {
      if (pos >= p.size()) return std::nullopt;
      delta = p[pos++];
    } else {
      if (p.size() - pos < 2) return std::nullopt;
      delta = static_cast<int16_t>(Read16(&p[pos]));
      pos += 2;
    }
    // Each delta is relative to the previous received packet, so times accumulate and may go
    // backwards.
    fb.last_time_us_ += int64_t{delta} * kDeltaUs;
    fb.received_.push_back({seq, fb.last_time_us_});
    fb.deltas_.push_back(delta);
  }
  fb.symbols_ = std::move(symbols);
  fb.status_count_ = static_cast<uint16_t>(count);
  return fb;
}

void TransportFeedback::Build(std::vector<uint8_t>* out) const {
  const size_t start = BeginPacket(out, kFeedbackMessageType, kPacketType);
  Put32(out, sender_ssrc);
  Put32(out, media_ssrc);
  Put16(out, base_sequence_);
  Put16(out, status_count_);
  Put24(out, static_cast<uint32_t>(reference_time_) & 0xFFFFFF);
  Put8(out, feedback_sequence);
  // Two-bit status vectors throughout: always valid, at most a few bytes longer than runs.
  for (size_t i = 0; i < symbols_.size(); i += 7) {
    uint16_t chunk = 0xC000;
    for (size_t j = 0; j < 7; ++j) {
      // Slots past the end are zero; Parse ignores them because it stops at the status count.
      const uint8_t s = i + j < symbols_.size() ? symbols_[i + j] : 0;
      chunk |= static_cast<uint16_t>(s << (2 * (6 - j)));
    }
    Put16(out, chunk);
  }
  // Indexes deltas_ separately, since zero symbols have no entry there.
  size_t d = 0;
  for (uint8_t s : symbols_) {
    if (s == 1) Put8(out, static_cast<uint8_t>(deltas_[d++]));
    if (s == 2) Put16(out, static_cast<uint16_t>(deltas_[d++]));
  }
  FinishPacket(out, start);
}

}  // namespace webrtc::rtcp
