/*
 * Converts an offer record to minisdp bytes and back through one fixed buffer, which Write fills
 * for sending and Read fills from a received datagram.
 */
#include "engine/pc/qlv_signaling_message.h"

#include <cstring>

#include "engine/pc/minisdp/minisdp_decoder.h"
#include "engine/pc/minisdp/minisdp_encoder.h"
#include "engine/rtc_base/logging.h"

namespace webrtc {

std::unique_ptr<QlvSignalingMessage> QlvSignalingMessage::CreateNew() const {
  return std::make_unique<QlvSignalingMessage>();
}

void QlvSignalingMessage::Write(const QlvOfferInfo& info) {
  info_ = info;
  // The message's own id replaces the one in the record, so set_id has to come before Write.
  info_.transaction_id = id_;
  length_ = EncodeMiniSdp(info_, buffer_, sizeof(buffer_));
}

bool QlvSignalingMessage::WriteTo(std::vector<uint8_t>* out) const {
  if (length_ <= 0) return false;
  out->insert(out->end(), buffer_, buffer_ + length_);
  return true;
}

bool QlvSignalingMessage::Read(const uint8_t* data, size_t length) {
  // A datagram that does not fit the buffer cannot be a message of ours.
  if (data == nullptr || length > sizeof(buffer_)) return false;
  std::memcpy(buffer_, data, length);
  length_ = static_cast<int32_t>(length);
  if (!IsMiniSdp(buffer_, length)) {
    RTC_LOG(LS_INFO) << "unknown protocol.";
    return false;
  }
  if (DecodeMiniSdp(buffer_, length, &info_) <= 0) return false;
  // The id is taken over only after a successful decode; a failed one leaves the earlier id in
  // place.
  id_ = info_.transaction_id;
  return true;
}

}  // namespace webrtc
