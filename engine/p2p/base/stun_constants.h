#pragma once

#include <cstddef>
#include <cstdint>

namespace cricket {

// Message types (RFC 5389 section 6: class bits C1 at 0x0100, C0 at 0x0010).
enum StunMessageType : uint16_t {
  STUN_BINDING_REQUEST = 0x0001,
  STUN_BINDING_INDICATION = 0x0011,
  STUN_BINDING_RESPONSE = 0x0101,
  STUN_BINDING_ERROR_RESPONSE = 0x0111,
};

inline bool IsStunRequestType(int type) { return (type & 0x0110) == 0x0000; }
inline bool IsStunIndicationType(int type) { return (type & 0x0110) == 0x0010; }
inline bool IsStunSuccessResponseType(int type) { return (type & 0x0110) == 0x0100; }
inline bool IsStunErrorResponseType(int type) { return (type & 0x0110) == 0x0110; }

enum StunAttributeType : uint16_t {
  STUN_ATTR_MAPPED_ADDRESS = 0x0001,
  STUN_ATTR_USERNAME = 0x0006,
  STUN_ATTR_MESSAGE_INTEGRITY = 0x0008,
  STUN_ATTR_ERROR_CODE = 0x0009,
  STUN_ATTR_UNKNOWN_ATTRIBUTES = 0x000A,
  STUN_ATTR_REALM = 0x0014,
  STUN_ATTR_NONCE = 0x0015,
  STUN_ATTR_XOR_MAPPED_ADDRESS = 0x0020,
  STUN_ATTR_PRIORITY = 0x0024,         // RFC 8445
  STUN_ATTR_USE_CANDIDATE = 0x0025,    // RFC 8445
  STUN_ATTR_SOFTWARE = 0x8022,
  STUN_ATTR_ALTERNATE_SERVER = 0x8023,
  STUN_ATTR_FINGERPRINT = 0x8028,
  STUN_ATTR_ICE_CONTROLLED = 0x8029,   // RFC 8445
  STUN_ATTR_ICE_CONTROLLING = 0x802A,  // RFC 8445
  STUN_ATTR_RESPONSE_ORIGIN = 0x802B,  // RFC 5780
  STUN_ATTR_OTHER_ADDRESS = 0x802C,    // RFC 5780
  // Program-specific, comprehension-optional.
  STUN_ATTR_QLV_STREAM_URL = 0x803F,   // stream URL, "|" sent as "/"
  STUN_ATTR_QLV_STRING = 0x8040,       // connect-session text in binding responses
  STUN_ATTR_QLV_CODEC_FLAGS = 0x8042,  // bit 31 H.265, bit 30 B-frames, bit 29 44100 Hz audio
  STUN_ATTR_MTU_PADDING = 0x8043,      // random bytes of the MTU probe
};

// How an attribute's value is laid out. Numbers are stable: factories and
// lookups key on them.
enum StunAttributeValueType {
  STUN_VALUE_UNKNOWN = 0,
  STUN_VALUE_ADDRESS = 1,
  STUN_VALUE_XOR_ADDRESS = 2,
  STUN_VALUE_UINT32 = 3,
  STUN_VALUE_UINT64 = 4,
  STUN_VALUE_BYTE_STRING = 5,
  STUN_VALUE_ERROR_CODE = 6,
  STUN_VALUE_UINT16_LIST = 7,
  STUN_VALUE_STRING = 8,  // text; reports itself as a byte string
};

enum StunAddressFamily : uint8_t {
  STUN_ADDRESS_UNDEF = 0,
  STUN_ADDRESS_IPV4 = 1,
  STUN_ADDRESS_IPV6 = 2,
};

enum StunErrorCode {
  STUN_ERROR_TRY_ALTERNATE = 300,
  STUN_ERROR_BAD_REQUEST = 400,
  STUN_ERROR_UNAUTHORIZED = 401,
  STUN_ERROR_UNKNOWN_ATTRIBUTE = 420,
  STUN_ERROR_STALE_NONCE = 438,
  STUN_ERROR_ROLE_CONFLICT = 487,  // RFC 8445
  STUN_ERROR_SERVER_ERROR = 500,
};

extern const char STUN_ERROR_REASON_BAD_REQUEST[];
extern const char STUN_ERROR_REASON_UNAUTHORIZED[];
extern const char STUN_ERROR_REASON_UNKNOWN_ATTRIBUTE[];
extern const char STUN_ERROR_REASON_ROLE_CONFLICT[];
extern const char STUN_ERROR_REASON_SERVER_ERROR[];

constexpr uint32_t kStunMagicCookie = 0x2112A442;
constexpr size_t kStunHeaderSize = 20;
constexpr size_t kStunAttributeHeaderSize = 4;
constexpr size_t kStunTransactionIdLength = 12;
constexpr size_t kStunMessageIntegritySize = 20;
constexpr uint32_t kStunFingerprintXorValue = 0x5354554E;
// RFC 5389 section 6: a message fits a 16-bit length, and attributes are
// 32-bit aligned.
constexpr size_t kStunMaxMessageSize = kStunHeaderSize + 0xFFFC;

}  // namespace cricket
