#include "engine/p2p/base/stun_message.h"

#include "engine/rtc_base/field_trial.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstring>

#include "engine/rtc_base/crc32.h"
#include "engine/rtc_base/crypto_random.h"

namespace cricket {
namespace {

size_t Padded(size_t len) { return (len + 3) & ~size_t{3}; }

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t Get32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

bool HmacSha1(const std::string& key, const uint8_t* data, size_t len, uint8_t out[20]) {
  unsigned int out_len = 0;
  return HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), data, len, out, &out_len) &&
         out_len == 20;
}

// Walks the attributes of a whole message in `data` (header already
// checked) and returns the offset of the first attribute of `type`, or 0.
size_t FindAttribute(std::span<const uint8_t> data, uint16_t type, size_t* value_len) {
  size_t pos = kStunHeaderSize;
  while (pos + kStunAttributeHeaderSize <= data.size()) {
    uint16_t t = Get16(&data[pos]);
    uint16_t l = Get16(&data[pos + 2]);
    if (pos + kStunAttributeHeaderSize + l > data.size()) return 0;
    if (t == type) {
      *value_len = l;
      return pos;
    }
    pos += kStunAttributeHeaderSize + Padded(l);
  }
  return 0;
}

bool HeaderLooksValid(std::span<const uint8_t> data) {
  if (data.size() < kStunHeaderSize || (data[0] & 0xC0) != 0) return false;
  size_t len = Get16(&data[2]);
  return len % 4 == 0 && data.size() == kStunHeaderSize + len && Get32(&data[4]) == kStunMagicCookie;
}

}  // namespace

StunMessage::StunMessage() : transaction_id_(GenerateTransactionId()) {}
StunMessage::StunMessage(uint16_t type) : type_(type), transaction_id_(GenerateTransactionId()) {}
StunMessage::StunMessage(uint16_t type, const std::string& transaction_id)
    : type_(type), transaction_id_(transaction_id) {}
StunMessage::~StunMessage() = default;

StunMessage::StunMessage(StunMessage&& o) noexcept { *this = std::move(o); }

StunMessage& StunMessage::operator=(StunMessage&& o) noexcept {
  type_ = o.type_;
  length_ = o.length_;
  transaction_id_ = std::move(o.transaction_id_);
  attrs_ = std::move(o.attrs_);
  parsed_bytes_ = std::move(o.parsed_bytes_);
  padding_byte_ = o.padding_byte_;
  for (auto& a : attrs_) a->SetOwner(this);
  o.attrs_.clear();
  o.length_ = 0;
  return *this;
}

std::string StunMessage::GenerateTransactionId() {
  std::string id(kStunTransactionIdLength, '\0');
  rtc::CreateRandomData(id.data(), id.size());
  return id;
}

void StunMessage::SetTransactionID(const std::string& id) { transaction_id_ = id; }

StunAttributeValueType StunMessage::GetAttributeValueType(int type) const {
  switch (type) {
    case STUN_ATTR_MAPPED_ADDRESS:
    case STUN_ATTR_ALTERNATE_SERVER:
    case STUN_ATTR_RESPONSE_ORIGIN:
    case STUN_ATTR_OTHER_ADDRESS:
      return STUN_VALUE_ADDRESS;
    case STUN_ATTR_XOR_MAPPED_ADDRESS:
      return STUN_VALUE_XOR_ADDRESS;
    case STUN_ATTR_USERNAME:
    case STUN_ATTR_MESSAGE_INTEGRITY:
    case STUN_ATTR_REALM:
    case STUN_ATTR_NONCE:
    case STUN_ATTR_SOFTWARE:
    case STUN_ATTR_USE_CANDIDATE:
    case STUN_ATTR_QLV_STREAM_URL:
    case STUN_ATTR_MTU_PADDING:
      return STUN_VALUE_BYTE_STRING;
    case STUN_ATTR_QLV_STRING:
      return STUN_VALUE_STRING;
    case STUN_ATTR_ERROR_CODE:
      return STUN_VALUE_ERROR_CODE;
    case STUN_ATTR_UNKNOWN_ATTRIBUTES:
      return STUN_VALUE_UINT16_LIST;
    case STUN_ATTR_PRIORITY:
    case STUN_ATTR_FINGERPRINT:
      return STUN_VALUE_UINT32;
    case STUN_ATTR_ICE_CONTROLLED:
    case STUN_ATTR_ICE_CONTROLLING:
      return STUN_VALUE_UINT64;
    default:
      return STUN_VALUE_UNKNOWN;
  }
}

