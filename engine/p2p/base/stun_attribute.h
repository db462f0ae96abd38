#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/p2p/base/stun_constants.h"
#include "engine/rtc_base/byte_buffer.h"
#include "engine/rtc_base/socket_address.h"

namespace cricket {

class StunMessage;

//  0                   1                   2                   3
//  0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
// +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
// |         Type                  |            Length             |
// +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
// |                         Value (variable)                ....
// +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
// Values are padded to 4 bytes; Length excludes the padding (RFC 5389 15).
class StunAttribute {
 public:
  virtual ~StunAttribute() = default;
  virtual StunAttributeValueType value_type() const = 0;
  // The message whose transaction id XOR addresses depend on.
  virtual void SetOwner(StunMessage* owner) { (void)owner; }
  // Reads the value (exactly length() bytes, no padding). False when the
  // bytes do not form a valid value of this kind.
  virtual bool Read(rtc::ByteBufferReader* buf) = 0;
  // Writes the value without padding.
  virtual bool Write(rtc::ByteBufferWriter* buf) const = 0;

  uint16_t type() const { return type_; }
  uint16_t length() const { return length_; }
  // Comprehension-required attributes are 0x0000-0x7FFF.
  bool IsComprehensionRequired() const { return type_ < 0x8000; }

  // An empty attribute of the given value type, or null for UNKNOWN.
  static std::unique_ptr<StunAttribute> Create(StunAttributeValueType value_type, uint16_t type,
                                               uint16_t length, StunMessage* owner);

 protected:
  StunAttribute(uint16_t type, uint16_t length) : type_(type), length_(length) {}
  void SetLength(uint16_t length) { length_ = length; }

 private:
  friend class StunMessage;  // sets the wire length before Read
  uint16_t type_;
  uint16_t length_;
};

// MAPPED-ADDRESS layout: reserved(8) family(8) port(16) address(32 or 128).
class StunAddressAttribute : public StunAttribute {
 public:
  StunAddressAttribute(uint16_t type, const rtc::SocketAddress& addr);
  StunAttributeValueType value_type() const override { return STUN_VALUE_ADDRESS; }
  bool Read(rtc::ByteBufferReader* buf) override;
  bool Write(rtc::ByteBufferWriter* buf) const override;

  const rtc::SocketAddress& GetAddress() const { return address_; }
  void SetAddress(const rtc::SocketAddress& addr);
  StunAddressFamily family() const;

 protected:
  rtc::SocketAddress address_;
};

// XOR-MAPPED-ADDRESS: port XOR the cookie's top 16 bits, address XOR the
// cookie (and for IPv6 the transaction id) (RFC 5389 15.2).
class StunXorAddressAttribute : public StunAddressAttribute {
 public:
  StunXorAddressAttribute(uint16_t type, const rtc::SocketAddress& addr, StunMessage* owner = nullptr)
      : StunAddressAttribute(type, addr), owner_(owner) {}
  StunAttributeValueType value_type() const override { return STUN_VALUE_XOR_ADDRESS; }
  void SetOwner(StunMessage* owner) override { owner_ = owner; }
  bool Read(rtc::ByteBufferReader* buf) override;
  bool Write(rtc::ByteBufferWriter* buf) const override;

 private:
  bool XorMask(uint8_t* mask16) const;
  StunMessage* owner_;
};

class StunUInt32Attribute : public StunAttribute {
 public:
  explicit StunUInt32Attribute(uint16_t type, uint32_t value = 0)
      : StunAttribute(type, 4), bits_(value) {}
  StunAttributeValueType value_type() const override { return STUN_VALUE_UINT32; }
  bool Read(rtc::ByteBufferReader* buf) override;
  bool Write(rtc::ByteBufferWriter* buf) const override;
  uint32_t value() const { return bits_; }
  void SetValue(uint32_t v) { bits_ = v; }

 private:
  uint32_t bits_;
};

class StunUInt64Attribute : public StunAttribute {
 public:
  explicit StunUInt64Attribute(uint16_t type, uint64_t value = 0)
      : StunAttribute(type, 8), bits_(value) {}
  StunAttributeValueType value_type() const override { return STUN_VALUE_UINT64; }
  bool Read(rtc::ByteBufferReader* buf) override;
  bool Write(rtc::ByteBufferWriter* buf) const override;
  uint64_t value() const { return bits_; }
  void SetValue(uint64_t v) { bits_ = v; }

 private:
  uint64_t bits_;
};

class StunByteStringAttribute : public StunAttribute {
 public:
  explicit StunByteStringAttribute(uint16_t type) : StunAttribute(type, 0) {}
  StunByteStringAttribute(uint16_t type, const std::string& bytes);
  StunAttributeValueType value_type() const override { return STUN_VALUE_BYTE_STRING; }
  bool Read(rtc::ByteBufferReader* buf) override;
  bool Write(rtc::ByteBufferWriter* buf) const override;

  const std::string& string_view() const { return bytes_; }
  std::string GetString() const { return bytes_; }
  void CopyBytes(const std::string& bytes);
  // Overwrites bytes in place; false when out of range.
  bool SetBytesAt(size_t offset, const uint8_t* data, size_t len);

 private:
  std::string bytes_;
};

// Text carried by the media server (the connect-session text). A byte string underneath, so that
// byte-string lookups by attribute type return an object of that type.
class StunStringAttribute : public StunByteStringAttribute {
 public:
  explicit StunStringAttribute(uint16_t type) : StunByteStringAttribute(type) {}
  StunStringAttribute(uint16_t type, const std::string& text)
      : StunByteStringAttribute(type, text) {}
  std::string text() const { return GetString(); }
};

// ERROR-CODE: reserved(21) class(3) number(8) reason(UTF-8).
class StunErrorCodeAttribute : public StunAttribute {
 public:
  StunErrorCodeAttribute(uint16_t type, int code, const std::string& reason);
  StunAttributeValueType value_type() const override { return STUN_VALUE_ERROR_CODE; }
  bool Read(rtc::ByteBufferReader* buf) override;
  bool Write(rtc::ByteBufferWriter* buf) const override;

  int code() const { return class_ * 100 + number_; }
  int eclass() const { return class_; }
  int number() const { return number_; }
  const std::string& reason() const { return reason_; }
  void SetCode(int code);
  void SetReason(const std::string& reason);

 private:
  uint8_t class_ = 0;
  uint8_t number_ = 0;
  std::string reason_;
};

// UNKNOWN-ATTRIBUTES: a list of 16-bit attribute types.
class StunUInt16ListAttribute : public StunAttribute {
 public:
  StunUInt16ListAttribute(uint16_t type, uint16_t length);
  StunAttributeValueType value_type() const override { return STUN_VALUE_UINT16_LIST; }
  bool Read(rtc::ByteBufferReader* buf) override;
  bool Write(rtc::ByteBufferWriter* buf) const override;

  size_t Size() const { return values_.size(); }
  uint16_t GetType(size_t index) const { return values_[index]; }
  void AddType(uint16_t value);

 private:
  std::vector<uint16_t> values_;
};

}  // namespace cricket
