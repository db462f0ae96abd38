#pragma once

#include <cstddef>
#include <cstdint>

namespace webrtc {

// A minisdp message inside a STUN message (RFC 5389 header, TLV attributes padded to 4 bytes), so it
// passes the same paths as the connection's ICE traffic. Payload and transaction id may be masked.
//
//   0 type (2) | 2 length (2) | 4 magic cookie | 8 marker (12, masked)
//   20 payload attribute 0x8F03: type, length, masked payload, padding
//   [mask attribute 0x8F07: payload attribute type (2), 0x0001 (2), m0 m1 m2 m3]
//   [check attribute 0x8028: four lanes of a seeded byte fold; not the RFC 5389 CRC-32]

constexpr uint16_t STUN_ATTR_MINISDP = 0x8F03;
constexpr uint16_t STUN_ATTR_MINISDP_ALT1 = 0x8F04;
constexpr uint16_t STUN_ATTR_MINISDP_ALT2 = 0x8F05;
constexpr uint16_t STUN_ATTR_MINISDP_MASK = 0x8F07;
constexpr uint16_t STUN_ATTR_MINISDP_CHECK = 0x8028;
constexpr uint32_t kMiniSdpStunMagicCookie = 0x2112A442;
constexpr uint32_t kMiniSdpDeriveMask = 0xFFFFFFFF;

struct MiniSdpStunInfo {
  uint16_t message_type = 0;
  uint16_t attribute_type = STUN_ATTR_MINISDP;
  uint32_t mask = 0;  // 0 none; kMiniSdpDeriveMask (wrapping only) derives it from the payload.
};

// The STUN message type when `data` is a wrapped minisdp message (first attribute a payload
// attribute), else 0. Checks neither the length field nor the transaction id.
uint16_t FindMiniSdpStunAttribute(const uint8_t* data, size_t length, uint16_t* attribute_type);

// Length of the STUN message written to `out`, or -2 when it does not fit. Masks `payload` in place.
int32_t MiniSdpWrapStun(uint8_t* payload, size_t payload_length, uint8_t* out, size_t capacity,
                        MiniSdpStunInfo info);

// The payload length copied (unmasked) to `out`; -1 when `message` is not a wrapped minisdp message,
// -2 when the payload does not fit.
int32_t MiniSdpUnwrapStun(uint8_t* out, size_t capacity, const uint8_t* message, size_t length,
                          MiniSdpStunInfo* info);

}  // namespace webrtc