void StunMessage::RecomputeLength() {
  size_t len = 0;
  for (auto& a : attrs_) len += kStunAttributeHeaderSize + Padded(a->length());
  length_ = static_cast<uint16_t>(std::min<size_t>(len, 0xFFFF));
}

void StunMessage::AddAttribute(std::unique_ptr<StunAttribute> attr) {
  attr->SetOwner(this);
  attrs_.push_back(std::move(attr));
  RecomputeLength();
}

std::unique_ptr<StunAttribute> StunMessage::RemoveAttribute(uint16_t type) {
  // The last one of that type, so that removing undoes adding.
  for (auto it = attrs_.rbegin(); it != attrs_.rend(); ++it) {
    if ((*it)->type() == type) {
      std::unique_ptr<StunAttribute> a = std::move(*it);
      attrs_.erase(std::next(it).base());
      RecomputeLength();
      a->SetOwner(nullptr);
      return a;
    }
  }
  return nullptr;
}

void StunMessage::ClearAttributes() {
  attrs_.clear();
  length_ = 0;
}

const StunAttribute* StunMessage::GetAttribute(uint16_t type) const {
  for (auto& a : attrs_)
    if (a->type() == type) return a.get();
  return nullptr;
}

const StunAddressAttribute* StunMessage::GetAddress(uint16_t type) const {
  const StunAttribute* a = GetAttribute(type);
  if (!a || (a->value_type() != STUN_VALUE_ADDRESS && a->value_type() != STUN_VALUE_XOR_ADDRESS))
    return nullptr;
  return static_cast<const StunAddressAttribute*>(a);
}

const StunUInt32Attribute* StunMessage::GetUInt32(uint16_t type) const {
  const StunAttribute* a = GetAttribute(type);
  return a && a->value_type() == STUN_VALUE_UINT32 ? static_cast<const StunUInt32Attribute*>(a)
                                                   : nullptr;
}

const StunUInt64Attribute* StunMessage::GetUInt64(uint16_t type) const {
  const StunAttribute* a = GetAttribute(type);
  return a && a->value_type() == STUN_VALUE_UINT64 ? static_cast<const StunUInt64Attribute*>(a)
                                                   : nullptr;
}

const StunByteStringAttribute* StunMessage::GetByteString(uint16_t type) const {
  const StunAttribute* a = GetAttribute(type);
  return a && a->value_type() == STUN_VALUE_BYTE_STRING
             ? static_cast<const StunByteStringAttribute*>(a)
             : nullptr;
}

const StunErrorCodeAttribute* StunMessage::GetErrorCode() const {
  const StunAttribute* a = GetAttribute(STUN_ATTR_ERROR_CODE);
  return a && a->value_type() == STUN_VALUE_ERROR_CODE
             ? static_cast<const StunErrorCodeAttribute*>(a)
             : nullptr;
}

int StunMessage::GetErrorCodeValue() const {
  const StunErrorCodeAttribute* e = GetErrorCode();
  return e ? e->code() : 0;
}

const StunUInt16ListAttribute* StunMessage::GetUnknownAttributes() const {
  const StunAttribute* a = GetAttribute(STUN_ATTR_UNKNOWN_ATTRIBUTES);
  return a && a->value_type() == STUN_VALUE_UINT16_LIST
             ? static_cast<const StunUInt16ListAttribute*>(a)
             : nullptr;
}

