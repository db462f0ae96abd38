/*
 * Reads RTP packets from wire bytes into fields and writes the fields back as wire bytes. Parse()
 * keeps the received bytes in buffer_; a later change to the content sets dirty_, and Serialize()
 * rebuilds buffer_ only when that flag is set. The typed accessors turn an extension type into an
 * id through extension_map_ and then use FindExtension() or SetRawExtension(). An id of 0 stands
 * for an unregistered type: it reads as absent and refuses writes.
 */
#include "engine/modules/rtp_rtcp/source/rtp_packet.h"

#include <algorithm>

namespace webrtc {
namespace {

constexpr size_t kFixedHeaderSize = 12;
constexpr uint16_t kOneByteProfile = 0xBEDE;
constexpr uint16_t kTwoByteProfile = 0x1000;  // top 12 bits; the low 4 are app bits
constexpr int kMaxOneByteId = 14;

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t Read32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
void Put16(std::vector<uint8_t>* b, uint16_t v) {
  b->push_back(static_cast<uint8_t>(v >> 8));
  b->push_back(static_cast<uint8_t>(v));
}
void Put32(std::vector<uint8_t>* b, uint32_t v) {
  Put16(b, static_cast<uint16_t>(v >> 16));
  Put16(b, static_cast<uint16_t>(v));
}

}  // namespace

bool RtpPacket::Parse(std::span<const uint8_t> p) {
  csrcs_.clear();
  extensions_.clear();
  payload_bytes_.clear();
  buffer_.clear();
  padding_size_ = 0;
  header_size_ = 0;
  // Stays true until the parse succeeds, so after a failure Serialize() rebuilds instead of
  // returning the emptied buffer_.
  dirty_ = true;
  if (p.size() < kFixedHeaderSize || (p[0] >> 6) != 2) return false;
  const bool has_padding = (p[0] & 0x20) != 0;
  const bool has_extension = (p[0] & 0x10) != 0;
  const size_t csrc_count = p[0] & 0x0F;
  // The CSRC list follows the fixed 12 bytes: a count of 2 puts the next part at byte 20.
  size_t pos = kFixedHeaderSize + 4 * csrc_count;
  if (p.size() < pos) return false;
  marker_ = (p[1] & 0x80) != 0;
  payload_type_ = p[1] & 0x7F;
  sequence_number_ = Read16(&p[2]);
  timestamp_ = Read32(&p[4]);
  ssrc_ = Read32(&p[8]);
  for (size_t i = 0; i < csrc_count; ++i) csrcs_.push_back(Read32(&p[12 + 4 * i]));

  if (has_extension) {
    if (p.size() < pos + 4) return false;
    const uint16_t profile = Read16(&p[pos]);
    const size_t length = size_t{Read16(&p[pos + 2])} * 4;
    pos += 4;
    // pos is at most p.size() here, so the subtraction cannot wrap.
    if (p.size() - pos < length) return false;
    const size_t end = pos + length;
    const bool one_byte = profile == kOneByteProfile;
    const bool two_byte = (profile & 0xFFF0) == kTwoByteProfile;
    size_t e = pos;
    // Unknown profiles are skipped whole (RFC 3550 section 5.3.1).
    while ((one_byte || two_byte) && e < end) {
      if (p[e] == 0) {  // padding between elements
        ++e;
        continue;
      }
      int id;
      size_t len;
      if (one_byte) {
        id = p[e] >> 4;
        // The low four bits hold the length minus one: 0x32 is id 3 with 3 bytes of data.
        len = (p[e] & 0x0F) + 1u;
        if (id == 15) break;  // reserved: stop processing
        ++e;
      } else {
        // A two-byte element needs both its id and its length byte inside the block; the length
        // may be 0.
        if (end - e < 2) return false;
        id = p[e];
        len = p[e + 1];
        e += 2;
      }
      if (end - e < len) return false;
      extensions_.push_back({id, std::vector<uint8_t>(p.begin() + e, p.begin() + e + len)});
      e += len;
    }
    // The payload starts after the declared block, wherever the element loop stopped.
    pos = end;
  }
  size_t payload_end = p.size();
  if (has_padding) {
    if (payload_end <= pos) return false;
    padding_size_ = p[payload_end - 1];
    // The count includes its own byte, so 0 is malformed. In a 40-byte packet with a 12-byte
    // header, a last byte of 4 leaves 24 payload bytes; padding may also use up the whole payload.
    if (padding_size_ == 0 || padding_size_ > payload_end - pos) return false;
    payload_end -= padding_size_;
  }
  header_size_ = pos;
  payload_bytes_.assign(p.begin() + pos, p.begin() + payload_end);
  buffer_.assign(p.begin(), p.end());
  // Until something changes, Serialize() returns the received bytes exactly, including an
  // extension block of unknown profile. A rebuild writes only the elements held in extensions_.
  dirty_ = false;
  return true;
}

void RtpPacket::SetPayload(std::span<const uint8_t> payload) {
  payload_bytes_.assign(payload.begin(), payload.end());
  dirty_ = true;
}

// Returns a view into the stored element, valid until the extensions change. If a parsed packet
// repeats an id, the first element wins.
std::span<const uint8_t> RtpPacket::FindExtension(int id) const {
  if (id <= 0) return {};
  for (const auto& e : extensions_) {
    if (e.id == id) return e.data;
  }
  return {};
}

bool RtpPacket::SetRawExtension(int id, std::span<const uint8_t> data) {
  // Both limits come from the two-byte form, which gives the id and the length one byte each.
  if (id < 1 || id > 255 || data.size() > 255) return false;
  for (auto& e : extensions_) {
    if (e.id == id) {
      e.data.assign(data.begin(), data.end());
      dirty_ = true;
      return true;
    }
  }
  extensions_.push_back({id, std::vector<uint8_t>(data.begin(), data.end())});
  dirty_ = true;
  return true;
}

// Writes the packet from its fields in wire order. AllocatePayload() also calls this with the
// payload cleared, to learn header_size_ before it checks the capacity.
void RtpPacket::Rebuild() {
  buffer_.clear();
  const bool has_ext = !extensions_.empty();
  // The one-byte form when every element fits it.
  const bool one_byte = std::all_of(extensions_.begin(), extensions_.end(), [](const auto& e) {
    // One form serves the whole block, so a single misfit moves every element to two-byte. The
    // four-bit length covers 1 to 16 bytes, and id 15 is reserved.
    return e.id <= kMaxOneByteId && !e.data.empty() && e.data.size() <= 16;
  });
  buffer_.push_back(static_cast<uint8_t>(0x80 | (padding_size_ ? 0x20 : 0) | (has_ext ? 0x10 : 0) |
                                         (csrcs_.size() & 0x0F)));
  buffer_.push_back(static_cast<uint8_t>((marker_ ? 0x80 : 0) | payload_type_));
  Put16(&buffer_, sequence_number_);
  Put32(&buffer_, timestamp_);
  Put32(&buffer_, ssrc_);
  for (size_t i = 0; i < std::min<size_t>(csrcs_.size(), 15); ++i) Put32(&buffer_, csrcs_[i]);
  if (has_ext) {
    Put16(&buffer_, one_byte ? kOneByteProfile : kTwoByteProfile);
    const size_t length_at = buffer_.size();
    // Placeholder for the length, which is known only after the elements and their zero fill are
    // written.
    Put16(&buffer_, 0);
    const size_t start = buffer_.size();
    for (const auto& e : extensions_) {
      if (one_byte) {
        buffer_.push_back(static_cast<uint8_t>((e.id << 4) | (e.data.size() - 1)));
      } else {
        buffer_.push_back(static_cast<uint8_t>(e.id));
        buffer_.push_back(static_cast<uint8_t>(e.data.size()));
      }
      buffer_.insert(buffer_.end(), e.data.begin(), e.data.end());
    }
    while ((buffer_.size() - start) % 4 != 0) buffer_.push_back(0);
    // The length counts 32-bit words without the 4-byte block header: a one-byte element with 2
    // data bytes takes 3 bytes, is filled to 4 and gives 1.
    const uint16_t words = static_cast<uint16_t>((buffer_.size() - start) / 4);
    buffer_[length_at] = static_cast<uint8_t>(words >> 8);
    buffer_[length_at + 1] = static_cast<uint8_t>(words);
  }
  header_size_ = buffer_.size();
  buffer_.insert(buffer_.end(), payload_bytes_.begin(), payload_bytes_.end());
  if (padding_size_) {
    // The last padding byte is the count itself, so one zero fewer goes before it.
    buffer_.insert(buffer_.end(), padding_size_ - 1, 0);
    buffer_.push_back(static_cast<uint8_t>(padding_size_));
  }
  dirty_ = false;
}

// Call this after a change before using Buffer(), size() or headers_size(), which read the last
// built state. The returned reference shows later rebuilds too.
const std::vector<uint8_t>& RtpPacket::Serialize() {
  if (dirty_) Rebuild();
  return buffer_;
}

std::optional<uint32_t> RtpPacket::GetAbsoluteSendTime() const {
  auto d = FindExtension(IdOf(kRtpExtensionAbsoluteSendTime));
  // An unregistered, missing or wrongly sized element all end here as absent.
  if (d.size() != 3) return std::nullopt;
  return (uint32_t{d[0]} << 16) | (uint32_t{d[1]} << 8) | d[2];
}

bool RtpPacket::SetAbsoluteSendTime(uint32_t t) {
  // Only the low 24 bits are sent: 0x01234567 becomes 23 45 67.
  const uint8_t d[3] = {static_cast<uint8_t>(t >> 16), static_cast<uint8_t>(t >> 8),
                        static_cast<uint8_t>(t)};
  const int id = IdOf(kRtpExtensionAbsoluteSendTime);
  return id != 0 && SetRawExtension(id, d);
}

std::optional<uint16_t> RtpPacket::GetTransportSequenceNumber() const {
  auto d = FindExtension(IdOf(kRtpExtensionTransportSequenceNumber));
  if (d.size() != 2) return std::nullopt;
  return Read16(d.data());
}

bool RtpPacket::SetTransportSequenceNumber(uint16_t seq) {
  const uint8_t d[2] = {static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq)};
  const int id = IdOf(kRtpExtensionTransportSequenceNumber);
  // Setting a new value replaces the element in place at the same length, so the header does not
  // grow.
  return id != 0 && SetRawExtension(id, d);
}

