#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/pc/minisdp/qlv_offer_info.h"

namespace webrtc {

constexpr size_t kQlvSignalingBufferSize = 1400;

// One UDP signalling datagram: an offer record and its minisdp encoding. Plain data, used on the
// thread that owns the request it belongs to.
class QlvSignalingMessage {
 public:
  QlvSignalingMessage() = default;
  virtual ~QlvSignalingMessage() = default;
  virtual std::unique_ptr<QlvSignalingMessage> CreateNew() const;

  // Encodes `info` (its transaction id becomes this message's id) into the buffer.
  void Write(const QlvOfferInfo& info);
  // Appends the encoded bytes when there are any.
  bool WriteTo(std::vector<uint8_t>* out) const;
  // Takes a whole datagram; true when it is a minisdp message that decodes.
  bool Read(const uint8_t* data, size_t length);

  uint16_t type() const { return type_; }
  uint16_t id() const { return id_; }
  void set_id(uint16_t id) { id_ = id; }
  const QlvOfferInfo& info() const { return info_; }
  int32_t length() const { return length_; }
  const uint8_t* data() const { return buffer_; }

 private:
  uint16_t type_ = 0;
  uint16_t id_ = 0;
  QlvOfferInfo info_;
  uint8_t buffer_[kQlvSignalingBufferSize] = {};
  int32_t length_ = 0;
};

}  // namespace webrtc