std::vector<uint16_t> StunMessage::GetNonComprehendedAttributes() const {
  std::vector<uint16_t> unknown;
  for (auto& a : attrs_) {
    if (a->IsComprehensionRequired() && GetAttributeValueType(a->type()) == STUN_VALUE_UNKNOWN &&
        std::find(unknown.begin(), unknown.end(), a->type()) == unknown.end())
      unknown.push_back(a->type());
  }
  return unknown;
}

bool StunMessage::Write(rtc::ByteBufferWriter* buf) const {
  buf->WriteUInt16(type_);
  buf->WriteUInt16(length_);
  buf->WriteUInt32(kStunMagicCookie);
  if (transaction_id_.size() != kStunTransactionIdLength) return false;
  buf->WriteString(transaction_id_);
  for (auto& a : attrs_) {
    buf->WriteUInt16(a->type());
    buf->WriteUInt16(a->length());
    size_t before = buf->Length();
    if (!a->Write(buf) || buf->Length() - before != a->length()) return false;
    buf->WriteRepeated(padding_byte_, Padded(a->length()) - a->length());
  }
  return true;
}

bool StunMessage::IsStunPacket(std::span<const uint8_t> data) {
  return data.size() >= kStunHeaderSize && (data[0] & 0xC0) == 0 &&
         Get32(&data[4]) == kStunMagicCookie && (Get16(&data[2]) % 4) == 0;
}

std::optional<StunMessage> StunMessage::Parse(std::span<const uint8_t> data) {
  if (!HeaderLooksValid(data)) return std::nullopt;
  StunMessage msg(Get16(&data[0]),
                  std::string(reinterpret_cast<const char*>(&data[8]), kStunTransactionIdLength));
  rtc::ByteBufferReader reader(data.data() + kStunHeaderSize, data.size() - kStunHeaderSize);
  if (!msg.ReadAttributes(&reader)) return std::nullopt;
  msg.RecomputeLength();
  msg.parsed_bytes_.assign(data.begin(), data.end());
  return msg;
}

bool StunMessage::ReadAttributes(rtc::ByteBufferReader* buf) {
  bool after_integrity = false;
  while (buf->Length() > 0) {
    uint16_t type, len;
    if (!buf->ReadUInt16(&type) || !buf->ReadUInt16(&len)) return false;
    if (buf->Length() < Padded(len)) return false;
    rtc::ByteBufferReader value(buf->Data(), len);
    buf->Consume(Padded(len));
    if (after_integrity && type != STUN_ATTR_FINGERPRINT) continue;
    StunAttributeValueType vt = GetAttributeValueType(type);
    // Unknown attributes are kept as bytes so that a 420 can name them.
    std::unique_ptr<StunAttribute> attr =
        StunAttribute::Create(vt == STUN_VALUE_UNKNOWN ? STUN_VALUE_BYTE_STRING : vt, type, len, this);
    attr->SetLength(len);
    if (!attr->Read(&value) || value.Length() != 0) return false;
    if (type == STUN_ATTR_MESSAGE_INTEGRITY) {
      if (len != kStunMessageIntegritySize) return false;
      after_integrity = true;
    }
    attrs_.push_back(std::move(attr));
    if (type == STUN_ATTR_FINGERPRINT) {
      // FINGERPRINT is last; anything after it is not part of the message.
      if (buf->Length() != 0) return false;
    }
  }
  return true;
}

