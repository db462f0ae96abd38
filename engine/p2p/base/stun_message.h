#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/p2p/base/stun_attribute.h"
#include "engine/p2p/base/stun_constants.h"
#include "engine/rtc_base/byte_buffer.h"

namespace cricket {

//  0                   1                   2                   3
//  0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
// +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
// |0 0|     STUN Message Type     |         Message Length        |
// +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
// |                         Magic Cookie                          |
// +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
// |                     Transaction ID (96 bits)                  |
// +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
// followed by attributes (RFC 5389 section 6). A STUN message, as built
// for sending or as parsed from the wire. Not thread-safe; movable.
class StunMessage {
 public:
  StunMessage();
  explicit StunMessage(uint16_t type);
  StunMessage(uint16_t type, const std::string& transaction_id);
  virtual ~StunMessage();
  StunMessage(StunMessage&& o) noexcept;
  StunMessage& operator=(StunMessage&& o) noexcept;
  StunMessage(const StunMessage&) = delete;
  StunMessage& operator=(const StunMessage&) = delete;

  // Parses one message. Nullopt when the bytes are not a well-formed
  // RFC 5389 message. Attributes after MESSAGE-INTEGRITY other than
  // FINGERPRINT are dropped (RFC 5389 15.4).
  static std::optional<StunMessage> Parse(std::span<const uint8_t> data);
  // Cheap check for the demultiplexer: the header looks like STUN.
  static bool IsStunPacket(std::span<const uint8_t> data);

  // Serialises header and attributes. False when an attribute cannot be
  // written (an XOR address without a transaction id, a nil address).
  bool Write(rtc::ByteBufferWriter* buf) const;

  uint16_t type() const { return type_; }
  void SetType(uint16_t type) { type_ = type; }
  // Attribute bytes, as the header's length field says.
  size_t length() const { return length_; }
  const std::string& transaction_id() const { return transaction_id_; }
  void SetTransactionID(const std::string& id);
  // A fresh random 12-byte id.
  static std::string GenerateTransactionId();

  // Appends; the message takes ownership and becomes the owner.
  void AddAttribute(std::unique_ptr<StunAttribute> attr);
  std::unique_ptr<StunAttribute> RemoveAttribute(uint16_t type);
  void ClearAttributes();
  const StunAttribute* GetAttribute(uint16_t type) const;
  const std::vector<std::unique_ptr<StunAttribute>>& attributes() const { return attrs_; }

  const StunAddressAttribute* GetAddress(uint16_t type) const;
  const StunUInt32Attribute* GetUInt32(uint16_t type) const;
  const StunUInt64Attribute* GetUInt64(uint16_t type) const;
  const StunByteStringAttribute* GetByteString(uint16_t type) const;
  const StunErrorCodeAttribute* GetErrorCode() const;
  // The error code of an error response, or 0.
  int GetErrorCodeValue() const;
  const StunUInt16ListAttribute* GetUnknownAttributes() const;

  // Comprehension-required attribute types that this message carried but
  // that we do not know (for a 420 answer).
  std::vector<uint16_t> GetNonComprehendedAttributes() const;

  // Appends MESSAGE-INTEGRITY keyed with `password` (short-term credential,
  // RFC 5389 15.4). Add it after every other attribute but FINGERPRINT.
  bool AddMessageIntegrity(const std::string& password);
  // Appends FINGERPRINT (RFC 5389 15.5). Must be last.
  bool AddFingerprint();

  // Checks the MESSAGE-INTEGRITY of the bytes this message was parsed from.
  bool ValidateMessageIntegrity(const std::string& password) const;
  // The same check on raw bytes, which must hold exactly one message.
  static bool ValidateMessageIntegrity(std::span<const uint8_t> data, const std::string& password);
  static bool ValidateFingerprint(std::span<const uint8_t> data);

  // Whether this message carries a MESSAGE-INTEGRITY attribute.
  bool HasMessageIntegrity() const { return GetAttribute(STUN_ATTR_MESSAGE_INTEGRITY) != nullptr; }

  // The value layout of attribute `type`; UNKNOWN for types we do not know.
  virtual StunAttributeValueType GetAttributeValueType(int type) const;

  // Padding byte used by Write (0 normally; RFC 5769's vectors pad with
  // spaces, which is just as valid).
  void set_padding_byte(uint8_t byte) { padding_byte_ = byte; }

 protected:
  static bool ValidateMessageIntegrityOfType(uint16_t mi_attr_type, size_t mi_size,
                                             std::span<const uint8_t> data,
                                             const std::string& password);

 private:
  void RecomputeLength();
  bool ReadAttributes(rtc::ByteBufferReader* buf);

  uint16_t type_ = 0;
  uint16_t length_ = 0;
  std::string transaction_id_;
  std::vector<std::unique_ptr<StunAttribute>> attrs_;
  std::vector<uint8_t> parsed_bytes_;  // kept for integrity checks
  uint8_t padding_byte_ = 0;
};

}  // namespace cricket
