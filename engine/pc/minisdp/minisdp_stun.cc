#include "engine/pc/minisdp/minisdp_stun.h"

#include <cstring>

#include "engine/pc/minisdp/minisdp_format.h"

namespace webrtc {
namespace {

// Shared by both ends of the signalling exchange.
constexpr uint8_t kMarker[12] = {'m', 'i', 'n', 'i', 's', 'd', 'p', '-', 'w', 'r', 'a', 'p'};
constexpr uint8_t kLaneSeeds[4] = {0x5A, 0xC3, 0x96, 0x3C};

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Get32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

void ApplyMask(uint8_t* data, size_t length, const uint8_t mask[4]) {
  for (size_t i = 0; i < length; ++i)
    data[i] ^= mask[i % 4];
}

bool IsPayloadAttribute(uint16_t type) {
  return type == STUN_ATTR_MINISDP || type == STUN_ATTR_MINISDP_ALT1 ||
         type == STUN_ATTR_MINISDP_ALT2;
}

bool IsRequestOrSuccess(uint16_t type) { return (type & ~0x0100) == 0x0001; }

}  // namespace

uint16_t FindMiniSdpStunAttribute(const uint8_t* data, size_t length, uint16_t* attribute_type) {
  if (!data || length < 24)
    return 0;
  uint16_t type = Get16(data);
  if (!IsRequestOrSuccess(type) || Get32(data + 4) != kMiniSdpStunMagicCookie)
    return 0;
  uint16_t attr = Get16(data + 20);
  if (!IsPayloadAttribute(attr))
    return 0;
  if (attribute_type)
    *attribute_type = attr;
  return type;
}

int32_t MiniSdpWrapStun(uint8_t* payload, size_t payload_length, uint8_t* out, size_t capacity,
                        MiniSdpStunInfo info) {
  if (capacity < 20)
    return kMiniSdpNoSpace;
  Put16(out, info.message_type);
  Put16(out + 2, 0);
  out[4] = 0x21, out[5] = 0x12, out[6] = 0xA4, out[7] = 0x42;
  std::memcpy(out + 8, kMarker, sizeof(kMarker));

  uint32_t mask = info.mask == kMiniSdpDeriveMask ? XorFold32(payload, payload_length) : info.mask;
  const uint8_t m[4] = {static_cast<uint8_t>(mask), static_cast<uint8_t>(mask >> 8),
                        static_cast<uint8_t>(mask >> 16), static_cast<uint8_t>(mask >> 24)};
  if (mask) {
    ApplyMask(out + 8, 12, m);
    ApplyMask(payload, payload_length, m);
  }

  // The attribute header counts too: the room check is against capacity - 24, not - 20.
  size_t padded = (payload_length + 3) & ~size_t{3};
  if (capacity < 24 || payload_length > 0xFFFF || padded > capacity - 24)
    return kMiniSdpNoSpace;
  Put16(out + 20, info.attribute_type);
  Put16(out + 22, static_cast<uint32_t>(payload_length));
  if (payload_length)
    std::memcpy(out + 24, payload, payload_length);
  std::memset(out + 24 + payload_length, 0, padded - payload_length);
  size_t size = 24 + padded;

  if (mask) {
    if (capacity - size < 12)  // The mask attribute is 12 bytes, header included.
      return kMiniSdpNoSpace;
    Put16(out + size, STUN_ATTR_MINISDP_MASK);
    Put16(out + size + 2, 8);
    Put16(out + size + 4, info.attribute_type);
    Put16(out + size + 6, 1);
    std::memcpy(out + size + 8, m, 4);
    size += 12;
  }

  if (capacity - size >= 8) {
    uint8_t lanes[4];
    std::memcpy(lanes, kLaneSeeds, 4);
    for (size_t i = 0; i + 4 < size; ++i)
      lanes[i % 4] ^= out[i];
    Put16(out + size, STUN_ATTR_MINISDP_CHECK);
    Put16(out + size + 2, 4);
    std::memcpy(out + size + 4, lanes, 4);
    size += 8;
  }
  if (size - 20 > 0xFFFF)
    return kMiniSdpNoSpace;
  Put16(out + 2, static_cast<uint32_t>(size - 20));
  return static_cast<int32_t>(size);
}

int32_t MiniSdpUnwrapStun(uint8_t* out, size_t capacity, const uint8_t* message, size_t length,
                          MiniSdpStunInfo* info) {
  if (!message || length < 24)
    return kMiniSdpMalformed;
  uint16_t type = Get16(message);
  if (!IsRequestOrSuccess(type) || Get32(message + 4) != kMiniSdpStunMagicCookie)
    return kMiniSdpMalformed;

  const uint8_t* payload = nullptr;
  size_t payload_length = 0;
  uint16_t payload_type = 0;
  bool has_mask = false;
  uint16_t masked_type = 0;
  uint8_t m[4] = {0, 0, 0, 0};
  size_t offset = 20;
  while (offset < length) {
    if (length - offset < 4)
      return kMiniSdpMalformed;
    uint16_t attr = Get16(message + offset);
    size_t attr_length = Get16(message + offset + 2);
    if (attr_length > length - offset - 4)
      return kMiniSdpMalformed;
    const uint8_t* value = message + offset + 4;
    if (IsPayloadAttribute(attr)) {
      payload = value;
      payload_length = attr_length;
      payload_type = attr;
    } else if (attr == STUN_ATTR_MINISDP_MASK && attr_length == 8) {
      has_mask = true;
      masked_type = Get16(value);
      std::memcpy(m, value + 4, 4);
    }
    size_t next = offset + 4 + ((attr_length + 3) & ~size_t{3});
    offset = next < length ? next : length;
  }
  if (!payload || payload_length == 0)
    return kMiniSdpMalformed;
  if (payload_length > capacity)
    return kMiniSdpNoSpace;
  std::memcpy(out, payload, payload_length);
  if (has_mask && masked_type == payload_type)
    ApplyMask(out, payload_length, m);
  if (info) {
    info->message_type = type;
    info->attribute_type = payload_type;
    info->mask = has_mask ? (uint32_t{m[0]} | uint32_t{m[1]} << 8 | uint32_t{m[2]} << 16 |
                             uint32_t{m[3]} << 24)
                          : 0;
  }
  return static_cast<int32_t>(payload_length);
}

}  // namespace webrtc