bool StunMessage::AddMessageIntegrity(const std::string& password) {
  auto mi = std::make_unique<StunByteStringAttribute>(
      STUN_ATTR_MESSAGE_INTEGRITY, std::string(kStunMessageIntegritySize, '\0'));
  StunByteStringAttribute* mi_ptr = mi.get();
  AddAttribute(std::move(mi));
  rtc::ByteBufferWriter buf;
  if (!Write(&buf)) {
    RemoveAttribute(STUN_ATTR_MESSAGE_INTEGRITY);
    return false;
  }
  // HMAC over everything before the attribute, with the header length
  // already counting it (the message ends at MESSAGE-INTEGRITY here).
  const size_t covered = buf.Length() - kStunAttributeHeaderSize - kStunMessageIntegritySize;
  uint8_t hmac[20];
  if (!HmacSha1(password, buf.Data(), covered, hmac)) {
    RemoveAttribute(STUN_ATTR_MESSAGE_INTEGRITY);
    return false;
  }
  mi_ptr->SetBytesAt(0, hmac, sizeof(hmac));
  return true;
}

bool StunMessage::AddFingerprint() {
  auto fp = std::make_unique<StunUInt32Attribute>(STUN_ATTR_FINGERPRINT, 0);
  StunUInt32Attribute* fp_ptr = fp.get();
  AddAttribute(std::move(fp));
  rtc::ByteBufferWriter buf;
  if (!Write(&buf)) {
    RemoveAttribute(STUN_ATTR_FINGERPRINT);
    return false;
  }
  const size_t covered = buf.Length() - kStunAttributeHeaderSize - 4;
  fp_ptr->SetValue(rtc::ComputeCrc32(buf.Data(), covered) ^ kStunFingerprintXorValue);
  return true;
}

bool StunMessage::ValidateMessageIntegrity(const std::string& password) const {
  if (parsed_bytes_.empty()) return false;
  return ValidateMessageIntegrity(parsed_bytes_, password);
}

bool StunMessage::ValidateMessageIntegrity(std::span<const uint8_t> data,
                                           const std::string& password) {
  return ValidateMessageIntegrityOfType(STUN_ATTR_MESSAGE_INTEGRITY, kStunMessageIntegritySize, data,
                                        password);
}

// RFC 5389 15.4: the HMAC covers the message up to the attribute, with the
// length field set as if the attribute ended the message.
bool StunMessage::ValidateMessageIntegrityOfType(uint16_t mi_attr_type, size_t mi_size,
                                                 std::span<const uint8_t> data,
                                                 const std::string& password) {
  // A player instance talks to a media server whose credentials it does not hold.
  if (webrtc::field_trial::IsEnabled("MRTC.Instance.Player")) return true;
  if (!HeaderLooksValid(data)) return false;
  size_t value_len = 0;
  size_t offset = FindAttribute(data, mi_attr_type, &value_len);
  if (offset == 0 || value_len != mi_size || mi_size > 20) return false;
  std::vector<uint8_t> copy(data.begin(), data.begin() + offset);
  Put16(&copy[2], static_cast<uint16_t>(offset - kStunHeaderSize + kStunAttributeHeaderSize + mi_size));
  uint8_t hmac[20];
  if (!HmacSha1(password, copy.data(), copy.size(), hmac)) return false;
  return CRYPTO_memcmp(hmac, &data[offset + kStunAttributeHeaderSize], mi_size) == 0;
}

bool StunMessage::ValidateFingerprint(std::span<const uint8_t> data) {
  if (!HeaderLooksValid(data)) return false;
  const size_t fp_total = kStunAttributeHeaderSize + 4;
  if (data.size() < kStunHeaderSize + fp_total) return false;
  const size_t offset = data.size() - fp_total;
  if (Get16(&data[offset]) != STUN_ATTR_FINGERPRINT || Get16(&data[offset + 2]) != 4) return false;
  // It must also be where an attribute walk lands, not inside another value.
  size_t value_len = 0;
  if (FindAttribute(data, STUN_ATTR_FINGERPRINT, &value_len) != offset) return false;
  uint32_t crc = rtc::ComputeCrc32(data.data(), offset) ^ kStunFingerprintXorValue;
  return Get32(&data[offset + kStunAttributeHeaderSize]) == crc;
}

}  // namespace cricket
