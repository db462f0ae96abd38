/*
 * Converts STUN attribute values to and from their wire form, with one class per layout. When
 * parsing, Create makes an empty object, StunMessage sets its wire length, and Read checks that
 * length against the layout before filling the value. When building, setters of variable-size
 * values keep length() in step with what Write will emit. Type, length and padding are not handled
 * by Read or Write. XOR addresses also need their owning message, in both directions.
 */
#include "engine/p2p/base/stun_attribute.h"

#include <cstring>

#include "engine/p2p/base/stun_message.h"

namespace cricket {

const char STUN_ERROR_REASON_BAD_REQUEST[] = "Bad Request";
const char STUN_ERROR_REASON_UNAUTHORIZED[] = "Unauthorized";
const char STUN_ERROR_REASON_UNKNOWN_ATTRIBUTE[] = "Unknown Attribute";
const char STUN_ERROR_REASON_ROLE_CONFLICT[] = "Role Conflict";
const char STUN_ERROR_REASON_SERVER_ERROR[] = "Server Error";

// Only the list type takes the wire length here; the others start with a length of their own, so
// the real one must be set before Read. The owner matters only to XOR addresses. Callers must
// handle null, which is the result for an unknown value type.
std::unique_ptr<StunAttribute> StunAttribute::Create(StunAttributeValueType value_type,
                                                     uint16_t type, uint16_t length,
                                                     StunMessage* owner) {
  switch (value_type) {
    case STUN_VALUE_ADDRESS:
      return std::make_unique<StunAddressAttribute>(type, rtc::SocketAddress());
    case STUN_VALUE_XOR_ADDRESS:
      return std::make_unique<StunXorAddressAttribute>(type, rtc::SocketAddress(), owner);
    case STUN_VALUE_UINT32:
      return std::make_unique<StunUInt32Attribute>(type);
    case STUN_VALUE_UINT64:
      return std::make_unique<StunUInt64Attribute>(type);
    case STUN_VALUE_BYTE_STRING:
      return std::make_unique<StunByteStringAttribute>(type);
    case STUN_VALUE_ERROR_CODE:
      return std::make_unique<StunErrorCodeAttribute>(type, 0, "");
    case STUN_VALUE_UINT16_LIST:
      return std::make_unique<StunUInt16ListAttribute>(type, length);
    case STUN_VALUE_STRING:
      return std::make_unique<StunStringAttribute>(type);
    case STUN_VALUE_UNKNOWN:
      break;
  }
  return nullptr;
}

// --- address -----------------------------------------------------------

StunAddressAttribute::StunAddressAttribute(uint16_t type, const rtc::SocketAddress& addr)
    : StunAttribute(type, 0) {
  SetAddress(addr);
}

void StunAddressAttribute::SetAddress(const rtc::SocketAddress& addr) {
  address_ = addr;
  // Four bytes of reserved, family and port, plus 4 for IPv4 or 16 for IPv6. An address with no
  // family also gets 8, but Write refuses it.
  SetLength(addr.family() == AF_INET6 ? 20 : 8);
}

StunAddressFamily StunAddressAttribute::family() const {
  switch (address_.family()) {
    case AF_INET: return STUN_ADDRESS_IPV4;
    case AF_INET6: return STUN_ADDRESS_IPV6;
  }
  return STUN_ADDRESS_UNDEF;
}

bool StunAddressAttribute::Read(rtc::ByteBufferReader* buf) {
  uint8_t reserved, family;
  uint16_t port;
  if (!buf->ReadUInt8(&reserved) || !buf->ReadUInt8(&family) || !buf->ReadUInt16(&port))
    return false;
  uint8_t bytes[16];
  size_t n = family == STUN_ADDRESS_IPV4 ? 4 : family == STUN_ADDRESS_IPV6 ? 16 : 0;
  // The family must agree with the length: IPv4 needs 8 and IPv6 needs 20, so an IPv6 family with
  // length 8 fails here. This also keeps n within the 16-byte buffer.
  if (n == 0 || length() != 4 + n || !buf->ReadBytes(bytes, n)) return false;
  auto ip = rtc::IPAddress::FromBytes(bytes, n);
  if (!ip) return false;
  address_ = rtc::SocketAddress(*ip, port);
  return true;
}

bool StunAddressAttribute::Write(rtc::ByteBufferWriter* buf) const {
  StunAddressFamily f = family();
  // Refused before the first byte goes out, so a failed write leaves the buffer as it was.
  if (f == STUN_ADDRESS_UNDEF) return false;
  buf->WriteUInt8(0);
  buf->WriteUInt8(f);
  buf->WriteUInt16(address_.port());
  buf->WriteBytes(address_.ipaddr().Bytes(), address_.ipaddr().Size());
  return true;
}

// --- XOR address ---------------------------------------------------------

bool StunXorAddressAttribute::XorMask(uint8_t* mask16) const {
  // The mask is the cookie, highest byte first, followed by the transaction id. IPv4 uses the
  // first 4 bytes and IPv6 all 16.
  mask16[0] = static_cast<uint8_t>(kStunMagicCookie >> 24);
  mask16[1] = static_cast<uint8_t>(kStunMagicCookie >> 16);
  mask16[2] = static_cast<uint8_t>(kStunMagicCookie >> 8);
  mask16[3] = static_cast<uint8_t>(kStunMagicCookie);
  // An owner with a full-length transaction id is required even for IPv4, which needs only the
  // cookie bytes.
  if (!owner_ || owner_->transaction_id().size() != kStunTransactionIdLength) return false;
  std::memcpy(mask16 + 4, owner_->transaction_id().data(), kStunTransactionIdLength);
  return true;
}

bool StunXorAddressAttribute::Read(rtc::ByteBufferReader* buf) {
  // The layout is that of a plain address, so the base class parses it and leaves the masked
  // address and port in address_ to be decoded below.
  if (!StunAddressAttribute::Read(buf)) return false;
  uint8_t mask[16];
  if (!XorMask(mask)) return false;
  uint8_t bytes[16];
  const rtc::IPAddress& ip = address_.ipaddr();
  for (size_t i = 0; i < ip.Size(); ++i) bytes[i] = ip.Bytes()[i] ^ mask[i];
  // XOR undoes itself, so Write applies the same step. Port 3478 is 0x0D96; XOR 0x2112, the
  // cookie's top half, it travels as 0x2C84, and the same XOR restores it.
  uint16_t port = address_.port() ^ static_cast<uint16_t>(kStunMagicCookie >> 16);
  address_ = rtc::SocketAddress(*rtc::IPAddress::FromBytes(bytes, ip.Size()), port);
  return true;
}

bool StunXorAddressAttribute::Write(rtc::ByteBufferWriter* buf) const {
  StunAddressFamily f = family();
  uint8_t mask[16];
  // The mask is built before anything is written, so a missing owner leaves no partial value in
  // the buffer.
  if (f == STUN_ADDRESS_UNDEF || !XorMask(mask)) return false;
  buf->WriteUInt8(0);
  buf->WriteUInt8(f);
  buf->WriteUInt16(address_.port() ^ static_cast<uint16_t>(kStunMagicCookie >> 16));
  const rtc::IPAddress& ip = address_.ipaddr();
  for (size_t i = 0; i < ip.Size(); ++i) buf->WriteUInt8(ip.Bytes()[i] ^ mask[i]);
  return true;
}

// --- integers --------------------------------------------------------------

bool StunUInt32Attribute::Read(rtc::ByteBufferReader* buf) {
  // The length is tested first, so a wrong one fails without consuming any bytes.
  return length() == 4 && buf->ReadUInt32(&bits_);
}
bool StunUInt32Attribute::Write(rtc::ByteBufferWriter* buf) const {
  buf->WriteUInt32(bits_);
  return true;
}
bool StunUInt64Attribute::Read(rtc::ByteBufferReader* buf) {
  return length() == 8 && buf->ReadUInt64(&bits_);
}
bool StunUInt64Attribute::Write(rtc::ByteBufferWriter* buf) const {
  buf->WriteUInt64(bits_);
  return true;
}

// --- byte string -------------------------------------------------------------

StunByteStringAttribute::StunByteStringAttribute(uint16_t type, const std::string& bytes)
    : StunAttribute(type, 0) {
  CopyBytes(bytes);
}

void StunByteStringAttribute::CopyBytes(const std::string& bytes) {
  // The cut keeps the size within the 16-bit length. Without it, 65536 bytes would be stored with
  // a length of 0.
  bytes_ = bytes.substr(0, 0xFFFF);
  SetLength(static_cast<uint16_t>(bytes_.size()));
}

bool StunByteStringAttribute::SetBytesAt(size_t offset, const uint8_t* data, size_t len) {
  // Compares with the room left instead of adding offset and len, which could wrap. With 20 bytes
  // and offset 16, a len of 4 fits and 5 is refused. The size and length() never change here.
  if (offset > bytes_.size() || len > bytes_.size() - offset) return false;
  std::memcpy(&bytes_[offset], data, len);
  return true;
}

bool StunByteStringAttribute::Read(rtc::ByteBufferReader* buf) {
  return buf->ReadString(&bytes_, length());
}
bool StunByteStringAttribute::Write(rtc::ByteBufferWriter* buf) const {
  buf->WriteString(bytes_);
  return true;
}

// --- error code -----------------------------------------------------------------

StunErrorCodeAttribute::StunErrorCodeAttribute(uint16_t type, int code, const std::string& reason)
    : StunAttribute(type, 4) {
  SetCode(code);
  SetReason(reason);
}

void StunErrorCodeAttribute::SetCode(int code) {
  // 438 is stored as class 4 and number 38, and code() joins them again. The class keeps three
  // bits, so 800 would become class 0.
  class_ = static_cast<uint8_t>((code / 100) & 0x7);
  number_ = static_cast<uint8_t>(code % 100);
}

void StunErrorCodeAttribute::SetReason(const std::string& reason) {
  // RFC 5389 15.6: at most 763 bytes of reason phrase.
  reason_ = reason.substr(0, 763);
  // The 4 is the fixed word holding class and number; "Unauthorized" gives 4 + 12 = 16. SetCode
  // leaves the length alone.
  SetLength(static_cast<uint16_t>(4 + reason_.size()));
}

bool StunErrorCodeAttribute::Read(rtc::ByteBufferReader* buf) {
  uint32_t word;
  // The minimum of 4 also keeps length() - 4 below from going negative.
  if (length() < 4 || !buf->ReadUInt32(&word)) return false;
  // Bits above the class are reserved and ignored. A word of 0x0426 gives class 4 and number 0x26,
  // or 38, so code() is 438.
  class_ = static_cast<uint8_t>((word >> 8) & 0x7);
  number_ = static_cast<uint8_t>(word & 0xFF);
  // A number above 99 would spill into the next class: class 4 with number 100 would read as 500.
  if (number_ > 99) return false;
  return buf->ReadString(&reason_, length() - 4);
}

bool StunErrorCodeAttribute::Write(rtc::ByteBufferWriter* buf) const {
  buf->WriteUInt32((static_cast<uint32_t>(class_) << 8) | number_);
  buf->WriteString(reason_);
  return true;
}

// --- uint16 list -------------------------------------------------------------

StunUInt16ListAttribute::StunUInt16ListAttribute(uint16_t type, uint16_t length)
    : StunAttribute(type, length) {}

void StunUInt16ListAttribute::AddType(uint16_t value) {
  values_.push_back(value);
  // Computed from the count, so the first call replaces the length given to the constructor: built
  // with 6, the list has length 2 after one type.
  SetLength(static_cast<uint16_t>(values_.size() * 2));
}

bool StunUInt16ListAttribute::Read(rtc::ByteBufferReader* buf) {
  if (length() % 2) return false;
  // Reading again replaces the old list. If the buffer runs out midway, the entries read so far
  // remain.
  values_.clear();
  for (size_t i = 0; i < length() / 2u; ++i) {
    uint16_t v;
    if (!buf->ReadUInt16(&v)) return false;
    values_.push_back(v);
  }
  return true;
}

bool StunUInt16ListAttribute::Write(rtc::ByteBufferWriter* buf) const {
  // An odd count leaves the value unaligned: three types write 6 bytes, and the 2 bytes of padding
  // are left to the caller.
  for (uint16_t v : values_) buf->WriteUInt16(v);
  return true;
}


}  // namespace cricket