std::optional<int> RtpPacket::GetVideoRotation() const {
  auto d = FindExtension(IdOf(kRtpExtensionVideoRotation));
  if (d.size() != 1) return std::nullopt;
  static constexpr int kDegrees[] = {0, 90, 180, 270};
  // The low two bits hold the rotation and the others are ignored: 0x06 gives index 2, 180
  // degrees.
  return kDegrees[d[0] & 0x03];
}

bool RtpPacket::SetVideoRotation(int degrees) {
  // Any value other than 90, 180 or 270 is stored as 0.
  const uint8_t r = degrees == 90 ? 1 : degrees == 180 ? 2 : degrees == 270 ? 3 : 0;
  const int id = IdOf(kRtpExtensionVideoRotation);
  return id != 0 && SetRawExtension(id, std::span<const uint8_t>(&r, 1));
}

std::optional<uint32_t> RtpPacket::GetDecodingTimestamp() const {
  const int id = IdOf(kRtpExtensionDecodingTimestamp);
  if (id == 0) return std::nullopt;
  auto d = FindExtension(id);
  if (d.size() != 4) return std::nullopt;
  return (uint32_t{d[0]} << 24) | (uint32_t{d[1]} << 16) | (uint32_t{d[2]} << 8) | d[3];
}

std::optional<uint32_t> RtpPacket::GetVideoCompositionTime() const {
  const int id = IdOf(kRtpExtensionVideoCompositionTime);
  if (id == 0) return std::nullopt;
  auto d = FindExtension(id);
  if (d.size() != 3) return std::nullopt;
  return (uint32_t{d[0]} << 16) | (uint32_t{d[1]} << 8) | d[2];
}

std::optional<std::string> RtpPacket::GetMid() const {
  auto d = FindExtension(IdOf(kRtpExtensionMid));
  if (d.empty()) return std::nullopt;
  return std::string(d.begin(), d.end());
}

bool RtpPacket::SetMid(const std::string& mid) {
  // RFC 8843 section 15: 1..16 bytes in the one-byte form.
  const int id = IdOf(kRtpExtensionMid);
  // The 16-byte limit also keeps a mid from forcing the whole block into the two-byte form.
  if (id == 0 || mid.empty() || mid.size() > 16) return false;
  return SetRawExtension(id, {reinterpret_cast<const uint8_t*>(mid.data()), mid.size()});
}

}  // namespace webrtc
