/*
 * Converts DCEP open and ack messages between wire bytes and DataChannelOpenMessage or
 * DataChannelInit. The parser and the writer share the channel-type constants and a big-endian
 * layout, so a change to the format has to be made on both sides. No state is kept between calls.
 * Malformed input comes back as an empty optional, and text too long to encode as false.
 */
#include "engine/pc/sctp_utils.h"

#include <algorithm>

namespace webrtc {
namespace {

// Channel types (RFC 8832 section 8.2.2); bit 7 set means unordered.
constexpr uint8_t kChannelReliable = 0x00;
constexpr uint8_t kChannelPartialReliableRexmit = 0x01;
constexpr uint8_t kChannelPartialReliableTimed = 0x02;
constexpr uint8_t kChannelUnorderedBit = 0x80;
constexpr size_t kOpenHeaderSize = 12;

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
// Bytes are widened to uint32_t before shifting: a plain p[0] promotes to int, where 0x80 or more
// shifted by 24 would not fit.
uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}
void Write16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v >> 8));
  out->push_back(static_cast<uint8_t>(v));
}
void Write32(std::vector<uint8_t>* out, uint32_t v) {
  Write16(out, static_cast<uint16_t>(v >> 16));
  Write16(out, static_cast<uint16_t>(v));
}

}  // namespace

bool IsDataChannelOpenMessage(const uint8_t* data, size_t size) {
  return size >= 1 && data[0] == kDcepOpenMessageType;
}

bool IsDataChannelOpenAckMessage(const uint8_t* data, size_t size) {
  return size >= 1 && data[0] == kDcepAckMessageType;
}

std::optional<DataChannelOpenMessage> ParseDataChannelOpenMessage(const uint8_t* data, size_t size) {
  if (!data || size < kOpenHeaderSize || data[0] != kDcepOpenMessageType) return std::nullopt;
  uint8_t channel_type = data[1];
  uint16_t priority = Read16(data + 2);
  uint32_t reliability = Read32(data + 4);
  size_t label_len = Read16(data + 8);
  size_t protocol_len = Read16(data + 10);
  // The header size check above keeps this subtraction from wrapping. Label length 5 and protocol
  // length 3 need at least 20 bytes in total; bytes after the two strings are ignored.
  if (size - kOpenHeaderSize < label_len + protocol_len) return std::nullopt;

  DataChannelOpenMessage msg;
  const char* text = reinterpret_cast<const char*>(data + kOpenHeaderSize);
  msg.label.assign(text, label_len);
  msg.config.protocol.assign(text + label_len, protocol_len);
  msg.config.priority = priority;
  msg.config.ordered = (channel_type & kChannelUnorderedBit) == 0;
  // With the unordered bit masked off, 0x81 takes the retransmit-count case and 0x82 the lifetime
  // case. A reliable channel ignores the reliability field.
  switch (channel_type & ~kChannelUnorderedBit) {
    case kChannelReliable:
      break;
    case kChannelPartialReliableRexmit:
      // The 32-bit wire value is capped so that it cannot turn negative as an int: 100000 becomes
      // 65535.
      msg.config.maxRetransmits = static_cast<int>(std::min<uint32_t>(reliability, 65535));
      break;
    case kChannelPartialReliableTimed:
      msg.config.maxRetransmitTime = static_cast<int>(std::min<uint32_t>(reliability, 65535));
      break;
    default:
      return std::nullopt;
  }
  return msg;
}

bool WriteDataChannelOpenMessage(const std::string& label, const DataChannelInit& config,
                                 std::vector<uint8_t>* out) {
  // Checked before `out` is cleared, so a refusal leaves the caller's buffer as it was.
  if (label.size() > 0xffff || config.protocol.size() > 0xffff) return false;
  uint8_t channel_type = kChannelReliable;
  uint32_t reliability = 0;
  // The message has room for one limit, so maxRetransmits wins if both are set. An unordered
  // channel with maxRetransmits 3 gets type 0x81 and reliability 3.
  if (config.maxRetransmits) {
    channel_type = kChannelPartialReliableRexmit;
    reliability = static_cast<uint32_t>(*config.maxRetransmits);
  } else if (config.maxRetransmitTime) {
    channel_type = kChannelPartialReliableTimed;
    reliability = static_cast<uint32_t>(*config.maxRetransmitTime);
  }
  if (!config.ordered) channel_type |= kChannelUnorderedBit;
  out->clear();
  out->push_back(kDcepOpenMessageType);
  out->push_back(channel_type);
  Write16(out, config.priority);
  Write32(out, reliability);
  Write16(out, static_cast<uint16_t>(label.size()));
  Write16(out, static_cast<uint16_t>(config.protocol.size()));
  out->insert(out->end(), label.begin(), label.end());
  out->insert(out->end(), config.protocol.begin(), config.protocol.end());
  return true;
}

std::vector<uint8_t> WriteDataChannelOpenAckMessage() { return {kDcepAckMessageType}; }

}  // namespace webrtc
